#pragma once

// The WebKitGTK side of one page (its WebKitWebView in a GTK window, the navigation policy, load
// reports and snapshots): the web page module, libqf_webkit_page.so (see WebPage.h). Main thread
// only.

#include "platform/ios/overlay/WebKitPageCalls.h"
#include "platform/ios/overlay/WebPage.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef struct _GCancellable GCancellable;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitBackForwardListItem WebKitBackForwardListItem;
typedef struct _WebKitWebView WebKitWebView;
typedef void* gpointer;
typedef int gboolean;
typedef unsigned int guint;

namespace qf {
namespace overlay {

class WebKitPage final : public WebPage, private WebKitPageCalls::Listener {
public:
    // Starts GTK on first use; null, with a log line, when it cannot. The page takes the view of a
    // removed page when one is ready (see WebKitPagePool.h).
    static std::unique_ptr<WebKitPage> create(WebOverlayView* owner, WebOverlayListener* listener);
    // The web process ends with the page (once it has started, when it was starting); its view
    // goes to the pool of idle views, or its GTK window is destroyed from GLib's next idle turn,
    // never inside a WebKit signal.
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

    void place(const Rect& frameInWindowPixels, const Rect& pageInWindowPixels, const Vec2& scroll) override;
    void show(bool visible) override;

    // Snapshot mode: asks WebKit for a new snapshot when the last is old or the page changed.
    void requestSnapshotIfDue();

    // Asks for the snapshots that are due (see WebOverlayView::pump).
    static void requestSnapshots();
    // Around what the run loop dispatches from GLib's context (MainContext): the engine's GL
    // context is saved first and current again after, whatever GTK made current meanwhile.
    static void beginDispatch();
    static void endDispatch();
    // Lets pages waiting to start their web processes start them, as far as fewer than the most
    // allowed are starting.
    static void startWaitingPages();
    // Ends the views kept for new pages (engine reset and exit).
    static void releaseIdleViews();
    // The sites the live pages showed in any frame.
    static std::set<std::string> sitesShownByLivePages();

private:
    WebKitPage(WebOverlayView* owner, WebOverlayListener* listener);
    bool setUp();
    // Takes a removed page's view of the kind this page needs, when the pool has one ready.
    bool takeIdleView();
    bool makeView();
    bool embedInGameWindow();
    // Whether the view's current entry is the history floor: the page has no document of its own.
    bool isAtHistoryFloor() const;
    // Once the page's own first document committed, the entries of the removed page go from the
    // list, so that the page's own script cannot walk back to them either; the floor goes with them.
    void leaveHistoryFloor();
    // Whether the page is shown and has a frame to be shown in.
    bool isOnScreen() const;
    // The embedded window is mapped only while the page is on screen: a page made before its widget
    // placed it (hidden, or out of the scene) shows nowhere.
    void updateMapping();
    // With zoom to fit, zooms the page so that its content's width fills the page's.
    void fitZoom();
    // Scrolls the loaded document on by what of the page's scroll it has not been scrolled by yet.
    void scrollOn();
    // Runs the call, which needs the page's web process, once the page may start it: at most a few
    // pages start their processes at once (starting takes seconds on a busy machine, and WebKit cannot
    // end a process before it has started), so pages made and removed quickly start none.
    void withWebProcess(std::function<void()> call);
    void stopWaitingToStart();
    // The process showed it runs: it no longer counts as starting.
    void processAnswered();
    static gboolean startTakesTooLong(gpointer page);

    bool hearCall(const std::string& url) override;
    bool hearFinish(const std::string& url) override;
    void warn(const std::string& line) override;

    // Signal handlers (C linkage shapes in the source).
    friend struct WebKitPageSignals;

    WebOverlayView* _owner;
    WebOverlayListener* _listener;
    GtkWidget* _window = nullptr;
    // Holds the view at the page's size and place, of which the window shows the frame's part.
    GtkWidget* _layout = nullptr;
    WebKitWebView* _view = nullptr;
    // In a view taken from the pool, the back-forward entry current when it was taken (referenced):
    // WebKit cannot clear the list, so the former pages stay behind it, and this page never goes
    // back to it or past it. Null in a new view, or one taken before it had any entry.
    WebKitBackForwardListItem* _historyFloor = nullptr;
    GCancellable* _cancellable = nullptr;
    bool _embedded = false;
    unsigned long _nativeWindow = 0;
    bool _visible = true;
    bool _zoomToFit = false;
    Rect _frame;
    Size _pageSize;
    // How far the document is to be scrolled (see place), and how far the current one has been.
    Vec2 _scroll;
    Vec2 _scrolled;
    // The page's calls to the game, through its JS interface scheme.
    std::unique_ptr<WebKitPageCalls> _calls;
    // A URL a new-window navigation asked about and was allowed: its load in this view is not asked
    // about again.
    std::string _approvedURL;
    // The URL the current top-level load asked for (after its redirects).
    std::string _requestedURL;
    // The hosts of what the page's frames loaded (see WebKitPageData::siteOf).
    std::set<std::string> _sitesShown;
    // Set when the current top-level load failed: WebKit still ends it with "finished".
    bool _loadFailed = false;
    // Where the page's web process is: none asked for; waiting to start (the calls that start it wait
    // with it); starting; started (or taking too long to count as starting).
    enum class ProcessState { NONE, WAITING, STARTING, STARTED };
    ProcessState _processState = ProcessState::NONE;
    std::vector<std::function<void()>> _callsWaitingForProcess;
    guint _startTimeout = 0;
    // Whether the process has shown it runs (a navigation of the page or a script answered).
    bool _processAnswered = false;
    bool _snapshotInFlight = false;
    bool _snapshotDirty = true;
    long long _lastSnapshotMicros = 0;
};

} // namespace overlay
} // namespace qf
