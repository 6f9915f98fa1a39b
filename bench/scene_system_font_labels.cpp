// 200 system-font labels (the system font at 20 points) whose text changes every frame, microseconds
// per frame: each frame gives every label a new line of text and draws the scene, so every label's
// text bitmap is laid out, drawn and uploaded again.
// - systemFontLabels/texts:0: Latin score lines ("Score 12345 · Level 7"), which every text layout
//   draws alike; the comparison between layouts runs on these.
// - systemFontLabels/texts:1: the same lines in Hebrew, Arabic, Devanagari and Chinese in turn.
// Counter: labels (texts set per frame).
//
// One label given a long text, milliseconds per change (setString and the label's new size, which
// lays the text out and draws its bitmap):
// - longWord/chars:N: an unbroken word of N letters in a label 300 pixels wide, beside
//   barePangoLongWord/chars:N, the same word laid out by Pango alone (word-char wrapping at 300
//   pixels) as a program using Pango directly would; the label's time should stay flat with N.
// - longWord/chars:20000/width:W: the same word of 20,000 letters at widths 50 to 2,000; a wide label
//   should cost about what a narrow one does, though its picture is far larger.
// - devanagariWord/chars:N: an unbroken Devanagari word (syllables with conjuncts) of N letters in a
//   label 300 pixels wide.
// - shrinkLabel/case:C: a shrink-to-fit label: 0 a 100-letter tip at 30 points into 300 × 100, 1 2,000
//   letters at 96 points into 300 × 100, 2 2 kB at 1,000 points into 200 × 50, 3 1 MB at 24 points
//   into 300 × 100.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "platform/ios/Device.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "scene/label/FontDefinition.h"
#include "scene/label/Label.h"

#include "BenchDirector.h"
#include "DirectionMixes.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <functional>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kLabels = 200;
constexpr float kFontSize = 20.0f;

qf::Director* director()
{
    static qf::Director* made = makeBenchDirector(qf::Size(960, 640));
    return made;
}

std::string lineOf(int texts, int label, int frame)
{
    const int score = (label * 7919 + frame * 104729) % 100000;
    const std::string number = std::to_string(score);
    if (texts == 0) {
        return "Score " + number + " \xC2\xB7 Level " + std::to_string(label % 9 + 1);
    }
    switch ((label + frame) % 4) {
    case 0:
        return "ניקוד " + number + " שלב " + std::to_string(label % 9 + 1);
    case 1:
        return "النقاط " + number + " المستوى " + std::to_string(label % 9 + 1);
    case 2:
        return "अंक " + number + " स्तर " + std::to_string(label % 9 + 1);
    default:
        return "得分 " + number + " 关卡 " + std::to_string(label % 9 + 1);
    }
}

// Draws a frame and lets go of what it autoreleased.
void drawFrame(qf::Director* made)
{
    made->drawScene();
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

// Makes the scene the running one and draws its first frame.
void showScene(qf::Director* made, qf::Scene* scene)
{
    if (made->getRunningScene()) {
        made->replaceScene(scene);
    } else {
        made->runWithScene(scene);
    }
    drawFrame(made);
}

void systemFontLabels(benchmark::State& state)
{
    qf::Director* made = director();
    if (!made) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const int texts = static_cast<int>(state.range(0));
    qf::Scene* scene = qf::Scene::create();
    std::vector<qf::Label*> labels;
    for (int i = 0; i < kLabels; ++i) {
        qf::Label* label = qf::Label::createWithSystemFont(lineOf(texts, i, 0), "Arial", kFontSize);
        label->setPosition(static_cast<float>(120 + (i % 4) * 240), static_cast<float>(16 + (i / 4) * 12));
        scene->addChild(label);
        labels.push_back(label);
    }
    showScene(made, scene);
    int frame = 1;
    for (auto _ : state) {
        for (int i = 0; i < kLabels; ++i) {
            labels[static_cast<size_t>(i)]->setString(lineOf(texts, i, frame));
        }
        drawFrame(made);
        ++frame;
    }
    glFinish();
    state.counters["labels"] = kLabels;
}

} // namespace

// Words, or one word, as units repeated to about length bytes.
const char* const kWords = "lorem ipsum dolor ";
const char* const kLatinWord = "wxyz";
// Thai words without spaces between them, three bytes a letter.
const char* const kThaiWords = "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"
                               "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xA2\xE0\xB8\x87\xE0\xB8\xB2\xE0\xB8\xA1";
// A Devanagari syllable with a conjunct (namaste): six letters, three bytes each.
const char* const kDevanagariWord = "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87";

