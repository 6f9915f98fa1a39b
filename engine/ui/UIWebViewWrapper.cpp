/*
 * Forwards web view operations to a native page view that is made on first need, and passes that
 * view's reports on to the function members. Loads, scripts, page scaling and the frame go through
 * setupWebView and so create the view; navigation, bounces, visibility and draw marks act only on
 * one that exists. The script scheme is the one setting remembered here for a view made later.
 */
#include "ui/UIWebViewWrapper.h"

#include "platform/ios/MainBundle.h"

namespace qf {
namespace experimental {
namespace ui {

UIWebViewWrapper::~UIWebViewWrapper() = default;

std::string UIWebViewWrapper::resolveBaseURL(const std::string& baseURL)
{
    return overlay::WebOverlayView::resolveBaseURL(baseURL, MainBundle::bundlePath());
}

bool UIWebViewWrapper::setupWebView()
{
    if (!_uiWebView) {
        // The wrapper registers itself as the listener, so reports can arrive for as long as the
        // view lives.
        _uiWebView = overlay::WebOverlayView::create(this);
        if (!_uiWebView) {
            return false;
        }
        // Hands over a scheme that was set before the view existed; an empty one is not passed on.
        if (!_jsScheme.empty()) {
            _uiWebView->setJavascriptInterfaceScheme(_jsScheme);
        }
    }
    return true;
}

void UIWebViewWrapper::setJavascriptInterfaceScheme(const std::string& scheme)
{
    _jsScheme = scheme;
    if (_uiWebView) {
        _uiWebView->setJavascriptInterfaceScheme(scheme);
    }
}

void UIWebViewWrapper::loadData(const std::string& data, const std::string& MIMEType, const std::string& encoding,
                                const std::string& baseURL)
{
    if (setupWebView()) {
        _uiWebView->loadData(data, MIMEType, encoding, resolveBaseURL(baseURL));
    }
}

void UIWebViewWrapper::loadHTMLString(const std::string& string, const std::string& baseURL)
{
    if (setupWebView()) {
        _uiWebView->loadHTMLString(string, resolveBaseURL(baseURL));
    }
}

void UIWebViewWrapper::loadUrl(const std::string& url)
{
    if (setupWebView()) {
        _uiWebView->loadURL(url);
    }
}

void UIWebViewWrapper::loadFile(const std::string& fullPath, const std::string& name)
{
    if (setupWebView()) {
        // With no resolved path the bare name goes to the view, so the failure is reported under a
        // name the game knows.
        _uiWebView->loadFile(fullPath.empty() ? name : fullPath);
    }
}

void UIWebViewWrapper::stopLoading()
{
    if (_uiWebView) {
        _uiWebView->stopLoading();
    }
}

void UIWebViewWrapper::reload()
{
    if (_uiWebView) {
        _uiWebView->reload();
    }
}

bool UIWebViewWrapper::canGoBack() const
{
    // Before the view exists there is no history, so the answer is false, as in canGoForward.
    return _uiWebView && _uiWebView->canGoBack();
}

bool UIWebViewWrapper::canGoForward() const
{
    return _uiWebView && _uiWebView->canGoForward();
}

void UIWebViewWrapper::goBack()
{
    if (_uiWebView) {
        _uiWebView->goBack();
    }
}

void UIWebViewWrapper::goForward()
{
    if (_uiWebView) {
        _uiWebView->goForward();
    }
}

void UIWebViewWrapper::evaluateJS(const std::string& js)
{
    if (setupWebView()) {
        _uiWebView->evaluateJS(js);
    }
}

void UIWebViewWrapper::setScalesPageToFit(bool scales)
{
    if (setupWebView()) {
        _uiWebView->setScalesPageToFit(scales);
    }
}

void UIWebViewWrapper::setBounces(bool bounces)
{
    // A call before the view exists is dropped, not kept for later, unlike setScalesPageToFit,
    // which makes the view.
    if (_uiWebView) {
        _uiWebView->setBounces(bounces);
    }
}

void UIWebViewWrapper::setFrame(const Rect& frame)
{
    if (setupWebView()) {
        _uiWebView->placeAt(frame);
    }
}

void UIWebViewWrapper::setVisible(bool visible)
{
    // Hiding a view that does not exist yet leaves no trace: one made afterwards does not learn of
    // it.
    if (_uiWebView) {
        _uiWebView->show(visible);
    }
}

void UIWebViewWrapper::markDrawn()
{
    if (_uiWebView) {
        _uiWebView->markDrawn();
    }
}

bool UIWebViewWrapper::webPageShouldStartLoad(const std::string& url)
{
    // A copy runs: the call may replace the function or end this wrapper.
    const auto function = shouldStartLoading;
    // Without a function the load is allowed.
    return !function || function(url);
}

void UIWebViewWrapper::webPageJavascriptCall(const std::string& url)
{
    // Copied for the same reason as in webPageShouldStartLoad. Here and in the two reports below
    // nothing may touch a member after the call, since the wrapper may be gone by then.
    const auto function = onJsCallback;
    if (function) {
        function(url);
    }
}

void UIWebViewWrapper::webPageDidFinishLoad(const std::string& url)
{
    const auto function = didFinishLoading;
    if (function) {
        function(url);
    }
}

void UIWebViewWrapper::webPageDidFailLoad(const std::string& failingUrl)
{
    const auto function = didFailLoading;
    if (function) {
        function(failingUrl);
    }
}

} // namespace ui
} // namespace experimental
} // namespace qf
