// How the bindings hold what a native keeps for script (jsb::ScriptHold), where the plain cases do
// not show it: owners made by script subclasses, owners that cannot carry a hidden property, the
// last copy of a callback going on another thread, and callbacks that outlive their script machine.

#include "bindings/TrackedOwnersFixture.h"
#include "core/base/Scheduler.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scripting/script-engine/NativeConversions.h"
#include "support/TrackedOwners.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

class ScriptHoldTest : public TrackedOwnersTest {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        eval("var heard = [];");
    }
};

TEST_F(ScriptHoldTest, AScriptSubclassInstanceHoldsItsCallbacksLikeAnyOwner)
{
    eval(R"JS(
        var Hero = qf.Node.extend({
            ctor: function () {
                this._super();
                var self = this;
                this.setBeforeVisitCallback(function () { heard.push(self.getTag()); });
                this.schedule(function () { heard.push(-self.getTag()); }, 0);
            },
        });
        function makeHeroes(inScene) {
            for (var i = 0; i < 4; ++i) {
                var hero = track(new Hero());
                hero.setTag(i + 1);
                if (inScene) scene.addChild(hero);
            }
        }
        makeHeroes(false);
    )JS");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 4 heroes";
    eval("trackedOwners = []; makeHeroes(true);");
    EXPECT_EQ(aliveAfterCollections(4), 4);
    director->getScheduler()->update(0.02f);
    runFrames(1);
    EXPECT_EQ(json("[1, 2, 3, 4].every(function (t) { return heard.indexOf(t) >= 0 && heard.indexOf(-t) >= 0; })"),
              "true");
    // The callbacks are out of script's sight.
    EXPECT_EQ(json("Object.getOwnPropertyNames(scene.getChildren()[0]).filter(function (n) {"
                   "  return n.indexOf('held') >= 0; }).length"),
              "0");
}

TEST_F(ScriptHoldTest, APlainTargetIsKeptWhileItsTimerExists)
{
    eval("var scheduler = qf.Director.getInstance().getScheduler(), targetIds = [];"
         "function scheduleOn(i) {"
         "  var target = track({name: 'plain ' + i});"
         "  scheduler.schedule(function () { heard.push(target.name); }, target, 0, false);"
         "  targetIds.push(target.__seScheTargetId);"
         "}"
         "for (var i = 0; i < 4; ++i) scheduleOn(i);");
    // Only the timers keep the targets.
    EXPECT_EQ(aliveAfterCollections(3), 4);
    director->getScheduler()->update(0.02f);
    EXPECT_EQ(json("['plain 0', 'plain 3'].map(function (name) { return heard.indexOf(name) >= 0; })"), "[true,true]");
    // Unscheduled, the targets go (their timers are found again by their ids).
    eval("trackedOwners.forEach(function (ref) { scheduler.unscheduleAllForTarget(ref.deref()); });");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 4 targets";
}

TEST_F(ScriptHoldTest, TheLastCopyMayGoOnAnotherThread)
{
    eval("function showOne(tag) {"
         "  var node = track(new qf.Node()); node.setTag(tag); scene.addChild(node);"
         "  node.setAfterVisitCallback(function () { heard.push(node.getTag()); });"
         "}"
         "for (var tag = 1; tag <= 4; ++tag) showOne(tag);");
    std::vector<std::function<void(Renderer*)>*> copies;
    for (int tag = 1; tag <= 4; ++tag) {
        Node* node = director->getRunningScene()->getChildByTag(tag);
        ASSERT_NE(node, nullptr);
        copies.push_back(new std::function<void(Renderer*)>(node->getAfterVisitCallback()));
    }
    // The nodes let go of their callbacks and leave; the copies on the other thread are the last.
    eval("for (var tag = 1; tag <= 4; ++tag) {"
         "  scene.getChildByTag(tag).setAfterVisitCallback(null); scene.getChildByTag(tag).removeFromParent();"
         "}");
    std::thread other([&copies] {
        for (auto* copy : copies) {
            delete copy;
        }
    });
    other.join();
    EXPECT_LE(aliveAfterCollections(), 1) << "of 4 nodes";
    EXPECT_EQ(json("heard"), "[]");
}

TEST_F(ScriptHoldTest, ACallbackThatOutlivesItsScriptMachineDoesNothing)
{
    eval("var node = new qf.Node(); node.setBeforeVisitCallback(function () { heard.push('old'); });"
         "node.schedule(function () { heard.push('old timer'); }, 0);");
    Node* node = nullptr;
    ASSERT_TRUE(seval_to_native_ptr(eval("node"), &node));
    node->retain();
    output([] {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->cleanup();
        engine->start();
    });
    eval("var heard = [];");
    director->getRunningScene()->addChild(node);
    director->getScheduler()->update(0.02f);
    runFrames(2);
    EXPECT_EQ(json("heard"), "[]");
    node->removeFromParent();
    node->release();
}

} // namespace
} // namespace qf::test
