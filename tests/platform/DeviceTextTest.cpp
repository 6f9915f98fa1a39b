/*
 * Checks how Device::getTextureDataForText turns a string and a FontDefinition into four-byte
 * pixels: size, wrapping, alignment, overflow, colour, stroke, font choice and limits. render()
 * makes the call and keeps the pixels with the values written to its output parameters. inkOf()
 * then reduces a bitmap to the bounding box and number of its visible pixels, and inkedLineCount()
 * to the number of its text lines. Many expectations compare one render with another, or allow a
 * few pixels of slack, since exact glyph shapes depend on the fonts installed.
 */
#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "scene/label/FontDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using qf::Device;
using Align = qf::Device::TextAlign;

// These two are assigned to FontDefinition::overflow, which the tests set as a plain number.
constexpr int kClamp = 1;
constexpr int kShrink = 2;
// A pixel counts as ink from this alpha on.
constexpr uint8_t kInkAlpha = 96;

// One result of getTextureDataForText: the pixels together with the three values it writes through
// its output parameters.
struct Bitmap {
    qf::Data data;
    // No drawn bitmap can have a size of -7, so finding it after a call shows that the call left
    // its outputs alone.
    int width = -7;
    int height = -7;
    bool premultiplied = false;

    // Rows follow each other without padding, four bytes a pixel. In a bitmap 200 wide, pixel(3,
    // 2) starts at byte (2 * 200 + 3) * 4 = 1612. Nothing checks the range, so x and y must lie
    // inside the bitmap.
    const uint8_t* pixel(int x, int y) const { return data.getBytes() + (static_cast<size_t>(y) * width + x) * 4; }
};

// The bounding box of a bitmap's visible pixels, both ends included, and how many there are.
struct Ink {
    // The minima start at the largest int and the maxima at -1, so the first ink pixel replaces
    // all four. Without ink these values remain and describe no real box, which is why several
    // tests assert on empty() before they compare edges.
    int minX = std::numeric_limits<int>::max();
    int minY = std::numeric_limits<int>::max();
    int maxX = -1;
    int maxY = -1;
    int count = 0;

    bool empty() const { return count == 0; }
    float centerX() const { return (minX + maxX) / 2.0f; }
    float centerY() const { return (minY + maxY) / 2.0f; }
};

// A dimension of 0 sets no box on that axis, and the bitmap then takes the text's own size there.
// Whatever is not set here keeps FontDefinition's default.
qf::FontDefinition definition(int fontSize, float width = 0.0f, float height = 0.0f)
{
    qf::FontDefinition font;
    font.fontName = "Arial";
    font.fontSize = fontSize;
    font.dimensions = qf::Size(width, height);
    return font;
}

// The bitmap's own fields are passed as the output parameters, so they keep their initial values
// when the call writes nothing.
Bitmap render(const char* text, const qf::FontDefinition& font, Align align = Align::TOP_LEFT)
{
    Bitmap bitmap;
    bitmap.data = Device::getTextureDataForText(text, font, align, bitmap.width, bitmap.height, bitmap.premultiplied);
    return bitmap;
}

// An undrawn bitmap still has its negative size, so neither loop runs, the null data is not
// touched and the result is empty.
Ink inkOf(const Bitmap& bitmap)
{
    Ink ink;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            // Testing alpha alone finds text of any colour, black included, and the threshold
            // leaves out the faint outer pixels of antialiased edges.
            if (bitmap.pixel(x, y)[3] >= kInkAlpha) {
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
                ++ink.count;
            }
        }
    }
    return ink;
}

// Runs of rows with ink, separated by rows without: the text's lines.
int inkedLineCount(const Bitmap& bitmap)
{
    // Counts the steps from a row without ink to a row with ink: rows of none, ink, ink, none, ink
    // give 2. A blank line adds nothing, and lines whose ink touches vertically count as one. A
    // dot above a letter would count separately if no other glyph had ink in the rows between
    // them, so the sample texts matter.
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < bitmap.height; ++y) {
        bool rowHasInk = false;
        for (int x = 0; x < bitmap.width && !rowHasInk; ++x) {
            rowHasInk = bitmap.pixel(x, y)[3] >= kInkAlpha;
        }
        lines += rowHasInk && !inLine ? 1 : 0;
        inLine = rowHasInk;
    }
    return lines;
}

