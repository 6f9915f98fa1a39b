/*
 * Drives an ActionManager by hand, one update call at a time, and checks which actions it starts,
 * steps and drops, and how long it keeps nodes and actions alive. Probe actions write their
 * starts, times and stops into the fixture's log, so the order of the entries is the order of the
 * calls they got. StepHook and StopHook call back into the manager while it is in the middle of an
 * update, which is where its bookkeeping is most easily upset. Tests that count destroyed nodes
 * give up their own reference first, so that the manager's reference decides the node's life.
 */
#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/ActionManager.h"
#include "scene/actions/InstantActions.h"
#include "scene/actions/compositions/Sequence.h"

#include <functional>

namespace qf::test {
namespace {

// An interval action that runs a function on each of its steps (before the interval step).
class StepHook : public ActionInterval {
public:
    static StepHook* create(float duration, std::function<void(StepHook*)> onStep)
    {
        return createAutoreleased<StepHook>([&](StepHook* made) {
            made->_onStep = std::move(onStep);
            return made->initWithDuration(duration);
        });
    }
    // The count goes up before the hook runs, so it includes a step in which the hook removes this
    // very action.
    void step(float dt) override
    {
        ++steps;
        if (_onStep) {
            // The hook may make the manager drop this action, yet the lines after the call still
            // use the object. It therefore has to stay alive until step returns.
            _onStep(this);
        }
        ActionInterval::step(dt);
    }

    int steps = 0;

private:
    std::function<void(StepHook*)> _onStep;
};

class ActionManagerTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The fixture owns this manager through the reference that new gives it, and releases it
        // in TearDown before the base fixture is torn down. A node reaches it by itself only after
        // setActionManager; the other tests pass the node to the manager directly.
        manager = new ActionManager();
    }
    void TearDown() override
    {
        manager->release();
        SceneTest::TearDown();
    }

    // The default of 10 s outlasts the few updates of 0.1 s that a test makes, so a probe does not
    // finish on its own.
    ProbeInterval* probe(const std::string& name, float duration = 10.0f)
    {
        return ProbeInterval::create(name, duration, &log);
    }

    ActionManager* manager = nullptr;
    // Probes keep a plain pointer to this log, so it has to exist for as long as they can be
    // called. Tests clear it after their set-up when the start entries are of no interest, since
    // an action starts as soon as it is added.
    EventLog log;
};

TEST_F(ActionManagerTest, APausedNewTargetIsStartedButNotStepped)
{
    Node* node = Node::create();
    manager->addAction(probe("A"), node, true);
    manager->update(0.1f);
    // The start comes from addAction itself; the update adds nothing while the target is paused.
    EXPECT_EQ(log, (EventLog{"A start"}));
    manager->resumeTarget(node);
    manager->update(0.1f);
    // An interval's first step reports time 0. Seeing 0 here, and not 0.01, shows that the paused
    // update did not count as a step.
    EXPECT_EQ(log, (EventLog{"A start", "A 0"}));

    // The paused flag is ignored for a target that already has actions.
    manager->addAction(probe("B"), node, true);
    // A moves on to 0.1 / 10 = 0.01 in this update, and B follows it with its own first step at 0.
    manager->update(0.1f);
    EXPECT_EQ(log.back(), "B 0");
}

TEST_F(ActionManagerTest, InstantActionsAreDoneAndDroppedInTheirFirstUpdate)
{
    int destroyed = 0;
    auto* node = new CountedNode(&destroyed);
    bool shown = false;
    manager->addAction(CallFunc::create([&shown]() { shown = true; }), node, false);
    // One reference is the test's, from new, and the other is the manager's.
    EXPECT_EQ(node->getReferenceCount(), 2u);
    // Even an update of zero length finishes an instant action, as its single step is all it
    // needs.
    manager->update(0.0f);
    EXPECT_TRUE(shown);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
    EXPECT_EQ(node->getReferenceCount(), 1u) << "the element was deleted and the target released";
    node->release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ActionManagerTest, AnActionThatRemovesItselfStaysAliveUntilItsStepReturns)
{
    Node* node = Node::create();
    StepHook* self = StepHook::create(10, [this](StepHook* hook) { manager->removeAction(hook); });
    manager->addAction(self, node, false);
    manager->addAction(probe("B"), node, false);
    manager->update(0.1f);
    // The hook can still be read after its removal because the autorelease pool holds a reference
    // to it.
    EXPECT_EQ(self->steps, 1);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1);
    // B sits right behind the removed action. A loop that lost its place would leave out "B 0", or
    // step B twice and add "B 0.01".
    EXPECT_EQ(log, (EventLog{"B start", "B 0"})) << "the next action is neither skipped nor repeated";
    manager->update(0.1f);
    EXPECT_EQ(self->steps, 1);
}

