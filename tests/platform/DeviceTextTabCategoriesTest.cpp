// Runs of tabs with a character of every general category between them (a few of each, from
// UnicodeData.txt): a system-font label draws what Pango draws for the whole text, wrapped, boxed or
// with no size, though what hangs past a line's end (tabs with what takes no room between them:
// marks, format characters, ...) is laid out only as far as a line shows; and a run of 100,000
// lays out no more than one of 300. Runs of bidi controls a letter carries past what shows are
// named as such in the log.

#include "ShellFixture.h"
#include "SystemFontPicture.h"
#include "platform/ios/Device.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "platform/ios/text/DeviceTextFonts.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "platform/ios/text/HangingTabs.h"
#include "scene/label/FontDefinition.h"
#include "support/PangoViewText.h"
#include "support/UnicodeCategories.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qf::DeviceTextLayout;
using qf::test::Coverage;

std::string hex(char32_t character)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(character));
    return text;
}

using qf::test::Drawn;
using qf::test::tabRunParagraphs;
using qf::test::utf8Of;

Drawn label(const std::string& text, const qf::Size& box)
{
    return qf::test::systemFontPicture(text, box);
}

// The top-left part of a picture, width × height (what lies past its sides stays empty).
Coverage cropped(const Coverage& picture, int width, int height)
{
    Coverage part;
    part.width = width;
    part.height = height;
    part.alpha.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < std::min(height, picture.height); ++y) {
        for (int x = 0; x < std::min(width, picture.width); ++x) {
            part.alpha[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = picture.at(x, y);
        }
    }
    return part;
}

// Whether a boxed label shows the first lines of the same text unboxed: its picture is the other's
// first rows, down to a row from which it is empty.
::testing::AssertionResult showsFirstLinesOf(const Coverage& boxed, const Coverage& whole)
{
    if (boxed.width != whole.width) {
        return ::testing::AssertionFailure() << boxed.width << " pixels wide, not " << whole.width;
    }
    bool ended = false;
    for (int y = 0; y < boxed.height; ++y) {
        const auto row = [](const Coverage& picture, int y) {
            const auto start = picture.alpha.begin() + static_cast<ptrdiff_t>(y) * picture.width;
            return std::vector<uint8_t>(start, start + picture.width);
        };
        const std::vector<uint8_t> shown = row(boxed, y);
        const bool empty = std::all_of(shown.begin(), shown.end(), [](uint8_t alpha) { return alpha == 0; });
        if (!empty && (ended || y >= whole.height || shown != row(whole, y))) {
            return ::testing::AssertionFailure() << "row " << y << " differs";
        }
        ended = ended || (empty && y < whole.height && row(whole, y) != shown);
    }
    return ::testing::AssertionSuccess();
}

const qf::Size kWrapped(300, 0);
const qf::Size kBoxed(300, 200);
const qf::Size kNoSize = qf::Size::ZERO;

// A row of the table: its name, the characters between the tabs (one paragraph each), and what
// Pango is given for them: the same, but nothing for the controls, which labels leave out.
struct Row {
    std::string id; // the category, or what the row holds, as a test name
    std::string name;
    std::vector<std::string> between;
    std::vector<std::string> drawn;
};

std::vector<Row> rows()
{
    std::vector<Row> table;
    for (const qf::test::CategorySample& sample : qf::test::generalCategorySamples(4)) {
        Row row{sample.category, sample.category, {}, {}};
        for (const char32_t character : sample.characters) {
            row.between.push_back(utf8Of(character));
            row.drawn.push_back(sample.category == "Cc" ? "" : utf8Of(character));
            row.name += " U+" + hex(character);
        }
        table.push_back(row);
    }
    // Bidi embeddings, marks and their ends between tabs, as a line of mixed directions pastes them.
    const std::string mixed = "\xE2\x80\xAB\xCC\x81\t\xE2\x80\xAC";
    table.push_back({"TabEmbeddingMarkTabEnd", "tab, RLE, mark, tab, PDF", {mixed}, {mixed}});
    return table;
}

class DeviceTextTabCategoriesTest : public qf::test::BundleTest {};

class DeviceTextTabCategoryTest : public qf::test::BundleTest, public ::testing::WithParamInterface<Row> {};

TEST_F(DeviceTextTabCategoriesTest, EveryCategoryIsInTheTable)
{
    EXPECT_EQ(rows().size(), 30u) << qf::test::kUnicodeData << " (install unicode-data)";
}

