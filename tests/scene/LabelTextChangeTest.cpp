#include "LabelFixture.h"

#include "core/base/RefPtr.h"
#include "renderer/TextureAtlas.h"
#include "scene/sprites/SpriteBatchNode.h"

#include <cstring>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using LabelTextChangeTest = LabelDrawTest;

// What a TrueType label lays out and hands to the renderer.
struct LaidOut {
    Size contentSize;
    std::vector<Label::LetterPlacement> placements; // the valid ones of the text's units
    std::vector<std::vector<V3F_C4B_T2F_Quad>> quads; // by page
};

LaidOut laidOut(Label* label)
{
    LaidOut result;
    result.contentSize = label->getContentSize();
    const auto& placements = label->getLetterPlacements();
    for (int i = 0; i < label->getStringLength() && i < static_cast<int>(placements.size()); ++i) {
        if (placements[static_cast<size_t>(i)].valid) {
            result.placements.push_back(placements[static_cast<size_t>(i)]);
        }
    }
    for (SpriteBatchNode* batch : label->getBatchNodes()) {
        const TextureAtlas* atlas = batch->getTextureAtlas();
        const V3F_C4B_T2F_Quad* quads = const_cast<TextureAtlas*>(atlas)->getQuads();
        result.quads.emplace_back(quads, quads + atlas->getTotalQuads());
    }
    return result;
}

// A TrueType label whose text changes again and again is laid out and drawn as a label made with
// its last text: nothing of an earlier text (letters, kernings, placements, lines) is left over, and
// letters the atlas did not hold yet are rendered and drawn.
TEST_F(LabelTextChangeTest, ChangedTextIsDrawnAsALabelMadeWithIt)
{
    const std::string euro = "\xE2\x82\xAC";       // U+20AC
    const std::string uUmlaut = "\xC3\xBC";        // U+00FC
    const std::string grin = "\xF0\x9F\x98\x80";   // U+1F600, beyond the Basic Multilingual Plane
    const struct {
        const char* name;
        std::vector<std::string> texts; // set in turn, each one drawn
        float size;                     // a size of its own: an atlas of its own
        float width;                    // 0: no fixed width
        TextHAlignment alignment;
        bool renders; // the last text brings letters the atlas did not hold
    } cases[] = {
        {"shorter", {"Label 12: 1000", "Lab"}, 14, 0, TextHAlignment::LEFT, false},
        {"the next number", {"Label 1: 1000", "Label 1: 1001", "Label 1: 1002"}, 15, 0, TextHAlignment::LEFT, true},
        {"letters new to the atlas", {"Lab", "L" + euro + "b" + uUmlaut}, 16, 0, TextHAlignment::LEFT, true},
        {"plain after other letters", {euro + euro + euro + euro, "ab"}, 17, 0, TextHAlignment::LEFT, true},
        {"beyond the plane and back", {"A" + grin + "B", "AB", grin + "A"}, 18, 0, TextHAlignment::LEFT, false},
        {"kerned pairs", {"AVAVAV", "VA", "AV"}, 19, 0, TextHAlignment::LEFT, false},
        {"wrapped and centred", {"wide words wrap", "wrap wide"}, 13, 60, TextHAlignment::CENTER, false},
        {"empty between", {"abc", "", "c"}, 12, 0, TextHAlignment::RIGHT, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Label* changed = Label::createWithTTF(test.texts.front(), kSansFont, test.size, Size(test.width, 0),
                                              test.alignment);
        ASSERT_NE(changed, nullptr);
        // Kept, and its atlas with it, for the label made afresh.
        const RefPtr<Label> keptChanged(changed);
        showAt(changed, 2, 2);
        FontAtlas* atlas = changed->getFontAtlas();
        int rendered = 0;
        for (size_t i = 1; i < test.texts.size(); ++i) {
            rendered = atlas->getStatistics().renderedGlyphs;
            changed->setString(test.texts[i]);
            showAt(changed, 2, 2);
        }
        EXPECT_EQ(atlas->getStatistics().renderedGlyphs > rendered, test.renders);
        const LaidOut was = laidOut(changed);
        const std::vector<uint8_t> changedPixels = context.readPixels();
        changed->removeFromParent();

        Label* fresh = Label::createWithTTF(test.texts.back(), kSansFont, test.size, Size(test.width, 0),
                                            test.alignment);
        ASSERT_NE(fresh, nullptr);
        showAt(fresh, 2, 2);
        ASSERT_EQ(fresh->getFontAtlas(), atlas);
        const LaidOut made = laidOut(fresh);
        EXPECT_EQ(context.readPixels(), changedPixels);
        EXPECT_EQ(was.contentSize, made.contentSize);
        ASSERT_EQ(was.placements.size(), made.placements.size());
        for (size_t i = 0; i < was.placements.size(); ++i) {
            EXPECT_EQ(was.placements[i].character, made.placements[i].character) << "letter " << i;
            EXPECT_EQ(was.placements[i].positionX, made.placements[i].positionX) << "letter " << i;
            EXPECT_EQ(was.placements[i].positionY, made.placements[i].positionY) << "letter " << i;
            EXPECT_EQ(was.placements[i].lineIndex, made.placements[i].lineIndex) << "letter " << i;
        }
        ASSERT_EQ(was.quads.size(), made.quads.size());
        for (size_t page = 0; page < was.quads.size(); ++page) {
            ASSERT_EQ(was.quads[page].size(), made.quads[page].size()) << "page " << page;
            EXPECT_EQ(std::memcmp(was.quads[page].data(), made.quads[page].data(),
                                  was.quads[page].size() * sizeof(V3F_C4B_T2F_Quad)),
                      0)
                << "page " << page;
        }
        fresh->removeFromParent();
    }
}

} // namespace
} // namespace qf::test
