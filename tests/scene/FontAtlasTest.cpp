/*
 * Exercises the cache of font atlases, the pages glyphs are rendered into and the labels that draw
 * from them. Results are judged by atlas statistics, letter definitions and placements, log text
 * captured from stdout, and ink found in rendered frames. A test that asks FontAtlasCache for an
 * atlas holds one counted reference for each request and gives each back with releaseAtlas, while
 * labels are reached through their own getFontAtlas. Several tables depend on the order of their
 * rows, because missing scripts are logged once and definitions change step by step on one atlas.
 */
#include "LabelFixture.h"
#include "TestFontWriter.h"

#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "renderer/Texture2D.h"
#include "scene/label/FontFreeType.h"
#include "scene/sprites/Sprite.h"
#include "support/TempDir.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {
namespace {

// n consecutive CJK ideographs from U+4E00.
std::u16string ideographs(int count, char16_t first = 0x4E00)
{
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        // The sum is an int and is narrowed back to one UTF-16 unit, so first + count must stay
        // within 0xFFFF. The 200 characters used below end at U+4EC7.
        text.push_back(static_cast<char16_t>(first + i));
    }
    return text;
}

// Writes the three byte form for each unit, which is right only from U+0800 up and outside the
// surrogates. U+4E00 becomes E4 B8 80: the top 4 bits give E4, the middle 6 give B8 and the low 6
// give 80. ASCII text must not go through here.
std::string utf8(const std::u16string& text)
{
    std::string out;
    for (const char16_t unit : text) {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
    return out;
}

using FontAtlasTest = LabelDrawTest;

TEST_F(FontAtlasTest, LabelsOfOneFontShareAnAtlasCountedByReferences)
{
    FontAtlas* first = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 23));
    FontAtlas* second = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 23));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Each request counts as a user, even when it returns an atlas that already exists.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    FontAtlas* outlined = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 23, 1));
    EXPECT_NE(outlined, first) << "another outline, another atlas";
    FontAtlasCache::releaseAtlas(outlined);

    EXPECT_TRUE(FontAtlasCache::releaseAtlas(first));
    EXPECT_EQ(second->getReferenceCount(), 1u);
    // Marks this atlas with a rendered A. The lookup after the last release needs the mark, since
    // a new atlas could be allocated at the old address and a pointer comparison would prove
    // nothing.
    second->prepareLetters(u"A");
    FontAtlas* again = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 23));
    EXPECT_EQ(again, second) << "the entry stays while a user holds the atlas";
    // The request before raised the count to 2 again, so it takes both releases to bring it to 0.
    FontAtlasCache::releaseAtlas(again);
    FontAtlasCache::releaseAtlas(second);

    FontAtlas* fresh = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 23));
    LetterDefinition definition;
    EXPECT_FALSE(fresh->getLetterDefinition(u'A', &definition)) << "the last release erased the entry";
    FontAtlasCache::releaseAtlas(fresh);
    EXPECT_FALSE(FontAtlasCache::releaseAtlas(nullptr));
}

TEST_F(FontAtlasTest, DistanceFieldsOnlyWithoutOutline)
{
    // The arguments after the size are the outline and the distance field flag; the four requests
    // cover their combinations.
    FontAtlas* field = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 20, 0, true));
    FontAtlas* plain = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 20));
    FontAtlas* outlinedField = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 20, 1, true));
    FontAtlas* outlined = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 20, 1));
    EXPECT_NE(field, plain);
    EXPECT_TRUE(dynamic_cast<FontFreeType*>(field->getFont())->isDistanceFieldEnabled());
    EXPECT_EQ(outlinedField, outlined) << "an outline drops the distance field and its key";
    EXPECT_FALSE(dynamic_cast<FontFreeType*>(outlined->getFont())->isDistanceFieldEnabled());
    // An outlined atlas stores two channels for each pixel, a plain or distance field atlas one.
    EXPECT_EQ(outlined->getTexture(0)->getPixelFormat(), Texture2D::PixelFormat::AI88);
    EXPECT_EQ(field->getTexture(0)->getPixelFormat(), Texture2D::PixelFormat::A8);
    // outlinedField and outlined are the same atlas, listed twice on purpose: it was requested
    // twice and owes two releases.
    for (FontAtlas* atlas : {field, plain, outlinedField, outlined}) {
        FontAtlasCache::releaseAtlas(atlas);
    }
}

