// Runs of tabs with something between them that takes no room, milliseconds per change (a new text
// laid out and its picture drawn, as the label makes it):
// - systemFontTabs/between:B/pairs:N/box:X: a system-font label at 20 points given "a", N pairs of a
//   tab and the character B (0 U+0301 a combining acute, 1 U+20DD an enclosing circle, 2 U+070F a
//   Syriac format character, 3 U+00AD a soft hyphen, 4 the four characters tab, U+202B (a bidi
//   embedding), U+0301 and U+202C (its end) repeated), then " lorem ipsum"; X 0 wrapped in 300
//   pixels, 1 a box of 300 × 200, 2 no size. A run costs what a line's worth of it does: the time
//   should stay flat from 2,000 pairs to 500,000.
// - barePangoTabs/between:B/pairs:N/box:X: the same text laid out and drawn by Pango alone, as a
//   program using Pango directly would (wrapped at 300 pixels for X 0 and 1), only for runs Pango
//   lays out in reasonable time: it measures the line anew for every tab.
// - trueTypeTabs/between:B/pairs:N: a TrueType label (DejaVu Sans, 20 points, 300 pixels wide)
//   given the same text with B 3 (soft hyphens, which the font lacks) or 0.
// - editFieldTabs/between:B/pairs:N: the same text laid out as the edit box being edited lays it
//   out (unwrapped, cut at 65,536 pixels, at 18 pixels).
// Counters: laid_out_bytes (bytes Pango was given per change), quads (TrueType: the quads the
// label draws).
//
// For instruction counts run one case under callgrind (the runs are marked):
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench_text_tab_runs
//     --benchmark_filter='systemFontTabs/between:0/pairs:500000/box:0' --benchmark_min_time=0.01

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "platform/ios/Device.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "scene/label/FontDefinition.h"
#include "renderer/TextureAtlas.h"
#include "scene/label/Label.h"
#include "scene/sprites/SpriteBatchNode.h"

#include "BenchDirector.h"
#include "CallgrindMarks.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace {

constexpr float kFontSize = 20.0f;
constexpr float kWidth = 300.0f;
const char* const kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// What stands after each tab, by the benchmarks' "between" argument.
const char* const kBetween[] = {
    "\xCC\x81",                             // U+0301
    "\xE2\x83\x9D",                         // U+20DD
    "\xDC\x8F",                             // U+070F
    "\xC2\xAD",                             // U+00AD
    "\xE2\x80\xAB\xCC\x81\t\xE2\x80\xAC", // U+202B U+0301 tab U+202C
};

qf::Director* director()
{
    static qf::Director* made = makeBenchDirector(qf::Size(960, 640));
    return made;
}

qf::Size boxOf(int64_t box)
{
    return box == 2 ? qf::Size::ZERO : qf::Size(kWidth, box == 1 ? 200.0f : 0.0f);
}

// first, then the pairs, then words; each change gives a new first letter.
std::string tabRun(int64_t between, int64_t pairs, char first)
{
    std::string text(1, first);
    const std::string pair = between == 4 ? kBetween[4] : std::string("\t") + kBetween[between];
    // The mixed pattern holds two tabs.
    const int64_t count = between == 4 ? pairs / 2 : pairs;
    text.reserve(static_cast<size_t>(count) * (pair.size()) + 16);
    for (int64_t made = 0; made < count; ++made) {
        text += pair;
    }
    return text + " lorem ipsum";
}

// Each iteration times change(text) for a new text (made untimed): the calls callgrind counts. A
// first change, which loads fonts and builds GL programs, is neither timed nor counted. Returns how
// many changes were made, that one included.
int timeChanges(benchmark::State& state, const std::function<void(const std::string&)>& change)
{
    change(tabRun(state.range(0), state.range(1), 'z'));
    int changes = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string text = tabRun(state.range(0), state.range(1), static_cast<char>('a' + ++changes % 26));
        state.ResumeTiming();
        CALLGRIND_START_INSTRUMENTATION;
        change(text);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    return changes;
}

void setLabelText(qf::Label* label, const std::string& text)
{
    label->setString(text);
    benchmark::DoNotOptimize(label->getContentSize());
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

benchmark::Counter perChange(size_t total, int changes)
{
    return benchmark::Counter(static_cast<double>(total) / static_cast<double>(std::max(changes, 1)));
}

void systemFontTabs(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::Label* label = qf::Label::createWithSystemFont("", "Arial", kFontSize, boxOf(state.range(2)));
    label->retain();
    const size_t before = qf::DeviceTextLayout::laidOutBytes();
    const int changes = timeChanges(state, [label](const std::string& text) { setLabelText(label, text); });
    state.counters["laid_out_bytes"] = perChange(qf::DeviceTextLayout::laidOutBytes() - before, changes);
    label->release();
}

void barePangoTabs(benchmark::State& state)
{
    PangoFontMap* fontMap = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(fontMap);
    PangoFontDescription* font = pango_font_description_from_string("sans-serif");
    pango_font_description_set_absolute_size(font, kFontSize * PANGO_SCALE);
    const qf::Size box = boxOf(state.range(2));
    timeChanges(state, [&](const std::string& text) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        if (box.width > 0.0f) {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_width(layout, static_cast<int>(box.width) * PANGO_SCALE);
        }
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        // The picture as a label keeps it: at most 4,096 pixels a side, or the box.
        width = box.width > 0.0f ? static_cast<int>(box.width) : std::min(width, 4096);
        height = box.height > 0.0f ? static_cast<int>(box.height) : std::min(height, 4096);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cairo = cairo_create(surface);
        pango_cairo_show_layout(cairo, layout);
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        g_object_unref(layout);
    });
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(fontMap);
}

void editFieldTabs(benchmark::State& state)
{
    const size_t before = qf::DeviceTextLayout::laidOutBytes();
    const int changes = timeChanges(state, [](const std::string& text) {
        qf::DeviceTextLayout layout;
        layout.setText(text);
        layout.setFont("Arial", false, 18.0f);
        layout.setWrapWidth(0.0f);
        benchmark::DoNotOptimize(layout.measure(0.0f, 65536.0f).size());
    });
    state.counters["laid_out_bytes"] = perChange(qf::DeviceTextLayout::laidOutBytes() - before, changes);
}

void trueTypeTabs(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::Label* label = qf::Label::createWithTTF("", kSansFont, kFontSize, qf::Size(kWidth, 0));
    if (!label) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    label->retain();
    timeChanges(state, [label](const std::string& text) { setLabelText(label, text); });
    size_t quads = 0;
    for (qf::SpriteBatchNode* page : label->getBatchNodes()) {
        quads += static_cast<size_t>(page->getTextureAtlas()->getTotalQuads());
    }
    state.counters["quads"] = static_cast<double>(quads);
    label->release();
}

} // namespace

BENCHMARK(systemFontTabs)
    ->ArgNames({"between", "pairs", "box"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {2000, 500000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(barePangoTabs)
    ->ArgNames({"between", "pairs", "box"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {2000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(editFieldTabs)
    ->ArgNames({"between", "pairs"})
    ->ArgsProduct({{0, 3, 4}, {2000, 500000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(trueTypeTabs)
    ->ArgNames({"between", "pairs"})
    ->ArgsProduct({{0, 3}, {2000, 500000}})
    ->Unit(benchmark::kMillisecond);
