/*
 * Checks that per-frame updates, timers and listeners follow a node's running state, that a node
 * can change its scheduler, and that a script engine is offered node events before the native code
 * acts. Time passes only when a test advances a scheduler by hand, and the nodes count the calls
 * they get. Listeners report through one shared flag, which is reset before each dispatch.
 */
#include "FakeScriptEngine.h"
#include "SceneFixture.h"

#include "core/base/Scheduler.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"

namespace qf::test {
namespace {

// Counts its per-frame updates and timer ticks.
class TickingNode : public Node {
public:
    void update(float /*dt*/) override { ++updates; }
    // Reached through a member pointer cast to SEL_SCHEDULE, so its signature must keep matching
    // that type.
    void tick(float /*dt*/) { ++ticks; }

    int updates = 0;
    int ticks = 0;
};

class NodeSchedulingTest : public SceneTest {
protected:
    void frame() { director->getScheduler()->update(0.1f); }

    bool hears()
    {
        heard = false;
        director->getEventDispatcher()->dispatchCustomEvent("ping");
        return heard;
    }

    // All listeners set the same flag, so hears() cannot tell nodes apart; use it with one
    // listening node at a time.
    void listenOn(Node* node)
    {
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
            EventListenerCustom::create("ping", [this](EventCustom*) { heard = true; }), node);
    }

    bool heard = false;
};

TEST_F(NodeSchedulingTest, UpdatesTimersAndListenersRunOnlyWhileTheNodeRuns)
{
    director->getEventDispatcher()->setEnabled(true);
    auto* node = new TickingNode();
    // All three registrations are made before onEnter(), so they must be held back until the node
    // runs.
    node->scheduleUpdate();
    node->schedule(static_cast<SEL_SCHEDULE>(&TickingNode::tick), 0.0f);
    listenOn(node);
    frame();
    EXPECT_EQ(node->updates, 0);
    EXPECT_EQ(node->ticks, 0);
    EXPECT_FALSE(hears());

    // A timer's first frame only starts its clock.
    node->onEnter();
    frame();
    frame();
    // Updates have no starting frame, so two frames give 2 updates but only 1 tick.
    EXPECT_EQ(node->updates, 2);
    EXPECT_EQ(node->ticks, 1);
    EXPECT_TRUE(hears());

    node->onExit();
    frame();
    EXPECT_EQ(node->updates, 2);
    EXPECT_EQ(node->ticks, 1);
    EXPECT_FALSE(hears());

    // Cleanup drops them all: entering again brings nothing back.
    node->cleanup();
    node->onEnter();
    frame();
    frame();
    EXPECT_EQ(node->updates, 2);
    EXPECT_EQ(node->ticks, 1);
    EXPECT_FALSE(director->getEventDispatcher()->hasEventListener("ping"));

    // Cleanup has already dropped the update, so this call has to cope with nothing being
    // scheduled.
    node->unscheduleUpdate();
    node->onExit();
    node->release();
}

TEST_F(NodeSchedulingTest, ServicesCanBeExchanged)
{
    auto* node = new TickingNode();
    node->onEnter();
    node->scheduleUpdate();
    auto* other = new Scheduler();
    node->setScheduler(other);
    frame();
    EXPECT_EQ(node->updates, 0) << "the old scheduler dropped the node";
    // The registration does not move to the new scheduler with the node, so the update has to be
    // scheduled again.
    node->scheduleUpdate();
    other->update(0.1f);
    EXPECT_EQ(node->updates, 1);
    // Moves the node back before the test gives up its own reference to the other scheduler.
    node->setScheduler(director->getScheduler());
    other->release();
    node->onExit();
    node->release();
}

TEST_F(NodeSchedulingTest, ScriptIsOfferedEachLifeCycleEventFirst)
{
    CallLog log;
    // Made before the engine is installed, so that the tree mixes a node the script knows with one
    // it does not.
    Node* native = Node::create();
    native->setName("native");
    FakeScriptEngine* engine = FakeScriptEngine::install(&log);
    Node* parent = Node::create();
    parent->setName("parent");
    Node* child = Node::create();
    child->setName("child");
    parent->addChild(child);
    parent->addChild(native);
    // One tie for each addChild(), the native node included, although that node is offered no
    // events later.
    EXPECT_EQ(engine->ties.size(), 2u);

    parent->onEnter();
    EXPECT_TRUE(parent->isRunning());
    EXPECT_TRUE(native->isRunning());
    parent->onEnterTransitionDidFinish();
    parent->onExitTransitionDidStart();
    parent->onExit();
    parent->cleanup();
    // The node made before the engine was installed is never offered anything.
    EXPECT_EQ(log, (CallLog{"parent offered 0", "child offered 0", "parent offered 2", "child offered 2",
                            "parent offered 3", "child offered 3", "parent offered 1", "child offered 1",
                            "parent offered 4", "child offered 4"}));

    // A script that handles onEnter without chaining leaves the node and its subtree not running.
    engine->handledNodeEvents = {0};
    log.clear();
    parent->onEnter();
    // The child has no entry because the offer to it comes from the parent's native onEnter(),
    // which did not run.
    EXPECT_EQ(log, (CallLog{"parent offered 0"}));
    EXPECT_FALSE(parent->isRunning());
    EXPECT_FALSE(child->isRunning());

    parent->removeChild(child);
    // Only the removed child is untied; the native node is still in place.
    EXPECT_EQ(engine->unties.size(), 1u);
}

} // namespace
} // namespace qf::test
