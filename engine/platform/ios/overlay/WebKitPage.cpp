#include "platform/ios/overlay/WebKitPage.h"

#include "platform/ios/overlay/WebKitPageData.h"
#include "platform/ios/overlay/WebKitPageHistory.h"
#include "platform/ios/overlay/WebKitPagePool.h"
#include "platform/ios/overlay/WebKitRetiringView.h"
#include "platform/ios/overlay/WebOverlayView.h"

#include <EGL/egl.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace qf {
namespace overlay {

namespace {

// The engine, as the program that opened the module hands it over.
const WebPageHost* s_host = nullptr;

void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...)
{
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    s_host->log(message);
}

const char* const kBlankPage = "about:blank";
// How old a snapshot may grow while the page is shown.
constexpr long long kSnapshotPeriodMicros = 250000;

// Schemes WebKit loads by itself: a JS interface scheme among them is still honoured, but no
// handler is registered for it.
const char* const kBuiltInSchemes[] = {"about", "blob", "data", "file", "ftp", "http", "https",
                                       "javascript", "resource", "ws", "wss"};

enum class GtkState { NOT_TRIED, READY, FAILED };
GtkState s_gtkState = GtkState::NOT_TRIED;
// The context the last page was made in (see contextForNewPage).
WebKitWebContext* s_context = nullptr;
std::vector<WebKitPage*> s_livePages;
// The JS interface schemes registered, each with the context it was registered in.
std::set<std::pair<WebKitWebContext*, std::string>> s_registeredSchemes;

bool isLive(const WebKitPage* page)
{
    return std::find(s_livePages.begin(), s_livePages.end(), page) != s_livePages.end();
}

std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool isValidScheme(const std::string& scheme)
{
    if (scheme.empty() || !(scheme[0] >= 'a' && scheme[0] <= 'z')) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// The GL context the engine had when the run loop began dispatching GLib's work; GTK may make its
// own current while it draws.
struct EngineContext {
    PlatformGLContext* engine = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface draw = EGL_NO_SURFACE;
    EGLSurface read = EGL_NO_SURFACE;

    void save()
    {
        engine = s_host->currentGLContext();
        display = eglGetCurrentDisplay();
        context = eglGetCurrentContext();
        draw = eglGetCurrentSurface(EGL_DRAW);
        read = eglGetCurrentSurface(EGL_READ);
    }

    // GTK may have made its own (GLX) context current, which EGL's record does not show and which
    // keeps any other context from becoming current on this thread: it is released first.
    void restore() const
    {
        if (s_gtkState == GtkState::READY) {
            gdk_gl_context_clear_current();
        }
        if (engine) {
            s_host->makeGLContextCurrent(nullptr);
            s_host->makeGLContextCurrent(engine);
        } else if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglMakeCurrent(display, draw, read, context);
        }
    }
};
EngineContext s_engineContext;

// Around GTK work outside the pump (making, placing and showing pages, which may realise GL).
class KeepEngineContext {
public:
    KeepEngineContext() { _saved.save(); }
    ~KeepEngineContext() { _saved.restore(); }
    KeepEngineContext(const KeepEngineContext&) = delete;
    KeepEngineContext& operator=(const KeepEngineContext&) = delete;

private:
    EngineContext _saved;
};

bool startGtk()
{
    if (s_gtkState != GtkState::NOT_TRIED) {
        return s_gtkState == GtkState::READY;
    }
    s_gtkState = GtkState::FAILED;
    // The engine keeps the C locale for its number formats; an embedded page needs X11.
    gtk_disable_setlocale();
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) {
        logLine("WebView: GTK cannot open a display (DISPLAY is \"%s\"); web pages cannot be shown",
                g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "");
        return false;
    }
    // WebKit's DMA-BUF renderer opens an EGL display of its own in this process, which leaves the
    // engine's context (on Mesa's surfaceless display) unable to become current again. Pages are
    // drawn by the web processes and handed over through shared memory instead.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // The pages need no accessibility bus (a game has none to offer; asking only logs warnings).
    // GTK's bridge reads NO_AT_BRIDGE; the web processes speak to the bus themselves, at the address
    // WebKit hands them from WEBKIT_A11Y_BUS_ADDRESS, where an empty one means none (without it each
    // process warned "Can't connect to a11y bus" wherever no bus was reachable). A player's own
    // setting of either stays.
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    g_setenv("WEBKIT_A11Y_BUS_ADDRESS", "", FALSE);
    s_gtkState = GtkState::READY;
    return true;
}

