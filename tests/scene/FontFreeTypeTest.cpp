/*
 * Creates FreeType fonts from real, damaged and generated font files and checks what they report:
 * refusal, size limits, rendered glyphs, kernings and the chosen character map. The tests go
 * through one helper that returns a font or null, and the caller owns a font it gets and must
 * release it. That matters beyond tidiness, because fonts of one path share the file's bytes until
 * the last of them is released. Sizes and outlines are given in points and multiplied by the
 * director's content scale factor, so tests that change this factor set it back to 1.
 */
#include "LabelFixture.h"
#include "TestFontWriter.h"

#include "scene/label/FontFreeType.h"
#include "support/TempDir.h"

#include <fstream>
#include <iterator>

namespace qf::test {
namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened yields an empty
// string rather than an error, so callers have to check the size.
std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Takes the outline before the distance-field flag, while create() takes them the other way round.
// The result carries a reference that the caller gives back with release().
FontFreeType* makeFont(const std::string& path, float size, int outline = 0, bool distanceField = false)
{
    return FontFreeType::create(path, size, GlyphCollection::DYNAMIC, nullptr, distanceField, outline);
}

class FontFreeTypeTest : public SceneTest {
protected:
    TempDir files;
};

// The name serves twice, as the stem of the file written and as the label of a failure.
struct UnusableFont {
    const char* name;
    std::string bytes;
};

TEST_F(FontFreeTypeTest, UnusableFilesMakeNoFont)
{
    const std::string sans = fileBytes(kSansFont);
    // Guards the cases below: were the sample unreadable, the three cut from it would all be empty
    // files and would test the same thing as the first.
    ASSERT_GT(sans.size(), 100000u);
    const UnusableFont cases[] = {
        {"empty", ""},
        {"garbage", std::string(4096, '\x5A')},
        {"header only", sans.substr(0, 100)},
        {"first half", sans.substr(0, sans.size() / 2)},
        {"last table cut", sans.substr(0, sans.size() - 16)},
    };
    for (const UnusableFont& font : cases) {
        const std::string path = files.write(std::string(font.name) + ".ttf", font.bytes);
        EXPECT_EQ(makeFont(path, 20), nullptr) << font.name;
    }
    EXPECT_EQ(makeFont(files.path() + "missing.ttf", 20), nullptr);
    // The file is sound here, so a null result can only come from the size: one is negative, the
    // other far too large.
    for (const float size : {-4.0f, 1e12f}) {
        EXPECT_EQ(makeFont(kSansFont, size), nullptr) << size;
    }
}

TEST_F(FontFreeTypeTest, FontBytesAreReadOncePerFileAndFreedWithTheLastFont)
{
    // A private copy of the font, since the test overwrites the file under the same path.
    const std::string path = files.write("shared.ttf", fileBytes(kSansFont));
    FontFreeType* first = makeFont(path, 10);
    ASSERT_NE(first, nullptr);
    // The second font takes the bytes already read, not the file (which no longer is a font).
    files.write("shared.ttf", "not a font");
    FontFreeType* second = makeFont(path, 20);
    ASSERT_NE(second, nullptr);
    // Only the bytes are shared. Each font keeps its own size, so 20 points stand taller than 10.
    EXPECT_GT(second->getMaxHeight(), first->getMaxHeight());
    first->release();
    second->release();
    // The path still holds "not a font", so null shows that the file was read again. Had the bytes
    // been kept, this call would succeed as the second one did.
    EXPECT_EQ(makeFont(path, 10), nullptr) << "the bytes went with the last font";
}

TEST_F(FontFreeTypeTest, FontsOutliveTheLibraryShutdown)
{
    FontFreeType* font = makeFont(kSansFont, 20);
    ASSERT_NE(font, nullptr);
    // The font is still held across the shutdown. Both rendering and the later release have to
    // work without the library being started again by the test.
    FontFreeType::shutdownFreeType();
    RenderedGlyph glyph;
    EXPECT_TRUE(font->renderGlyph('A', &glyph));
    EXPECT_GT(glyph.width, 0);
    font->release();
}

TEST_F(FontFreeTypeTest, OutlineIsInPixelsAndTurnsDistanceFieldsOff)
{
    director->setContentScaleFactor(2.0f);
    FontFreeType* font = makeFont(kSansFont, 10, 2, true);
    ASSERT_NE(font, nullptr);
    // 2 points of outline at scale 2 make 4 pixels. Distance fields were asked for as well, but
    // the outline wins.
    EXPECT_FLOAT_EQ(font->getOutlineSize(), 4.0f);
    EXPECT_FALSE(font->isDistanceFieldEnabled());
    // Sizes are points: 10 points at scale 2 are as tall as 20 at scale 1.
    FontFreeType* plain = makeFont(kSansFont, 10);
    // The reference must be made at scale 1. The other two fonts keep the pixel size they were
    // created with, so 10 × 2 can be compared with 20 × 1.
    director->setContentScaleFactor(1.0f);
    FontFreeType* reference = makeFont(kSansFont, 20);
    EXPECT_EQ(plain->getMaxHeight(), reference->getMaxHeight());
    for (FontFreeType* each : {font, plain, reference}) {
        each->release();
    }
}

// DejaVu Sans lines are about 1.16 em high; with the atlas's 2 pixels of edge, 2 × the outline
// and 6 pixels of distance-field margin, a line must fit the 512 pixels of a page.
TEST_F(FontFreeTypeTest, SizesWhoseLinesCannotFitAnAtlasPageAreRefused)
{
    // Worked sums: 420 points give about 487 pixels, and 487 + 2 × 4 + 2 = 497 fits, while an
    // outline of 12 gives 487 + 24 + 2 = 513 and does not. With a distance field, 425 points come
    // to about 493 + 6 + 2 = 501 and 440 to about 518. At scale 2 both the size and the outline
    // double, so 210 points with outline 6 equal 420 with 12.
    const struct {
        float size;
        int outline;
        bool distanceField;
        float scale;
        bool accepted;
    } cases[] = {
        {12, 0, false, 1, true},   {420, 0, false, 1, true},  {460, 0, false, 1, false}, {600, 0, false, 1, false},
        {420, 4, false, 1, true},  {420, 12, false, 1, false}, {20, 300, false, 1, false},
        {425, 0, true, 1, true},   {440, 0, true, 1, false},
        {210, 0, false, 2, true},  {230, 0, false, 2, false}, {210, 6, false, 2, false},
    };
    for (const auto& test : cases) {
        const std::string name = std::to_string(test.size) + " points, outline " + std::to_string(test.outline) +
                                 (test.distanceField ? ", distance field" : "") + ", scale " + std::to_string(test.scale);
        director->setContentScaleFactor(test.scale);
        // The reason for a refusal goes to standard output. The capture ends before the
        // expectations, so that their own failure messages are not swallowed.
        testing::internal::CaptureStdout();
        FontFreeType* font = makeFont(kSansFont, test.size, test.outline, test.distanceField);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(font != nullptr, test.accepted) << name << ": " << log;
        if (font) {
            // Adds up the same parts from the font's own figures. The outline size is already in
            // pixels, so the scale is not applied again.
            const int reach = font->getMaxHeight() + static_cast<int>(2 * font->getOutlineSize()) +
                              (font->isDistanceFieldEnabled() ? 6 : 0) + 2;
            EXPECT_LE(reach, 512) << name;
            font->release();
        } else {
            EXPECT_NE(log.find("is refused: its lines need"), std::string::npos) << name << ": " << log;
            EXPECT_NE(log.find("more than the 512 of a font atlas page"), std::string::npos) << name << ": " << log;
        }
    }
    // The last case leaves the scale at 2.
    director->setContentScaleFactor(1.0f);
}

TEST_F(FontFreeTypeTest, GlyphsSpacesAndMissingCharacters)
{
    FontFreeType* font = makeFont(kSansFont, 20);
    ASSERT_NE(font, nullptr);
    RenderedGlyph glyph;
    ASSERT_TRUE(font->renderGlyph('H', &glyph));
    EXPECT_GT(glyph.width, 5);
    EXPECT_GT(glyph.height, 10);
    EXPECT_LT(glyph.rect.origin.y, 0.0f) << "the rectangle's y is minus the bearing";
    EXPECT_GT(glyph.advance, glyph.width);

    // The same glyph object is reused on purpose: the space has to overwrite the size left by 'H',
    // and the missing character further down the advance left by the space.
    ASSERT_TRUE(font->renderGlyph(' ', &glyph));
    EXPECT_EQ(glyph.width * glyph.height, 0);
    EXPECT_GT(glyph.advance, 0);

    EXPECT_FALSE(font->renderGlyph(0x4E2D, &glyph)) << "DejaVu Sans has no CJK glyphs";
    EXPECT_EQ(glyph.advance, 0);
    font->release();
}

TEST_F(FontFreeTypeTest, OutlinedGlyphsCarryBorderAndGlyphChannels)
{
    FontFreeType* font = makeFont(kSansFont, 20, 2);
    ASSERT_NE(font, nullptr);
    RenderedGlyph glyph;
    ASSERT_TRUE(font->renderGlyph('I', &glyph));
    FontFreeType* plain = makeFont(kSansFont, 20);
    RenderedGlyph plainGlyph;
    ASSERT_TRUE(plain->renderGlyph('I', &plainGlyph));
    // The border widens the picture by about the stroke on each side.
    EXPECT_GE(glyph.width, plainGlyph.width + 3);
    EXPECT_GE(glyph.height, plainGlyph.height + 3);
    // Two bytes for each pixel: a picture of 6 × 20 takes 240.
    ASSERT_EQ(glyph.storage.size(), static_cast<size_t>(glyph.width * glyph.height * 2));
    // The middle pixel: inside both the glyph and its border; a corner: neither.
    const size_t middle = (static_cast<size_t>(glyph.height / 2) * glyph.width + glyph.width / 2) * 2;
    // The index is (row × width + column) × 2, so for 6 × 20 the middle is (10 × 6 + 3) × 2 = 126.
    // The two channels are neighbouring bytes.
    EXPECT_GT(glyph.pixels[middle], 200);
    EXPECT_GT(glyph.pixels[middle + 1], 200);
    EXPECT_EQ(glyph.pixels[1], 0);

    ASSERT_TRUE(font->renderGlyph(' ', &glyph)) << "an outlined space keeps its advance";
    EXPECT_GT(glyph.advance, 0);
    font->release();
    plain->release();
}

TEST_F(FontFreeTypeTest, KerningComesFromTheFontsTable)
{
    FontFreeType* sans = makeFont(kSansFont, 40);
    FontFreeType* mono = makeFont(kMonoFont, 40);
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(mono, nullptr);
    const std::vector<int> kernings = sans->getKernings(u"AVA");
    // One entry for each character, holding the adjustment towards the character before it. The
    // first has none before it and is 0.
    ASSERT_EQ(kernings.size(), 3u);
    EXPECT_EQ(kernings[0], 0);
    EXPECT_LT(kernings[1], 0) << "A and V close up";
    EXPECT_LT(kernings[2], 0);
    EXPECT_EQ(mono->getKernings(u"AVA"), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(sans->getKernings(u"A"), std::vector<int>({0}));
    EXPECT_TRUE(sans->getKernings(u"").empty());
    sans->release();
    mono->release();
}

// A label laid out again fills the kernings of its new text into the vector of the old one: what it
// finds there is the new text's kernings alone, whatever the vector held.
TEST_F(FontFreeTypeTest, KerningsFilledOverEarlierOnesAreTheNewTextsAlone)
{
    FontFreeType* sans = makeFont(kSansFont, 40);
    FontFreeType* mono = makeFont(kMonoFont, 40);
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(mono, nullptr);
    // The lengths 7, 2, 0, 2, 4 and 1 make the vector shrink, empty, grow again and shrink once
    // more. One text contains a character the sans font lacks.
    const std::u16string texts[] = {u"AVAVAVA", u"VA", u"", u"AV", u"x\u4E2DAV", u"A"};
    for (FontFreeType* font : {sans, mono}) {
        // Ten entries, more than the longest text needs, with a value that would stand out if it
        // were left behind.
        std::vector<int> kernings = {99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
        for (const std::u16string& text : texts) {
            font->fillKernings(text, &kernings);
            EXPECT_EQ(kernings, font->getKernings(text)) << "text of " << text.size() << " units";
            EXPECT_EQ(kernings.size(), text.size());
            if (!kernings.empty()) {
                EXPECT_EQ(kernings[0], 0);
            }
        }
    }
    // The loop only compares two methods with each other. This checks a value by itself, starting
    // from an empty vector.
    std::vector<int> kernings;
    sans->fillKernings(u"VA", &kernings);
    EXPECT_LT(kernings[1], 0) << "V and A close up";
    sans->release();
    mono->release();
}

TEST_F(FontFreeTypeTest, FontWithOnlyAGb2312MapSelectsIt)
{
    // The generated font has a single character map, so there is no Unicode map to prefer. The
    // character is then asked for by its code in that map, 0xB0A1, without conversion.
    const std::string path = files.write("gb.ttf", makeTrueTypeFont({{0xB0A1}}, kEncodingPrc));
    FontFreeType* font = makeFont(path, 20);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getEncoding(), kFontEncodingGB2312);
    RenderedGlyph glyph;
    EXPECT_TRUE(font->renderGlyph(0xB0A1, &glyph));
    EXPECT_GT(glyph.width, 10);
    font->release();
}

} // namespace
} // namespace qf::test