TEST_F(FontAtlasTest, GlyphsAreRenderedOnceAndOnlyTouchedRowsUploaded)
{
    // The counters read below are totals for the atlas, so the exact numbers hold only while
    // nothing else has rendered into the atlas of this font and size.
    Label* first = Label::createWithTTF("AB", kSansFont, 31);
    Label* second = Label::createWithTTF("BA", kSansFont, 31);
    FontAtlas* atlas = first->getFontAtlas();
    ASSERT_EQ(atlas, second->getFontAtlas());
    // The sizes themselves are not used; asking for them makes sure both labels are laid out
    // before the counters are read.
    first->getContentSize();
    second->getContentSize();
    // Four letters are shown but only two differ, and the second label finds both already
    // rendered, so it adds no upload.
    EXPECT_EQ(atlas->getStatistics().renderedGlyphs, 2);
    EXPECT_EQ(atlas->getStatistics().uploads, 1);
    // uploadedRows adds up over all uploads; after a single one it equals the height of one row of
    // glyphs.
    const int rowHeight = atlas->getStatistics().uploadedRows;
    EXPECT_GT(rowHeight, 20);
    EXPECT_LT(rowHeight, 50) << "one row of glyphs, not the page";

    EXPECT_FALSE(atlas->prepareLetters(u"BA")) << "nothing new";
    EXPECT_TRUE(atlas->prepareLetters(u"C"));
    EXPECT_EQ(atlas->getStatistics().renderedGlyphs, 3);
    EXPECT_EQ(atlas->getStatistics().uploads, 2);
    // C lands beside A and B, so the second upload covers the same rows and the total doubles.
    EXPECT_EQ(atlas->getStatistics().uploadedRows, 2 * rowHeight) << "the same row again";
}

TEST_F(FontAtlasTest, PagesGrowAndLabelsDrawFromEveryPage)
{
    // At 48 points roughly 10 by 10 full width characters fit a page of 512 by 512, so 200 of them
    // need at least a second page.
    const std::u16string text = ideographs(200);
    Label* label = Label::createWithTTF(utf8(text), kCjkFont, 48);
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    FontAtlas* atlas = label->getFontAtlas();
    ASSERT_GE(atlas->getPageCount(), 2);
    // A batch draws from one texture, so the label needs one batch node for each page.
    EXPECT_EQ(label->getBatchNodes().size(), static_cast<size_t>(atlas->getPageCount()));
    LetterDefinition first;
    LetterDefinition last;
    ASSERT_TRUE(atlas->getLetterDefinition(text.front(), &first));
    ASSERT_TRUE(atlas->getLetterDefinition(text.back(), &last));
    EXPECT_EQ(first.textureID, 0);
    EXPECT_GE(last.textureID, 1);

    // A label of one glyph from each end draws both.
    Label* pair = Label::createWithTTF(utf8(text.substr(text.size() - 1) + text.substr(0, 1)), kCjkFont, 48);
    ASSERT_EQ(pair->getFontAtlas(), atlas);
    showAt(pair, 0, 0);
    // Counts pixels with some alpha and a red value above 100, leaving out the faintest edges.
    const Ink left = inkOf(context, [](const Pixel& p) { return p[3] > 0 && p[0] > 100; });
    ASSERT_FALSE(left.empty());
    // The first glyph covers about 0 to 48 across. Ink left of 20 must be its own, and ink right
    // of 60 must belong to the second, so losing either page fails one of the two checks.
    EXPECT_LT(left.minX, 20);
    EXPECT_GT(left.maxX, 60);
}