// The context the next page is made in (see WebKitPageData::contextForNewPage). Once the game's
// folders can no longer keep the pages' data, the idle views of the context that kept it are let go
// with it: a web process started for one would be started in a sandbox that cannot start.
WebKitWebContext* contextForNewPage()
{
    std::string whyNothingKept;
    WebKitWebContext* context =
        WebKitPageData::contextForNewPage(s_host->documentsPath(), s_host->bundlePath(), &whyNothingKept);
    if (s_context && context != s_context) {
        WebKitPagePool::releaseAll();
    }
    s_context = context;
    if (!whyNothingKept.empty()) {
        logLine("WebView: web pages keep no data beyond this run (cookies, local storage): %s",
                whyNothingKept.c_str());
    }
    return context;
}

// The X11 window of the game's window, or 0 when it has none (SDL's offscreen driver, tests).
Window gameX11Window()
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) {
        return 0;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return 0;
    }
    return info.info.x11.window;
}

// Whether the X window could be made a child of parent, at its corner.
bool reparentWindow(GdkDisplay* display, unsigned long window, Window parent)
{
    gdk_x11_display_error_trap_push(display);
    XReparentWindow(GDK_DISPLAY_XDISPLAY(display), window, parent, 0, 0);
    XSync(GDK_DISPLAY_XDISPLAY(display), False);
    return gdk_x11_display_error_trap_pop(display) == 0;
}

// At most this many pages start their web processes at once; the others wait with the calls that
// would start theirs (see WebKitPage::withWebProcess).
constexpr int kMostStartingProcesses = 2;
int s_startingProcesses = 0;
std::deque<WebKitPage*> s_pagesWaitingToStart;

void scheduleWaitingStarts();

// A page whose process counted as starting no longer does.
void releaseStart()
{
    --s_startingProcesses;
    scheduleWaitingStarts();
}

gboolean startWaitingPagesWhenIdle(gpointer)
{
    WebKitPage::startWaitingPages();
    return G_SOURCE_REMOVE;
}

void scheduleWaitingStarts()
{
    if (!s_pagesWaitingToStart.empty()) {
        g_idle_add_full(G_PRIORITY_DEFAULT, startWaitingPagesWhenIdle, nullptr, nullptr);
    }
}

} // namespace

void WebKitPage::startWaitingPages()
{
    while (s_startingProcesses < kMostStartingProcesses && !s_pagesWaitingToStart.empty()) {
        WebKitPage* page = s_pagesWaitingToStart.front();
        s_pagesWaitingToStart.pop_front();
        ++s_startingProcesses;
        page->_processState = ProcessState::STARTING;
        page->_startTimeout = g_timeout_add_seconds(kWebProcessStartingSeconds, startTakesTooLong, page);
        std::vector<std::function<void()>> calls;
        calls.swap(page->_callsWaitingForProcess);
        for (const auto& call : calls) {
            call();
        }
    }
}

gboolean WebKitPage::startTakesTooLong(gpointer data)
{
    auto* page = static_cast<WebKitPage*>(data);
    page->_startTimeout = 0;
    page->_processState = ProcessState::STARTED;
    releaseStart();
    return G_SOURCE_REMOVE;
}

void WebKitPage::processAnswered()
{
    _processAnswered = true;
    if (_processState == ProcessState::STARTING) {
        g_source_remove(_startTimeout);
        _startTimeout = 0;
        _processState = ProcessState::STARTED;
        releaseStart();
    }
}

