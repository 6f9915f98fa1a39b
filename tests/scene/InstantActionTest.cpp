/*
 * Runs the actions that take no time and checks their effect on nodes and sprites, along with
 * their clones and reverses. Some tests hand the action to the director's action manager, where
 * the effect comes with the next update and the action is then dropped. Others call
 * startWithTarget() and update(1) themselves, which needs no manager and tests the action alone.
 * The order counts in both ways: an action without a target has nothing to act on, and a node that
 * has not entered a scene needs its actions added unpaused or resumed.
 */
#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/InstantActions.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/actions/compositions/TargetedAction.h"
#include "scene/sprites/Sprite.h"

#include <functional>
#include <memory>

namespace qf::test {
namespace {

class InstantActionTest : public SceneTest {
protected:
    ActionManager* manager() { return director->getActionManager(); }
};

TEST_F(InstantActionTest, ShowHideAndToggleActInTheNextUpdateAndAreGoneAfterIt)
{
    // The action is made by a function, so each is created only when its turn comes.
    struct Case {
        const char* what;
        bool visibleBefore;
        std::function<ActionInstant*()> make;
        bool visibleAfter;
    };
    const Case cases[] = {
        {"Show", false, [] { return Show::create(); }, true},
        {"Hide", true, [] { return Hide::create(); }, false},
        {"ToggleVisibility on a visible node", true, [] { return ToggleVisibility::create(); }, false},
        {"ToggleVisibility on a hidden node", false, [] { return ToggleVisibility::create(); }, true},
    };
    for (const Case& c : cases) {
        Node* node = Node::create();
        node->setVisible(c.visibleBefore);
        // With false the action is added unpaused, so the update runs it although the node never
        // entered a scene.
        manager()->addAction(c.make(), node, false);
        EXPECT_EQ(node->isVisible(), c.visibleBefore) << c.what << ": nothing happens before the update";
        manager()->update(0.1f);
        EXPECT_EQ(node->isVisible(), c.visibleAfter) << c.what;
        EXPECT_EQ(node->getNumberOfRunningActions(), 0) << c.what;
    }
}

TEST_F(InstantActionTest, ToggleTwiceLeavesTheNodeAsItWas)
{
    Node* node = Node::create();
    // The node starts visible and goes to hidden and back. Updates of zero seconds are enough, as
    // neither part of the sequence has a duration.
    manager()->addAction(Sequence::create({ToggleVisibility::create(), ToggleVisibility::create()}), node, false);
    manager()->update(0.0f);
    manager()->update(0.0f);
    EXPECT_TRUE(node->isVisible());
}

TEST_F(InstantActionTest, RemoveSelfRemovesAndCleansUpDuringTheManagersUpdate)
{
    Node* parent = Node::create();
    // Held by the test until the release at its end, as the parent is still used after the update.
    parent->retain();
    // Created with new so that the test controls the references: one from new, two after
    // addChild(), and one, the parent's, after the release below.
    auto* child = new Node();
    parent->addChild(child);
    // Entering makes the child run, so that the actions given to it afterwards are not paused.
    parent->onEnter();
    // Added before the probe and therefore stepped before it, which is what lets the cleanup take
    // the probe away in time.
    child->runAction(RemoveSelf::create(true));
    EventLog log;
    child->runAction(ProbeInterval::create("A", 1.0f, &log));
    child->release();
    // The child's only owner is its parent: removing it leaves it to the manager until its step ends.
    manager()->update(0.0f);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    // The start is logged when the action is added, ahead of the update. A step would have added
    // "A 0".
    EXPECT_EQ(log, (EventLog{"A start"})) << "cleanup removed the other action before its step";
    parent->onExit();
    parent->release();
}

TEST_F(InstantActionTest, RemoveSelfWithoutCleanupKeepsTheOtherActions)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    child->runAction(RemoveSelf::create(false));
    EventLog log;
    child->runAction(ProbeInterval::create("A", 1.0f, &log));
    // Neither node has entered a scene, so the actions were added paused and the update would pass
    // over them without this call.
    child->resume();
    manager()->update(0.0f);
    EXPECT_EQ(child->getParent(), nullptr);
    // Here the probe gets its step in the same update that detached the child. Its time is 0
    // because the update lasts zero seconds.
    EXPECT_EQ(log, (EventLog{"A start", "A 0"}));
}

TEST_F(InstantActionTest, FlipsActOnSpritesOnlyAndOtherNodesAreLeftAlone)
{
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    // Driven by hand, so the flip can be read at once without an update of the manager.
    FlipX* flipX = FlipX::create(true);
    flipX->startWithTarget(sprite);
    flipX->update(1.0f);
    FlipY* flipY = FlipY::create(true);
    flipY->startWithTarget(sprite);
    flipY->update(1.0f);
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_TRUE(sprite->isFlippedY());

    // A node that is not a sprite has no flip to set. The actions must still finish and leave the
    // manager.
    Node* plain = Node::create();
    manager()->addAction(FlipX::create(true), plain, false);
    manager()->addAction(FlipY::create(true), plain, false);
    manager()->update(0.0f);
    EXPECT_EQ(plain->getNumberOfRunningActions(), 0);
}

TEST_F(InstantActionTest, PlaceAndCallFunctions)
{
    Node* node = Node::create();
    int calls = 0;
    Node* seen = nullptr;
    manager()->addAction(Place::create(Vec2(7, 8)), node, false);
    manager()->addAction(CallFunc::create([&calls]() { ++calls; }), node, false);
    manager()->addAction(CallFuncN::create([&seen](Node* target) { seen = target; }), node, false);
    // An empty function is accepted. The count of running actions below covers this action too, so
    // it has to end like the others.
    manager()->addAction(CallFunc::create(nullptr), node, false);
    manager()->update(0.0f);
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, node);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(InstantActionTest, CallFuncNInsideATargetedActionPassesTheForcedTarget)
{
    Node* forced = Node::create();
    Node* own = Node::create();
    Node* seen = nullptr;
    // The manager knows the action under one node while the inner action works on another. With
    // two distinct nodes the test can tell which of them reached the function.
    manager()->addAction(TargetedAction::create(forced, CallFuncN::create([&seen](Node* node) { seen = node; })), own,
                         false);
    manager()->update(0.0f);
    EXPECT_EQ(seen, forced);
}

TEST_F(InstantActionTest, CloneAndReverseTable)
{
    Node* node = Node::create();
    // Turns visibility into a list with 1 or 0, so that it fits the same column of the table as a
    // position.
    const auto visible = [](const Node* n) { return std::vector<float>{n->isVisible() ? 1.0f : 0.0f}; };
    // The copy and the reverse act on the same node, so setUp runs before each of them and the
    // second does not see the result of the first.
    struct Case {
        const char* what;
        ActionInstant* action;
        std::function<void(Node*)> setUp;
        NodeReading read;
        std::vector<float> afterClone;
        std::vector<float> afterReverse;
    };
    const auto hidden = [](Node* n) { n->setVisible(false); };
    const auto shown = [](Node* n) { n->setVisible(true); };
    const auto origin = [](Node* n) { n->setPosition(0, 0); };
    // Show and Hide are each other's reverse. A toggle reverses to a toggle, so from a visible
    // node both columns are 0, and Place reverses to the same place.
    const Case cases[] = {
        {"Show", Show::create(), hidden, visible, {1}, {0}},
        {"Hide", Hide::create(), shown, visible, {0}, {1}},
        {"ToggleVisibility", ToggleVisibility::create(), shown, visible, {0}, {0}},
        {"Place", Place::create(Vec2(3, 4)), origin, positionOf, {3, 4}, {3, 4}},
    };
    for (const Case& c : cases) {
        ActionInstant* copy = c.action->clone();
        ActionInstant* reversed = c.action->reverse();
        ASSERT_NE(copy, nullptr) << c.what;
        ASSERT_NE(reversed, nullptr) << c.what;
        // The pointers are of the base type; dereferencing them compares the real classes, so a
        // copy that lost its class would be noticed.
        EXPECT_EQ(typeid(*copy), typeid(*c.action)) << c.what;
        c.setUp(node);
        copy->startWithTarget(node);
        copy->update(1.0f);
        EXPECT_EQ(c.read(node), c.afterClone) << c.what;
        c.setUp(node);
        reversed->startWithTarget(node);
        reversed->update(1.0f);
        EXPECT_EQ(c.read(node), c.afterReverse) << c.what;
    }

    // The flips stay out of the table because they need a sprite. The reverse of a flip to true
    // sets false, so the sprite has to start flipped for a change to show.
    Sprite* sprite = Sprite::create();
    FlipX* unflip = FlipX::create(true)->reverse();
    sprite->setFlippedX(true);
    unflip->startWithTarget(sprite);
    unflip->update(1.0f);
    EXPECT_FALSE(sprite->isFlippedX());
    FlipY* unflipY = FlipY::create(true)->reverse();
    sprite->setFlippedY(true);
    unflipY->startWithTarget(sprite);
    unflipY->update(1.0f);
    EXPECT_FALSE(sprite->isFlippedY());
}

TEST_F(InstantActionTest, CopiesOfCallFunctionsCallTheSameCallable)
{
    // A shared counter counts in two ways: its value tells how often the function ran, and its use
    // count how many copies of the function exist. One owner is this variable and the other three
    // are the original, the clone and the reverse, which makes 4.
    auto calls = std::make_shared<int>(0);
    CallFunc* original = CallFunc::create([calls]() { ++*calls; });
    Node* node = Node::create();
    for (CallFunc* action : {original->clone(), original->reverse(), original}) {
        action->startWithTarget(node);
        action->update(1.0f);
    }
    EXPECT_EQ(*calls, 3);
    EXPECT_EQ(calls.use_count(), 4) << "each copy holds its own copy of the function";

    std::vector<Node*> seen;
    CallFuncN* withNode = CallFuncN::create([&seen](Node* target) { seen.push_back(target); });
    CallFuncN* copy = withNode->clone();
    copy->startWithTarget(node);
    copy->update(1.0f);
    // The copy ran once and passed on its own target; the original was never started.
    EXPECT_EQ(seen, std::vector<Node*>{node});
}

TEST_F(InstantActionTest, UpdatesWithoutATargetDoNothing)
{
    const std::vector<ActionInstant*> actions = {Show::create(), Hide::create(), ToggleVisibility::create(),
                                                 RemoveSelf::create(), Place::create(Vec2(1, 1)),
                                                 FlipX::create(true)};
    // No startWithTarget() comes first, so the target is unset. There is nothing to compare: the
    // test passes if each update returns.
    for (ActionInstant* action : actions) {
        action->update(1.0f);
    }
}

} // namespace
} // namespace qf::test
