#include "platform/ios/overlay/WebKitPagePool.h"

#include "platform/ios/overlay/WebKitPageData.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>

namespace qf {
namespace overlay {
namespace WebKitPagePool {

namespace {

struct IdleView {
    PageWidgets widgets;
    // The sites its last page showed, and the sites the live pages show.
    std::set<std::string> sitesShown;
    std::set<std::string> (*sitesInUse)() = nullptr;
    // Ready once its old web process has gone and GLib turned once more, so that nothing WebKit
    // reports of that process's end can reach the page that takes it, and once the session storage
    // its last page left is gone (cancelled when the view goes).
    bool ready = false;
    guint readySource = 0;
    GCancellable* clearing = nullptr;
};

std::deque<IdleView*> s_idleViews;

void forget(IdleView* idle)
{
    g_signal_handlers_disconnect_by_data(idle->widgets.view, idle);
    if (idle->readySource) {
        g_source_remove(idle->readySource);
    }
    if (idle->clearing) {
        g_cancellable_cancel(idle->clearing);
        g_object_unref(idle->clearing);
    }
    s_idleViews.erase(std::remove(s_idleViews.begin(), s_idleViews.end(), idle), s_idleViews.end());
    delete idle;
}

void clearSessionStorage(IdleView* idle)
{
    idle->clearing = g_cancellable_new();
    WebKitPageData::clearSessionStorage(
        webkit_web_view_get_website_data_manager(idle->widgets.view), idle->sitesShown, idle->sitesInUse,
        idle->clearing, [idle](bool cleared) {
            if (cleared) {
                idle->ready = true;
                return;
            }
            // The old page's session storage stays: the view serves no other page.
            const PageWidgets widgets = idle->widgets;
            forget(idle);
            destroyWidgets(widgets);
        });
}

gboolean processGone(gpointer data)
{
    auto* idle = static_cast<IdleView*>(data);
    idle->readySource = 0;
    clearSessionStorage(idle);
    return G_SOURCE_REMOVE;
}

void processEnded(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data)
{
    auto* idle = static_cast<IdleView*>(data);
    g_signal_handlers_disconnect_by_data(view, idle);
    if (!idle->readySource) {
        idle->readySource = g_idle_add(processGone, idle);
    }
}

gboolean destroyWindowWhenIdle(gpointer window)
{
    GdkDisplay* display = gdk_display_get_default();
    const bool x11 = display && GDK_IS_X11_DISPLAY(display);
    if (x11) {
        gdk_x11_display_error_trap_push(display);
    }
    gtk_widget_destroy(GTK_WIDGET(window));
    if (x11) {
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    return G_SOURCE_REMOVE;
}

} // namespace

bool take(bool embedded, PageWidgets* widgets)
{
    const auto found = std::find_if(s_idleViews.begin(), s_idleViews.end(), [embedded](const IdleView* idle) {
        return idle->ready && idle->widgets.embedded == embedded;
    });
    if (found == s_idleViews.end()) {
        return false;
    }
    *widgets = (*found)->widgets;
    forget(*found);
    return true;
}

void give(const PageWidgets& widgets, bool hasProcess, const std::set<std::string>& sitesShown,
          std::set<std::string> (*sitesInUse)())
{
    if (static_cast<int>(s_idleViews.size()) >= kMostIdleViews) {
        IdleView* oldest = s_idleViews.front();
        const PageWidgets oldestWidgets = oldest->widgets;
        forget(oldest);
        destroyWidgets(oldestWidgets);
    }
    auto* idle = new IdleView{widgets, sitesShown, sitesInUse};
    s_idleViews.push_back(idle);
    // As a new view's: the page that takes it sizes and zooms it.
    webkit_web_view_set_zoom_level(widgets.view, 1.0);
    gtk_widget_set_size_request(GTK_WIDGET(widgets.view), 1, 1);
    gtk_layout_move(GTK_LAYOUT(widgets.layout), GTK_WIDGET(widgets.view), 0, 0);
    if (!hasProcess) {
        clearSessionStorage(idle);
        return;
    }
    g_signal_connect(widgets.view, "web-process-terminated", G_CALLBACK(processEnded), idle);
    webkit_web_view_terminate_web_process(widgets.view);
}

void releaseAll()
{
    while (!s_idleViews.empty()) {
        const PageWidgets widgets = s_idleViews.front()->widgets;
        forget(s_idleViews.front());
        destroyWidgets(widgets);
    }
}

void destroyWidgets(const PageWidgets& widgets)
{
    webkit_web_view_terminate_web_process(widgets.view);
    destroyWindowSoon(widgets.window);
    g_object_unref(widgets.layout);
}

void destroyWindowSoon(GtkWidget* window)
{
    g_idle_add(destroyWindowWhenIdle, window);
}

} // namespace WebKitPagePool
} // namespace overlay
} // namespace qf