// At sizes whose lines fit a page, a glyph wider than the page (the per ten thousand sign is about
// 1.6 em wide) is still refused on its own.
TEST_F(FontAtlasTest, GlyphsLargerThanAPageAreRefused)
{
    const std::string perTenThousand = "\xE2\x80\xB1"; // U+2031
    testing::internal::CaptureStdout();
    // At 400 points the sign is about 640 wide, over the 512 of a page, while the W still fits.
    // The label is made all the same and keeps the W.
    Label* huge = Label::createWithTTF("W" + perTenThousand, kSansFont, 400);
    ASSERT_NE(huge, nullptr);
    showAt(huge, 0, 0);
    LetterDefinition definition;
    EXPECT_TRUE(huge->getFontAtlas()->getLetterDefinition(u'W', &definition));
    EXPECT_FALSE(huge->getFontAtlas()->getLetterDefinition(u'\u2031', &definition));
    // Here the outline tips the balance: about 480 at 300 points would fit, but 20 more on each
    // side makes about 520.
    Label* outlined = Label::createWithTTF(ttfConfig(kSansFont, 300, 20), perTenThousand);
    ASSERT_NE(outlined, nullptr);
    showAt(outlined, 0, 0);
    // A refused glyph leaves the label valid but without ink.
    EXPECT_TRUE(inkOf(context).empty());
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string refusal = "FontAtlas: the glyph of U+2031 (";
    const size_t first = output.find(refusal);
    ASSERT_NE(first, std::string::npos) << output;
    // Searching from one past the first match demands a second message, one for each label.
    EXPECT_NE(output.find(refusal, first + 1), std::string::npos) << "plain and outlined: " << output;
    EXPECT_NE(output.find("is larger than a 512 × 512 page; it is not drawn"), std::string::npos) << output;
}

// Where a line of glyphs cannot fit a page, the size is refused before any glyph is rendered.
TEST_F(FontAtlasTest, SizesWhoseLinesCannotFitAPageMakeNoLabel)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Label::createWithTTF("Huge", kSansFont, 600), nullptr);
    // The font size is small here, but an outline of 300 on both sides already needs 600, more
    // than a page.
    EXPECT_EQ(Label::createWithTTF(ttfConfig(kSansFont, 20, 300), "W"), nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("at 600 points is refused: its lines need"), std::string::npos) << output;
    EXPECT_NE(output.find("at 20 points is refused: its lines need"), std::string::npos) << output;
    // The absence of the glyph message shows that the size was refused before rendering, not glyph
    // by glyph.
    EXPECT_EQ(output.find("FontAtlas: the glyph of"), std::string::npos) << "nothing rendered: " << output;

    // A label whose size grows past the limit keeps nothing of the refused size.
    Label* label = Label::createWithTTF("W", kSansFont, 20);
    ASSERT_NE(label, nullptr);
    testing::internal::CaptureStdout();
    // Works on a copy, so the label sees the new size only through setTTFConfig, which reports the
    // refusal by returning false.
    TTFConfig config = label->getTTFConfig();
    config.fontSize = 1000;
    EXPECT_FALSE(label->setTTFConfig(config));
    const std::string grown = testing::internal::GetCapturedStdout();
    EXPECT_NE(grown.find("at 1000 points is refused"), std::string::npos) << grown;
}