// n lines of text whose single line is oneLineHeight pixels (the line height raised to the next
// whole number) are at most one pixel per line shorter than n of them.
bool isLinesHigh(int height, int lines, int oneLineHeight)
{
    // With a one-line height of 24, three lines may be 70, 71 or 72 pixels high. A true line
    // height of 23.3 gives 69.9 for three lines, which rounds up to 70.
    return height <= lines * oneLineHeight && height > lines * (oneLineHeight - 1);
}

// A font file's bytes with every ASCII and UTF-16 (big-endian) spelling of its family name replaced by
// another of the same length: a font of a family no installed font has.
std::string withFamilyRenamed(std::string font, const std::string& family, const std::string& renamed)
{
    // Puts a zero byte before each letter, which is big-endian UTF-16 for ASCII text and for
    // nothing beyond it.
    const auto utf16 = [](const std::string& ascii) {
        std::string wide;
        for (char letter : ascii) {
            wide += '\0';
            wide += letter;
        }
        return wide;
    };
    for (const auto& [from, to] : {std::make_pair(family, renamed), std::make_pair(utf16(family), utf16(renamed))}) {
        // The search goes on behind the inserted name, so a new name that contained the old one
        // could not make it loop for ever.
        for (size_t at = font.find(from); at != std::string::npos; at = font.find(from, at + to.size())) {
            // Both names must have the same length: a font file locates its tables and strings by
            // byte offsets, which a longer or shorter name would shift.
            font.replace(at, from.size(), to);
        }
    }
    return font;
}

class DeviceTextTest : public qf::test::BundleTest {};

TEST_F(DeviceTextTest, NothingToDrawGivesAnEmptyResultAndLeavesTheOutputsAlone)
{
    // In order: null, empty, bytes that are never valid UTF-8, a two-byte character cut after its
    // first byte, a lone line break, and spaces. The cast is needed because the list's element
    // type cannot be deduced from nullptr mixed with string literals.
    for (const char* text : {static_cast<const char*>(nullptr), "", "\xff\xfe", "ab\xc3", "\n", "   "}) {
        const Bitmap bitmap = render(text, definition(20));
        EXPECT_TRUE(bitmap.data.isNull()) << (text ? text : "null");
        EXPECT_EQ(bitmap.width, -7);
        EXPECT_EQ(bitmap.height, -7);
        EXPECT_FALSE(bitmap.premultiplied);
    }
    // A font size of 0 counts as nothing to draw as well, even with a normal text.
    EXPECT_TRUE(render("text", definition(0)).data.isNull());
}

TEST_F(DeviceTextTest, WithoutDimensionsTheBitmapIsExactlyTheText)
{
    const Bitmap bitmap = render("Hello", definition(24));
    ASSERT_FALSE(bitmap.data.isNull());
    EXPECT_TRUE(bitmap.premultiplied);
    EXPECT_EQ(bitmap.data.getSize(), static_cast<ssize_t>(bitmap.width) * 4 * bitmap.height);
    // A line is at least as high as its font size, with up to 10 pixels of extra room for what the
    // font adds above and below.
    EXPECT_GE(bitmap.height, 24);
    EXPECT_LE(bitmap.height, 34);
    const Ink ink = inkOf(bitmap);
    ASSERT_FALSE(ink.empty());
    // The ink must come within a few pixels of both sides, so the bitmap has no wide margins.
    EXPECT_LE(ink.minX, 3);
    EXPECT_GE(ink.maxX, bitmap.width - 4);
    // Two words and a space are wider than twice one word; the 2 pixels allow for rounding each
    // width.
    EXPECT_GT(render("Hello Hello", definition(24)).width, bitmap.width * 2 - 2);
}

