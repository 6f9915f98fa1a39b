#pragma once

// The back-forward list of a view taken from the pool (part of the web page module, see
// WebKitPage.h). WebKit has no call that clears it, and the entries of the view's removed page
// would stay in the new page's history (history.length, history.back()). Main thread only.

typedef struct _WebKitWebView WebKitWebView;

namespace qf {
namespace overlay {
namespace WebKitPageHistory {

// Leaves the view's list with its current entry alone, through WebKit's session state; false,
// changing nothing, when the view has no current entry or its session state is not of the form
// this WebKit writes.
bool keepOnlyCurrentEntry(WebKitWebView* view);

} // namespace WebKitPageHistory
} // namespace overlay
} // namespace qf