// Characters beyond the Basic Multilingual Plane arrive as surrogate pairs. DejaVu Sans has the
// emoticons (U+1F600 and on) and the moon phases (U+1F311), not the crab (U+1F980) nor the Ugaritic
// letters (U+10380).
TEST_F(FontAtlasTest, CharactersBeyondTheBasicPlaneAreDrawnWhenTheFontHasThem)
{
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
    const std::string moon = "\xF0\x9F\x8C\x91";  // U+1F311
    const std::string crab = "\xF0\x9F\xA6\x80";  // U+1F980
    const std::string ugaritic = "\xF0\x90\x8E\x80"; // U+10380
    const struct {
        const char* name;
        std::string text;
        // A character beyond the plane takes two UTF-16 units: the first placement carries the
        // whole character and the second is invalid. "A", the emoji and "B" are the units 0041,
        // D83D, DE00 and 0042, hence A, 0x1F600, 0, B.
        std::vector<char32_t> letters; // by UTF-16 unit: the character of each valid placement, 0 for none
        const char* missing;             // the character a log line names, or null
    } cases[] = {
        {"one emoji", grin, {0x1F600, 0}, nullptr},
        {"between letters", "A" + grin + "B", {u'A', 0x1F600, 0, u'B'}, nullptr},
        {"two of the font", grin + moon, {0x1F600, 0, 0x1F311, 0}, nullptr},
        {"missing", "A" + crab, {u'A', 0, 0}, "U+1F980 (script Zyyy)"},
        {"missing and present", ugaritic + grin + crab, {0, 0, 0x1F600, 0, 0, 0}, "U+10380 (script Ugar)"},
    };
    // The rows share what has been logged. The crab is named in the fourth row, so the fifth looks
    // only for the Ugaritic line.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::internal::CaptureStdout();
        Label* label = Label::createWithTTF(test.text, kSansFont, 40);
        ASSERT_NE(label, nullptr);
        showAt(label, 0, 0);
        const std::string log = testing::internal::GetCapturedStdout();
        const auto& placements = label->getLetterPlacements();
        ASSERT_GE(placements.size(), test.letters.size());
        // Starts left of any position a letter can take, so the first valid placement passes the
        // comparison.
        float lastX = -1000.0f;
        for (size_t i = 0; i < test.letters.size(); ++i) {
            // Validity is checked for each unit, but character and position only where a letter is
            // expected, so the second half of a pair does not disturb the order.
            EXPECT_EQ(placements[i].valid, test.letters[i] != 0) << "unit " << i;
            if (test.letters[i] != 0) {
                EXPECT_EQ(placements[i].character, test.letters[i]) << "unit " << i;
                EXPECT_GT(placements[i].positionX, lastX) << "unit " << i << " follows the one before";
                lastX = placements[i].positionX;
            }
        }
        const bool drawsEmoji = test.text.find(grin) != std::string::npos;
        if (drawsEmoji) {
            LetterDefinition definition;
            ASSERT_TRUE(label->getFontAtlas()->getLetterDefinition(0x1F600, &definition));
            // At 40 points a real emoji is wider than this; an empty or placeholder definition
            // would not show up in the validity check alone.
            EXPECT_GT(definition.width, 20.0f);
            EXPECT_GT(definition.xAdvance, 30);
        }
        const Ink ink = inkOf(context);
        // Ink may be missing only when the text has neither the grin nor an A. Each row holds one
        // of them, so "missing" must still draw its A.
        EXPECT_EQ(ink.empty(), !drawsEmoji && test.text.find('A') == std::string::npos) << test.name;
        if (test.missing) {
            const std::string line = std::string("Label: the font \"") + kSansFont + "\" has no glyph for " + test.missing;
            EXPECT_NE(log.find(line + "; the letters of that script it lacks are not drawn"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("has no glyph"), std::string::npos) << log;
        }
    }

    // The emoji draws where a letter of its width would: its ink starts right of the A's.
    Label* alone = Label::createWithTTF("A", kSansFont, 40);
    showAt(alone, 0, 0);
    const Ink letter = inkOf(context);
    Label* both = Label::createWithTTF("A" + grin, kSansFont, 40);
    showAt(both, 0, 0);
    const Ink pair = inkOf(context);
    // The added ink must reach more than 20 pixels past the A, which rules out an emoji drawn on
    // top of it.
    EXPECT_GT(pair.maxX, letter.maxX + 20);

    // The crab was named once for its script: no label, however often its text changes, names it again.
    testing::internal::CaptureStdout();
    // Size 30 differs from the 40 used above, so the silence cannot come from reusing the same
    // atlas.
    Label* label = Label::createWithTTF(crab, kSansFont, 30);
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    label->setString(crab + crab);
    label->getContentSize();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("has no glyph for"), std::string::npos) << log;
}