TEST_F(ActionManagerTest, AnActionThatStopsAllActionsOfItsTargetEmptiesTheElementAfterItsTurn)
{
    int destroyed = 0;
    auto* node = new CountedNode(&destroyed);
    manager->addAction(StepHook::create(10, [this, node](StepHook*) { manager->removeAllActionsFromTarget(node); }),
                       node, false);
    manager->addAction(probe("B"), node, false);
    // From here on the manager holds the only reference to the node, while the hook's callback
    // still uses it through a plain pointer. The node must therefore survive until the hook's step
    // is over.
    node->release();
    manager->update(0.1f);
    // B was started when it was added, but the hook ahead of it removed it before it got a step.
    EXPECT_EQ(log, (EventLog{"B start"}));
    EXPECT_EQ(destroyed, 1) << "the element went after the turn, with the last reference to the node";
}

TEST_F(ActionManagerTest, AnActionMayRemoveItsTargetFromTheScene)
{
    int destroyed = 0;
    Node* parent = Node::create();
    auto* child = new CountedNode(&destroyed);
    // With this manager set on the child, removing the child with cleanup reaches the actions
    // added below.
    child->setActionManager(manager);
    parent->addChild(child);
    // The parent and the manager now hold the child. RemoveSelf takes away the parent's reference,
    // which leaves the manager's as the last one.
    child->release();
    parent->onEnter();
    // RemoveSelf takes no time, so the sequence passes it and starts C within the same step. D
    // starts when added, hence before C, and is never stepped because the cleanup drops it first.
    manager->addAction(Sequence::create({RemoveSelf::create(true), probe("C")}), child, false);
    manager->addAction(probe("D"), child, false);
    manager->update(0.1f);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    // The sequence goes on with its step on the removed child, which lives until the turn ends.
    EXPECT_EQ(log, (EventLog{"D start", "C start", "C 0"}));
    EXPECT_EQ(destroyed, 1);
    parent->onExit();
}

TEST_F(ActionManagerTest, AnActionMayRemoveAllActionsOfAllTargets)
{
    Node* first = Node::create();
    Node* second = Node::create();
    Node* third = Node::create();
    manager->addAction(probe("A"), first, false);
    // The hook stands between two targets: A has had its step by then, while S, behind it on the
    // same target, and C, on a later target, have not.
    manager->addAction(StepHook::create(10, [this](StepHook*) { manager->removeAllActions(); }), second, false);
    manager->addAction(probe("S"), second, false);
    manager->addAction(probe("C"), third, false);
    log.clear();
    manager->update(0.1f);
    EXPECT_EQ(log, (EventLog{"A 0"}));
    for (Node* node : {first, second, third}) {
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
    }
    // A second update shows that nothing was left behind to run later.
    manager->update(0.1f);
    EXPECT_EQ(log, (EventLog{"A 0"}));
}

TEST_F(ActionManagerTest, ActionsAddedDuringTheUpdateRunInTheSamePassWhenTheirTargetComesLater)
{
    Node* first = Node::create();
    Node* later = Node::create();
    Node* fresh = Node::create();
    bool added = false;
    manager->addAction(StepHook::create(10,
                                        [&](StepHook*) {
                                            // Limits the additions to the hook's first step, so a
                                            // further step would not add probes again.
                                            if (added) {
                                                return;
                                            }
                                            added = true;
                                            manager->addAction(probe("same"), first, false);
                                            manager->addAction(probe("later"), later, false);
                                            manager->addAction(probe("fresh"), fresh, false);
                                        }),
                       first, false);
    manager->addAction(probe("L"), later, false);
    log.clear();
    manager->update(0.1f);
    // The three starts come first because they happen inside the hook's step. Then "same" runs
    // behind the hook on the first target, "later" behind L on the second, and "fresh" last, as
    // its target is the newest.
    EXPECT_EQ(log, (EventLog{"same start", "later start", "fresh start", "same 0", "L 0", "later 0", "fresh 0"}));
}