void WebKitPage::withWebProcess(std::function<void()> call)
{
    if (_processState == ProcessState::STARTING || _processState == ProcessState::STARTED) {
        call();
        return;
    }
    _callsWaitingForProcess.push_back(std::move(call));
    if (_processState == ProcessState::NONE) {
        _processState = ProcessState::WAITING;
        s_pagesWaitingToStart.push_back(this);
    }
    startWaitingPages();
}

void WebKitPage::stopWaitingToStart()
{
    if (_processState == ProcessState::WAITING) {
        s_pagesWaitingToStart.erase(std::remove(s_pagesWaitingToStart.begin(), s_pagesWaitingToStart.end(), this),
                                    s_pagesWaitingToStart.end());
        _callsWaitingForProcess.clear();
        _processState = ProcessState::NONE;
    }
}

// The GObject signal handlers. A listener call may end the page (its widget cleaned up from script):
// nothing of the page is touched after one unless it is still live.
struct WebKitPageSignals {
    // A JS interface scheme is registered with WebKit's shared context, so its requests come from
    // every page: the page that set that scheme gets an empty text (the response's policy decision,
    // which knows the frame, settles what the navigation does); any other fails the load, as for a
    // scheme it does not know.
    static void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer)
    {
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        const char* scheme = webkit_uri_scheme_request_get_scheme(request);
        const bool own = std::any_of(s_livePages.begin(), s_livePages.end(), [&](const WebKitPage* page) {
            return page->_view == view && scheme && page->_calls->scheme() == lowerAscii(scheme);
        });
        if (!own) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                                        "the page has no JS interface scheme \"%s\"", scheme ? scheme : "");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        GInputStream* empty = g_memory_input_stream_new();
        webkit_uri_scheme_request_finish(request, empty, 0, "text/plain");
        g_object_unref(empty);
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data)
    {
        auto* page = static_cast<WebKitPage*>(data);
        page->processAnswered();
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return page->_calls->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string url = uri ? uri : "";
        const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        if (page->_calls->isCall(uri)) {
            if (newWindow) {
                logLine("WebView: a new window's navigation to the JS scheme was refused: %s", url.c_str());
                webkit_policy_decision_ignore(decision);
            } else {
                page->_calls->decideNavigation(url, decision);
            }
            return TRUE;
        }
        if (!newWindow && !page->_approvedURL.empty() && url == page->_approvedURL) {
            page->_approvedURL.clear();
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        s_engineContext.restore();
        const bool allowed = page->_listener->webPageShouldStartLoad(url);
        if (!allowed || newWindow) {
            // No second window: an allowed new-window navigation loads in this view.
            webkit_policy_decision_ignore(decision);
        } else {
            page->_sitesShown.insert(WebKitPageData::siteOf(uri));
            webkit_policy_decision_use(decision);
        }
        if (allowed && newWindow && isLive(page)) {
            page->_approvedURL = url;
            webkit_web_view_load_uri(page->_view, url.c_str());
        }
        return TRUE;
    }

    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        auto* page = static_cast<WebKitPage*>(data);
        page->processAnswered();
        const char* uri = webkit_web_view_get_uri(view);
        if (event == WEBKIT_LOAD_STARTED) {
            if (!page->_calls->loadStarted()) {
                return;
            }
            page->_loadFailed = false;
        }
        page->_sitesShown.insert(WebKitPageData::siteOf(uri));
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
            page->_requestedURL = uri ? uri : "";
            return;
        }
        if (event == WEBKIT_LOAD_COMMITTED) {
            // A new document, not scrolled yet.
            page->_scrolled = Vec2();
            page->_calls->documentCommitted();
            page->leaveHistoryFloor();
            // A load WebKit refuses outright (a restricted port) commits an empty page in its place
            // instead of failing.
            if (g_strcmp0(uri, kBlankPage) == 0 && page->_requestedURL != kBlankPage) {
                page->_loadFailed = true;
                logLine("WebView: loading \"%s\" failed: WebKit refused it", page->_requestedURL.c_str());
                s_engineContext.restore();
                page->_listener->webPageDidFailLoad(page->_requestedURL);
            }
            return;
        }
        page->_snapshotDirty = true;
        page->fitZoom();
        page->scrollOn();
        if (page->_loadFailed) {
            return;
        }
        page->_calls->loadFinished(uri ? uri : "");
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, const char* failingUri, GError* error, gpointer data)
    {
        auto* page = static_cast<WebKitPage*>(data);
        page->processAnswered();
        page->_loadFailed = true;
        // The policy's own refusals (should-start said no, a JS scheme call) are not failures, nor
        // is a call whose navigation the page's next one cancelled (it is heard with the next).
        const bool stoppedByPolicy = error && error->domain == WEBKIT_POLICY_ERROR
                                     && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
        const bool isCall = page->_calls->isCall(failingUri);
        if (!stoppedByPolicy && !isCall) {
            logLine("WebView: loading \"%s\" failed: %s", failingUri ? failingUri : "",
                    error ? error->message : "no reason given");
            s_engineContext.restore();
            page->_listener->webPageDidFailLoad(failingUri ? failingUri : "");
        }
        // TRUE: no error page of WebKit's own, as the device shows none.
        return TRUE;
    }

    static void webProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data)
    {
        auto* page = static_cast<WebKitPage*>(data);
        const char* uri = webkit_web_view_get_uri(view);
        logLine("WebView: the web process of %s ended", uri ? uri : "a page");
        s_engineContext.restore();
        page->_listener->webPageDidFailLoad(uri ? uri : "");
    }

    static void contentWidthReady(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        JSCValue* width = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // Cancelled: the page is gone. A failed script (no document yet) leaves the zoom at 1.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            static_cast<WebKitPage*>(data)->processAnswered();
        }
        if (width && jsc_value_is_number(width)) {
            auto* page = static_cast<WebKitPage*>(data);
            const double contentWidth = jsc_value_to_double(width);
            if (page->_zoomToFit && contentWidth >= 1.0) {
                webkit_web_view_set_zoom_level(page->_view, std::min(1.0, page->_pageSize.width / contentWidth));
                page->_snapshotDirty = true;
            }
        }
        g_clear_error(&error);
        if (width) {
            g_object_unref(width);
        }
    }

    static void scriptRan(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // Cancelled: the page is gone.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            static_cast<WebKitPage*>(data)->processAnswered();
        }
        g_clear_error(&error);
        if (value) {
            g_object_unref(value);
        }
    }

    static void snapshotReady(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) {
            g_error_free(error);
        }
        if (!cancelled) {
            // Not cancelled: the page still lives.
            auto* page = static_cast<WebKitPage*>(data);
            page->_snapshotInFlight = false;
            page->_lastSnapshotMicros = g_get_monotonic_time();
            if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE
                && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) {
                cairo_surface_flush(surface);
                s_host->receiveSnapshot(page->_owner, cairo_image_surface_get_width(surface),
                                        cairo_image_surface_get_height(surface),
                                        cairo_image_surface_get_stride(surface),
                                        cairo_image_surface_get_data(surface));
            }
        }
        if (surface) {
            cairo_surface_destroy(surface);
        }
    }
};

