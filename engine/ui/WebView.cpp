/*
 * Forwards the web view's operations to a platform part that the node makes in its constructor and
 * deletes in cleanup, or in the destructor when cleanup did not run. The page operations and
 * queries fetch that part through one lookup, which logs when it is gone, whereas the visibility
 * and drawing overrides test the pointer silently. Visibility reaches the page from setVisible,
 * onEnter and onExit, which together ask for it to be shown only while the node is both running
 * and visible. Drawing classifies the visit first and hands on the result, which decides whether
 * the page is placed.
 */
#include "ui/WebView.h"

#include "core/base/Log.h"
#include "ui/WebViewImpl.h"

#include <new>

namespace qf {
namespace experimental {
namespace ui {

WebView* WebView::create()
{
    auto* webView = new (std::nothrow) WebView();
    // When init fails, the delete below also frees the platform part made by the constructor; for
    // a failed allocation it deletes null, which does nothing.
    if (webView && webView->init()) {
        webView->autorelease();
        return webView;
    }
    delete webView;
    return nullptr;
}

// The platform part receives this before init has run; its constructor only stores the pointer and
// installs functions that use it later.
WebView::WebView() : _impl(new (std::nothrow) WebViewImpl(this)) {}

WebView::~WebView()
{
    delete _impl;
    _impl = nullptr;
}

WebViewImpl* WebView::implFor(const char* operation) const
{
    if (!_impl) {
        qf::log("WebView: %s after cleanup does nothing", operation);
    }
    return _impl;
}

void WebView::setJavascriptInterfaceScheme(const std::string& scheme)
{
    if (WebViewImpl* impl = implFor("setJavascriptInterfaceScheme")) {
        impl->setJavascriptInterfaceScheme(scheme);
    }
}

void WebView::loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                       const std::string& baseURL)
{
    if (WebViewImpl* impl = implFor("loadData")) {
        impl->loadData(data, MIMEType, encoding, baseURL);
    }
}

void WebView::loadHTMLString(const std::string& string, const std::string& baseURL)
{
    if (WebViewImpl* impl = implFor("loadHTMLString")) {
        impl->loadHTMLString(string, baseURL);
    }
}

void WebView::loadURL(const std::string& url)
{
    if (WebViewImpl* impl = implFor("loadURL")) {
        impl->loadURL(url);
    }
}

void WebView::loadFile(const std::string& fileName)
{
    if (WebViewImpl* impl = implFor("loadFile")) {
        impl->loadFile(fileName);
    }
}

void WebView::stopLoading()
{
    if (WebViewImpl* impl = implFor("stopLoading")) {
        impl->stopLoading();
    }
}

void WebView::reload()
{
    if (WebViewImpl* impl = implFor("reload")) {
        impl->reload();
    }
}

bool WebView::canGoBack()
{
    WebViewImpl* impl = implFor("canGoBack");
    return impl && impl->canGoBack();
}

bool WebView::canGoForward()
{
    WebViewImpl* impl = implFor("canGoForward");
    return impl && impl->canGoForward();
}

void WebView::goBack()
{
    if (WebViewImpl* impl = implFor("goBack")) {
        impl->goBack();
    }
}

void WebView::goForward()
{
    if (WebViewImpl* impl = implFor("goForward")) {
        impl->goForward();
    }
}

void WebView::evaluateJS(const std::string& js)
{
    if (WebViewImpl* impl = implFor("evaluateJS")) {
        impl->evaluateJS(js);
    }
}

void WebView::setScalesPageToFit(bool scalesPageToFit)
{
    if (WebViewImpl* impl = implFor("setScalesPageToFit")) {
        impl->setScalesPageToFit(scalesPageToFit);
    }
}

void WebView::setBounces(bool bounces)
{
    if (WebViewImpl* impl = implFor("setBounces")) {
        impl->setBounces(bounces);
    }
}

void WebView::setVisible(bool visible)
{
    Node::setVisible(visible);
    // Hiding is forwarded at once, showing only while the node runs: a node made visible outside a
    // running scene gets its page shown by onEnter.
    if ((!visible || isRunning()) && _impl) {
        _impl->setVisible(visible);
    }
}

void WebView::onEnter()
{
    Widget::onEnter();
    if (isVisible() && _impl) {
        _impl->setVisible(true);
    }
}

void WebView::onExit()
{
    Widget::onExit();
    if (_impl) {
        _impl->setVisible(false);
    }
}

void WebView::cleanup()
{
    ProtectedNode::cleanup();
    delete _impl;
    // Must be null afterwards, as the destructor deletes the pointer again and the other methods
    // test it.
    _impl = nullptr;
}

void WebView::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    const qf::ui::ScreenVisit visit = _screenVisits.classify(flags);
    if (_impl) {
        _impl->draw(renderer, transform, visit);
    }
}

qf::ui::Widget* WebView::makeCloneInstance()
{
    return WebView::create();
}

void WebView::copySubclassProperties(qf::ui::Widget* model)
{
    // A model of another type leaves the callbacks as they are. The copy has its own platform part
    // from create, so the model's loaded page, scheme, scaling and bounce settings are not carried
    // over.
    auto* webView = dynamic_cast<WebView*>(model);
    if (webView) {
        _onShouldStartLoading = webView->_onShouldStartLoading;
        _onDidFinishLoading = webView->_onDidFinishLoading;
        _onDidFailLoading = webView->_onDidFailLoading;
        _onJSCallback = webView->_onJSCallback;
    }
}

} // namespace ui
} // namespace experimental
} // namespace qf
