#pragma once

#include "ui/ScreenVisits.h"
#include "ui/Widget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qf {

class Data;

namespace experimental {
namespace ui {

class WebViewImpl;

// A web page shown above the scene at the upright box of the node's corners (placed and shown by the
// visits that draw the node on the screen, never by one into a render texture): it loads HTML text, data,
// URLs and bundle files, goes back and forward, runs script inside the page and reports navigation
// through four callbacks. A page calls the game by navigating its top-level frame to a URL of the
// JavaScript interface scheme: such a navigation is not loaded but handed to the JS callback. The
// callbacks run on the main thread from the platform's event pump, with this web view kept alive for the
// call; they may use or remove it. After cleanup the web view has no platform part: every operation then
// does nothing (logged) and the queries answer false. Main thread only.
class WebView : public qf::ui::Widget {
public:
    using ccWebViewCallback = std::function<void(WebView* sender, const std::string& url)>;
    using ShouldStartLoading = std::function<bool(WebView* sender, const std::string& url)>;

    // Autoreleased and initialised; null when that fails.
    static WebView* create();

    WebView();
    ~WebView() override;

    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& string, const std::string& baseURL = "");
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

    // An empty function clears the callback; the getters return copies.
    void setOnShouldStartLoading(const ShouldStartLoading& callback) { _onShouldStartLoading = callback; }
    void setOnDidFinishLoading(const ccWebViewCallback& callback) { _onDidFinishLoading = callback; }
    void setOnDidFailLoading(const ccWebViewCallback& callback) { _onDidFailLoading = callback; }
    void setOnJSCallback(const ccWebViewCallback& callback) { _onJSCallback = callback; }
    ShouldStartLoading getOnShouldStartLoading() const { return _onShouldStartLoading; }
    ccWebViewCallback getOnDidFinishLoading() const { return _onDidFinishLoading; }
    ccWebViewCallback getOnDidFailLoading() const { return _onDidFailLoading; }
    ccWebViewCallback getOnJSCallback() const { return _onJSCallback; }

    // Null after cleanup. Owned by the web view.
    WebViewImpl* getImpl() const { return _impl; }

    std::string getDescription() const override { return "WebView"; }
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    qf::ui::Widget* makeCloneInstance() override;
    void copySubclassProperties(qf::ui::Widget* model) override;

private:
    // The platform part, or null after logging that operation finds none.
    WebViewImpl* implFor(const char* operation) const;

    ShouldStartLoading _onShouldStartLoading;
    ccWebViewCallback _onDidFinishLoading;
    ccWebViewCallback _onDidFailLoading;
    ccWebViewCallback _onJSCallback;
    WebViewImpl* _impl = nullptr;
    qf::ui::ScreenVisits _screenVisits;
};

} // namespace ui
} // namespace experimental
} // namespace qf
