#pragma once

// The web views of removed pages, kept for the pages made next (part of the web page module, see
// WebKitPage.h). WebKitGTK never gives back all a web view takes (a text view and signal handler
// lists on shared objects per view, about 20 KB), so a game that made a view per screen grew
// without end; a page now takes an idle view when one is ready. A pooled view has no web process
// (it was ended, taking the old page's document, scripts and pending calls with it), no session
// storage of the old page (see WebKitPageData::clearSessionStorage; a view whose old page's could
// not be removed is not kept), no signal handler of a page and the zoom and size of a new one; what
// WebKit cannot reset (its back-forward list) the page that takes it steps around (see
// WebKitPage::historyFloor). At most a few idle views are kept. Main thread only.

#include <set>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace qf {
namespace overlay {

// A page's GTK parts: its window (embedded in the game's or off screen) holding the layout that
// holds the view. The layout is referenced too.
struct PageWidgets {
    GtkWidget* window = nullptr;
    GtkWidget* layout = nullptr;
    WebKitWebView* view = nullptr;
    bool embedded = false;
    unsigned long nativeWindow = 0;
};

namespace WebKitPagePool {

// At most this many idle views are kept; the oldest goes when another comes.
constexpr int kMostIdleViews = 2;

// Takes an idle view of that kind (embedded windows are off the game's window, hidden), whose
// old page is wholly gone; false when none is ready.
bool take(bool embedded, PageWidgets* widgets);
// Keeps the widgets of a removed page, hidden, whose signal handlers are gone and whose web
// process has answered (or never started). Its process is ended here; the session storage the page
// left for the sites it showed is removed, unless a live page (sitesInUse) shows one of them too.
void give(const PageWidgets& widgets, bool hasProcess, const std::set<std::string>& sitesShown,
          std::set<std::string> (*sitesInUse)());
// Ends every idle view (engine reset and exit).
void releaseAll();

// Ends a page's widgets: its web process, and its window from GLib's next idle turn.
void destroyWidgets(const PageWidgets& widgets);
// Destroys the window from GLib's next idle turn, never inside a WebKit signal.
void destroyWindowSoon(GtkWidget* window);

} // namespace WebKitPagePool

} // namespace overlay
} // namespace qf
