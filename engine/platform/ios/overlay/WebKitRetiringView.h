#pragma once

// What a gone page leaves (part of the web page module, see WebKitPage.h): its window, hidden,
// holding its view. Its web process is ended, and the window destroyed from GLib's next idle turn.
// WebKit cannot end a web process that is still starting: it only forgets it, and the process lives
// on until it has started and found itself alone, seconds later on a busy machine. So a view whose
// process may be starting is kept until the process shows it has started (its first navigation or a
// script reaches the view), or kWebProcessStartingSeconds passed. Main thread only.

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace qf {
namespace overlay {

// How long a page's web process may take to show it has started before it stops counting as
// starting (or, for a gone page, is ended all the same).
constexpr unsigned kWebProcessStartingSeconds = 10;

namespace RetiringView {

// Takes the window, which holds the view. stoppedStarting, when given, is called once the view's
// process no longer counts as starting (it is ended).
void retire(GtkWidget* window, WebKitWebView* view, void (*stoppedStarting)());

} // namespace RetiringView
} // namespace overlay
} // namespace qf
