#pragma once

#include "core/base/Data.h"
#include "core/math/Mat4.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qf {

class Renderer;

namespace experimental {
namespace ui {

class UIWebViewWrapper;
class WebView;

// The platform part of a web view: owns the wrapper of the native page view, installs into it the
// functions that forward its reports to the web view's callbacks (read at each report), keeps the
// native frame on the node's box and forwards every other operation. Owned by its web view, which
// outlives it. Main thread only.
class WebViewImpl {
public:
    explicit WebViewImpl(WebView* webView);
    virtual ~WebViewImpl();
    WebViewImpl(const WebViewImpl&) = delete;
    WebViewImpl& operator=(const WebViewImpl&) = delete;

    // Places the native view on the node's box when flags carry the transform-dirty bit.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void setVisible(bool visible);

    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& string, const std::string& baseURL);
    void loadURL(const std::string& url);
    void loadFile(const std::string& fileName);
    void stopLoading();
    void reload();
    bool canGoBack();
    bool canGoForward();
    void goBack();
    void goForward();
    void evaluateJS(const std::string& js);
    void setScalesPageToFit(bool scalesPageToFit);
    void setBounces(bool bounces);

    // For inspection; owned by this object.
    UIWebViewWrapper* getWrapper() const { return _uiWebViewWrapper.get(); }

private:
    std::unique_ptr<UIWebViewWrapper> _uiWebViewWrapper;
    WebView* _webView;
};

} // namespace ui
} // namespace experimental
} // namespace qf