std::unique_ptr<WebKitPage> WebKitPage::create(WebOverlayView* owner, WebOverlayListener* listener)
{
    const KeepEngineContext keep;
    if (!startGtk()) {
        return nullptr;
    }
    contextForNewPage();
    std::unique_ptr<WebKitPage> page(new WebKitPage(owner, listener));
    if (!page->setUp()) {
        return nullptr;
    }
    return page;
}

WebKitPage::WebKitPage(WebOverlayView* owner, WebOverlayListener* listener) : _owner(owner), _listener(listener) {}

namespace {

// WebKit loses a few blocks of every web view it makes (four, 192 bytes, still lost after the view
// is finalized); in sanitizer builds the leak checker ignores what it allocates while making one.
WebKitWebView* makeWebView()
{
#if defined(__SANITIZE_ADDRESS__)
    const __lsan::ScopedDisabler lostByWebKit;
#endif
    return WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(s_context));
}

} // namespace

bool WebKitPage::setUp()
{
    if (!takeIdleView() && !makeView()) {
        return false;
    }
    g_signal_connect(_view, "decide-policy", G_CALLBACK(WebKitPageSignals::decidePolicy), this);
    g_signal_connect(_view, "load-changed", G_CALLBACK(WebKitPageSignals::loadChanged), this);
    g_signal_connect(_view, "load-failed", G_CALLBACK(WebKitPageSignals::loadFailed), this);
    g_signal_connect(_view, "web-process-terminated", G_CALLBACK(WebKitPageSignals::webProcessTerminated), this);
    _cancellable = g_cancellable_new();
    _calls = std::make_unique<WebKitPageCalls>(static_cast<WebKitPageCalls::Listener&>(*this), _view, _cancellable);
    s_livePages.push_back(this);
    return true;
}

