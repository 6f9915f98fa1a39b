// Track entries and the skeletons they play on, under the collector's pressure with the JIT on
// (CTest runs this suite with JSC_slowPathAllocsBetweenGCs): an entry that script gave a way back to
// its node (`entry.node = n`, a game object holding the node, a listener storing `this`) does not
// keep a skeleton alive once script no longer reaches either; an entry script holds keeps answering,
// and an entry script dropped comes back as the same object while its node lives. For a stress run:
// test_skeletal_spine_scene --gtest_filter='TrackEntryLifetime*' --gtest_repeat=50

#include "skeletal/spine_scene/SpineSceneFixture.h"

#include "editor-support/spine/SkeletonAnimation.h"

#include <string>

namespace qf::test {
namespace {

// A child that counts the skeletons still alive: it goes with the skeleton it was added to.
class SkeletonCounter : public Node {
public:
    static SkeletonCounter* create()
    {
        auto* counter = new SkeletonCounter();
        counter->autorelease();
        return counter;
    }
    ~SkeletonCounter() override { --alive; }
    static int alive;

private:
    SkeletonCounter() { ++alive; }
};

int SkeletonCounter::alive = 0;

// show(way) puts a new playing skeleton into the scene, gives its entries a way back to it and
// answers it; hideAll() takes every shown skeleton out of the scene. Only the scene holds them.
const char* const kShowAndHide = R"(
var shown = [];
var ways = {
  property: function (n) { n.setAnimation(0, 'move', true).node = n; },
  gameObject: function (n) { n.addAnimation(1, 'idle', true, 0.25).game = {hero: n, hp: 3}; },
  listener: function (n) {
    n.setStartListener(function (entry) { entry.owner = this; });
    n.setAnimation(0, 'idle', true);
  },
  queued: function (n) {
    n.setAnimation(0, 'move', true);
    n.addAnimation(0, 'idle', true, 5);
    n.getCurrent(0).next().node = n;
  },
};
function show(way) {
  var n = sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath);
  ways[way](n);
  scene.addChild(n);
  shown.push(n);
  return n;
}
function hideAll() {
  shown.forEach(function (n) { n.removeFromParent(); });
  shown = [];
}
)";

using TrackEntryLifetimeUnderCollections = SpineSceneTest;

TEST_F(TrackEntryLifetimeUnderCollections, ASkeletonWhoseEntriesReachItIsFreedOnceScriptLetsGo)
{
    eval(kShowAndHide);
    for (const char* way : {"property", "gameObject", "listener", "queued"}) {
        SCOPED_TRACE(way);
        SkeletonCounter::alive = 0;
        constexpr int kRounds = 12;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < 3; ++i) {
                spine::SkeletonAnimation* skeleton = nullptr;
                ASSERT_TRUE(seval_to_native_ptr(eval(std::string("show('") + way + "')"), &skeleton));
                ASSERT_NE(skeleton, nullptr);
                skeleton->addChild(SkeletonCounter::create());
            }
            step(0.1f);
            drawFrames(1);
            eval("hideAll();");
            collectGarbage();
        }
        for (int round = 0; round < 3; ++round) {
            collectGarbage();
            drawFrames(1);
        }
        // The conservative collector may still see the last few on the native stack.
        EXPECT_LE(SkeletonCounter::alive, 3) << "of " << kRounds * 3 << " skeletons";
    }
}

TEST_F(TrackEntryLifetimeUnderCollections, AnEntryScriptHoldsKeepsItsSkeletonAndAnsweringAndADroppedOneComesBack)
{
    eval(kShowAndHide);
    eval("var held = show('property').getCurrent(0); show('listener').getCurrent(0).mark = 7;"
         "var kept = shown[1]; hideAll();");
    for (int round = 0; round < 6; ++round) {
        collectGarbage();
        step(0.1f);
        drawFrames(1);
    }
    EXPECT_EQ(json("[held.trackIndex, held.animation.name, held.node.getCurrent(0) === held, held.loop]"),
              R"([0,"move",true,1])");
    EXPECT_EQ(json("[kept.getCurrent(0).mark, kept.getCurrent(0) === kept.getCurrent(0).owner.getCurrent(0)]"),
              "[7,true]");
    // Once the runtime frees an entry, its object no longer answers.
    eval("held.node.clearTracks(); kept.clearTracks();");
    EXPECT_EQ(json("[held.trackIndex, held.animation].map(String)"), R"(["undefined","undefined"])");
}

} // namespace
} // namespace qf::test
