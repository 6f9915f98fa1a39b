// Every call that looks a sprite frame up by name says which name it did not find, once, and fails;
// a name the cache knows is found without a word.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

class FrameNameLookupTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        const std::string png = writePng("gems.png", 16, 16);
        eval("qf.SpriteFrameCache.getInstance().addSpriteFrame(qf.SpriteFrame.create('" + png
             + "', {x: 0, y: 0, width: 8, height: 8}), 'gem1.png');"
               "var scene = new qf.Scene(); scene.init(); qf.Director.getInstance().runWithScene(scene);");
        runFrames(1);
    }
};

struct LookupCase {
    const char* call;    // with NAME for the frame's name
    const char* result;  // what the call gives (JSON) for an unknown name
    const char* caller;  // the class that says so
};

const LookupCase kCases[] = {
    {"new qf.Sprite().initWithSpriteFrameName(NAME)", "false", "Sprite"},
    {"(function () { var s = new qf.Sprite(); s.init(); s.setSpriteFrame(NAME); return s.getTextureRect().width; })()",
     "0", "Sprite"},
    {"qfui.Scale9Sprite.createWithSpriteFrameName(NAME)", "null", "Scale9Sprite"},
    {"qfui.Scale9Sprite.createWithSpriteFrameName(NAME, {x: 1, y: 1, width: 2, height: 2})", "null", "Scale9Sprite"},
    {"new qfui.Scale9Sprite().initWithSpriteFrameName(NAME)", "false", "Scale9Sprite"},
    {"new qf.Scale9SpriteV2().setSpriteFrame(NAME)", "false", "Scale9SpriteV2"},
    {"new qf.Scale9SpriteV2().initWithSpriteFrame(NAME)", "false", "Scale9SpriteV2"},
};

std::string withName(const char* call, const std::string& name)
{
    std::string text = call;
    text.replace(text.find("NAME"), 4, "'" + name + "'");
    return text;
}

TEST_F(FrameNameLookupTest, AnUnknownNameIsSaidOnceByTheCallThatLookedItUp)
{
    for (const LookupCase& c : kCases) {
        SCOPED_TRACE(c.call);
        std::string result;
        const std::string said = output([&] { result = json(withName(c.call, "gem9.png")); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(said, std::string(c.caller) + ": no sprite frame is named \"gem9.png\"\n");
        const std::string found = output([&] { result = json(withName(c.call, "gem1.png")); });
        EXPECT_NE(result, c.result);
        EXPECT_EQ(found, "");
    }
}

// A sprite shown from an animation by name: an animation nobody made is named too.
TEST_F(FrameNameLookupTest, AnUnknownAnimationIsSaid)
{
    EXPECT_EQ(printed("var s = new qf.Sprite(); s.initWithSpriteFrameName('gem1.png');"
                      "s.setDisplayFrameWithAnimationName('walk', 0);"),
              "Sprite: no animation is named \"walk\"\n");
}

} // namespace
} // namespace qf::test
