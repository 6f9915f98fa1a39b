#include "platform/ios/MainContext.h"

#include <glib.h>

namespace qf {

namespace {

const MainContext::DispatchGuard* s_guard = nullptr;

} // namespace

void MainContext::setDispatchGuard(const DispatchGuard* guard)
{
    s_guard = guard;
}

int MainContext::dispatchPending()
{
    GMainContext* context = g_main_context_default();
    if (!g_main_context_pending(context)) {
        return 0;
    }
    // Read once: script run by a dispatch may open the web page module, which sets its guard; that
    // guard's end must not run without its begin.
    const DispatchGuard* guard = s_guard;
    if (guard) {
        guard->begin();
    }
    const gint64 deadline = g_get_monotonic_time() + kBudgetMicros;
    int dispatched = 0;
    while (g_main_context_iteration(context, FALSE)) {
        ++dispatched;
        if (g_get_monotonic_time() >= deadline) {
            break;
        }
    }
    if (guard) {
        guard->end();
    }
    return dispatched;
}

} // namespace qf
