// The web view: the time from loadURL of a small local page to did-finish, beside a bare WebKitGTK
// view loading the same page in the same process; and the engine's frame time with a web view shown
// versus hidden (the snapshot drawn by the overlay pass, GLib's work pumped every frame). Needs an X
// display for GTK: it starts its own Xvfb when DISPLAY is unset.

#include "BenchDirector.h"
#include "WebViewFrame.h"

#include "core/base/AutoreleasePool.h"
#include "scene/layers/LayerColor.h"
#include "scene/Scene.h"
#include "ui/WebView.h"
#include "ui/WebViewTestSupport.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

using qf::experimental::ui::WebView;

// The page names no script, image or style sheet, so a load measures one small document and not a
// chain of further requests.
const char* const kPage = "<html><head><title>news</title></head><body style='margin:0;background:#3060a0'>"
                          "<h1>News</h1><p>A small local page.</p></body></html>";

// State shared by all the benchmarks here. Whoever starts a load clears finished first; the web
// view's callback sets it.
struct Bench {
    qf::Director* director = nullptr;
    qf::test::LocalHttpServer server;
    WebView* webView = nullptr;
    bool finished = false;
};

// Built on the first call and kept for the rest of the process. When the display or the director
// can't be had, webView stays null, and that is the one field callers test before using the rest.
Bench* bench()
{
    static Bench* state = [] {
        auto* b = new Bench();
        if (!qf::test::ensureXDisplay()) {
            return b;
        }
        b->director = makeBenchDirector(qf::Size(960, 640));
        if (!b->director) {
            return b;
        }
        b->server.setPage("/news.html", kPage);
        qf::Scene* scene = qf::Scene::create();
        auto* backdrop = qf::LayerColor::create(qf::Color4B(20, 30, 40, 255));
        scene->addChild(backdrop);
        b->webView = WebView::create();
        // This reference is not released here, so the raw pointer in Bench stays valid from one
        // benchmark to the next.
        b->webView->retain();
        b->webView->setAnchorPoint(qf::Vec2::ZERO);
        b->webView->setContentSize(qf::Size(480, 320));
        b->webView->setPosition(qf::Vec2(240, 160));
        b->webView->setOnDidFinishLoading([b](WebView*, const std::string&) { b->finished = true; });
        scene->addChild(b->webView);
        b->director->runWithScene(scene);
        return b;
    }();
    return state;
}

void BM_LoadToFinish_Engine(benchmark::State& state)
{
    Bench* b = bench();
    if (!b->webView) {
        state.SkipWithError("no display or GL context");
        return;
    }
    // The first load starts the web process: not counted.
    b->finished = false;
    b->webView->loadURL(b->server.url("/news.html?warm-up"));
    while (!b->finished) {
        engineFrame(b->director);
    }
    int round = 0;
    for (auto _ : state) {
        // Cleared before the load starts: left true from the round before, it would end the wait
        // at once and time nothing.
        b->finished = false;
        // The query differs each round (?1, ?2, ...), so no round asks again for the address
        // already shown.
        b->webView->loadURL(b->server.url("/news.html?" + std::to_string(++round)));
        while (!b->finished) {
            engineFrame(b->director);
        }
    }
}
// Wall-clock time is used because much of a load happens in WebKit's own processes, which this
// thread's CPU time would miss.
BENCHMARK(BM_LoadToFinish_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Takes only the display and the page server from bench(); the view is its own, the same size as
// the engine's, and is driven by GLib alone with no engine frames.
void BM_LoadToFinish_BareWebKit(benchmark::State& state)
{
    Bench* b = bench();
    if (!b->webView) {
        state.SkipWithError("no display or GL context");
        return;
    }
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_widget_set_size_request(view, 480, 320);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    bool finished = false;
    // The signal fires at several stages of a load, and only the last sets the flag. The leading +
    // turns the lambda into the plain function pointer that G_CALLBACK casts.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) {
                             *static_cast<bool*>(data) = true;
                         }
                     }),
                     &finished);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), b->server.url("/news.html?bare-warm-up").c_str());
    while (!finished) {
        g_main_context_iteration(nullptr, TRUE);
    }
    int round = 0;
    for (auto _ : state) {
        finished = false;
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), b->server.url("/news.html?bare" + std::to_string(++round)).c_str());
        while (!finished) {
            // TRUE makes the call sleep until GLib has something to dispatch, so the wait does not
            // spin.
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    // Destroys the view along with its window, while the finished flag its handler points to is
    // still in scope.
    gtk_widget_destroy(window);
    // The engine's context is current again for the benchmarks that follow.
    qf::overlay::WebOverlayView::pump();
}
BENCHMARK(BM_LoadToFinish_BareWebKit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Body of both frame benchmarks: the page is loaded in either case, so the two differ only in the
// view's visibility.
void frames(benchmark::State& state, bool shown)
{
    Bench* b = bench();
    if (!b->webView) {
        state.SkipWithError("no display or GL context");
        return;
    }
    b->finished = false;
    b->webView->loadURL(b->server.url("/news.html?frames"));
    while (!b->finished) {
        engineFrame(b->director);
    }
    b->webView->setVisible(shown);
    // Untimed frames that let the change of visibility settle before measuring.
    for (int i = 0; i < 60; ++i) {
        engineFrame(b->director);
    }
    for (auto _ : state) {
        engineFrame(b->director);
    }
    // The view is shared through bench(), so it is shown again for whichever benchmark runs next.
    b->webView->setVisible(true);
}

void BM_Frame_WebViewHidden(benchmark::State& state)
{
    frames(state, false);
}
BENCHMARK(BM_Frame_WebViewHidden)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

// Its time less that of the hidden run is what showing the view adds to a frame.
void BM_Frame_WebViewShown(benchmark::State& state)
{
    frames(state, true);
}
BENCHMARK(BM_Frame_WebViewShown)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

} // namespace