TEST_F(ActionManagerTest, AnActionMayRemoveAndAddItselfAgain)
{
    Node* node = Node::create();
    int restarts = 0;
    StepHook* hook = StepHook::create(10, [&](StepHook* self) {
        // Only the first step adds the action again. Without this limit each step would append the
        // action anew, and the turn of its target would never end.
        if (restarts++ == 0) {
            manager->removeAction(self);
            // The original target can still be read after the removal, which is how the action
            // finds its node again.
            manager->addAction(self, self->getOriginalTarget(), false);
        }
    });
    manager->addAction(hook, node, false);
    manager->update(0.1f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1);
    EXPECT_EQ(hook->steps, 2) << "appended during its target's turn, it is stepped again in that turn";
    manager->update(0.1f);
    // The second update brings one ordinary step, from 2 to 3, so the action is in the list once
    // and not twice.
    EXPECT_EQ(hook->steps, 3);
}

// Removes every action of its target when it is stopped.
class StopHook : public ActionInstant {
public:
    static StopHook* create(ActionManager* manager)
    {
        return createAutoreleased<StopHook>([manager](StopHook* made) {
            made->_manager = manager;
            return true;
        });
    }
    void stop() override
    {
        // The removal needs _target, so it is done before the base class's stop. It also covers
        // this action itself, which the manager is dropping at that moment.
        _manager->removeAllActionsFromTarget(_target);
        ActionInstant::stop();
    }

private:
    // A plain pointer without a reference; the fixture's manager has to outlive the hook's use of
    // it.
    ActionManager* _manager = nullptr;
};

TEST_F(ActionManagerTest, ADoneActionMayRemoveActionsWhenStopped)
{
    int destroyed = 0;
    auto* node = new CountedNode(&destroyed);
    StopHook* hook = StopHook::create(manager);
    // The extra reference lets the test read the hook's count after the update.
    hook->retain();
    manager->addAction(hook, node, false);
    manager->addAction(probe("B"), node, false);
    node->release();
    // The hook is instant, so this update steps it, finds it done and stops it, and stop then
    // removes both the hook and B. The manager must give back its reference to the hook once,
    // although two paths lead to its removal.
    manager->update(0.1f);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(hook->getReferenceCount(), 2u) << "the test's and the pool's: the manager kept none";
    hook->release();
}

TEST_F(ActionManagerTest, ANodeOnlyTheManagerHoldsIsDestroyedInTheNextUpdateEvenWhenPaused)
{
    int destroyed = 0;
    auto* node = new CountedNode(&destroyed);
    manager->addAction(probe("A"), node, true);
    node->release();
    EXPECT_EQ(destroyed, 0);
    manager->update(0.1f);
    EXPECT_EQ(destroyed, 1);
    // The probe would log "A stop" if it were stopped, so the single entry shows that it was only
    // let go.
    EXPECT_EQ(log, (EventLog{"A start"})) << "released without stop";
}

TEST_F(ActionManagerTest, PauseAllAndResumeRestoreExactlyTheRunningTargets)
{
    Node* running = Node::create();
    Node* pausedBefore = Node::create();
    manager->addAction(probe("R"), running, false);
    manager->addAction(probe("P"), pausedBefore, true);
    Node* withoutActions = Node::create();
    // The pause comes before the target has any action, so it leaves no trace and W, added next as
    // running, does run.
    manager->pauseTarget(withoutActions);
    manager->addAction(probe("W"), withoutActions, false);

    // The result names only the targets that this call paused. The one paused earlier is left out,
    // so resuming the list does not wake it.
    Vector<Node*> paused = manager->pauseAllRunningActions();
    EXPECT_EQ(paused.size(), 2u);
    EXPECT_TRUE(paused.contains(running));
    EXPECT_TRUE(paused.contains(withoutActions)) << "pausing a target without actions gave it no element";
    log.clear();
    manager->update(0.1f);
    EXPECT_TRUE(log.empty());
    manager->resumeTargets(paused);
    manager->update(0.1f);
    // P is missing because its target was paused before the call and stays so.
    EXPECT_EQ(log, (EventLog{"R 0", "W 0"}));
}