// A text of whole units, about length bytes, whose first letter follows the change count so that
// every change is a new text.
std::string longText(size_t length, const std::string& unit, int change)
{
    std::string text(1, static_cast<char>('a' + change % 26));
    while (text.size() + unit.size() <= length) {
        text += unit;
    }
    return text;
}

void timeChanges(benchmark::State& state, qf::Label* label, size_t length, const char* unit)
{
    label->retain();
    int change = 0;
    for (auto _ : state) {
        label->setString(longText(length, unit, ++change));
        benchmark::DoNotOptimize(label->getContentSize());
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }
    label->release();
}

void longWord(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const auto width = static_cast<float>(state.range(1));
    timeChanges(state, qf::Label::createWithSystemFont("", "Arial", kFontSize, qf::Size(width, 0)),
                static_cast<size_t>(state.range(0)), kLatinWord);
}

void devanagariWord(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    timeChanges(state, qf::Label::createWithSystemFont("", "Arial", kFontSize, qf::Size(300, 0)),
                3 * static_cast<size_t>(state.range(0)), kDevanagariWord);
}

// A name of five letters, each loaded with that many combining marks.
void loadedLetters(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    std::string marks;
    for (int64_t i = 0; i < state.range(0); ++i) {
        marks += "\xCC\x81";
    }
    qf::Label* label = qf::Label::createWithSystemFont("", "Arial", kFontSize, qf::Size(300, 0));
    label->retain();
    int change = 0;
    for (auto _ : state) {
        std::string name;
        for (const char letter : std::string("Zalgo")) {
            name += static_cast<char>(letter + ++change % 2) + marks;
        }
        label->setString(name);
        benchmark::DoNotOptimize(label->getContentSize());
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }
    label->release();
}

void barePangoLongWord(benchmark::State& state)
{
    PangoFontMap* fontMap = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(fontMap);
    PangoFontDescription* font = pango_font_description_from_string("sans-serif");
    pango_font_description_set_absolute_size(font, kFontSize * PANGO_SCALE);
    int change = 0;
    for (auto _ : state) {
        const std::string text = longText(static_cast<size_t>(state.range(0)), kLatinWord, ++change);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout, 300 * PANGO_SCALE);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(pango_layout_get_line_count(layout));
        g_object_unref(layout);
    }
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(fontMap);
}

void shrinkLabel(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const struct {
        size_t length;
        float size;
        qf::Size box;
    } cases[] = {
        {100, 30.0f, qf::Size(300, 100)},
        {2000, 96.0f, qf::Size(300, 100)},
        {2000, 1000.0f, qf::Size(200, 50)},
        {1000000, 24.0f, qf::Size(300, 100)},
    };
    const auto& shrink = cases[state.range(0)];
    qf::Label* label = qf::Label::createWithSystemFont("", "Arial", shrink.size, shrink.box);
    label->setOverflow(qf::Label::Overflow::SHRINK);
    timeChanges(state, label, shrink.length, kWords);
}

