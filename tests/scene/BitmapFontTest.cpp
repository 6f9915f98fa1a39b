/*
 * Checks bitmap fonts described by JSON text, from parsing to drawn pixels. A description becomes
 * a BMFontConfiguration; together with a sprite frame it gives a FontFNT and a cached FontAtlas,
 * from which labels take glyph cells, advances and kerning. Bad input is followed through the null
 * result and the line logged to standard output. The content scale factor has to be set before an
 * atlas or label is created, since the sizes are converted from pixels to points at that stage.
 */
#include "LabelFixture.h"

#include "renderer/TextureAtlas.h"
#include "scene/label/BMFontConfiguration.h"
#include "scene/label/FontFNT.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"

#include <string>

namespace qf::test {
namespace {

// The smallest accepted description, which the refusal cases alter one piece at a time. They
// search for exact text, so its spacing and key order must stay in step with them.
const std::string kValid = R"({"fontSize": 10, "commonHeight": 12, "atlasName": "a.png",
    "fontDefDictionary": {"65": {"rect": {"x": 1, "y": 2, "w": 3, "h": 4}, "a": -1, "b": 2, "c": 5}},
    "kerningDict": {}})";

using BitmapFontTest = LabelDrawTest;

TEST_F(BitmapFontTest, GlyphMembersAreTakenByPosition)
{
    // The same glyph as an array. The names \"a\", \"b\" and \"c\" in the other form carry no
    // meaning: what counts is the order rectangle, x offset, y offset, advance, and a fifth entry
    // is passed over.
    const std::string arrays = R"({"fontSize": 10, "commonHeight": 12, "atlasName": "a.png",
        "fontDefDictionary": {"65": [[1, 2, 3, 4], -1, 2, 5, "ignored"]}, "kerningDict": {}})";
    for (const std::string& description : {kValid, arrays}) {
        BMFontConfiguration* configuration = BMFontConfiguration::create(description, nullptr);
        ASSERT_NE(configuration, nullptr) << description;
        // at() throws when code 65 is absent, so a lost glyph fails the test instead of reading a
        // default one.
        const BitmapGlyph& glyph = configuration->getGlyphs().at(65);
        EXPECT_TRUE(rectIs(glyph.rect, Rect(1, 2, 3, 4)));
        EXPECT_EQ(glyph.xOffset, -1);
        EXPECT_EQ(glyph.yOffset, 2);
        EXPECT_EQ(glyph.xAdvance, 5);
        EXPECT_EQ(configuration->getCommonHeight(), 12);
        EXPECT_EQ(configuration->getFontSize(), 10);
        EXPECT_EQ(configuration->getAtlasName(), "a.png");
        EXPECT_EQ(configuration->getCharacterSet().count(65), 1u);
    }
}

struct BadDescription {
    const char* what;
    std::string json;
};

