// The edit box: the frame time while a box is edited against the same scene while it is idle, in
// one run. A 400 × 300 multi-line box holds 60 lines at font size 18; a 300 × 600 one holds the
// same text at its default font size (two thirds of its height). A frame is the scene and the
// overlay pass, as the game presents it; "Typing" adds one character per frame (the field redraws).
// Compare Editing (and EditingTallBox) with Idle: the field should cost little once drawn.
// Counters: allocations_per_frame.
//
// ArrowKey/text:T/chars:N/box:B: one press of an arrow key and the frame after it, in a box holding a
// text of N characters (left and right in turn, near its end), milliseconds: T a mix of
// DirectionMixes.h (0 digits, 6 Latin with a Hebrew letter, dots and a Hebrew letter, 10 directions
// alternating every few characters), B 0 the one-line box, 1 the multi-line one (the text in 100
// lines). A press should cost the same at any N: at most 16 ms.

#include "AllocationCounter.h"
#include "BenchDirector.h"
#include "DirectionMixes.h"

#include "core/base/AutoreleasePool.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "scene/Scene.h"
#include "ui/EditBox.h"
#include "ui/Scale9Sprite.h"

#include <GLES2/gl2.h>
#include <SDL2/SDL_keycode.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kLines = 60;

struct Bench {
    qf::Director* director = nullptr;
    qf::ui::EditBox* box = nullptr;
    qf::ui::EditBox* tallBox = nullptr;
    qf::ui::EditBox* lineBox = nullptr;
};

std::string sixtyLines()
{
    std::string text;
    for (int line = 1; line <= kLines; ++line) {
        text += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog";
        if (line < kLines) {
            text += "\n";
        }
    }
    return text;
}

qf::ui::EditBox* makeBox(qf::Scene* scene, const qf::Size& size, const qf::Vec2& position)
{
    qf::ui::EditBox* box = qf::ui::EditBox::create(size, qf::ui::Scale9Sprite::create());
    box->retain();
    box->setInputMode(qf::ui::EditBox::ANY);
    box->setAnchorPoint(qf::Vec2::ZERO);
    box->setPosition(position);
    box->setText(sixtyLines().c_str());
    scene->addChild(box);
    return box;
}

Bench* bench()
{
    static Bench* state = [] {
        auto* b = new Bench();
        b->director = makeBenchDirector(qf::Size(kWidth, kHeight));
        if (!b->director) {
            return b;
        }
        qf::Scene* scene = qf::Scene::create();
        b->box = makeBox(scene, qf::Size(400, 300), qf::Vec2(40, 170));
        b->box->setFont("", 18);
        b->tallBox = makeBox(scene, qf::Size(300, 600), qf::Vec2(560, 20));
        b->lineBox = makeBox(scene, qf::Size(400, 40), qf::Vec2(40, 100));
        b->lineBox->setInputMode(qf::ui::EditBox::SINGLE_LINE);
        b->lineBox->setFont("", 18);
        b->director->runWithScene(scene);
        return b;
    }();
    return state;
}

void frame(qf::Director* director)
{
    director->mainLoop();
    qf::overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
}

// Frames with the box edited (none for null), after a few to settle; typing adds a character to
// the edited box before each.
void frames(benchmark::State& state, qf::ui::EditBox* edited, bool typing)
{
    Bench* b = bench();
    if (!b->director) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    if (edited) {
        edited->openKeyboard();
    }
    for (int i = 0; i < 10; ++i) {
        frame(b->director);
    }
    glFinish();
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = allocationCount();
        if (typing) {
            qf::overlay::OverlayRegistry::getInstance().deliverText("x");
        }
        frame(b->director);
        glFinish();
        allocations += allocationCount() - before;
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (edited) {
        edited->closeKeyboard();
        edited->setText(sixtyLines().c_str());
    }
}

void BM_Frame_Idle(benchmark::State& state)
{
    frames(state, nullptr, false);
}
BENCHMARK(BM_Frame_Idle)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_Frame_Editing(benchmark::State& state)
{
    frames(state, bench()->box, false);
}
BENCHMARK(BM_Frame_Editing)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_Frame_EditingTallBox(benchmark::State& state)
{
    frames(state, bench()->tallBox, false);
}
BENCHMARK(BM_Frame_EditingTallBox)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_Frame_Typing(benchmark::State& state)
{
    frames(state, bench()->box, true);
}
BENCHMARK(BM_Frame_Typing)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_ArrowKey(benchmark::State& state)
{
    Bench* b = bench();
    if (!b->director) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const bool multiline = state.range(2) != 0;
    qf::ui::EditBox* box = multiline ? b->box : b->lineBox;
    box->setText(bench::directionMixText(static_cast<int>(state.range(0)), static_cast<long>(state.range(1)),
                                         multiline ? 100 : 1)
                     .c_str());
    box->openKeyboard();
    qf::overlay::OverlayRegistry& overlays = qf::overlay::OverlayRegistry::getInstance();
    // The caret stands at the end: ten presses left put it near the end.
    for (int i = 0; i < 10; ++i) {
        overlays.deliverKey(SDLK_LEFT, true);
    }
    frame(b->director);
    glFinish();
    bool left = true;
    for (auto _ : state) {
        overlays.deliverKey(left ? SDLK_LEFT : SDLK_RIGHT, true);
        frame(b->director);
        glFinish();
        left = !left;
    }
    box->closeKeyboard();
    box->setText(sixtyLines().c_str());
}
BENCHMARK(BM_ArrowKey)
    ->ArgNames({"text", "chars", "box"})
    ->ArgsProduct({{0, 6, 10}, {1000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
