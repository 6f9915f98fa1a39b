// Label costs, microseconds per operation, each beside a bare program doing the same work without the
// scene graph:
// - layoutAfterTextChange: a 2,000-character TrueType label (DejaVu Sans 18, lines of 600 points)
//   gets a new text of the same characters and is laid out again with its quads (the atlas is warm:
//   no glyph is rendered). bareLayout: the same word wrapping and quads from a table of advances.
// - newGlyphs/distanceField:0|1: 200 CJK glyphs (WenQuanYi Micro Hei 24) rendered into a fresh atlas
//   and uploaded. bareRasterise: FreeType (through the platform's font face) renders the same glyphs,
//   packs them into a page buffer and uploads the rows they cover.
// - colorChange: a new node colour on the 2,000-character label (every quad recoloured).
//   bareRecolor: the same colour written into 2,000 quads.
// - shrinkLabel: the 2,000-character label in a SHRINK box of 600 × 200 points, given its 18 points
//   back and shrunk again (every size's atlas warm). Beside it, layoutAtSettledSize: the same label at
//   the size it settles at, laid out once.
// Counters: glyphs_rendered (new glyphs per operation), uploads and uploaded_rows (per operation).

#include "core/base/AutoreleasePool.h"
#include "core/base/StringUtils.h"
#include "core/files/FileUtils.h"
#include "platform/ios/text/FontFace.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/VertexTypes.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"
#include "scene/label/FontFreeType.h"
#include "scene/label/Label.h"
#include "scene/sprites/SpriteBatchNode.h"

#include "BenchDirector.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr float kFontSize = 18.0f;
constexpr float kLineWidth = 600.0f;
constexpr int kCharacters = 2000;
constexpr int kNewGlyphs = 200;

// 2,000 characters of words and spaces; seeds give the same characters in another order.
std::string wrappedText(int seed)
{
    static const char* const kWords[] = {"the",   "quick",  "brown", "fox",  "jumps", "over", "lazy",    "dogs",
                                         "label", "layout", "wraps", "glyph", "atlas", "line", "kerning", "text"};
    std::string text;
    for (int i = 0; static_cast<int>(text.size()) < kCharacters; ++i) {
        text += kWords[(i * 7 + seed) % 16];
        text += ' ';
    }
    text.resize(kCharacters);
    return text;
}

std::u16string newGlyphText()
{
    std::u16string text;
    for (int i = 0; i < kNewGlyphs; ++i) {
        text.push_back(static_cast<char16_t>(0x4E00 + i));
    }
    return text;
}

qf::Director* director()
{
    static qf::Director* made = makeBenchDirector(qf::Size(960, 640));
    return made;
}

// The 2,000-character label, laid out once with both texts (so that every glyph is in the atlas).
qf::Label* textLabel()
{
    static qf::Label* made = []() -> qf::Label* {
        if (!director()) {
            return nullptr;
        }
        qf::TTFConfig config;
        config.fontFilePath = kSansFont;
        config.fontSize = kFontSize;
        qf::Label* label = qf::Label::createWithTTF(config, wrappedText(3), qf::TextHAlignment::LEFT,
                                                    static_cast<int>(kLineWidth));
        label->retain();
        label->getContentSize();
        label->setString(wrappedText(0));
        label->getContentSize();
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        return label;
    }();
    return made;
}

void reportAtlas(benchmark::State& state, const qf::FontAtlasStatistics& before, const qf::FontAtlasStatistics& after)
{
    const auto perOperation = [](int count) {
        return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    };
    state.counters["glyphs_rendered"] = perOperation(after.renderedGlyphs - before.renderedGlyphs);
    state.counters["uploads"] = perOperation(after.uploads - before.uploads);
    state.counters["uploaded_rows"] = perOperation(after.uploadedRows - before.uploadedRows);
}

void layoutAfterTextChange(benchmark::State& state)
{
    qf::Label* label = textLabel();
    if (!label) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const std::string texts[] = {wrappedText(3), wrappedText(0)};
    const qf::FontAtlasStatistics before = label->getFontAtlas()->getStatistics();
    int index = 0;
    for (auto _ : state) {
        label->setString(texts[index++ & 1]);
        benchmark::DoNotOptimize(label->getContentSize());
    }
    reportAtlas(state, before, label->getFontAtlas()->getStatistics());
    state.counters["lines"] = label->getStringNumLines();
}