bool WebKitPage::takeIdleView()
{
    GdkDisplay* display = gdk_display_get_default();
    const Window parent = gameX11Window();
    const bool embeds = parent && display && GDK_IS_X11_DISPLAY(display);
    PageWidgets widgets;
    if (!WebKitPagePool::take(embeds, &widgets)) {
        return false;
    }
    if (embeds && !reparentWindow(display, widgets.nativeWindow, parent)) {
        WebKitPagePool::destroyWidgets(widgets);
        return false;
    }
    _window = widgets.window;
    _layout = widgets.layout;
    _view = widgets.view;
    _embedded = widgets.embedded;
    _nativeWindow = widgets.nativeWindow;
    // Embedded windows are shown once they have a frame (see updateMapping).
    if (!_embedded) {
        gtk_widget_show_all(_window);
    }
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(_view));
    _historyFloor = current ? WEBKIT_BACK_FORWARD_LIST_ITEM(g_object_ref(current)) : nullptr;
    return true;
}

bool WebKitPage::makeView()
{
    _view = makeWebView();
    if (!_view) {
        logLine("WebView: WebKit could not make a web view");
        return false;
    }
    WebKitSettings* settings = webkit_web_view_get_settings(_view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    // Held by the page too: it moves to an off-screen window when it cannot be embedded.
    _layout = GTK_WIDGET(g_object_ref_sink(gtk_layout_new(nullptr, nullptr)));
    gtk_layout_put(GTK_LAYOUT(_layout), GTK_WIDGET(_view), 0, 0);
    gtk_widget_set_size_request(GTK_WIDGET(_view), 1, 1);
    if (!embedInGameWindow()) {
        _window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(_window), _layout);
        gtk_widget_show_all(_window);
    }
    return true;
}

