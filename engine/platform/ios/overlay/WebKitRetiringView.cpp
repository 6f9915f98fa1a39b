/*
 * Waits for a gone page's web process to show a sign of life, then ends it and passes the window
 * on for delayed destruction. retire() makes one record per view and ties it to the view's
 * signals, a tiny script and a timer. A signal or the script's answer goes through endSoon(), the
 * timer straight to endNow(), and both lead to end(), which deletes the record.
 */
#include "platform/ios/overlay/WebKitRetiringView.h"

#include "platform/ios/overlay/WebKitPagePool.h"

#include <webkit2/webkit2.h>

namespace qf {
namespace overlay {

namespace {

// The record owns itself, and GLib callbacks hold bare pointers to it, so end() must cut them off
// before the delete. It takes no reference to the view, which lives through its window.
class Retiring {
public:
    static void retire(GtkWidget* window, WebKitWebView* view, void (*stoppedStarting)())
    {
        auto* retiring = new Retiring(window, view, stoppedStarting);
        g_signal_connect(view, "decide-policy", G_CALLBACK(decided), retiring);
        g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), retiring);
        g_signal_connect(view, "load-failed", G_CALLBACK(loadFailed), retiring);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(terminated), retiring);
        // A page that only ran script has no navigation to show: a script of its own answers once
        // the process runs.
        webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, retiring->_cancellable, scriptRan,
                                            retiring);
        retiring->_timeout = g_timeout_add_seconds(kWebProcessStartingSeconds, endNow, retiring);
    }

private:
    Retiring(GtkWidget* window, WebKitWebView* view, void (*stoppedStarting)())
        : _window(window), _view(view), _cancellable(g_cancellable_new()), _stoppedStarting(stoppedStarting)
    {
    }

    void end()
    {
        // Must come before the process is ended below: that emits web-process-terminated, whose
        // handler would queue endNow for a deleted record.
        g_signal_handlers_disconnect_by_data(_view, this);
        if (_timeout) {
            g_source_remove(_timeout);
        }
        // A script still pending then finishes as cancelled, which tells scriptRan not to touch
        // the deleted record.
        g_cancellable_cancel(_cancellable);
        g_object_unref(_cancellable);
        webkit_web_view_terminate_web_process(_view);
        WebKitPagePool::destroyWindowSoon(_window);
        if (_stoppedStarting) {
            _stoppedStarting();
        }
        delete this;
    }

    static void scriptRan(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (value) {
            g_object_unref(value);
        }
        // Cancelled: the record is gone.
        if (!cancelled) {
            static_cast<Retiring*>(data)->endSoon();
        }
    }

    static gboolean endNow(gpointer data)
    {
        auto* retiring = static_cast<Retiring*>(data);
        // GLib drops this source on return, so end() must not remove it as well.
        retiring->_timeout = 0;
        retiring->end();
        return G_SOURCE_REMOVE;
    }

    // Not inside WebKit's signal: from GLib's next turn.
    void endSoon()
    {
        g_signal_handlers_disconnect_by_data(_view, this);
        if (_timeout) {
            g_source_remove(_timeout);
        }
        // Shares _timeout with the timer: if the script answers after a signal, the queued turn is
        // replaced, not doubled, and end() runs once.
        _timeout = g_idle_add_full(G_PRIORITY_DEFAULT, endNow, this, nullptr);
    }

    static gboolean decided(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType, gpointer data)
    {
        webkit_policy_decision_ignore(decision);
        static_cast<Retiring*>(data)->endSoon();
        return TRUE;
    }
    static void loadChanged(WebKitWebView*, WebKitLoadEvent, gpointer data)
    {
        static_cast<Retiring*>(data)->endSoon();
    }
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, const char*, GError*, gpointer data)
    {
        static_cast<Retiring*>(data)->endSoon();
        // TRUE keeps WebKit from loading its own error page into the view.
        return TRUE;
    }
    static void terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
    {
        static_cast<Retiring*>(data)->endSoon();
    }

    GtkWidget* _window;
    WebKitWebView* _view;
    GCancellable* _cancellable;
    void (*_stoppedStarting)();
    guint _timeout = 0;
};

} // namespace

void RetiringView::retire(GtkWidget* window, WebKitWebView* view, void (*stoppedStarting)())
{
    Retiring::retire(window, view, stoppedStarting);
}

} // namespace overlay
} // namespace qf