// Changes the first occurrence in a copy of the text. The searched part must occur: otherwise find
// gives npos and std::string::replace throws std::out_of_range, so a mistyped case fails loudly
// and does not quietly test the unchanged description.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST_F(BitmapFontTest, BadDescriptionsAreRefusedWithALogLine)
{
    // The number cases sit outside the range of their fields: 40000 is above 32767, the largest
    // signed 16-bit value, and 4294967296 is 2^32, one more than 32 bits hold. The deep nesting is
    // well-formed JSON, refused without the parser running out of stack on 100000 levels.
    const BadDescription cases[] = {
        {"not JSON", "{\"fontSize\": 10,"},
        {"not an object", "[1, 2]"},
        {"no fontSize", replaced(kValid, "\"fontSize\": 10,", "")},
        {"no kerningDict", replaced(kValid, "\"kerningDict\"", "\"kernings\"")},
        {"fontSize a string", replaced(kValid, "\"fontSize\": 10", "\"fontSize\": \"10\"")},
        {"fontSize 0", replaced(kValid, "\"fontSize\": 10", "\"fontSize\": 0")},
        {"commonHeight negative", replaced(kValid, "\"commonHeight\": 12", "\"commonHeight\": -3")},
        {"atlasName a number", replaced(kValid, "\"a.png\"", "7")},
        {"glyphs an array", replaced(kValid, "\"fontDefDictionary\": {", "\"fontDefDictionary\": [{")
                                + "]"},
        {"three members", replaced(kValid, ", \"c\": 5", "")},
        {"short rectangle", replaced(kValid, ", \"h\": 4", "")},
        {"rectangle not an object", replaced(kValid, "{\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}", "5")},
        {"fractional number", replaced(kValid, "\"x\": 1", "\"x\": 1.5")},
        {"negative width", replaced(kValid, "\"w\": 3", "\"w\": -3")},
        {"offset beyond 16 bits", replaced(kValid, "\"a\": -1", "\"a\": 40000")},
        {"code not a number", replaced(kValid, "\"65\"", "\"A\"")},
        {"negative code", replaced(kValid, "\"65\"", "\"-65\"")},
        {"code beyond 32 bits", replaced(kValid, "\"65\"", "\"4294967296\"")},
        {"kerning key overflowing", replaced(kValid, "\"kerningDict\": {}", "\"kerningDict\": {\"99999999999\": 1}")},
        {"kerning amount a string", replaced(kValid, "\"kerningDict\": {}", "\"kerningDict\": {\"65\": \"1\"}")},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const BadDescription& bad : cases) {
        // Each capture must be closed by GetCapturedStdout before the next one starts, as
        // GoogleTest allows one at a time. Checking the log prefix as well as the null shows that
        // the refusal was reported.
        testing::internal::CaptureStdout();
        EXPECT_EQ(BMFontConfiguration::create(bad.json, nullptr), nullptr) << bad.what;
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("BMFontConfiguration: the description is"), std::string::npos) << bad.what;
    }
    SpriteFrame* frame = bitmapFontFrame(1);
    EXPECT_EQ(Label::createWithBMFont(cases[0].json, "A", frame), nullptr);
    EXPECT_EQ(Label::createWithBMFont(kValid, "A", nullptr), nullptr) << "a frame is needed";
}

// The AngelCode .fnt files that bitmap-font tools write are not read: the line says so, and says
// what a description is instead, as it does for any text that is no JSON.
TEST_F(BitmapFontTest, TextThatIsNoJsonIsToldWhatADescriptionIs)
{
    // This part of the message is the same for all the cases below; what comes before it tells
    // AngelCode files from broken JSON.
    const std::string expected = "a description is JSON text: {\"fontSize\": size, \"commonHeight\": line height, "
                                 "\"atlasName\": name, \"fontDefDictionary\": {";
    // The text is a std::string because the binary case contains zero bytes. It is built with its
    // length, 3 letters and 6 bytes making 9, since a plain C string would end at the first zero.
    const struct {
        const char* what;
        std::string text;
        const char* line;
    } cases[] = {
        {"AngelCode text", "info face=\"Arial\" size=32 bold=0\ncommon lineHeight=32 base=26\n",
         "BMFontConfiguration: the description is an AngelCode .fnt file, which is not read: "},
        {"AngelCode XML", "<?xml version=\"1.0\"?>\n<font><info face=\"Arial\" size=\"32\"/></font>",
         "BMFontConfiguration: the description is an AngelCode .fnt file, which is not read: "},
        {"AngelCode binary", std::string("BMF\x03\x01\x0e\x00\x00\x00", 9),
         "BMFontConfiguration: the description is an AngelCode .fnt file, which is not read: "},
        {"broken JSON", "{\"fontSize\": 10,", "BMFontConfiguration: the description is not JSON: "},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(BMFontConfiguration::create(c.text, nullptr), nullptr) << c.what;
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.line), std::string::npos) << c.what << ": " << output;
        EXPECT_NE(output.find(expected), std::string::npos) << c.what << ": " << output;
    }
}