TEST_F(DeviceTextTest, AlignmentPlacesTheTextInsideTheBox)
{
    // The same text without a box is the reference: each alignment is tested as a shift of its
    // ink, which keeps the glyphs' own margins out of the comparison.
    const Bitmap natural = render("Hi", definition(20));
    const Ink naturalInk = inkOf(natural);
    ASSERT_FALSE(naturalInk.empty());
    const float boxWidth = 200.0f;
    const float boxHeight = 100.0f;
    // The room left over in the box. For a text 18 wide and 24 high it would be 182 and 76, so
    // CENTER would shift the ink by 91 and 38.
    const float spareX = boxWidth - static_cast<float>(natural.width);
    const float spareY = boxHeight - static_cast<float>(natural.height);

    // The last row casts a bare number to Align and expects the same placement as TOP_LEFT.
    const struct {
        Align align;
        float shiftX;
        float shiftY;
    } cases[] = {
        {Align::TOP_LEFT, 0.0f, 0.0f},           {Align::TOP, spareX / 2, 0.0f},
        {Align::TOP_RIGHT, spareX, 0.0f},        {Align::LEFT, 0.0f, spareY / 2},
        {Align::CENTER, spareX / 2, spareY / 2}, {Align::RIGHT, spareX, spareY / 2},
        {Align::BOTTOM_LEFT, 0.0f, spareY},      {Align::BOTTOM, spareX / 2, spareY},
        {Align::BOTTOM_RIGHT, spareX, spareY},   {static_cast<Align>(0x44), 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const Bitmap boxed = render("Hi", definition(20, boxWidth, boxHeight), c.align);
        ASSERT_EQ(boxed.width, 200);
        ASSERT_EQ(boxed.height, 100);
        const Ink ink = inkOf(boxed);
        const int code = static_cast<int>(c.align);
        // Half of an odd spare width ends in .5 and may be rounded either way, hence a tolerance
        // of about one pixel. Checking both ends of the box on each axis also shows that the
        // glyphs kept their size.
        EXPECT_NEAR(ink.minX - naturalInk.minX, c.shiftX, 1.01f) << std::hex << code;
        EXPECT_NEAR(ink.maxX - naturalInk.maxX, c.shiftX, 1.01f) << std::hex << code;
        EXPECT_NEAR(ink.minY - naturalInk.minY, c.shiftY, 1.01f) << std::hex << code;
        EXPECT_NEAR(ink.maxY - naturalInk.maxY, c.shiftY, 1.01f) << std::hex << code;
    }
}

TEST_F(DeviceTextTest, TextWrapsAtWordsWithinTheBoxWidth)
{
    const Bitmap oneLine = render("one", definition(20));
    // A width with a height of 0 wraps the text and lets the bitmap grow as high as its lines
    // need.
    const Bitmap wrapped = render("one two three four five six", definition(20, 120.0f, 0.0f));
    ASSERT_EQ(wrapped.width, 120);
    const int lines = inkedLineCount(wrapped);
    EXPECT_GE(lines, 3);
    EXPECT_TRUE(isLinesHigh(wrapped.height, lines, oneLine.height)) << wrapped.height << " / " << oneLine.height;
    const Ink ink = inkOf(wrapped);
    EXPECT_LE(ink.minX, 3);
    EXPECT_LT(ink.maxX, 120);

    // Each line starts with its first word at the left edge, whatever the alignment of the box.
    const Bitmap right = render("one two three four five six", definition(20, 120.0f, 0.0f), Align::TOP_RIGHT);
    // With a right alignment some line must reach the box's right edge, less a small glyph margin.
    EXPECT_GE(inkOf(right).maxX, 116);
}

TEST_F(DeviceTextTest, ForcedLineBreaksAndOverlongWords)
{
    const Bitmap oneLine = render("a", definition(20));
    EXPECT_TRUE(isLinesHigh(render("a\nb", definition(20)).height, 2, oneLine.height));
    // A carriage return with a line feed is one break, not two.
    EXPECT_TRUE(isLinesHigh(render("a\r\nb", definition(20)).height, 2, oneLine.height));
    // A break at the very end adds no third line.
    EXPECT_TRUE(isLinesHigh(render("a\nb\n", definition(20)).height, 2, oneLine.height));
    // The empty line between the letters shows no ink, so two inked lines are counted, yet it
    // takes its height, so the bitmap is three lines high.
    EXPECT_EQ(inkedLineCount(render("a\n\nb", definition(20))), 2);
    EXPECT_TRUE(isLinesHigh(render("a\n\nb", definition(20)).height, 3, oneLine.height));

    // A word with no place to wrap is broken between letters, so it stays inside the width instead
    // of running past it.
    const Bitmap broken = render("abcdefghijklmnopqrstuvwxyz", definition(20, 60.0f, 0.0f));
    EXPECT_EQ(broken.width, 60);
    EXPECT_GE(inkedLineCount(broken), 4);
    EXPECT_LT(inkOf(broken).maxX, 60);
}

TEST_F(DeviceTextTest, ABoxHeightDropsTheLinesThatDoNotFit)
{
    const Bitmap oneLine = render("one", definition(20));
    // The box is exactly two lines high and too narrow for the six words on two lines; the rest
    // must vanish whole, without a partly visible third line.
    const Bitmap box = render("one two three four five six", definition(20, 60.0f, oneLine.height * 2.0f));
    EXPECT_EQ(box.height, oneLine.height * 2);
    EXPECT_EQ(inkedLineCount(box), 2);
}

TEST_F(DeviceTextTest, ClampWithoutWrappingKeepsOneLineCutAtTheBox)
{
    qf::FontDefinition font = definition(20, 100.0f, 0.0f);
    font.overflow = kClamp;
    font.wrapEnabled = false;
    const Bitmap clamped = render("a long line that does not fit", font);
    const Bitmap oneLine = render("a", definition(20));
    EXPECT_EQ(clamped.width, 100);
    EXPECT_EQ(clamped.height, oneLine.height);
    // Ink close to the right edge shows that the line is cut at the box, not ended at the last
    // word that fits.
    EXPECT_GE(inkOf(clamped).maxX, 95);

    // The same definition wraps again once wrapping is on, so clamping alone does not force a
    // single line.
    font.wrapEnabled = true;
    EXPECT_GE(inkedLineCount(render("a long line that does not fit", font)), 3);
}

TEST_F(DeviceTextTest, ShrinkLowersTheFontSizeUntilTheTextFits)
{
    qf::FontDefinition font = definition(40, 100.0f, 40.0f);
    font.overflow = kShrink;
    const Bitmap shrunk = render("The quick brown fox jumps over the lazy dog", font);
    ASSERT_EQ(shrunk.width, 100);
    ASSERT_EQ(shrunk.height, 40);
    const Ink ink = inkOf(shrunk);
    ASSERT_FALSE(ink.empty());
    // Two lines at size 40 would not fit in 40 pixels.
    EXPECT_GE(inkedLineCount(shrunk), 2);
    EXPECT_LT(ink.maxX, 100);

    // A box too small for any size: the search ends at size 0 and nothing is drawn.
    qf::FontDefinition tiny = definition(20, 3.0f, 2.0f);
    tiny.overflow = kShrink;
    const Bitmap empty = render("far too long for such a box", tiny);
    // Unlike an empty text, this gives a real bitmap of the box's size, with no ink in it.
    ASSERT_FALSE(empty.data.isNull());
    EXPECT_EQ(empty.width, 3);
    EXPECT_EQ(empty.height, 2);
    EXPECT_TRUE(inkOf(empty).empty());
}

TEST_F(DeviceTextTest, PixelsAreTheFillColourWithPremultipliedAlpha)
{
    qf::FontDefinition font = definition(30);
    font.fillColor = qf::Color3B(255, 0, 0);
    Bitmap bitmap = render("Red", font);
    ASSERT_FALSE(inkOf(bitmap).empty());
    uint8_t maxAlpha = 0;
    for (int i = 0; i < bitmap.width * bitmap.height; ++i) {
        const uint8_t* p = bitmap.data.getBytes() + i * 4;
        // Every pixel is checked, transparent ones included. With pure red, green and blue must
        // stay 0, and red multiplied by alpha equals alpha, give or take 1 for rounding.
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
        EXPECT_NEAR(p[0], p[3], 1);
        maxAlpha = std::max(maxAlpha, p[3]);
    }
    EXPECT_EQ(maxAlpha, 255);

    font.fillColor = qf::Color3B(200, 100, 50);
    // A fully covered pixel now has alpha 128 and red 200 * 128 / 255, about 100. Without
    // premultiplication red would be 200, above its alpha, and the comparison below would fail.
    font.fillAlpha = 128;
    bitmap = render("Red", font);
    maxAlpha = 0;
    for (int i = 0; i < bitmap.width * bitmap.height; ++i) {
        const uint8_t* p = bitmap.data.getBytes() + i * 4;
        EXPECT_LE(p[0], p[3]);
        maxAlpha = std::max(maxAlpha, p[3]);
    }
    EXPECT_EQ(maxAlpha, 128);
}

TEST_F(DeviceTextTest, TheStrokeOutlinesTheGlyphsUnderTheFill)
{
    qf::FontDefinition font = definition(40);
    // Red fill and blue stroke keep the two apart by channel.
    font.fillColor = qf::Color3B(255, 0, 0);
    font.stroke.enabled = true;
    font.stroke.size = 4.0f;
    font.stroke.color = qf::Color3B(0, 0, 255);
    const Bitmap bitmap = render("O", font, Align::CENTER);
    int strokeOnly = 0;
    int fillOnly = 0;
    for (int i = 0; i < bitmap.width * bitmap.height; ++i) {
        const uint8_t* p = bitmap.data.getBytes() + i * 4;
        // Blended edge pixels contain both colours and count for neither. Pure red pixels show
        // that the stroke does not cover the fill.
        strokeOnly += p[2] > 200 && p[0] == 0 ? 1 : 0;
        fillOnly += p[0] > 200 && p[2] == 0 ? 1 : 0;
    }
    EXPECT_GT(strokeOnly, 20);
    EXPECT_GT(fillOnly, 20);

    const Bitmap plain = render("O", definition(40), Align::CENTER);
    EXPECT_GT(inkOf(bitmap).count, inkOf(plain).count);
}

TEST_F(DeviceTextTest, FontsComeFromTheBundleByFileNameAndOtherwiseFromTheSystem)
{
    std::ifstream source("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    if (!source) {
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    }
    // The bundled copy names its family anew, so only the file itself can give it.
    useBundle({{"fonts/Mono.ttf", withFamilyRenamed(std::string(std::istreambuf_iterator<char>(source), {}),
                                                    "DejaVu Sans Mono", "Quillfen Bundled")}});

    // The letter i is narrow in a proportional font but as wide as any other in a monospaced one,
    // so the width of a row of them tells which font was used.
    const int system = render("iiiiiiii", definition(20)).width;
    qf::FontDefinition font = definition(20);
    font.fontName = "fonts/Mono.ttf";
    const int bundled = render("iiiiiiii", font).width;
    EXPECT_GT(bundled, system * 3 / 2);

    font.fontName = "DejaVu Sans Mono"; // a bare family name means the system font
    EXPECT_EQ(render("iiiiiiii", font).width, system);
    // A path that is neither in the bundle nor named after an installed family falls back to the
    // same system font.
    font.fontName = "fonts/Missing.ttf";
    EXPECT_EQ(render("iiiiiiii", font).width, system);
    // The name without its folder and extension is looked up among the installed families. The
    // width matches the bundled copy because the two differ in nothing but their family name.
    font.fontName = "fonts/DejaVu Sans Mono.ttf"; // not in the bundle, but an installed family of that name
    EXPECT_EQ(render("iiiiiiii", font).width, bundled);
}

TEST_F(DeviceTextTest, BoldUsesTheSystemFontsBoldFace)
{
    qf::FontDefinition font = definition(30);
    const Ink regular = inkOf(render("Hello", font));
    font.bold = true;
    const Ink bold = inkOf(render("Hello", font));
    // Bolder strokes cover more pixels: if the regular face has 1000, the bold one needs more than
    // 1100.
    EXPECT_GT(bold.count, regular.count * 11 / 10);
}

TEST_F(DeviceTextTest, CharactersTheFontLacksComeFromAnInstalledFallback)
{
    // Three characters at size 30 make about 90 pixels. In a width of 70 two of them fit on a
    // line, so the six further down need three lines.
    const Bitmap bitmap = render("中文字", definition(30));
    ASSERT_FALSE(bitmap.data.isNull());
    EXPECT_GT(inkOf(bitmap).count, 100);
    // Ideographs are one em wide.
    EXPECT_NEAR(bitmap.width, 90, 4);
    // And a line may break between any two of them.
    EXPECT_EQ(inkedLineCount(render("中文字中文字", definition(30, 70.0f, 0.0f))), 3);
}

// A text longer than a bitmap can show is drawn as far as the bitmap goes, with one line saying it
// was cut: never a blank label. The first pixels in reading order show (a right-to-left line's start
// is at its right).
TEST_F(DeviceTextTest, TextPastWhatABitmapShowsIsCutToIt)
{
    std::string words;
    while (words.size() < 260000) {
        words += "lorem ipsum dolor sit amet ";
    }
    std::string lines;
    for (int i = 0; i < 20000; ++i) {
        lines += "line\n";
    }
    // Each pass adds four letters of two bytes each.
    std::string hebrew;
    while (hebrew.size() < 250000) {
        hebrew += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // a word without spaces
    }
    const int side = Device::kMaxTextBitmapSide;
    const int oneLine = render("a", definition(20)).height;
    // An expectedWidth equal to side means just under the limit, a positive one an exact width,
    // and -1 leaves the width unchecked.
    const struct {
        const char* what;
        std::string text;
        float width;
        int expectedWidth;
        bool oneLineHigh;
    } cases[] = {
        {"an unbroken word", std::string(250000, 'w'), 0.0f, side, true},
        {"a paragraph of words", words, 0.0f, side, true},
        {"right-to-left", hebrew, 0.0f, side, true},
        {"a long word in a width", std::string(20000, 'w'), 300.0f, 300, false},
        {"words in a width", words, 300.0f, 300, false},
        {"many short lines", lines, 0.0f, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap bitmap;
        // The render runs inside the captured call, so its log message can be checked along with
        // the bitmap it assigns.
        const std::string log =
            qf::test::capturedOutput([&] { bitmap = render(c.text.c_str(), definition(20, c.width)); });
        ASSERT_FALSE(bitmap.data.isNull());
        EXPECT_NE(log.find("is cut to the first 4096 that a bitmap shows"), std::string::npos) << log;
        // An unwrapped line keeps whole letters up to the side.
        if (c.expectedWidth == side) {
            EXPECT_LE(bitmap.width, side);
            EXPECT_GT(bitmap.width, side - 40);
        } else if (c.expectedWidth > 0) {
            EXPECT_EQ(bitmap.width, c.expectedWidth);
        }
        if (c.oneLineHigh) {
            // As high as a line of its first word: the fonts its letters come from decide that.
            EXPECT_EQ(bitmap.height, render(c.text.substr(0, 8).c_str(), definition(20)).height);
        } else {
            EXPECT_LE(bitmap.height, side);
            // Up to two line heights may be missing, because lines are kept whole.
            EXPECT_GT(bitmap.height, side - 2 * oneLine);
        }
        // Drawn up to the bitmap's edges.
        const Ink ink = inkOf(bitmap);
        EXPECT_LE(ink.minX, 20);
        // Wrapped lines can stop well short of the edge, where the next word did not fit, so they
        // get more slack than an unbroken line.
        EXPECT_GE(ink.maxX, bitmap.width - (c.width > 0.0f ? 100 : 20));
        EXPECT_GE(ink.maxY, bitmap.height - oneLine);
    }
}

// An outline gets room for its whole width around the text's box, so no letter's outline is cut at
// the bitmap's edges; the fill stays where it is without one.
TEST_F(DeviceTextTest, TheStrokeHasRoomAroundTheText)
{
    const Bitmap plain = render("WOW jump!", definition(48));
    qf::FontDefinition font = definition(48);
    font.stroke.enabled = true;
    font.stroke.size = 8.0f;
    for (const float width : {0.0f, 300.0f}) {
        SCOPED_TRACE(width);
        font.dimensions = qf::Size(width, 0.0f);
        const Bitmap stroked = render("WOW jump!", font);
        // The stroke of 8 is added on both sides of the box, 16 in all, also when the width was
        // given: 300 becomes 316.
        const int boxWidth = width > 0.0f ? static_cast<int>(width) : plain.width;
        EXPECT_EQ(stroked.width, boxWidth + 16);
        EXPECT_EQ(stroked.height, plain.height + 16);
        const Ink ink = inkOf(stroked);
        const Ink fill = inkOf(plain);
        // The stroke goes past the fill by its width, inside the bitmap: at most its antialiased edge
        // reaches the first column.
        uint8_t firstColumn = 0;
        for (int y = 0; y < stroked.height; ++y) {
            firstColumn = std::max(firstColumn, stroked.pixel(0, y)[3]);
        }
        EXPECT_LT(firstColumn, 250);
        // The fill moves right by 8 to make room and its outline reaches back to the left. At
        // least 6 of those 8 pixels must count as ink, which leaves 2 for the antialiased edge.
        EXPECT_LE(ink.minX, fill.minX + 8 - 6);
        EXPECT_LE(ink.maxY, stroked.height - 2);
        EXPECT_GE(ink.maxY, fill.maxY + 8 + 6);
        // With a given width the bitmap's right edge belongs to the box, not to the text, so the
        // right side is compared just for the unboxed render.
        if (width <= 0.0f) {
            EXPECT_LE(ink.maxX, stroked.width - 2);
            EXPECT_GE(ink.maxX, fill.maxX + 8 + 6);
        }
    }
}

TEST_F(DeviceTextTest, SizesFromScriptAreCapped)
{
    const Bitmap huge = render("x", definition(20, 1.0e9f, 1.0e12f));
    EXPECT_EQ(huge.width, Device::kMaxTextBitmapSide);
    EXPECT_EQ(huge.height, Device::kMaxTextBitmapSide);

    const Bitmap natural = render("x", definition(20));
    // A negative or NaN dimension counts as none, so the bitmap has the text's natural size.
    const Bitmap negative = render("x", definition(20, -50.0f, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(negative.width, natural.width);
    EXPECT_EQ(negative.height, natural.height);

    // The largest int and a float far beyond any int must be capped before use: converting such a
    // float to an integer is undefined in C++.
    qf::FontDefinition font = definition(std::numeric_limits<int>::max());
    font.stroke.enabled = true;
    font.stroke.size = 1.0e30f;
    const Bitmap big = render("x", font);
    ASSERT_FALSE(big.data.isNull());
    EXPECT_LE(big.width, Device::kMaxTextBitmapSide);
    EXPECT_LE(big.height, Device::kMaxTextBitmapSide);
    EXPECT_GT(big.height, 1000); // drawn at the largest font size
}

} // namespace
