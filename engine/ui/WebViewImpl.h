#pragma once

#include "core/base/Data.h"
#include "core/math/Mat4.h"
#include "ui/ScreenVisits.h"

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

    // For each visit of the node: a visit that draws the screen shows the native view, and places it
    // on the node's box when the node moved since it was last placed.
    virtual void draw(Renderer* renderer, const Mat4& transform, qf::ui::ScreenVisit visit);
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