TEST_F(BitmapFontTest, DefinitionsAreInPointsFromTheImageOffsetAndCodesBeyondUtf16Dropped)
{
    // With two pixels to a point, the image offset is added in pixels and the sum halved: U = (20
    // + 4) / 2 = 12 and V = (40 + 6) / 2 = 23. The cell of 10 × 12 becomes 5 × 6. Glyph offsets,
    // advance and line height are kept as written.
    director->setContentScaleFactor(2.0f);
    const std::string description = R"({"fontSize": 10, "commonHeight": 12, "atlasName": "",
        "fontDefDictionary": {"65": {"r": {"x": 20, "y": 40, "w": 10, "h": 12}, "x": -3, "y": 4, "a": 9},
                              "65602": {"r": {"x": 0, "y": 0, "w": 1, "h": 1}, "x": 0, "y": 0, "a": 1}},
        "kerningDict": {}})";
    SpriteFrame* frame = bitmapFontFrame(1);
    FontAtlas* atlas = FontAtlasCache::getBitmapFontAtlas(description, frame, Vec2(4, 6));
    ASSERT_NE(atlas, nullptr);
    LetterDefinition definition;
    ASSERT_TRUE(atlas->getLetterDefinition(u'A', &definition));
    EXPECT_FLOAT_EQ(definition.U, 12.0f);
    EXPECT_FLOAT_EQ(definition.V, 23.0f);
    EXPECT_FLOAT_EQ(definition.width, 5.0f);
    EXPECT_FLOAT_EQ(definition.height, 6.0f);
    EXPECT_FLOAT_EQ(definition.offsetX, -3.0f);
    EXPECT_FLOAT_EQ(definition.offsetY, 4.0f);
    EXPECT_EQ(definition.xAdvance, 9);
    // 65602 cut to 16 bits would be 66, the letter B. Finding nothing there shows that the glyph
    // was dropped and not stored under a wrong letter.
    EXPECT_FALSE(atlas->getLetterDefinition(static_cast<char16_t>(65602 - 65536), &definition));
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), 12.0f);
    EXPECT_EQ(atlas->getFont()->getMaxHeight(), 0);
    EXPECT_EQ(atlas->getTexture(0), frame->getTexture());
    // The atlas was asked for directly, with no label to give it back, so the test returns it to
    // the cache and releases its own reference to the frame.
    FontAtlasCache::releaseAtlas(atlas);
    frame->release();
    director->setContentScaleFactor(1.0f);
}

TEST_F(BitmapFontTest, KerningPairsApplyInTheirOrderOnly)
{
    // A key holds the first letter in the high 16 bits and the second in the low 16. The second
    // key is above 2^31, so it also shows that keys are read as unsigned.
    const std::string description =
        bitmapFontDescription(u"AB", 10, R"({"4259906": -2, "2621440065": 7})"); // 65·2^16+66; 40000·2^16+65
    SpriteFrame* frame = bitmapFontFrame(2);
    FontFNT* font = FontFNT::create(description, frame);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getPairKerning(u'A', u'B'), -2);
    EXPECT_EQ(font->getPairKerning(u'B', u'A'), 0);
    EXPECT_EQ(font->getPairKerning(static_cast<char16_t>(40000), u'A'), 7);
    // Each entry is the kerning between a letter and the one before it, so the first is 0; A then
    // B gives -2, and B then A has no pair.
    EXPECT_EQ(font->getKernings(u"ABA"), std::vector<int>({0, -2, 0}));

    Label* label = Label::createWithBMFont(description, "AB", frame);
    ASSERT_NE(label, nullptr);
    // Called for its effect: asking for the size lays the text out, and the placements read next
    // depend on that.
    label->getContentSize();
    EXPECT_FLOAT_EQ(label->getLetterPlacements()[1].positionX, 8.0f) << "10 of advance, 2 less of kerning";
    EXPECT_FLOAT_EQ(label->getContentSize().width, 18.0f);
}