// Letters of the scripts a font lacks are left out, and the game is told once for each font and
// script, whatever the plane, the label, its size or how often its text changes.
TEST_F(FontAtlasTest, LettersTheFontLacksAreLoggedOncePerFontAndScript)
{
    const struct {
        const char* text;
        // Counts the lines over both sizes and both texts of a row together, so 1 means one line
        // for four layouts.
        size_t lines;
        const char* script; // the first script a line names
    } cases[] = {
        {"नमस्ते दुनिया", 1, "U+0928 (script Deva)"},
        {"日本語", 1, "U+65E5 (script Hani)"},
        {"ひらがなカタカナ", 2, "U+3072 (script Hira)"},
        {"क्षत्रिय", 0, nullptr},
        {"かな 漢字 abc", 0, nullptr},
        {"abc\n\t\u200d", 0, nullptr},
    };
    // Row order matters. The fourth row expects no line because Devanagari was named by the first,
    // and the fifth none because Han, Hiragana and Katakana were named by the second and third.
    // The last row shows that line breaks, tabs and joiners are not reported as missing.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        std::string log;
        // Two sizes use two atlases, which shows that the record of logged scripts is not kept in
        // an atlas.
        for (float size : {24.0f, 40.0f}) {
            testing::internal::CaptureStdout();
            Label* label = Label::createWithTTF(test.text, kSansFont, size);
            ASSERT_NE(label, nullptr);
            label->getContentSize();
            // The added space changes the text without bringing in a new script, which forces
            // another layout.
            label->setString(std::string(test.text) + " ");
            label->getContentSize();
            log += testing::internal::GetCapturedStdout();
        }
        size_t lines = 0;
        // Moves one past each match so that the same line is not counted twice.
        for (size_t at = log.find("has no glyph for"); at != std::string::npos;
             at = log.find("has no glyph for", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, test.lines) << log;
        if (test.script) {
            EXPECT_NE(log.find(std::string("Label: the font \"") + kSansFont + "\" has no glyph for " + test.script),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(FontAtlasTest, PurgeSendsBothEventsAndLabelsRenderAgain)
{
    Label* label = Label::createWithTTF(kFullBlock, kSansFont, 20);
    label->setTextColor(Color4B::GREEN);
    Sprite* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    // Kept as an address to compare with: the atlas may be gone after the purge, so it must not be
    // dereferenced until it is assigned again below.
    FontAtlas* purged = label->getFontAtlas();
    std::vector<std::string> events;
    const auto record = [&](const char* name) {
        // The listener copies purged, so assigning the variable anew later does not change which
        // atlas it listens for. The check of the user data leaves out events about other atlases.
        auto* listener = EventListenerCustom::create(name, [&events, purged, name](EventCustom* event) {
            if (event->getUserData() == purged) {
                events.push_back(name);
            }
        });
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 5);
    };
    record(FontAtlas::CMD_PURGE_FONTATLAS);
    record(FontAtlas::CMD_RESET_FONTATLAS);

    FontAtlasCache::purgeCachedData();
    // Order counts: the purge is announced before the reset.
    EXPECT_EQ(events, std::vector<std::string>({FontAtlas::CMD_PURGE_FONTATLAS, FontAtlas::CMD_RESET_FONTATLAS}));
    ASSERT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getLetter(0), letter) << "handed-out letters survive";
    // The sprite handed out earlier is kept but must point at the new atlas, or it would go on
    // drawing from the purged page.
    EXPECT_EQ(letter->getTexture(), label->getFontAtlas()->getTexture(0));
    showAt(label, 8, 8);
    const Ink ink = inkOf(context);
    ASSERT_FALSE(ink.empty());
    // The full block fills its whole box, so the centre of the ink is a solid green pixel.
    EXPECT_TRUE(pixelNear(pixel(ink.minX + ink.width() / 2, ink.minY + ink.height() / 2), kGreen));

    // Purged while still cached, the atlas is asked for again by its label and starts over at page 0.
    purged = label->getFontAtlas();
    // The label shows a single glyph, so rendering it again raises the count by exactly one.
    const int rendered = purged->getStatistics().renderedGlyphs;
    purged->purgeTextures();
    EXPECT_EQ(label->getFontAtlas(), purged);
    EXPECT_EQ(purged->getPageCount(), 1);
    EXPECT_EQ(purged->getStatistics().renderedGlyphs, rendered + 1);
    // The label was put in a scene by showAt, which makes the cast valid. It has not moved, so the
    // ink box measured earlier still gives the pixel to test.
    drawFrame(static_cast<Scene*>(label->getParent()));
    EXPECT_TRUE(pixelNear(pixel(ink.minX + ink.width() / 2, ink.minY + ink.height() / 2), kGreen));
}

TEST_F(FontAtlasTest, Gb2312FontsGetTheirCodesThroughTheConverter)
{
    TempDir files;
    // 啊 is B0A1 in GB2312, é (a unit below 256) A8A6; A stays 41.
    const std::string path =
        files.write("gb.ttf", makeTrueTypeFont({{0xB0A1}, {0xA8A6}, {0x41}}, kEncodingPrc));
    // The last A is a literal of its own because a hex escape takes every hex digit that follows:
    // "\x8AA" would be read as one escape. The bytes are A, é, 啊 and A.
    Label* label = Label::createWithTTF("A\xC3\xA9\xE5\x95\x8A" "A", path, 16);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B::WHITE);
    showAt(label, 4, 20);
    const auto& placements = label->getLetterPlacements();
    // Seven bytes of UTF-8 make four UTF-16 units. The font knows 啊 and é only by their GB2312
    // codes, so a valid placement for them proves the conversion took place.
    ASSERT_EQ(placements.size(), 4u);
    for (const auto& placement : placements) {
        EXPECT_TRUE(placement.valid) << "unit " << int(placement.character);
    }
    // Four boxes of 16 points, one after the other.
    const Ink ink = inkOf(context);
    // Four advances of 16 make 64; the 4 taken off allow for edges that do not reach the full box.
    EXPECT_GE(ink.width(), 4 * 16 - 4);
}

TEST_F(FontAtlasTest, CharacterMapCellsBecomeDefinitions)
{
    director->setContentScaleFactor(2.0f);
    // 250 pixels across: the 16th column is partial and left out.
    Texture2D* texture = makeTexture("cells", 250, 128, std::vector<uint8_t>(250 * 128 * 4, 255));
    // 250 / 16 gives 15 whole columns and 128 / 32 gives 4 rows, so 60 cells are mapped from code
    // 32 on.
    FontAtlas* atlas = FontAtlasCache::getCharMapAtlas(texture, 16, 32, 32);
    ASSERT_NE(atlas, nullptr);
    LetterDefinition definition;
    // Cell 15 is the first of the second row. Its pixel origin (0, 32) and size 16 by 32 are
    // halved by the scale factor of 2, giving V 16, width 8 and height 16, while the advance and
    // the line height stay in pixels.
    ASSERT_TRUE(atlas->getLetterDefinition(static_cast<char16_t>(32 + 15), &definition)) << "row 1, column 0";
    EXPECT_FLOAT_EQ(definition.U, 0.0f);
    EXPECT_FLOAT_EQ(definition.V, 16.0f);
    EXPECT_FLOAT_EQ(definition.width, 8.0f);
    EXPECT_FLOAT_EQ(definition.height, 16.0f);
    EXPECT_EQ(definition.xAdvance, 16);
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), 32.0f);
    // The last of the 60 cells is code 91; code 92 has no definition.
    ASSERT_TRUE(atlas->getLetterDefinition(static_cast<char16_t>(32 + 4 * 15 - 1), &definition));
    EXPECT_FALSE(atlas->getLetterDefinition(static_cast<char16_t>(32 + 4 * 15), &definition));
    EXPECT_EQ(atlas->getFont()->getKernings(u"ab"), std::vector<int>());
    FontAtlasCache::releaseAtlas(atlas);
    director->setContentScaleFactor(1.0f);

    EXPECT_EQ(FontAtlasCache::getCharMapAtlas(texture, 0, 32, 32), nullptr) << "cells must have a size";
    EXPECT_EQ(FontAtlasCache::getCharMapAtlas(nullptr, 16, 32, 32), nullptr);
}

