#pragma once

#include "core/math/Geometry.h"
#include "platform/ios/overlay/WebOverlayView.h"

#include <functional>
#include <memory>
#include <string>

namespace qf {
namespace experimental {
namespace ui {

// Owns the native page view of a web view (the overlay's WebOverlayView, made when first needed),
// acts as its listener and turns its reports into calls of four function members. Operations that
// need the native view and do not make it do nothing before it exists. Owned by WebViewImpl; main
// thread only.
class UIWebViewWrapper : private overlay::WebOverlayListener {
public:
    UIWebViewWrapper() = default;
    // Takes the native view off the screen.
    ~UIWebViewWrapper() override;
    UIWebViewWrapper(const UIWebViewWrapper&) = delete;
    UIWebViewWrapper& operator=(const UIWebViewWrapper&) = delete;

    // Called synchronously from the native view's reports (from the platform's event pump); each may
    // be empty.
    std::function<bool(const std::string&)> shouldStartLoading;
    std::function<void(const std::string&)> didFinishLoading;
    std::function<void(const std::string&)> didFailLoading;
    std::function<void(const std::string&)> onJsCallback;

    void setJavascriptInterfaceScheme(const std::string& scheme);
    const std::string& getJavascriptInterfaceScheme() const { return _jsScheme; }
    void loadData(const std::string& data, const std::string& MIMEType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& string, const std::string& baseURL);
    void loadUrl(const std::string& url);
    // fullPath as the file utilities resolved it; "" (not found) fails the load, reported for name.
    void loadFile(const std::string& fullPath, const std::string& name);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    void evaluateJS(const std::string& js);
    void setScalesPageToFit(bool scales);
    void setBounces(bool bounces);
    // Window pixels; the native view moves only when this frame or its part in the game's view
    // changed (see WebOverlayView::placeAt).
    void setFrame(const Rect& frame);
    void setVisible(bool visible);
    // The node was drawn in this frame: the page shows (see OverlayView::markDrawn).
    void markDrawn();

    // The native view, or null before it exists. Owned by the wrapper.
    overlay::WebOverlayView* uiWebView() const { return _uiWebView.get(); }
    // The base URL the HTML and data loads use for the text given (see WebOverlayView::resolveBaseURL,
    // relative to the main bundle's folder).
    static std::string resolveBaseURL(const std::string& baseURL);

private:
    // Makes the native view when missing (one without a page where WebKit cannot show pages); false
    // only when memory runs out.
    bool setupWebView();

    bool webPageShouldStartLoad(const std::string& url) override;
    void webPageJavascriptCall(const std::string& url) override;
    void webPageDidFinishLoad(const std::string& url) override;
    void webPageDidFailLoad(const std::string& failingUrl) override;

    std::unique_ptr<overlay::WebOverlayView> _uiWebView;
    std::string _jsScheme;
};

} // namespace ui
} // namespace experimental
} // namespace qf
