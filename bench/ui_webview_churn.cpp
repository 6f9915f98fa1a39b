// Web views made and removed one after another, as a game that opens a page per screen or level:
// each view is made, placed in the running scene, shown for a few frames and removed with
// removeFromParent() (which cleans it up), then the next. The resident size is read after the first
// 100 views and after every 100 more; the counters are the size after 100 and after all, and the
// growth per view between the two (a view that gives back what it took keeps it near 0). One run
// makes views that never load a page; the other has each load a tiny HTML string (starting and
// ending a web process per view, so it makes fewer). Beside them, bare WebKitGTK in the same process:
// a WebKitWebView made in an off-screen GTK window, shown, and destroyed with its window, as many
// times. Needs an X display for GTK: it starts its own Xvfb when DISPLAY is unset.

#include "BenchDirector.h"
#include "WebViewFrame.h"

#include "core/base/AutoreleasePool.h"
#include "scene/Scene.h"
#include "support/ProcessResources.h"
#include "ui/WebView.h"
#include "ui/WebViewTestSupport.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using qf::experimental::ui::WebView;

constexpr int kWarmUpViews = 100;

struct Stage {
    qf::Director* director = nullptr;
    qf::Scene* scene = nullptr;
};

const Stage& stage()
{
    static const Stage made = [] {
        Stage stage;
        if (qf::test::ensureXDisplay()) {
            stage.director = makeBenchDirector(qf::Size(960, 640));
        }
        if (stage.director) {
            stage.scene = qf::Scene::create();
            stage.scene->retain();
            stage.director->runWithScene(stage.scene);
        }
        return stage;
    }();
    return made;
}

void showAndRemoveOneView(const Stage& stage, bool loadsPage)
{
    qf::Director* director = stage.director;
    WebView* webView = WebView::create();
    webView->setAnchorPoint(qf::Vec2::ZERO);
    webView->setContentSize(qf::Size(480, 320));
    webView->setPosition(qf::Vec2(240, 160));
    stage.scene->addChild(webView);
    if (loadsPage) {
        bool ended = false;
        webView->setOnDidFinishLoading([&ended](WebView*, const std::string&) { ended = true; });
        webView->setOnDidFailLoading([&ended](WebView*, const std::string&) { ended = true; });
        webView->loadHTMLString("<p>Level stats</p>", "");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended && std::chrono::steady_clock::now() < giveUp) {
            engineFrame(director);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (int frame = 0; frame < 3; ++frame) {
        engineFrame(director);
    }
    webView->removeFromParent();
    engineFrame(director);
}

// The resident size once GLib's idle work (windows destroyed, processes ended) has run.
double settledResidentMegabytes(qf::Director* director)
{
    for (int frame = 0; frame < 30; ++frame) {
        engineFrame(director);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return qf::test::residentMegabytes();
}

void showAndDestroyOneBareView(const Stage& stage)
{
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_widget_set_size_request(view, 480, 320);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    for (int frame = 0; frame < 3; ++frame) {
        engineFrame(stage.director);
    }
    gtk_widget_destroy(window);
    engineFrame(stage.director);
}

// The first hundred views' growth is left out: what settles (caches, the first process) is not
// what each view keeps.
template <typename MakeOne>
void measure(benchmark::State& state, const char* name, MakeOne makeOne)
{
    const Stage& made = stage();
    if (!made.director) {
        state.SkipWithError("no display or GL context");
        return;
    }
    const int views = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int view = 0; view < kWarmUpViews; ++view) {
            makeOne(made);
        }
        const double afterWarmUp = settledResidentMegabytes(made.director);
        std::printf("%s: %d views, %.1f MB\n", name, kWarmUpViews, afterWarmUp);
        double last = afterWarmUp;
        for (int view = kWarmUpViews; view < views; ++view) {
            makeOne(made);
            if ((view + 1) % 100 == 0) {
                last = settledResidentMegabytes(made.director);
                std::printf("%s: %d views, %.1f MB\n", name, view + 1, last);
                std::fflush(stdout);
            }
        }
        state.counters["rss_after_100_MB"] = afterWarmUp;
        state.counters["rss_after_all_MB"] = last;
        state.counters["growth_per_view_KB"] = (last - afterWarmUp) * 1024.0 / (views - kWarmUpViews);
    }
}

void BM_WebViewsMadeAndRemoved_NoPage(benchmark::State& state)
{
    measure(state, "no pages", [](const Stage& made) { showAndRemoveOneView(made, false); });
}
BENCHMARK(BM_WebViewsMadeAndRemoved_NoPage)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WebViewsMadeAndRemoved_TinyPage(benchmark::State& state)
{
    measure(state, "tiny pages", [](const Stage& made) { showAndRemoveOneView(made, true); });
}
BENCHMARK(BM_WebViewsMadeAndRemoved_TinyPage)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BareWebKitViewsMadeAndDestroyed(benchmark::State& state)
{
    measure(state, "bare WebKitGTK", showAndDestroyOneBareView);
}
BENCHMARK(BM_BareWebKitViewsMadeAndDestroyed)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