TEST_F(BitmapFontTest, AtlasesAreKeyedByTheDescriptionToo)
{
    // Each label creation takes one reference of the frame.
    SpriteFrame* frame = bitmapFontFrame(2);
    // Three labels are created from this frame, so two references are added to the one it comes
    // with.
    frame->retain();
    frame->retain();
    Label* narrow = Label::createWithBMFont(bitmapFontDescription(u"AB", 10), "AB", frame);
    // Just the kerning differs from the first description, yet the atlas must be another one.
    // Sharing it would give both labels the same width instead of 10 + 10 = 20 and 10 + 5 + 10 =
    // 25.
    Label* wide = Label::createWithBMFont(bitmapFontDescription(u"AB", 10, R"({"4259906": 5})"), "AB", frame);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(narrow->getFontAtlas(), wide->getFontAtlas());
    EXPECT_FLOAT_EQ(narrow->getContentSize().width, 20.0f);
    EXPECT_FLOAT_EQ(wide->getContentSize().width, 25.0f);
    // The description is built anew and the text is different: equal contents find the cached
    // atlas, and the label's string is no part of the key.
    Label* same = Label::createWithBMFont(bitmapFontDescription(u"AB", 10), "B", frame);
    EXPECT_EQ(same->getFontAtlas(), narrow->getFontAtlas());
}

TEST_F(BitmapFontTest, FontSizeScalesTheGlyphs)
{
    Label* label = bitmapFontLabel(u"ab", "ab");
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->getBMFontSize(), 10.0f) << "the design size";
    label->setBMFontSize(20.0f);
    EXPECT_FLOAT_EQ(label->getBMFontSize(), 20.0f);
    EXPECT_EQ(label->getContentSize(), Size(40, 20));
    EXPECT_FLOAT_EQ(label->getLineHeight(), 20.0f);

    // Set before the second label is made, so its design size of 10 pixels comes out as 5 points.
    director->setContentScaleFactor(2.0f);
    Label* halved = bitmapFontLabel(u"ab", "ab");
    EXPECT_FLOAT_EQ(halved->getBMFontSize(), 5.0f) << "the design size in points";
    director->setContentScaleFactor(1.0f);
}

TEST_F(BitmapFontTest, LettersShowTheirCellsOfAFrameInsideASheet)
{
    SpriteFrame* frame = bitmapFontFrame(3, 10, 24, 16, 128, 64);
    Label* label = Label::createWithBMFont(bitmapFontDescription(u"abc"), "cab", frame);
    ASSERT_NE(label, nullptr);
    // At scale 2 a letter covers 20 pixels, so the three span x from 10 to 70 and y from 10 to 30.
    // The samples at 20, 40 and 60 are their centres, and \"cab\" must show cells 2, 0 and 1.
    label->setScale(2.0f);
    showAt(label, 10, 10);
    EXPECT_TRUE(pixelNear(pixel(20, 20), cellColor(2)));
    EXPECT_TRUE(pixelNear(pixel(40, 20), cellColor(0)));
    EXPECT_TRUE(pixelNear(pixel(60, 20), cellColor(1)));
    EXPECT_TRUE(pixelNear(pixel(75, 20), kBlack)) << "three letters only";
    EXPECT_EQ(label->getBatchNodes().size(), 1u);
    EXPECT_EQ(label->getBatchNodes()[0]->getTextureAtlas()->getTotalQuads(), 3);

    // A letter handed out keeps showing its own cell of the sheet when it moves.
    Sprite* first = label->getLetter(0);
    ASSERT_NE(first, nullptr);
    // The letter moves in the label's own units: 12 up is 24 pixels at scale 2, taking its centre
    // from y = 20 to 44. It then covers 34 to 54, which leaves its old place black.
    first->setPosition(first->getPosition() + Vec2(0, 12));
    drawFrame(static_cast<Scene*>(label->getParent()));
    EXPECT_TRUE(pixelNear(pixel(20, 44), cellColor(2)));
    EXPECT_TRUE(pixelNear(pixel(20, 20), kBlack));
}

} // namespace
} // namespace qf::test