// The layout's work without the scene graph: advances from a table, word wrapping at spaces, one quad
// per letter.
void bareLayout(benchmark::State& state)
{
    qf::Label* label = textLabel();
    if (!label) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::FontAtlas* atlas = label->getFontAtlas();
    std::vector<qf::LetterDefinition> table(128);
    for (char16_t unit = 0; unit < 128; ++unit) {
        atlas->getLetterDefinition(unit, &table[unit]);
    }
    std::u16string texts[2];
    qf::StringUtils::UTF8ToUTF16(wrappedText(3), texts[0]);
    qf::StringUtils::UTF8ToUTF16(wrappedText(0), texts[1]);
    std::vector<qf::V3F_C4B_T2F_Quad> quads(kCharacters);
    const float lineHeight = atlas->getLineHeight();
    int index = 0;
    for (auto _ : state) {
        const std::u16string& text = texts[index++ & 1];
        float x = 0.0f;
        float y = 0.0f;
        size_t quadCount = 0;
        for (size_t start = 0; start < text.size();) {
            size_t end = start;
            float wordWidth = 0.0f;
            while (end < text.size() && text[end] != u' ') {
                wordWidth += static_cast<float>(table[text[end] & 127].xAdvance);
                ++end;
            }
            if (x > 0.0f && x + wordWidth > kLineWidth) {
                x = 0.0f;
                y -= lineHeight;
            }
            for (size_t i = start; i <= end && i < text.size(); ++i) {
                const qf::LetterDefinition& letter = table[text[i] & 127];
                const float left = x + letter.offsetX;
                const float top = y - letter.offsetY;
                const qf::Color4B white(255, 255, 255, 255);
                quads[quadCount++] = {
                    {qf::Vec3(left, top, 0), white, qf::Tex2F(letter.U / 512, letter.V / 512)},
                    {qf::Vec3(left, top - letter.height, 0), white,
                     qf::Tex2F(letter.U / 512, (letter.V + letter.height) / 512)},
                    {qf::Vec3(left + letter.width, top, 0), white,
                     qf::Tex2F((letter.U + letter.width) / 512, letter.V / 512)},
                    {qf::Vec3(left + letter.width, top - letter.height, 0), white,
                     qf::Tex2F((letter.U + letter.width) / 512, (letter.V + letter.height) / 512)}};
                x += static_cast<float>(letter.xAdvance);
            }
            start = end + 1;
        }
        benchmark::DoNotOptimize(quads.data());
        benchmark::DoNotOptimize(quadCount);
    }
}

void newGlyphs(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const bool distanceField = state.range(0) != 0;
    const std::u16string text = newGlyphText();
    qf::FontAtlasStatistics total;
    for (auto _ : state) {
        state.PauseTiming();
        qf::FontFreeType* font = qf::FontFreeType::create(kCjkFont, 24, qf::GlyphCollection::DYNAMIC, nullptr,
                                                          distanceField, 0);
        qf::FontAtlas* atlas = font ? font->createFontAtlas() : nullptr;
        if (!atlas) {
            state.SkipWithError("the CJK font cannot be loaded");
            return;
        }
        state.ResumeTiming();
        atlas->prepareLetters(text);
        glFinish();
        state.PauseTiming();
        total.renderedGlyphs += atlas->getStatistics().renderedGlyphs;
        total.uploads += atlas->getStatistics().uploads;
        total.uploadedRows += atlas->getStatistics().uploadedRows;
        atlas->release();
        state.ResumeTiming();
    }
    reportAtlas(state, qf::FontAtlasStatistics(), total);
}

