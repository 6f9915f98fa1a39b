#pragma once

// The WebKitGTK side of one page (its WebKitWebView in a GTK window, the navigation policy, load
// reports and snapshots): the web page module, libqf_webkit_page.so (see WebPage.h). Main thread
// only.

#include "platform/ios/overlay/WebPage.h"

#include <memory>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace qf {
namespace overlay {

class WebKitPage final : public WebPage {
public:
    // Starts GTK on first use; null, with a log line, when it cannot.
    static std::unique_ptr<WebKitPage> create(WebOverlayView* owner, WebOverlayListener* listener);
    // The GTK window is destroyed from GLib's next idle turn, never inside a WebKit signal.
    ~WebKitPage() override;
    WebKitPage(const WebKitPage&) = delete;
    WebKitPage& operator=(const WebKitPage&) = delete;

    WebKitWebView* view() const { return _view; }
    bool isEmbedded() const override { return _embedded; }
    unsigned long nativeWindow() const override { return _nativeWindow; }

    void setJavascriptInterfaceScheme(const std::string& scheme) override;
    void loadURL(const std::string& url) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL) override;
    void evaluateJS(const std::string& script) override;
    void stopLoading() override;
    void reload() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    std::string currentURL() const override;
    void setZoomToFit(bool fit) override;

    void place(const Rect& frameInWindowPixels) override;
    void show(bool visible) override;

    // Snapshot mode: asks WebKit for a new snapshot when the last is old or the page changed.
    void requestSnapshotIfDue();

    // Runs GLib's pending work and restores the engine's GL context (see WebOverlayView::pump).
    static void pump();

private:
    WebKitPage(WebOverlayView* owner, WebOverlayListener* listener);
    bool setUp();
    bool embedInGameWindow();
    // Whether the page is shown and has a frame to be shown in.
    bool isOnScreen() const;
    // The embedded window is mapped only while the page is on screen: a page made before its widget
    // placed it (hidden, or out of the scene) shows nowhere.
    void updateMapping();
    // With zoom to fit, zooms the page so that its content's width fills the frame's.
    void fitZoom();

    // Signal handlers (C linkage shapes in the source).
    friend struct WebKitPageSignals;

    WebOverlayView* _owner;
    WebOverlayListener* _listener;
    GtkWidget* _window = nullptr;
    WebKitWebView* _view = nullptr;
    GCancellable* _cancellable = nullptr;
    bool _embedded = false;
    unsigned long _nativeWindow = 0;
    bool _visible = true;
    bool _zoomToFit = false;
    Rect _frame;
    // The scheme in lower case.
    std::string _jsScheme;
    // A URL a new-window navigation asked about and was allowed: its load in this view is not asked
    // about again.
    std::string _approvedURL;
    // The URL the current top-level load asked for (after its redirects).
    std::string _requestedURL;
    // Set when the current top-level load failed: WebKit still ends it with "finished".
    bool _loadFailed = false;
    bool _snapshotInFlight = false;
    bool _snapshotDirty = true;
    long long _lastSnapshotMicros = 0;
};

} // namespace overlay
} // namespace qf