TEST_P(DeviceTextTabCategoryTest, ShowsAsPangoDrawsItAtTheCostOfWhatShows)
{
    const Row& row = GetParam();
    SCOPED_TRACE(row.name);
    // Past what a line of 4,096 pixels shows at 20 pixels (138 tabs): cut where it hangs.
    const std::string text = tabRunParagraphs(row.between, 300);
    const std::string drawnText = tabRunParagraphs(row.drawn, 300);
    const qf::test::PangoView wrappedByPango = qf::test::pangoView(drawnText, "sans-serif", 20, 300, false);
    const qf::test::PangoView unwrappedByPango = qf::test::pangoView(drawnText, "sans-serif", 20, 0, false);
    ASSERT_EQ(wrappedByPango.error, "");
    ASSERT_EQ(unwrappedByPango.error, "");
    const Drawn wrapped = label(text, kWrapped);
    const Drawn boxed = label(text, kBoxed);
    const Drawn unwrapped = label(text, kNoSize);
    ASSERT_GT(wrapped.picture.width, 0);
    ASSERT_GT(unwrapped.picture.width, 0);
    EXPECT_TRUE(qf::test::sameInk(wrapped.picture,
                                  cropped(wrappedByPango.picture, wrapped.picture.width, wrapped.picture.height)))
        << "wrapped";
    EXPECT_TRUE(showsFirstLinesOf(boxed.picture, wrapped.picture)) << "boxed";
    // A line cut at the picture's side ends with a whole cluster: what lies near the cut is not
    // compared.
    const int compared = std::min(unwrapped.picture.width, 4096 - 40);
    EXPECT_TRUE(qf::test::sameInk(cropped(unwrapped.picture, compared, unwrapped.picture.height),
                                  cropped(unwrappedByPango.picture, compared, unwrapped.picture.height)))
        << "with no size";

    // Runs far longer than what shows cost what runs past it do.
    const std::string past = tabRunParagraphs(row.between, 3000);
    const std::string farPast = tabRunParagraphs(row.between, 30000);
    for (const qf::Size& box : {kWrapped, kBoxed, kNoSize}) {
        SCOPED_TRACE(box.width > 0 ? (box.height > 0 ? "boxed" : "wrapped") : "with no size");
        const Drawn shorter = label(past, box);
        EXPECT_LE(label(farPast, box).laidOutBytes, 2 * shorter.laidOutBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Categories, DeviceTextTabCategoryTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.id; });

TEST_F(DeviceTextTabCategoriesTest, HalfAMillionTabsEachBesideAMarkCostALinesWorth)
{
    // Marks of several scripts and an enclosing mark, and a format character that is no
    // default-ignorable one.
    const char* const between[] = {"\xCC\x81", "\xE2\x83\x9D", "\xE1\xAA\xB0", "\xE0\xB8\xB1", "\xD6\xB0", "\xDC\x8F"};
    for (const char* character : between) {
        SCOPED_TRACE(character);
        for (const qf::Size& box : {kWrapped, kBoxed, kNoSize}) {
            SCOPED_TRACE(box.width > 0 ? (box.height > 0 ? "boxed" : "wrapped") : "with no size");
            const Drawn shorter = label(tabRunParagraphs({character}, 3000), box);
            const Drawn longer = label(tabRunParagraphs({character}, 500000), box);
            EXPECT_LT(longer.laidOutBytes, 2 * shorter.laidOutBytes);
            EXPECT_EQ(longer.picture.width, shorter.picture.width);
            EXPECT_EQ(longer.picture.height, shorter.picture.height);
            EXPECT_TRUE(longer.picture.alpha == shorter.picture.alpha);
        }
    }
}

TEST_F(DeviceTextTabCategoriesTest, WhatHangsWithTabsPastALinesEndTakesNoRoomInIt)
{
    // Marks and format characters after tabs at a line's end hang with the tabs: the line is as
    // wide as with the tabs alone, so a shrinking label fits at the same size, and a right-aligned
    // one stands where it would.
    const char* const between[] = {"", "\xCC\x81", "\xE2\x80\x8B\xCC\x81", "\xDC\x8F"};
    const struct {
        const char* what;
        int overflow;
        qf::Device::TextAlign align;
    } labels[] = {
        {"shrinking", 2, qf::Device::TextAlign::TOP_LEFT},
        {"right-aligned", 0, qf::Device::TextAlign::TOP_RIGHT},
    };
    for (const auto& kind : labels) {
        SCOPED_TRACE(kind.what);
        float plainSize = 0.0f;
        int plainLines = 0;
        for (const char* character : between) {
            SCOPED_TRACE(character);
            qf::FontDefinition font;
            font.fontName = "Arial";
            font.fontSize = 24;
            font.overflow = kind.overflow;
            font.dimensions = qf::Size(300, 100);
            int width = 0;
            int height = 0;
            bool premultiplied = false;
            qf::Device::TextBitmapLayout layout;
            const qf::Data bitmap = qf::Device::getTextureDataForText(tabRunParagraphs({character}, 200), font,
                                                                      kind.align, width, height, premultiplied,
                                                                      &layout);
            ASSERT_FALSE(bitmap.isNull());
            if (plainLines == 0) {
                plainSize = layout.fontSize;
                plainLines = layout.lines;
                EXPECT_EQ(layout.fontSize, 24.0f);
            }
            EXPECT_EQ(layout.fontSize, plainSize);
            EXPECT_EQ(layout.lines, plainLines);
            // The words on the second line stand at the right edge.
            if (kind.overflow == 0) {
                EXPECT_GE(layout.left + width, 295) << "the words end at the box's right edge";
            }
        }
    }
}

TEST_F(DeviceTextTabCategoriesTest, WhatTakesNoRoomIsMeasuredInTheFontOnce)
{
    PangoFontDescription* font = pango_font_description_from_string("sans-serif 20px");
    const struct {
        char32_t character;
        bool takesNoRoom;
    } cases[] = {
        {0x0301, true},   // a combining mark
        {0x20DD, true},   // an enclosing mark
        {0x200B, true},   // a zero-width space
        {0x202B, true},   // a bidi embedding
        {'x', false},     // a letter
        {0x093E, false},  // a spacing mark
        {0x10FFFD, false}, // a private character no font has: a box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<uint32_t>(c.character));
        EXPECT_EQ(qf::HangingTabs::takesNoRoomAfterTab(font, c.character), c.takesNoRoom);
        const size_t measured = qf::HangingTabs::measuredCount();
        EXPECT_EQ(qf::HangingTabs::takesNoRoomAfterTab(font, c.character), c.takesNoRoom);
        EXPECT_EQ(qf::HangingTabs::measuredCount(), measured) << "measured again";
    }
    pango_font_description_free(font);
}

std::string repeated(const std::string& unit, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

TEST_F(DeviceTextTabCategoriesTest, AFontFileAnUpdateReplacedIsMeasuredAnew)
{
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(font)), {});
    ASSERT_FALSE(bytes.empty());
    useBundle({{"fonts/Game.ttf", bytes}});
    const auto measure = [] {
        PangoFontDescription* description = qf::DeviceTextFonts::getInstance()->fontFor("fonts/Game.ttf", false, 20.0f);
        const bool noRoom = qf::HangingTabs::takesNoRoomAfterTab(description, 0x0301);
        pango_font_description_free(description);
        return noRoom;
    };
    EXPECT_TRUE(measure());
    const size_t measured = qf::HangingTabs::measuredCount();
    EXPECT_TRUE(measure());
    EXPECT_EQ(qf::HangingTabs::measuredCount(), measured) << "measured once";
    qf::notifyFilesReplaced({qf::FileUtils::getInstance()->fullPathForFilename("fonts/Game.ttf")});
    EXPECT_TRUE(measure());
    EXPECT_EQ(qf::HangingTabs::measuredCount(), measured + 1) << "measured anew";
}