// FreeType alone renders the glyphs, a plain packer puts them into a page buffer, one upload sends the
// rows they cover.
void bareRasterise(benchmark::State& state)
{
    if (!director()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const qf::Data bytes = qf::FileUtils::getInstance()->getDataFromFile(kCjkFont);
    std::unique_ptr<qf::FontFace> face = qf::FontFace::openMemory(bytes.getBytes(), static_cast<size_t>(bytes.getSize()));
    if (!face || !face->selectCharmap(qf::kFontEncodingUnicode) || !face->setCharSize(24 * 64)) {
        state.SkipWithError("the CJK font cannot be loaded");
        return;
    }
    const std::u16string text = newGlyphText();
    std::vector<unsigned char> page(512 * 512);
    auto* texture = new qf::Texture2D();
    texture->initWithData(page.data(), static_cast<ssize_t>(page.size()), qf::Texture2D::PixelFormat::A8, 512, 512,
                          qf::Size(512, 512));
    for (auto _ : state) {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (const char16_t unit : text) {
            qf::GlyphMetrics metrics;
            qf::GlyphCoverage coverage;
            if (!face->renderGlyph(unit, qf::FontFace::Hinting::NATIVE, &metrics, &coverage) || !coverage.pixels) {
                continue;
            }
            if (x + coverage.width > 512) {
                x = 0;
                y += rowHeight;
                rowHeight = 0;
            }
            for (int row = 0; row < coverage.rows && y + row < 512; ++row) {
                std::memcpy(&page[static_cast<size_t>(y + row) * 512 + x], coverage.pixels + row * coverage.width,
                            static_cast<size_t>(coverage.width));
            }
            x += coverage.width + 1;
            rowHeight = std::max(rowHeight, coverage.rows);
        }
        texture->updateWithData(page.data(), 0, 0, 512, std::min(512, y + rowHeight));
        glFinish();
    }
    texture->release();
}

void colorChange(benchmark::State& state)
{
    qf::Label* label = textLabel();
    if (!label) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    int index = 0;
    for (auto _ : state) {
        label->setColor(index++ & 1 ? qf::Color3B::WHITE : qf::Color3B::ORANGE);
    }
    state.counters["quads"] = label->getBatchNodes()[0]->getTextureAtlas()->getTotalQuads();
}

void bareRecolor(benchmark::State& state)
{
    std::vector<qf::V3F_C4B_T2F_Quad> quads(kCharacters);
    int index = 0;
    for (auto _ : state) {
        const qf::Color4B color = index++ & 1 ? qf::Color4B::WHITE : qf::Color4B::ORANGE;
        for (qf::V3F_C4B_T2F_Quad& quad : quads) {
            quad.tl.color = color;
            quad.bl.color = color;
            quad.tr.color = color;
            quad.br.color = color;
        }
        benchmark::DoNotOptimize(quads.data());
    }
}

// A label of the long text in a box it overflows at 18 points, every size's atlas held warm.
qf::Label* shrinkLabel()
{
    static qf::Label* made = []() -> qf::Label* {
        if (!director()) {
            return nullptr;
        }
        std::u16string text;
        qf::StringUtils::UTF8ToUTF16(wrappedText(0), text);
        for (int size = 1; size <= static_cast<int>(kFontSize); ++size) {
            qf::TTFConfig config;
            config.fontFilePath = kSansFont;
            config.fontSize = static_cast<float>(size);
            qf::FontAtlas* atlas = qf::FontAtlasCache::getTTFAtlas(config);
            atlas->prepareLetters(text);
        }
        qf::Label* label = qf::Label::createWithTTF(wrappedText(0), kSansFont, kFontSize);
        label->retain();
        label->setDimensions(kLineWidth, 200);
        label->setOverflow(qf::Label::Overflow::SHRINK);
        label->getContentSize();
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        return label;
    }();
    return made;
}

void shrinkLabelToFit(benchmark::State& state)
{
    qf::Label* label = shrinkLabel();
    if (!label) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    int index = 0;
    for (auto _ : state) {
        // A new height gives the label its requested size back; the layout shrinks it again.
        label->setDimensions(kLineWidth, index++ & 1 ? 200.0f : 201.0f);
        benchmark::DoNotOptimize(label->getContentSize());
    }
    state.counters["settled_size"] = label->getTTFConfig().fontSize;
}

void layoutAtSettledSize(benchmark::State& state)
{
    qf::Label* shrunk = shrinkLabel();
    if (!shrunk) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::Label* label = qf::Label::createWithTTF(wrappedText(0), kSansFont, shrunk->getTTFConfig().fontSize);
    label->retain();
    label->setDimensions(kLineWidth, 0);
    const std::string texts[] = {wrappedText(3), wrappedText(0)};
    int index = 0;
    for (auto _ : state) {
        label->setString(texts[index++ & 1]);
        benchmark::DoNotOptimize(label->getContentSize());
    }
    label->release();
}

BENCHMARK(layoutAfterTextChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(newGlyphs)->ArgName("distanceField")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareRasterise)->Unit(benchmark::kMicrosecond);
BENCHMARK(colorChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareRecolor)->Unit(benchmark::kMicrosecond);
BENCHMARK(shrinkLabelToFit)->Unit(benchmark::kMicrosecond);
BENCHMARK(layoutAtSettledSize)->Unit(benchmark::kMicrosecond);

} // namespace