bool WebKitPage::embedInGameWindow()
{
    GdkDisplay* display = gdk_display_get_default();
    const Window parent = gameX11Window();
    if (!parent || !display || !GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    _window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_container_add(GTK_CONTAINER(_window), _layout);
    gtk_widget_realize(_window);
    GdkWindow* gdkWindow = gtk_widget_get_window(_window);
    _nativeWindow = GDK_WINDOW_XID(gdkWindow);
    if (!reparentWindow(display, _nativeWindow, parent)) {
        // Another display than the game's, or the window went: draw from snapshots instead.
        logLine("WebView: the page cannot be a child of the game's window; it is drawn by the engine");
        gtk_container_remove(GTK_CONTAINER(_window), _layout);
        gtk_widget_destroy(_window);
        _window = nullptr;
        _nativeWindow = 0;
        return false;
    }
    _embedded = true;
    // Shown once it has a frame (see updateMapping).
    return true;
}

WebKitPage::~WebKitPage()
{
    const KeepEngineContext keep;
    s_livePages.erase(std::remove(s_livePages.begin(), s_livePages.end(), this), s_livePages.end());
    if (_cancellable) {
        g_cancellable_cancel(_cancellable);
    }
    // Before the view may go to a new page.
    _calls.reset();
    if (_cancellable) {
        g_object_unref(_cancellable);
    }
    stopWaitingToStart();
    if (_startTimeout) {
        g_source_remove(_startTimeout);
    }
    if (_view) {
        g_signal_handlers_disconnect_by_data(_view, this);
        // A page whose web process may still be starting goes on loading until it has (see
        // RetiringView).
        if (_processAnswered) {
            webkit_web_view_stop_loading(_view);
        }
    }
    if (_historyFloor) {
        g_object_unref(_historyFloor);
    }
    if (_window) {
        // Hidden as GTK knows it, so that the page that takes the view next shows it again.
        gtk_widget_hide(_window);
        GdkDisplay* display = gdk_display_get_default();
        if (_embedded && display && GDK_IS_X11_DISPLAY(display)) {
            // Off the game's window at once: it may be gone before GLib's next turn.
            gdk_x11_display_error_trap_push(display);
            XUnmapWindow(GDK_DISPLAY_XDISPLAY(display), _nativeWindow);
            XReparentWindow(GDK_DISPLAY_XDISPLAY(display), _nativeWindow, GDK_ROOT_WINDOW(), 0, 0);
            XSync(GDK_DISPLAY_XDISPLAY(display), False);
            gdk_x11_display_error_trap_pop_ignored(display);
        }
        // The page's web process (each page has its own) ends with it: left to WebKit, it outlives
        // its page for seconds, and pages made and removed quickly pile up processes.
        const bool hasProcess = _processState == ProcessState::STARTING || _processState == ProcessState::STARTED;
        if (hasProcess && !_processAnswered) {
            RetiringView::retire(_window, _view, _processState == ProcessState::STARTING ? releaseStart : nullptr);
            // The retiring window holds it on.
            g_object_unref(_layout);
        } else {
            WebKitPagePool::give({_window, _layout, _view, _embedded, _nativeWindow}, hasProcess, _sitesShown,
                                 sitesShownByLivePages);
        }
        return;
    }
    if (_view) {
        g_object_ref_sink(_view);
        g_object_unref(_view);
    }
    if (_layout) {
        g_object_unref(_layout);
    }
}

bool WebKitPage::hearCall(const std::string& url)
{
    s_engineContext.restore();
    _listener->webPageJavascriptCall(url);
    return isLive(this);
}

bool WebKitPage::hearFinish(const std::string& url)
{
    s_engineContext.restore();
    _listener->webPageDidFinishLoad(url);
    return isLive(this);
}

void WebKitPage::warn(const std::string& line)
{
    logLine("%s", line.c_str());
}

void WebKitPage::setJavascriptInterfaceScheme(const std::string& scheme)
{
    const std::string lower = lowerAscii(scheme);
    _calls->setScheme(lower);
    WebKitWebContext* context = webkit_web_view_get_context(_view);
    if (!isValidScheme(lower) || s_registeredSchemes.count({context, lower})
        || std::any_of(std::begin(kBuiltInSchemes), std::end(kBuiltInSchemes),
                       [&lower](const char* builtIn) { return lower == builtIn; })) {
        return;
    }
    s_registeredSchemes.insert({context, lower});
    webkit_web_context_register_uri_scheme(context, lower.c_str(), WebKitPageSignals::answerSchemeRequest, nullptr,
                                           nullptr);
}

void WebKitPage::loadURL(const std::string& url)
{
    withWebProcess([this, url] { webkit_web_view_load_uri(_view, url.c_str()); });
}

void WebKitPage::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    withWebProcess([this, html, baseURL] {
        webkit_web_view_load_html(_view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    });
}

void WebKitPage::loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                          const std::string& baseURL)
{
    withWebProcess([this, bytes, mimeType, encoding, baseURL] {
        GBytes* data = g_bytes_new(bytes.data(), bytes.size());
        webkit_web_view_load_bytes(_view, data, mimeType.empty() ? nullptr : mimeType.c_str(),
                                   encoding.empty() ? nullptr : encoding.c_str(),
                                   baseURL.empty() ? nullptr : baseURL.c_str());
        g_bytes_unref(data);
    });
}