BENCHMARK(systemFontLabels)->ArgName("texts")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(longWord)
    ->ArgNames({"chars", "width"})
    ->Args({8000, 300})
    ->Args({32000, 300})
    ->Args({1000000, 300})
    ->Args({32000, 50})
    ->Args({32000, 1000})
    ->Args({32000, 2000})
    ->Args({1000000, 2000})
    ->Args({20000, 50})
    ->Args({20000, 300})
    ->Args({20000, 1000})
    ->Args({20000, 2000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(devanagariWord)->ArgName("chars")->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(loadedLetters)->ArgName("marks")->Arg(10)->Arg(10000)->Arg(40000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK(barePangoLongWord)->ArgName("chars")->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(shrinkLabel)->ArgName("case")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 47 labels at sizes past what a label draws (font and outline sizes cut to 1,024, sides and shadow
// offsets to 4,096), each given a new text every frame, microseconds per frame: what one such frame
// costs a game whose labels a hostile or careless script sized.
void hostileLabels(benchmark::State& state)
{
    qf::Director* made = director();
    if (!made) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    constexpr float kHuge = 1.0e9f;
    const std::function<void(qf::Label*)> settings[] = {
        [](qf::Label* l) { l->setSystemFontSize(kHuge); },
        [](qf::Label* l) { l->setDimensions(kHuge, kHuge); },
        [](qf::Label* l) { l->enableOutline(qf::Color4B::BLUE, 1000000000); },
        [](qf::Label* l) { l->enableShadow(qf::Color4B::RED, qf::Size(kHuge, -kHuge), 0); },
        [](qf::Label* l) {
            l->setDimensions(kHuge, kHuge);
            l->setAlignment(qf::TextHAlignment::CENTER, qf::TextVAlignment::CENTER);
            l->enableOutline(qf::Color4B::BLUE, 1000000000);
            l->enableShadow(qf::Color4B::RED, qf::Size(kHuge, kHuge), 0);
        },
        [](qf::Label* l) {
            l->setSystemFontSize(kHuge);
            l->setDimensions(kHuge, kHuge);
            l->setAlignment(qf::TextHAlignment::RIGHT, qf::TextVAlignment::BOTTOM);
        },
    };
    constexpr int kHostileLabels = 47;
    qf::Scene* scene = qf::Scene::create();
    std::vector<qf::Label*> labels;
    for (int i = 0; i < kHostileLabels; ++i) {
        qf::Label* label = qf::Label::createWithSystemFont("Hostile", "Arial", kFontSize);
        settings[static_cast<size_t>(i) % std::size(settings)](label);
        label->setPosition(static_cast<float>((i % 8) * 120), static_cast<float>((i / 8) * 100));
        scene->addChild(label);
        labels.push_back(label);
    }
    showScene(made, scene);
    int frame = 1;
    for (auto _ : state) {
        for (qf::Label* label : labels) {
            label->setString("Hostile " + std::to_string(frame));
        }
        drawFrame(made);
        ++frame;
    }
    glFinish();
    state.counters["labels"] = kHostileLabels;
}

BENCHMARK(hostileLabels)->Unit(benchmark::kMillisecond);

// A line of 20,000 tabs measured as the edit field measures its text (unwrapped, cut at 65,536
// pixels) and as a label does (4,096), milliseconds: Pango measures the line anew for every tab.
void tabLine(benchmark::State& state)
{
    const std::string tabs = std::string(20000, '\t') + "x";
    for (auto _ : state) {
        qf::DeviceTextLayout layout;
        layout.setText(tabs);
        layout.setFont("Arial", false, kFontSize);
        benchmark::DoNotOptimize(layout.measure(0.0f, static_cast<float>(state.range(0))).size());
    }
}

BENCHMARK(tabLine)->ArgName("cut")->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond);

// A label's text of 500,000 tabs each followed by a zero-width character, milliseconds per change (the
// text's picture made as a system-font label makes it):
// - zeroWidthTabs/between:Z/box:B with Z 0 U+200B, 1 U+200D, 2 U+00AD, 3 U+FEFF, 4 U+2060 and B 0 a
//   label 300 pixels wide, 1 a box of 300 × 200: a line's worth of tabs should cost what it shows.
void zeroWidthTabs(benchmark::State& state)
{
    const char* const between[] = {"\xE2\x80\x8B", "\xE2\x80\x8D", "\xC2\xAD", "\xEF\xBB\xBF", "\xE2\x81\xA0"};
    std::string text = "a";
    for (int tab = 0; tab < 500000; ++tab) {
        text += '\t';
        text += between[state.range(0)];
    }
    text += " lorem ipsum";
    qf::FontDefinition font;
    font.fontName = "Arial";
    font.fontSize = static_cast<int>(kFontSize);
    font.dimensions = qf::Size(300, state.range(1) ? 200 : 0);
    for (auto _ : state) {
        int width = 0;
        int height = 0;
        bool premultiplied = false;
        benchmark::DoNotOptimize(qf::Device::getTextureDataForText(text, font, qf::Device::TextAlign::TOP_LEFT,
                                                                   width, height, premultiplied));
    }
}

BENCHMARK(zeroWidthTabs)->ArgNames({"between", "box"})->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

// One arrow key in an edit box's text of N characters, milliseconds per press: the text is laid out
// as the edit box lays it out (unwrapped, cut at 65,536 pixels, at 18 pixels), and the caret steps
// right and left in turn from nine tenths of what was laid out.
// - caretMove/text:T/chars:N/lines:L with T a mix of DirectionMixes.h (0 digits, 1 Latin words, 2
//   emoji, 3 Devanagari words, 4 Arabic words, 5 Thai, 6 Latin with a Hebrew letter, dots and a
//   Hebrew letter, 7 the same with digits, 8 Arabic words with numbers and dots, 9 a Hebrew
//   paragraph of dots and Latin words, 10 directions alternating every few characters, 11 zero-width
//   characters in right-to-left runs, 12 an isolate around a long mixed run), N from 1,000 to
//   100,000, in L lines (1, or 100 as a multi-line box holds them). A press should cost the same at
//   any N: at most 16 ms.
// - firstCaretMove/...: the first press after the text is laid out (each press then lays it out
//   anew, not timed), which reads the caret's line.
std::unique_ptr<qf::DeviceTextLayout> laidOutMix(const benchmark::State& state)
{
    auto layout = std::make_unique<qf::DeviceTextLayout>();
    layout->setText(bench::directionMixText(static_cast<int>(state.range(0)), static_cast<long>(state.range(1)),
                                            static_cast<int>(state.range(2))));
    layout->setFont("Arial", false, 18.0f);
    layout->setWrapWidth(0.0f);
    layout->measure(0.0f, 65536.0f);
    return layout;
}

size_t caretStart(const qf::DeviceTextLayout& layout)
{
    return qf::characterStart(layout.laidOutText(), layout.laidOutText().size() * 9 / 10);
}

void caretMove(benchmark::State& state)
{
    const std::unique_ptr<qf::DeviceTextLayout> layout = laidOutMix(state);
    size_t caret = caretStart(*layout);
    int direction = 1;
    for (auto _ : state) {
        caret = layout->movedCaret(caret, direction);
        direction = -direction;
    }
}

void firstCaretMove(benchmark::State& state)
{
    std::unique_ptr<qf::DeviceTextLayout> layout;
    for (auto _ : state) {
        state.PauseTiming();
        layout = laidOutMix(state);
        const size_t caret = caretStart(*layout);
        state.ResumeTiming();
        benchmark::DoNotOptimize(layout->movedCaret(caret, 1));
    }
}

void caretMoveArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"text", "chars", "lines"});
    for (int mix = 0; mix < bench::kDirectionMixCount; ++mix) {
        for (const int characters : {1000, 10000, 100000}) {
            for (const int lines : {1, 100}) {
                benchmark->Args({mix, characters, lines});
            }
        }
    }
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(caretMove)->Apply(caretMoveArguments);
BENCHMARK(firstCaretMove)->Apply(caretMoveArguments)->Iterations(3);

// A label of letters in a 4,096-pixel box with a wide outline, milliseconds per change:
// - outlinedLabel/outline:O/letters:L: L letters (words of five) at 20 points with an outline O pixels
//   wide. A label should cost what its picture shows, whatever its outline.
void outlinedLabel(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::Label* label = qf::Label::createWithSystemFont("", "Arial", kFontSize, qf::Size(4096, 4096));
    label->enableOutline(qf::Color4B::BLUE, static_cast<int>(state.range(0)));
    timeChanges(state, label, static_cast<size_t>(state.range(1)) * 6 / 5, "abcde ");
}

BENCHMARK(outlinedLabel)
    ->ArgNames({"outline", "letters"})
    ->Args({64, 1000})
    ->Args({256, 1000})
    ->Args({1024, 1000})
    ->Args({1024, 100})
    ->Unit(benchmark::kMillisecond);

// A label given a million tabs, milliseconds per change: tabLabel/case:C with C 0 wrapped in a width
// of 300, 1 in a box of 300 × 200, 2 with no size, 3 100,000 tabs and then words, wrapped in 300.
void tabLabel(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const struct {
        size_t tabs;
        qf::Size box;
    } cases[] = {
        {1000000, qf::Size(300, 0)},
        {1000000, qf::Size(300, 200)},
        {1000000, qf::Size::ZERO},
        {100000, qf::Size(300, 0)},
    };
    const auto& tabs = cases[state.range(0)];
    qf::Label* label = qf::Label::createWithSystemFont("", "Arial", kFontSize, tabs.box);
    label->retain();
    const std::string words = state.range(0) == 3 ? " lorem ipsum dolor sit amet" : "";
    int change = 0;
    for (auto _ : state) {
        label->setString(std::string(1, static_cast<char>('a' + ++change % 26)) + std::string(tabs.tabs, '\t') + words);
        benchmark::DoNotOptimize(label->getContentSize());
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }
    label->release();
}

BENCHMARK(tabLabel)->ArgName("case")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Thai in a label 300 pixels wide, milliseconds per change: thaiParagraph/chars:N/token:T, N Thai
// letters (no spaces: Thai's own rules find its breaks), followed with T (1) or without (0) a token
// of 300 letters; the token should add little.
void thaiParagraph(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const std::string token = state.range(1) != 0 ? " " + std::string(300, 'w') : "";
    qf::Label* label = qf::Label::createWithSystemFont("", "Arial", kFontSize, qf::Size(300, 0));
    label->retain();
    int change = 0;
    for (auto _ : state) {
        label->setString(longText(3 * static_cast<size_t>(state.range(0)), kThaiWords, ++change) + token);
        benchmark::DoNotOptimize(label->getContentSize());
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }
    label->release();
}

BENCHMARK(thaiParagraph)
    ->ArgNames({"chars", "token"})
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