TEST_F(ActionManagerTest, TagsAndFlags)
{
    Node* node = Node::create();
    Node* other = Node::create();
    ProbeInterval* a = probe("a");
    ProbeInterval* b = probe("b");
    ProbeInterval* c = probe("c");
    a->setTag(7);
    b->setTag(7);
    c->setTag(8);
    a->setFlags(0b001);
    b->setFlags(0b010);
    c->setFlags(0b110);
    for (ProbeInterval* action : {a, b, c}) {
        manager->addAction(action, node, false);
    }
    // Both a and b carry tag 7; the lookup gives the one added first.
    EXPECT_EQ(manager->getActionByTag(7, node), a);
    EXPECT_EQ(manager->getActionByTag(9, node), nullptr);
    EXPECT_EQ(manager->getActionByTag(7, other), nullptr);

    // A mask of 0 shares no bit with any action, so all three stay.
    manager->removeActionsByFlags(0, node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 3);
    // Only c, with 0b110, has the bit 0b100; a (0b001) and b (0b010) stay.
    manager->removeActionsByFlags(0b100, node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 2);
    // Removes a single match, the first one, and leaves b for the lookup below.
    manager->removeActionByTag(7, node);
    EXPECT_EQ(manager->getActionByTag(7, node), b);
    manager->removeAllActionsByTag(7, node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
}

TEST_F(ActionManagerTest, TagLookupIgnoresTheOriginalTargetButRemovalByTagDoesNot)
{
    Node* node = Node::create();
    Node* elsewhere = Node::create();
    ProbeInterval* action = probe("A");
    action->setTag(3);
    manager->addAction(action, node, false);
    // The manager still runs the action under node, but the action now names another original
    // target. Removal by tag compares that target with the node it is given and so finds no match.
    action->setOriginalTarget(elsewhere);
    EXPECT_EQ(manager->getActionByTag(3, node), action);
    manager->removeActionByTag(3, node);
    manager->removeAllActionsByTag(3, node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1);

    // Done, it is still removed from the element that ran it.
    action->setDuration(0.0f);
    manager->update(0.1f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
}

TEST_F(ActionManagerTest, AnActionAlreadyRunningIsRefused)
{
    Node* node = Node::create();
    Node* other = Node::create();
    ProbeInterval* action = probe("A");
    manager->addAction(action, node, false);
    manager->addAction(action, node, false);
    manager->addAction(action, other, false);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1);
    // The refused action gives the other target nothing to run, and the single start in the log
    // below shows that a refusal does not start it again.
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(other), 0);
    manager->update(0.1f);
    EXPECT_EQ(log, (EventLog{"A start", "A 0"}));

    // Once removed it may run again, here or elsewhere.
    manager->removeAction(action);
    manager->addAction(action, other, false);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(other), 1);
}

TEST_F(ActionManagerTest, NullArgumentsDoNothing)
{
    // Null is passed once as the action and otherwise as the target. The two queries answer with
    // nullptr and 0, and the final update shows that the manager still works.
    Node* node = Node::create();
    manager->addAction(nullptr, node, false);
    manager->addAction(probe("A"), nullptr, false);
    manager->removeAction(nullptr);
    manager->removeAllActionsFromTarget(nullptr);
    manager->removeActionByTag(1, nullptr);
    manager->removeAllActionsByTag(1, nullptr);
    manager->removeActionsByFlags(1, nullptr);
    manager->pauseTarget(nullptr);
    manager->resumeTarget(nullptr);
    EXPECT_EQ(manager->getActionByTag(1, nullptr), nullptr);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(nullptr), 0);
    manager->update(0.1f);
}

TEST_F(ActionManagerTest, TheNodeRunsItsActionsPausedUntilItEntersAndCleanupStopsThem)
{
    Node* node = Node::create();
    node->setActionManager(manager);
    // The node has not entered yet, so the action is added paused: it is started at once but gets
    // no step until onEnter.
    node->runAction(probe("A"));
    manager->update(0.1f);
    EXPECT_EQ(log, (EventLog{"A start"}));
    node->onEnter();
    manager->update(0.1f);
    EXPECT_EQ(log.back(), "A 0");
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    node->cleanup();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    node->onExit();
}

TEST_F(ActionManagerTest, ElementsKeepTheirOrderAndGrowPastTheirFirstCapacity)
{
    Node* first = Node::create();
    Node* second = Node::create();
    // The node called second gets its action first, so it leads the order of targets. With the
    // nine actions below, one update logs ten entries.
    manager->addAction(probe("s0"), second, false);
    for (int index = 0; index < 9; ++index) {
        manager->addAction(probe("f" + std::to_string(index)), first, false);
    }
    log.clear();
    manager->update(0.1f);
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log.front(), "s0 0") << "targets are stepped in the order they got their first action";
    EXPECT_EQ(log.back(), "f8 0");
}

TEST(ActionManagerDirectorTest, EndingTheDirectorDropsTheActionsOfNodesOutsideTheScene)
{
    Director* director = Director::getInstance();
    int destroyed = 0;
    auto* node = new CountedNode(&destroyed);
    // This node uses the director's own manager, since none is set on it here.
    node->runAction(DelayTime::create(10.0f));
    node->release();
    // Clearing the pool drops the references it still holds, so that the check below sees only
    // what the manager and the node keep.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(destroyed, 0) << "the manager holds the node, which holds the manager";
    director->end();
    director->mainLoop();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace qf::test
