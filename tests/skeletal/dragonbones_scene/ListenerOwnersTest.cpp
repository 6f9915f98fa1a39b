// An armature display's event callback and listeners are its script object's, never roots: a
// display whose listeners refer back to it is collected once disposed and dropped, and a display in
// the scene keeps hearing them through any number of collections. The JIT stays on; collections are
// forced.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"
#include "support/TrackedOwners.h"

#include <string>

namespace qf::test {
namespace {

const char* const kListenerWays = R"JS(
var heard = [];
var ways = {
    addEventListener: function (d) { d.addEventListener('frameEvent', function (e) { heard.push(d.getTag()); }); },
    setEventCallback: function (d) { d.setEventCallback(function (e) { if (e.name === 'hit') heard.push(d.getTag()); }); },
    both: function (d) { ways.addEventListener(d); ways.setEventCallback(d); },
};
function playing(way) {
    var d = track(factory.buildArmatureDisplay('hero'));
    ways[way](d);
    scene.addChild(d);
    d.getAnimation().play('move');
    return d;
}
// Only the scene keeps what this shows (script code may hold on to what a global names).
function showSix(way) {
    for (var i = 0; i < 6; ++i) playing(way).setTag(77);
}
// A plain loop: an array handed to forEach may be kept a while by the compiled code.
function disposeShown() {
    var children = scene.getChildren();
    for (var i = 0; i < children.length; ++i) {
        if (children[i].getTag() > 0) {
            children[i].removeFromParent();
            children[i].dispose();
        }
    }
}
)JS";

class ArmatureListenerOwners : public DragonBonesSceneTest {
protected:
    void SetUp() override
    {
        DragonBonesSceneTest::SetUp();
        eval(kTrackedOwnersScript);
        eval(kListenerWays);
        eval("factory.parseDragonBonesData(skeletonJson); "
             "factory.parseTextureAtlasData(atlasJson, dir + 'page.png');");
    }

    int aliveAfterCollections(int rounds = 12)
    {
        return collectTracked([this](const std::string& code) { return eval(code); },
                              [this] {
                                  director->setNextDeltaTimeZero(true);
                                  director->mainLoop();
                              },
                              rounds);
    }
};

TEST_F(ArmatureListenerOwners, ADisplayWhoseListenersReferToItIsCollectedOnceDisposedAndDropped)
{
    for (const char* way : {"addEventListener", "setEventCallback", "both"}) {
        SCOPED_TRACE(way);
        eval(std::string("trackedOwners = []; showSix('") + way + "');");
        step(0.3f);
        step(0.3f);
        eval("disposeShown();");
        // The scene's script-side set of what it keeps may hold the last one or two it let go of
        // until it compacts.
        EXPECT_LE(aliveAfterCollections(), 2) << "of 6 displays";
    }
}

TEST_F(ArmatureListenerOwners, ADisplayInTheSceneKeepsHearingThroughCollections)
{
    eval("[1, 2, 3].forEach(function (tag) {"
         "  playing(tag === 1 ? 'addEventListener' : tag === 2 ? "
         "'setEventCallback' : 'both').setTag(tag);"
         "}); undefined;");
    EXPECT_EQ(aliveAfterCollections(6), 3);
    step(0.3f);
    step(0.3f);
    EXPECT_EQ(json("heard.slice().sort()"), "[1,2,3,3]");
    eval("disposeShown();");
}

} // namespace
} // namespace qf::test