TEST_F(DeviceTextTabCategoriesTest, CharactersALetterCannotCarryAreNamedForWhatTheyAre)
{
    const std::string mark = "\xCC\x81";        // U+0301
    const std::string embedding = "\xE2\x80\xAB"; // U+202B
    const std::string isolate = "\xE2\x81\xA7";   // U+2067
    const std::string joiner = "\xE2\x81\xA0";    // U+2060
    const struct {
        std::string carried;
        const char* leftOut;
    } cases[] = {
        {repeated(embedding, 40), "8 bidi controls"},
        {repeated(mark, 40), "8 combining marks"},
        {repeated(mark, 40) + repeated(isolate, 40), "8 combining marks and 40 bidi controls"},
        {repeated(joiner, 33), "1 format or control characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftOut);
        qf::FontDefinition font;
        font.fontName = "Arial";
        font.fontSize = 20;
        int width = 0;
        int height = 0;
        bool premultiplied = false;
        const std::string log = qf::test::capturedOutput([&] {
            qf::Device::getTextureDataForText("a" + c.carried + "b", font, qf::Device::TextAlign::TOP_LEFT, width,
                                              height, premultiplied);
        });
        EXPECT_EQ(qf::test::occurrences(log, "past the 32 one letter can carry are left out"), 1u) << log;
        EXPECT_NE(log.find(std::string("Device: ") + c.leftOut + " past the 32 one letter can carry are left out\n"),
                  std::string::npos)
            << log;
    }
}

} // namespace
