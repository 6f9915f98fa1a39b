#pragma once

// Private to the overlay's web page view: the WebKitGTK side of one page (its WebKitWebView in a
// GTK window, the navigation policy, load reports and snapshots). Main thread only.

#include "core/math/Geometry.h"

#include <memory>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace qf {
namespace overlay {

class WebOverlayListener;
class WebOverlayView;

class WebKitPage {
public:
    // Starts GTK on first use; null, with a log line, when it cannot.
    static std::unique_ptr<WebKitPage> create(WebOverlayView* owner, WebOverlayListener* listener);
    // The GTK window is destroyed from GLib's next idle turn, never inside a WebKit signal.
    ~WebKitPage();
    WebKitPage(const WebKitPage&) = delete;
    WebKitPage& operator=(const WebKitPage&) = delete;

    WebKitWebView* view() const { return _view; }
    bool isEmbedded() const { return _embedded; }
    unsigned long nativeWindow() const { return _nativeWindow; }

    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadURL(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    // Reported as a failed load of failingUrl at the next pump.
    void failLater(const std::string& failingUrl);
    void evaluateJS(const std::string& script);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    std::string currentURL() const;
    void setZoomToFit(bool fit);

    void place(const Rect& frameInWindowPixels);
    void show(bool visible);

    // Snapshot mode: asks WebKit for a new snapshot when the last is old or the page changed.
    void requestSnapshotIfDue();

    // Runs GLib's pending work and restores the engine's GL context (see WebOverlayView::pump).
    static void pump();

private:
    WebKitPage(WebOverlayView* owner, WebOverlayListener* listener);
    bool setUp();
    bool embedInGameWindow();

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
    Rect _frame;
    // The scheme in lower case.
    std::string _jsScheme;
    // A URL a new-window navigation asked about and was allowed: its load in this view is not asked
    // about again.
    std::string _approvedURL;
    // Set when the current top-level load failed: WebKit still ends it with "finished".
    bool _loadFailed = false;
    bool _snapshotInFlight = false;
    bool _snapshotDirty = true;
    long long _lastSnapshotMicros = 0;
};

} // namespace overlay
} // namespace qf
