// A game's scheduler callbacks that run a scheduler's update again while other callbacks unschedule,
// pause or replace what runs (a slow-motion scheduler stepped by hand, a pause menu, a scene that
// swaps its clock): nothing is used after it is freed, and each row ends as it should, with and
// without a collection every frame.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

// The director's scheduler runs `own`; `target` and `other` are plain targets, `calls` counts the
// firings, `depth` the updates run from inside callbacks.
const char* const kHelpers = R"JS(
var main = director.getScheduler(), own = new qf.Scheduler();
main.scheduleUpdate(own, 0, false);
var target = {}, other = {}, calls = 0, depth = 0;
function reenter(scheduler) { depth++; scheduler.update(0.016); depth--; }
)JS";

struct Row {
    const char* name;
    const char* setup;
    const char* result;
    const char* expected;
};

// Five frames each: the first starts the timers' clocks.
const Row kRows[] = {
    {"update from a callback while another unschedules the target",
     "own.schedule(function () { calls++; reenter(own); }, target, 0, false);"
     "own.schedule(function () { calls++; own.unscheduleAllForTarget(target); }, target, 0, false);",
     "[calls, depth]", "[2,0]"},
    {"unschedule of the callback an outer update runs",
     "var first = function () { calls++; reenter(own); };"
     "var second = function () { calls++; if (depth === 1) own.unschedule(first, target); };"
     "own.schedule(first, target, 0, false); own.schedule(second, target, 0, false);",
     "[calls, own.isScheduled(first, target), own.isScheduled(second, target)]", "[6,false,true]"},
    {"pauseTarget from a deeper update",
     "own.schedule(function () { calls++; reenter(own); }, target, 0, false);"
     "own.schedule(function () { calls++; if (depth === 1) own.pauseTarget(target); }, target, 0, false);",
     "[calls, own.isTargetPaused(target)]", "[3,true]"},
    {"unscheduleAll from a deeper update",
     "own.schedule(function () { calls++; reenter(own); }, target, 0, false);"
     "own.schedule(function () { calls++; if (depth === 1) own.unscheduleAll(); }, other, 0, false);",
     "[calls, own.isTargetPaused(target)]", "[2,false]"},
    {"a callback that updates its own scheduler with no depth of its own",
     "own.schedule(function () { calls++; own.update(0.016); }, target, 0, false);"
     "own.schedule(function () { calls++; own.update(0.016); }, other, 0, false);",
     "calls", "16"},
    {"the director given another scheduler from a callback of its own",
     "var replacement = new qf.Scheduler(), moved = 0;"
     "replacement.schedule(function () { moved++; }, other, 0, false);"
     "main.schedule(function () { calls++; if (calls === 1) { director.setScheduler(replacement); reenter(main); } },"
     "  target, 0, false);",
     "[calls, moved, director.getScheduler() === replacement]", "[1,2,true]"},
    {"a node given another scheduler from its own timer",
     "var node = new qf.Node(); scene.addChild(node);"
     "node.schedule(function () { calls++; node.setScheduler(own); reenter(own);"
     "  node.schedule(function () { calls++; }, 0); }, 0);",
     "calls", "3"},
};

class SchedulerReentryScriptTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var director = qf.Director.getInstance();"
             "var scene = new qf.Scene(); scene.init(); director.runWithScene(scene);");
    }
};

TEST_F(SchedulerReentryScriptTest, CallbacksRunUpdatesWhileOthersUnscheduleOrReplaceWhatRuns)
{
    for (const Row& row : kRows) {
        for (const bool collectEveryFrame : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (collectEveryFrame ? ", collecting every frame" : ""));
            eval(kHelpers);
            eval(row.setup);
            for (int frame = 0; frame < 5; ++frame) {
                runFrames(1);
                if (collectEveryFrame) {
                    collectGarbage();
                }
            }
            EXPECT_EQ(json(row.result), row.expected);
            eval("own.unscheduleAll(); main.unscheduleUpdate(own); main.unscheduleAllForTarget(target);"
                 "main.unscheduleAllForTarget(other); director.setScheduler(main);");
        }
    }
}

} // namespace
} // namespace qf::test