// Every change of the definitions shows in the lookups that follow: a replaced definition, a swapped
// set (the shrink search lays out with scaled copies), a purge and the letters rendered after it, on
// both sides of the plane's end.
TEST_F(FontAtlasTest, LookupsFollowEveryChangeOfTheDefinitions)
{
    FontAtlas* atlas = FontAtlasCache::getTTFAtlas(ttfConfig(kSansFont, 21));
    ASSERT_NE(atlas, nullptr);
    // A default LetterDefinition counts as invalid, so the flag must be set for the advance to be
    // found.
    const auto definitionWithAdvance = [](int advance) {
        LetterDefinition definition;
        definition.validDefinition = true;
        definition.xAdvance = advance;
        return definition;
    };
    // The advance a lookup finds: -1 for no definition, 0 for an invalid one.
    const auto advanceOf = [atlas](char32_t character) {
        const LetterDefinition* found = atlas->findLetterDefinition(character);
        LetterDefinition copied;
        const bool valid = atlas->getLetterDefinition(character, &copied);
        EXPECT_EQ(valid, found && found->validDefinition) << "U+" << std::hex << unsigned(character);
        return !found ? -1 : valid ? copied.xAdvance : 0;
    };
    // One character on each side of the plane's end. The swap exchanges contents, so after
    // "swapped" this map holds the atlas's former set and the second swap puts it back.
    LetterDefinitionMap other;
    other[U'Z'] = definitionWithAdvance(77);
    other[0x10000] = definitionWithAdvance(78);
    // The steps run in order on one atlas, each building on the last. "scaled" halves the advances
    // that "swapped back" restored: 50 becomes 25, 60 becomes 30, and 61 becomes 30.5, cut to 30.
    // After the purge only B is rendered, so A stays absent and B loses the invalid entry set
    // earlier.
    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<std::pair<char32_t, int>> advances; // -1: none; 0: invalid; else the advance
    } steps[] = {
        {"rendered", [atlas] { atlas->prepareLetters(u"AB"); }, {{U'A', 14}, {U'B', 14}, {U'Z', -1}}},
        {"replaced", [&] { atlas->addLetterDefinition(U'A', definitionWithAdvance(50)); }, {{U'A', 50}, {U'B', 14}}},
        {"invalid", [atlas] { atlas->addLetterDefinition(U'B', LetterDefinition()); }, {{U'B', 0}}},
        {"added at the plane's ends",
         [&] {
             // 0xFFFF is the last code of the Basic Multilingual Plane and 0x1F600 lies beyond it;
             // their neighbours 0xFFFE and 0x1F601 must stay without a definition.
             atlas->addLetterDefinition(0xFFFF, definitionWithAdvance(60));
             atlas->addLetterDefinition(0x1F600, definitionWithAdvance(61));
         },
         {{0xFFFF, 60}, {0x1F600, 61}, {0xFFFE, -1}, {0x1F601, -1}}},
        {"swapped", [&] { atlas->swapLetterDefinitions(other); },
         {{U'A', -1}, {U'B', -1}, {0xFFFF, -1}, {0x1F600, -1}, {U'Z', 77}, {0x10000, 78}}},
        {"swapped back", [&] { atlas->swapLetterDefinitions(other); },
         {{U'A', 50}, {U'B', 0}, {0xFFFF, 60}, {0x1F600, 61}, {U'Z', -1}, {0x10000, -1}}},
        {"scaled", [atlas] { atlas->scaleLetterDefinitions(0.5f); }, {{U'A', 25}, {0xFFFF, 30}, {0x1F600, 30}}},
        {"purged", [atlas] { atlas->purgeTextures(); }, {{U'A', -1}, {U'B', -1}, {0xFFFF, -1}, {0x1F600, -1}}},
        {"rendered again", [atlas] { atlas->prepareLetters(u"B"); }, {{U'A', -1}, {U'B', 14}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The change must come before the lookups, which then show whether an answer from the
        // previous step was kept.
        step.change();
        for (const auto& expected : step.advances) {
            EXPECT_EQ(advanceOf(expected.first), expected.second) << "U+" << std::hex << unsigned(expected.first);
        }
    }
    FontAtlasCache::releaseAtlas(atlas);
}

} // namespace
} // namespace qf::test
