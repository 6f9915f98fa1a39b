// A skeleton's listeners calling back into their own node: each of the six listeners clears,
// replaces or queues tracks, or takes the node out of the scene, from inside every call that runs
// listeners. Nothing may reach a freed track entry (the sanitizer build sees every such access), a
// call whose new entry a listener ended gives null, and the node plays on afterwards.

#include "skeletal/spine_scene/SpineSceneFixture.h"

#include <string>

namespace qf::test {
namespace {

using SkeletonListenerReentry = SpineSceneTest;

// Whether an entry object still stands for an entry of the node's tracks (current, queued or
// mixing out), found again through getCurrent.
const char* const kHeld = R"(
function held(node, entry) {
  for (var t = 0; t < 4; ++t) {
    for (var current = node.getCurrent(t); current; current = current.mixingFrom()) {
      for (var e = current; e; e = e.next()) {
        if (e === entry) return true;
      }
    }
  }
  return false;
}
)";

TEST_F(SkeletonListenerReentry, EveryListenerMayChangeItsNodeInsideEveryCallThatRunsListeners)
{
    eval(kHeld);
    const char* const setters[] = {"setStartListener",   "setInterruptListener",      "setEndListener",
                                   "setDisposeListener", "setCompleteListenerNative", "setEventListener"};
    const char* const actions[] = {"node.clearTracks()",
                                   "node.clearTrack(0)",
                                   "node.setAnimation(0, 'idle', true)",
                                   "node.addAnimation(0, 'idle', false)",
                                   "node.removeFromParent()",
                                   "node.removeFromParent(true)",
                                   "node.cleanup()"};
    struct Outer {
        const char* playing; // what plays, applied by one step, before the state the call changes
        const char* prepare; // the state whose notifications the call delivers
        const char* call;    // the call, with its result in `result` where it gives one
        int steps;           // then so many updates of 0.3 s
        const char* heard;   // the listeners it runs, by setter (one letter each: s i e d c v)
    };
    const char* const mixingAndQueued = "node.setAnimation(0, 'idle', true); node.addAnimation(0, 'move', false);";
    const Outer outers[] = {
        {"", "node.setAnimation(0, 'move', false);", "result = node.setAnimation(0, 'idle', true);", 0, "sied"},
        {"", "", "result = node.addAnimation(0, 'move', false);", 0, "s"},
        {"node.setAnimation(0, 'move', true);", mixingAndQueued, "node.clearTrack(0);", 0, "ed"},
        {"node.setAnimation(0, 'move', true);", mixingAndQueued, "node.clearTracks();", 0, "ed"},
        {"", "node.setAnimation(0, 'move', false); node.addAnimation(0, 'idle', false);", "", 8, "siedcv"},
    };
    const char letters[] = "siedcv";
    for (const Outer& outer : outers) {
        for (int kind = 0; kind < 6; ++kind) {
            for (const char* action : actions) {
                SCOPED_TRACE(std::string(*outer.call ? outer.call : "updates") + " " + setters[kind] + " runs " +
                             action);
                createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
                eval(std::string("var acted = false, result = null;") + outer.playing);
                step(0.1f);
                eval(outer.prepare);
                eval(std::string("node.") + setters[kind] + "(function () { if (!acted) { acted = true; " + action +
                     "; } });");
                eval(outer.call);
                for (int i = 0; i < outer.steps; ++i) {
                    step(0.3f);
                }
                const bool expected = std::string(outer.heard).find(letters[kind]) != std::string::npos;
                EXPECT_EQ(json("acted"), expected ? "true" : "false");
                EXPECT_EQ(json("result === null || held(node, result)"), "true");
                // What the listener left plays on and ends cleanly.
                for (int i = 0; i < 4; ++i) {
                    step(0.4f);
                }
                eval("node.clearTracks(); node.removeFromParent(); node = undefined; result = null;");
            }
        }
    }
}

// The issue's own case: an interrupt listener that resets the skeleton, then setAnimation while
// another animation plays. The new entry is gone before setAnimation returns.
TEST_F(SkeletonListenerReentry, SetAnimationWhoseEntryTheInterruptListenerClearedGivesNull)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    eval("node.setAnimation(0, 'move', true);");
    step(0.1f);
    eval("node.setInterruptListener(function () { node.clearTracks(); });");
    EXPECT_EQ(json("[node.setAnimation(0, 'idle', true), node.getCurrent(0)]"), "[null,null]");
    step(0.1f);
    EXPECT_EQ(json("node.setAnimation(0, 'move', true).animation.name"), "\"move\"");
}

} // namespace
} // namespace qf::test
