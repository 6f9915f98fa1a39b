/*
 * Joins a web view node to its native page wrapper in both directions. Calls from the node go
 * straight to the wrapper, except that raw data, file names and the page's rectangle are converted
 * on the way. Reports from the page come back through four functions installed at construction,
 * which look up the node's current callback, keep the node alive and then call it. Those functions
 * capture this object, which owns the wrapper that holds them.
 */
#include "ui/WebViewImpl.h"

#include "core/base/Director.h"
#include "core/files/FileUtils.h"
#include "platform/ios/GLView.h"
#include "platform/ios/QFEAGLView.h"
#include "scene/Node.h"
#include "ui/Helper.h"
#include "ui/UIWebViewWrapper.h"
#include "ui/WebView.h"

namespace qf {
namespace experimental {
namespace ui {

namespace {

// The web view lives at least to the end of the frame: its callback may let it go.
void keepForTheFrame(WebView* webView)
{
    // The count ends up unchanged, but later: a count of 1 becomes 2, a callback that drops the
    // owner's reference leaves 1, and the autorelease pool gives that one up afterwards.
    webView->retain();
    webView->autorelease();
}

} // namespace

WebViewImpl::WebViewImpl(WebView* webView) : _uiWebViewWrapper(new UIWebViewWrapper()), _webView(webView)
{
    _uiWebViewWrapper->shouldStartLoading = [this](const std::string& url) {
        // A copy, so that a callback that replaces or clears itself on the web view does not
        // destroy the function being run.
        const WebView::ShouldStartLoading callback = _webView->getOnShouldStartLoading();
        if (!callback) {
            // With no callback set, nothing objects to the navigation.
            return true;
        }
        keepForTheFrame(_webView);
        return callback(_webView, url);
    };
    _uiWebViewWrapper->didFinishLoading = [this](const std::string& url) {
        const WebView::ccWebViewCallback callback = _webView->getOnDidFinishLoading();
        if (callback) {
            keepForTheFrame(_webView);
            callback(_webView, url);
        }
    };
    _uiWebViewWrapper->didFailLoading = [this](const std::string& url) {
        const WebView::ccWebViewCallback callback = _webView->getOnDidFailLoading();
        if (callback) {
            keepForTheFrame(_webView);
            callback(_webView, url);
        }
    };
    _uiWebViewWrapper->onJsCallback = [this](const std::string& url) {
        const WebView::ccWebViewCallback callback = _webView->getOnJSCallback();
        if (callback) {
            keepForTheFrame(_webView);
            callback(_webView, url);
        }
    };
}

// Defined here because the header only declares UIWebViewWrapper, and unique_ptr needs the
// complete type to delete it.
WebViewImpl::~WebViewImpl() = default;

void WebViewImpl::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, qf::ui::ScreenVisit visit)
{
    // Leaves before markDrawn too, so a visit that does not draw the screen neither moves the page
    // nor counts as drawing it.
    if (visit == qf::ui::ScreenVisit::NONE) {
        return;
    }
    if (visit == qf::ui::ScreenVisit::PLACES) {
        Rect frame = qf::ui::Helper::convertUprightBoxToScreen(_webView);
        // The view may sit lifted in its window.
        if (GLView* glView = Director::getInstance()->getOpenGLView()) {
            if (auto* view = static_cast<QFEAGLView*>(glView->getEAGLView())) {
                // The origin is multiplied by the content scale before it is added to the box:
                // with a scale of 2 and a view origin of (0, -100), frame.origin.y changes by
                // -200.
                const float scale = view->getContentScaleFactor();
                frame.origin.x += view->getFrame().origin.x * scale;
                frame.origin.y += view->getFrame().origin.y * scale;
            }
        }
        _uiWebViewWrapper->setFrame(frame);
    }
    // The page shows only in frames that draw the node; marked last, as placing it may make its view.
    _uiWebViewWrapper->markDrawn();
}

void WebViewImpl::setVisible(bool visible)
{
    _uiWebViewWrapper->setVisible(visible);
}

void WebViewImpl::setJavascriptInterfaceScheme(const std::string& scheme)
{
    _uiWebViewWrapper->setJavascriptInterfaceScheme(scheme);
}

void WebViewImpl::loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                           const std::string& baseURL)
{
    // The explicit length keeps zero bytes inside the data, and a null buffer gets length 0
    // whatever its size says.
    const std::string bytes(reinterpret_cast<const char*>(data.getBytes()),
                            data.getBytes() ? static_cast<size_t>(data.getSize()) : 0);
    _uiWebViewWrapper->loadData(bytes, MIMEType, encoding, baseURL);
}

void WebViewImpl::loadHTMLString(const std::string& string, const std::string& baseURL)
{
    _uiWebViewWrapper->loadHTMLString(string, baseURL);
}

void WebViewImpl::loadURL(const std::string& url)
{
    _uiWebViewWrapper->loadUrl(url);
}

void WebViewImpl::loadFile(const std::string& fileName)
{
    // The wrapper gets both the resolved path and the name as the caller gave it.
    _uiWebViewWrapper->loadFile(FileUtils::getInstance()->fullPathForFilename(fileName), fileName);
}

void WebViewImpl::stopLoading()
{
    _uiWebViewWrapper->stopLoading();
}

void WebViewImpl::reload()
{
    _uiWebViewWrapper->reload();
}

bool WebViewImpl::canGoBack()
{
    return _uiWebViewWrapper->canGoBack();
}

bool WebViewImpl::canGoForward()
{
    return _uiWebViewWrapper->canGoForward();
}

void WebViewImpl::goBack()
{
    _uiWebViewWrapper->goBack();
}

void WebViewImpl::goForward()
{
    _uiWebViewWrapper->goForward();
}

void WebViewImpl::evaluateJS(const std::string& js)
{
    _uiWebViewWrapper->evaluateJS(js);
}

void WebViewImpl::setScalesPageToFit(bool scalesPageToFit)
{
    _uiWebViewWrapper->setScalesPageToFit(scalesPageToFit);
}

void WebViewImpl::setBounces(bool bounces)
{
    _uiWebViewWrapper->setBounces(bounces);
}

} // namespace ui
} // namespace experimental
} // namespace qf
