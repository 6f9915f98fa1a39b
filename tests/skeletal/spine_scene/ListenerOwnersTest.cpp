// A skeleton's listeners are its script object's, never roots: a skeleton whose listeners refer
// back to it (the natural way to chain animations) is collected once script and the scene let go of
// it, and a skeleton in the scene keeps hearing its listeners through any number of collections.
// The JIT stays on; collections are forced.

#include "skeletal/spine_scene/SpineSceneFixture.h"
#include "support/TrackedOwners.h"

#include <string>

namespace qf::test {
namespace {

// Each way gives a new skeleton listeners or entries that refer back to it.
const char* const kListenerWays = R"JS(
var heard = [];
var listenerKinds = ['setStartListener', 'setInterruptListener', 'setEndListener', 'setDisposeListener',
                     'setCompleteListenerNative', 'setEventListener'];
var ways = {
    chained: function (n) {
        n.setCompleteListenerNative(function () { n.setAnimation(0, 'idle', true); });
    },
    entry: function (n) {
        var entry = n.setAnimation(0, 'move', true);
        entry.onComplete = function () { n.setAnimation(0, 'idle', true); };
    },
    replaced: function (n) {
        n.setEndListener(function () { return n; });
        n.setEndListener(function () { return [n, n]; });
    },
};
listenerKinds.forEach(function (kind) {
    ways[kind] = function (n) { n[kind](function () { heard.push(n.getTag()); }); };
});
function playing(way, inScene) {
    var n = track(sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath));
    ways[way](n);
    n.setAnimation(0, 'move', false);
    if (inScene) scene.addChild(n, 0, 77);
    return n;
}
// Six skeletons, half of them in the scene, which alone keeps them (script code may hold on to what
// a global names).
function playSix(way) {
    for (var i = 0; i < 6; ++i) playing(way, i % 2 === 0);
}
// A plain loop: an array handed to forEach may be kept a while by the compiled code.
function removeShown() {
    var children = scene.getChildren();
    for (var i = 0; i < children.length; ++i) {
        if (children[i].getTag() === 77) children[i].removeFromParent();
    }
}
)JS";

class SkeletonListenerOwners : public SpineSceneTest {
protected:
    void SetUp() override
    {
        SpineSceneTest::SetUp();
        eval(kTrackedOwnersScript);
        eval(kListenerWays);
    }

    int aliveAfterCollections(int rounds = 12)
    {
        return collectTracked([this](const std::string& code) { return eval(code); }, [this] { drawFrames(1); },
                              rounds);
    }
};

TEST_F(SkeletonListenerOwners, ASkeletonWhoseListenersReferToItIsCollectedOnceDropped)
{
    const char* const ways[] = {"chained",
                                "entry",
                                "replaced",
                                "setStartListener",
                                "setInterruptListener",
                                "setEndListener",
                                "setDisposeListener",
                                "setCompleteListenerNative",
                                "setEventListener"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        eval("trackedOwners = [];");
        // Played for a while, some in the scene and taken out again, then dropped.
        eval(std::string("playSix('") + way + "');");
        step(0.6f);
        step(0.6f);
        eval("removeShown();");
        // The scene's script-side set of what it keeps may hold the last one or two it let go of
        // until it compacts.
        EXPECT_LE(aliveAfterCollections(), 2) << "of 6 skeletons";
    }
}

TEST_F(SkeletonListenerOwners, ASkeletonInTheSceneKeepsHearingItsListenersThroughCollections)
{
    eval("listenerKinds.forEach(function (kind, index) { playing(kind, "
         "true).setTag(index + 1); });");
    EXPECT_EQ(aliveAfterCollections(6), 6);
    // Start and event while "move" plays, complete at its end; setting "idle" interrupts, ends and
    // disposes it.
    step(0.6f);
    step(0.6f);
    eval("var children = scene.getChildren();"
         "for (var i = 0; i < children.length; ++i) children[i].setAnimation(0, "
         "'idle', false);"
         "children = undefined;");
    // The zero-length mix ends on the next update.
    step(0.1f);
    step(0.1f);
    EXPECT_EQ(json("[1, 2, 3, 4, 5, 6].map(function (tag) { return "
                   "heard.indexOf(tag) >= 0; })"),
              "[true,true,true,true,true,true]");
}

} // namespace
} // namespace qf::test