void WebKitPage::evaluateJS(const std::string& script)
{
    withWebProcess([this, script] {
        webkit_web_view_evaluate_javascript(_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, _cancellable, WebKitPageSignals::scriptRan, this);
    });
    _snapshotDirty = true;
}

void WebKitPage::stopLoading()
{
    // A load still waiting to start its process is dropped.
    stopWaitingToStart();
    webkit_web_view_stop_loading(_view);
}

void WebKitPage::reload()
{
    // A taken view's current entry is still its former page.
    if (!isAtHistoryFloor()) {
        webkit_web_view_reload(_view);
    }
}

void WebKitPage::leaveHistoryFloor()
{
    if (_historyFloor && !isAtHistoryFloor() && WebKitPageHistory::keepOnlyCurrentEntry(_view)) {
        g_object_unref(_historyFloor);
        _historyFloor = nullptr;
    }
}

bool WebKitPage::isAtHistoryFloor() const
{
    return _historyFloor
           && webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(_view)) == _historyFloor;
}

// Never back to the floor nor past it (see _historyFloor): the entries behind it are a removed
// page's. Once WebKit drops the floor from a full list, all behind the current entry are this page's.
bool WebKitPage::canGoBack() const
{
    if (!webkit_web_view_can_go_back(_view) || isAtHistoryFloor()) {
        return false;
    }
    return !_historyFloor
           || webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(_view)) != _historyFloor;
}

// From the floor, forward leads to the removed page's entries; this page's first load drops them.
bool WebKitPage::canGoForward() const
{
    return webkit_web_view_can_go_forward(_view) && !isAtHistoryFloor();
}

void WebKitPage::goBack()
{
    if (canGoBack()) {
        webkit_web_view_go_back(_view);
    }
}

void WebKitPage::goForward()
{
    if (canGoForward()) {
        webkit_web_view_go_forward(_view);
    }
}

// A taken view shows its former page's address until this page's own load starts.
std::string WebKitPage::currentURL() const
{
    if (isAtHistoryFloor() && !webkit_web_view_is_loading(_view)) {
        return "";
    }
    const char* uri = webkit_web_view_get_uri(_view);
    return uri ? uri : "";
}

void WebKitPage::setZoomToFit(bool fit)
{
    _zoomToFit = fit;
    fitZoom();
}

void WebKitPage::fitZoom()
{
    if (!_zoomToFit || _pageSize.width < 1.0f) {
        if (!_zoomToFit && webkit_web_view_get_zoom_level(_view) != 1.0) {
            webkit_web_view_set_zoom_level(_view, 1.0);
            _snapshotDirty = true;
        }
        return;
    }
    // Measured unzoomed: the page's width is then its content's, or the view's when the content is
    // narrower, so the zoom never grows past 1.
    webkit_web_view_set_zoom_level(_view, 1.0);
    static const char kContentWidth[] = "document.documentElement.scrollWidth";
    withWebProcess([this] {
        webkit_web_view_evaluate_javascript(_view, kContentWidth, -1, nullptr, nullptr, _cancellable,
                                            WebKitPageSignals::contentWidthReady, this);
    });
}

void WebKitPage::scrollOn()
{
    const Vec2 more = _scroll - _scrolled;
    // A document still loading is scrolled once it has loaded; before its process runs there is none.
    if ((more.x == 0.0f && more.y == 0.0f) || _processState != ProcessState::STARTED
        || webkit_web_view_is_loading(_view)) {
        return;
    }
    _scrolled = _scroll;
    // The document counts in its own pixels, which the zoom enlarges.
    const double zoom = webkit_web_view_get_zoom_level(_view);
    char script[128];
    std::snprintf(script, sizeof script, "window.scrollBy(%.2f, %.2f)", more.x / zoom, more.y / zoom);
    webkit_web_view_evaluate_javascript(_view, script, -1, nullptr, nullptr, _cancellable, nullptr, nullptr);
    _snapshotDirty = true;
}

