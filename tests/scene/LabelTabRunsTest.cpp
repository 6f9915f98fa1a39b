// Tabs in a TrueType label take no room and draw nothing, whatever stands between them (a character
// of every general category, a few of each from UnicodeData.txt): the label lays its text out as it
// would without them. What Unicode has show nothing (soft hyphens, joiners, bidi controls, ...) draws
// nothing though the font has a glyph for it, and letters drawn where the pen stands (marks after
// tabs, letters after backspaces) pile no higher than one letter carries: half a million tabs, each
// with a mark or a soft hyphen, cost the quads one letter with its marks does.

#include "LabelFixture.h"

#include "platform/ios/text/CarriedMarks.h"
#include "renderer/TextureAtlas.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "support/UnicodeCategories.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qf::test {
namespace {

std::string repeated(const std::string& unit, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// What a label draws: its size and every quad of every page, in order.
struct Drawn {
    Size size;
    std::vector<V3F_C4B_T2F_Quad> quads;

    bool operator==(const Drawn& other) const
    {
        return size.equals(other.size) && quads.size() == other.quads.size()
               && std::memcmp(quads.data(), other.quads.data(), quads.size() * sizeof(V3F_C4B_T2F_Quad)) == 0;
    }
};

class LabelTabRunsTest : public LabelDrawTest {
protected:
    // In a font without kerning, which would put letters apart differently where a tab stands between.
    Drawn drawn(const std::string& text, const std::string& font = kMonoFont)
    {
        Label* label = Label::createWithTTF(text, font, 20, Size(300, 0));
        EXPECT_NE(label, nullptr);
        Drawn result;
        if (!label) {
            return result;
        }
        result.size = label->getContentSize();
        for (SpriteBatchNode* page : label->getBatchNodes()) {
            TextureAtlas* atlas = page->getTextureAtlas();
            result.quads.insert(result.quads.end(), atlas->getQuads(), atlas->getQuads() + atlas->getTotalQuads());
        }
        return result;
    }
};

using Row = CategoryTexts;

std::vector<Row> rows()
{
    return generalCategoryTexts(4);
}

class LabelTabRunsCategoryTest : public LabelTabRunsTest, public ::testing::WithParamInterface<Row> {};

TEST_F(LabelTabRunsTest, EveryCategoryIsInTheTable)
{
    EXPECT_EQ(rows().size(), 29u) << kUnicodeData << " (install unicode-data)";
}

TEST_P(LabelTabRunsCategoryTest, TabsTakeNoRoomWhateverStandsBetweenThemAndRunsCostWhatShows)
{
    const Row& row = GetParam();
    for (const size_t count : {40u, 3000u}) {
        SCOPED_TRACE(std::to_string(count) + " between tabs");
        const Drawn tabbed = drawn(tabRunParagraphs(row.characters, count));
        EXPECT_TRUE(tabbed == drawn(tabRunParagraphs(row.characters, count, "")));
        EXPECT_LE(tabbed.quads.size(), row.characters.size() * (count + 12));
    }
    // Where the longer runs take no more room, they draw no more (in DejaVu Sans marks take none).
    for (const std::string& font : {kMonoFont, kSansFont}) {
        SCOPED_TRACE(font);
        const Drawn shorter = drawn(tabRunParagraphs(row.characters, 40), font);
        const Drawn longer = drawn(tabRunParagraphs(row.characters, 3000), font);
        if (longer.size.equals(shorter.size)) {
            EXPECT_TRUE(longer == shorter);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Categories, LabelTabRunsCategoryTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.category; });

TEST_F(LabelTabRunsTest, WhatUnicodeHasShowNothingDrawsNothingThoughTheFontHasAGlyph)
{
    const char32_t nothing[] = {0x00AD, 0x034F, 0x061C, 0x180E, 0x200B, 0x200D, 0x200F, 0x202B, 0x2060,
                                0x2067, 0xFE0F, 0xFEFF, 0xE0041};
    const Drawn plain = drawn("ab lorem");
    for (const char32_t character : nothing) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<uint32_t>(character));
        EXPECT_TRUE(drawn("a" + repeated(utf8Of(character), 3) + "b lorem") == plain);
    }
    // The soft hyphen is a hyphen in DejaVu Sans Mono.
    EXPECT_FALSE(drawn("a-b lorem") == plain);
}

TEST_F(LabelTabRunsTest, LettersDrawnWhereThePenStandsPileNoHigherThanOneLetterCarries)
{
    const std::string acute = "\xCC\x81";
    const std::string softHyphen = "\xC2\xAD";
    const size_t carried = CarriedMarks::kMaxCarried;
    // DejaVu Sans gives its marks no advance.
    const auto drawnInSans = [this](const std::string& text) { return drawn(text, kSansFont); };
    const Drawn words = drawnInSans("a lorem ipsum");
    const struct {
        const char* what;
        std::string text;
        std::string same; // what the label draws alike
    } cases[] = {
        {"marks past what a letter carries", "a" + repeated(acute, 40) + " lorem ipsum",
         "a" + repeated(acute, carried) + " lorem ipsum"},
        {"half a million tabs each with a mark", "a" + repeated("\t" + acute, 500000) + " lorem ipsum",
         "a" + repeated(acute, carried) + " lorem ipsum"},
        {"half a million tabs each with a soft hyphen", "a" + repeated("\t" + softHyphen, 500000) + " lorem ipsum",
         "a lorem ipsum"},
        {"letters after backspaces", "a" + repeated("\bx", 1000) + " lorem ipsum",
         "a" + repeated("\bx", carried) + " lorem ipsum"},
        {"a pile on each letter", "a" + repeated(acute, 40) + "b" + repeated(acute, 40) + " lorem ipsum",
         "a" + repeated(acute, carried) + "b" + repeated(acute, carried) + " lorem ipsum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn pile = drawnInSans(c.text);
        EXPECT_TRUE(pile == drawnInSans(c.same));
        EXPECT_LE(pile.quads.size(), words.quads.size() + 2 * (carried + 1));
    }
}

} // namespace
} // namespace qf::test