void WebKitPage::place(const Rect& frame, const Rect& page, const Vec2& scroll)
{
    const KeepEngineContext keep;
    const auto pixels = [](float length) { return std::max(1, static_cast<int>(std::lround(length))); };
    const int width = pixels(frame.size.width);
    const int height = pixels(frame.size.height);
    // The page keeps its size while only the part shown changes (a box sliding in from the edge):
    // WebKit lays it out again only when that size changes.
    const bool widthChanged = page.size.width != _pageSize.width;
    _frame = frame;
    _pageSize = page.size;
    gtk_widget_set_size_request(GTK_WIDGET(_view), pixels(page.size.width), pixels(page.size.height));
    gtk_layout_move(GTK_LAYOUT(_layout), GTK_WIDGET(_view),
                    static_cast<int>(std::lround(page.origin.x - frame.origin.x)),
                    static_cast<int>(std::lround(page.origin.y - frame.origin.y)));
    gtk_widget_set_size_request(_layout, width, height);
    gtk_window_resize(GTK_WINDOW(_window), width, height);
    if (_embedded) {
        gdk_window_move_resize(gtk_widget_get_window(_window), static_cast<int>(std::lround(frame.origin.x)),
                               static_cast<int>(std::lround(frame.origin.y)), width, height);
    }
    updateMapping();
    _snapshotDirty = true;
    if (widthChanged) {
        fitZoom();
    }
    _scroll = scroll;
    scrollOn();
}

void WebKitPage::show(bool visible)
{
    const KeepEngineContext keep;
    _visible = visible;
    updateMapping();
    _snapshotDirty = _snapshotDirty || visible;
}

bool WebKitPage::isOnScreen() const
{
    return _visible && _frame.size.width >= 1.0f && _frame.size.height >= 1.0f;
}

void WebKitPage::updateMapping()
{
    if (!_embedded) {
        return;
    }
    if (isOnScreen()) {
        gtk_widget_show_all(_window);
    } else {
        gtk_widget_hide(_window);
    }
}

void WebKitPage::requestSnapshotIfDue()
{
    if (_embedded || _snapshotInFlight || !isOnScreen()) {
        return;
    }
    const long long now = g_get_monotonic_time();
    if (!_snapshotDirty && now - _lastSnapshotMicros < kSnapshotPeriodMicros) {
        return;
    }
    _snapshotDirty = false;
    _snapshotInFlight = true;
    webkit_web_view_get_snapshot(_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, _cancellable,
                                 WebKitPageSignals::snapshotReady, this);
}

void WebKitPage::requestSnapshots()
{
    if (s_gtkState != GtkState::READY) {
        return;
    }
    const KeepEngineContext keep;
    const std::vector<WebKitPage*> pages = s_livePages;
    for (WebKitPage* page : pages) {
        if (isLive(page)) {
            page->requestSnapshotIfDue();
        }
    }
}

std::set<std::string> WebKitPage::sitesShownByLivePages()
{
    std::set<std::string> sites;
    for (const WebKitPage* page : s_livePages) {
        sites.insert(page->_sitesShown.begin(), page->_sitesShown.end());
    }
    return sites;
}

void WebKitPage::releaseIdleViews()
{
    WebKitPagePool::releaseAll();
}

void WebKitPage::beginDispatch()
{
    s_engineContext.save();
}

void WebKitPage::endDispatch()
{
    s_engineContext.restore();
}

namespace {

WebPage* createPage(WebOverlayView* owner, WebOverlayListener* listener)
{
    return WebKitPage::create(owner, listener).release();
}

const WebPageModule s_module = {createPage, &WebKitPage::requestSnapshots, &WebKitPage::releaseIdleViews,
                                 {&WebKitPage::beginDispatch, &WebKitPage::endDispatch}};

} // namespace

} // namespace overlay
} // namespace qf

// The module's one exported symbol (see WebPage.h).
extern "C" __attribute__((visibility("default"))) const qf::overlay::WebPageModule*
qf_webkit_page_module(const qf::overlay::WebPageHost* host)
{
    qf::overlay::s_host = host;
    return &qf::overlay::s_module;
}
