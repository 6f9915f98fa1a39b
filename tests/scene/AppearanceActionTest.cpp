/*
 * Runs fade, tint and blink actions on plain nodes and compares opacity, colour and visibility
 * with worked-out values. The first table goes through the action manager by way of
 * readingsAtStartMiddleEnd, while the blink tests step an action by hand and several fade tests
 * call update with a fraction of the duration. The later fade tests are about the link that
 * reverse() leaves between two fades: the reverse aims at the opacity its partner started from, so
 * the partner has to be started first. Copies, lifetime, removal and refusal of that link are
 * checked through the opacity a node ends with.
 */
#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/AppearanceActions.h"
#include "scene/actions/compositions/Sequence.h"

#include <functional>

namespace qf::test {
namespace {

using AppearanceActionTest = SceneTest;

std::vector<float> opacityOf(const Node* node)
{
    // A single opacity goes into a vector so that it fits the same reading type and the same
    // comparison as the three colour channels.
    return {static_cast<float>(node->getOpacity())};
}

std::vector<float> colorOf(const Node* node)
{
    const Color3B& color = node->getColor();
    return {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b)};
}

TEST_F(AppearanceActionTest, ValuesAtTheFirstTickMidwayAndTheEnd)
{
    // The action comes from a factory, so it is built in the loop after setUp has given the node
    // its starting value. The expected lists hold one reading for the start, one for the middle
    // and one for the end.
    struct Case {
        const char* what;
        std::function<void(Node*)> setUp;
        std::function<ActionInterval*()> make;
        NodeReading read;
        std::vector<std::vector<float>> expected;
    };
    const auto opacity = [](uint8_t value) { return [value](Node* node) { node->setOpacity(value); }; };
    const auto color = [](uint8_t r, uint8_t g, uint8_t b) {
        return [r, g, b](Node* node) { node->setColor(Color3B(r, g, b)); };
    };
    // Midway values are cut off, not rounded: FadeIn from 100 gives 100 + 155 / 2 = 177.5, read as
    // 177, and TintTo takes green from 255 to 100 through the same 177.5. TintBy adds: red goes
    // 200, 250, then 300 held at 255, and blue goes 50, 0, then -50 held at 0.
    const Case cases[] = {
        {"FadeTo truncates 127.5", opacity(0), [] { return FadeTo::create(2, 255); }, opacityOf, {{0}, {127}, {255}}},
        {"FadeIn", opacity(100), [] { return FadeIn::create(2); }, opacityOf, {{100}, {177}, {255}}},
        {"FadeOut", opacity(200), [] { return FadeOut::create(2); }, opacityOf, {{200}, {100}, {0}}},
        {"TintTo", color(255, 255, 255), [] { return TintTo::create(2, 0, 100, 255); }, colorOf,
         {{255, 255, 255}, {127, 177, 255}, {0, 100, 255}}},
        {"TintTo from a Color3B", color(255, 255, 255), [] { return TintTo::create(2, Color3B(0, 100, 255)); },
         colorOf, {{255, 255, 255}, {127, 177, 255}, {0, 100, 255}}},
        {"TintBy stops at 255 above and at 0 below", color(200, 50, 50),
         [] { return TintBy::create(2, 100, 0, -100); }, colorOf, {{200, 50, 50}, {250, 50, 0}, {255, 50, 0}}},
    };
    for (const Case& c : cases) {
        Node* node = Node::create();
        c.setUp(node);
        const auto readings = readingsAtStartMiddleEnd(director->getActionManager(), node, c.make(), c.read);
        EXPECT_EQ(readings, c.expected) << c.what;
    }
}

TEST_F(AppearanceActionTest, BlinkHidesTheFirstHalfOfEachSliceAndRestoresAtStop)
{
    Node* node = Node::create();
    Blink* blink = Blink::create(1, 2);
    ASSERT_NE(blink, nullptr);
    blink->startWithTarget(node);
    // A step of zero serves as the first tick, so the steps after it add up from 0.
    blink->step(0.0f);
    const bool expected[] = {false, true, false, true}; // t in (0, .25], (.25, .5), (.5, .75], (.75, 1)
    // Two blinks in one second make slices of 0.5. The running totals 0.2, 0.4, 0.6 and 0.8 fall
    // one in each quarter, away from the borders where float rounding could tip the result.
    const float times[] = {0.2f, 0.2f, 0.2f, 0.2f};
    for (int frame = 0; frame < 4; ++frame) {
        blink->step(times[frame]);
        const float t = blink->getElapsed();
        EXPECT_EQ(node->isVisible(), expected[frame]) << "t = " << t;
    }
    // The node is hidden by hand so that the last step, which takes the time from 0.8 past the
    // full second, can be told apart from stop(): if the step showed the node, the next check
    // would fail. The node was visible at the start, and stop() brings that back.
    node->setVisible(false);
    blink->step(0.5f);
    EXPECT_FALSE(node->isVisible()) << "the frame that completes the blink changes nothing";
    EXPECT_TRUE(blink->isDone());
    blink->stop();
    EXPECT_TRUE(node->isVisible());
}

TEST_F(AppearanceActionTest, BlinkWithoutBlinksStaysHiddenAndNegativeCountsAreRefused)
{
    Node* node = Node::create();
    Blink* blink = Blink::create(1, 0);
    blink->startWithTarget(node);
    for (float dt : {0.0f, 0.3f, 0.3f}) {
        blink->step(dt);
        EXPECT_FALSE(node->isVisible());
    }
    blink->stop();
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(Blink::create(1, -1), nullptr);
}

TEST_F(AppearanceActionTest, AFadeAndItsReverseReturnToTheStartingOpacity)
{
    Node* node = Node::create();
    node->setOpacity(100);
    FadeIn* fadeIn = FadeIn::create(1);
    // The reverse is made before anything has run, when the opacity to return to is not known yet.
    // It is found through the link once the fade-in has started.
    Sequence* there = Sequence::createWithTwoActions(fadeIn, fadeIn->reverse());
    there->startWithTarget(node);
    // Both fades last one second, so 0.5 of the sequence is exactly the end of the fade-in.
    there->update(0.5f);
    EXPECT_EQ(node->getOpacity(), 255);
    there->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 100);

    node->setOpacity(60);
    FadeOut* fadeOut = FadeOut::create(1);
    fadeOut->startWithTarget(node);
    fadeOut->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 0);
    // Here the reverse is taken after the fade-out has run. It must end at the 60 recorded then,
    // not at the 255 of a fade-in without a link. The return type is FadeTo, hence the cast to see
    // the real class.
    FadeTo* back = fadeOut->reverse();
    ASSERT_NE(dynamic_cast<FadeIn*>(back), nullptr);
    back->startWithTarget(node);
    back->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 60);
}

// A copy keeps the links between the fades it copies: a cloned fade-out and back ends where it began,
// as the original does; a fade cloned alone links to what the original links to.
TEST_F(AppearanceActionTest, CopiesKeepTheReverseLinks)
{
    ActionManager* manager = director->getActionManager();
    // Runs an action to its end on a new node and returns the final opacity. Ten frames of 0.25
    // make 2.5 seconds, more than the longest action here, 0.1 + 0.5 + 0.5.
    const auto runOn = [manager](Action* action, uint8_t opacity) {
        Node* node = Node::create();
        node->setOpacity(opacity);
        manager->addAction(action, node, false);
        for (int frame = 0; frame < 10; ++frame) {
            manager->update(0.25f);
        }
        return node->getOpacity();
    };
    FadeOut* out = FadeOut::create(0.5f);
    Sequence* outAndBack = Sequence::createWithTwoActions(out, out->reverse());
    Sequence* copy = outAndBack->clone();
    Sequence* copyOfCopy = Sequence::createWithTwoActions(DelayTime::create(0.1f), outAndBack)->clone();
    EXPECT_EQ(runOn(outAndBack, 128), 128);
    EXPECT_EQ(runOn(copy, 128), 128) << "the copied fade-in follows the copied fade-out";
    // Starting at 90 instead of 128 matters: a copied fade-in still linked to the original
    // fade-out would end at the 128 of the earlier run.
    EXPECT_EQ(runOn(copyOfCopy, 90), 90) << "also nested deeper";

    FadeOut* linked = FadeOut::create(0.5f);
    auto* back = static_cast<FadeIn*>(linked->reverse());
    // The result is dropped; this run is there to make the linked fade start from 60, which the
    // clone of its reverse must then reach from 0.
    runOn(Sequence::createWithTwoActions(linked, DelayTime::create(0.1f)), 60);
    EXPECT_EQ(runOn(back->clone(), 0), 60) << "a fade cloned alone aims where the original aims";
}

TEST_F(AppearanceActionTest, TheReverseLinkKeepsTheLinkedFadeAlive)
{
    // Node and fades are held by explicit references because the pool is emptied halfway through
    // the test, which would take away objects that only the pool holds.
    auto* node = new Node();
    node->setOpacity(30);
    auto* fadeIn = FadeIn::create(1);
    fadeIn->retain();
    fadeIn->startWithTarget(node);
    auto* fadeOut = static_cast<FadeOut*>(fadeIn->reverse());
    fadeOut->retain();
    // The fade-in goes away while its reverse still links to it: nothing dangles.
    fadeIn->release();
    // With the pool's references gone too, the link from the fade-out is what still holds the
    // fade-in.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    fadeOut->startWithTarget(node);
    fadeOut->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 30);
    fadeOut->setReverseAction(nullptr);
    fadeOut->startWithTarget(node);
    fadeOut->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 0) << "without a link a fade-out ends at 0";
    fadeOut->release();
    node->release();
}

TEST_F(AppearanceActionTest, ReverseLinksThatLeadBackAreRefused)
{
    FadeIn* fadeIn = FadeIn::create(1);
    auto* fadeOut = static_cast<FadeOut*>(fadeIn->reverse());
    // The fade-out already holds the fade-in, so a link back, or one to itself, would be a cycle
    // of references that never lets go.
    fadeIn->setReverseAction(fadeOut);
    fadeIn->setReverseAction(fadeIn);
    Node* node = Node::create();
    node->setOpacity(10);
    fadeIn->startWithTarget(node);
    fadeIn->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 255) << "the refused links left the fade-in unlinked";
}

TEST_F(AppearanceActionTest, CloneAndReverseTable)
{
    struct Case {
        const char* what;
        ActionInterval* action;
        bool hasReverse;
    };
    const Case cases[] = {
        {"Blink", Blink::create(2, 3), true},         {"FadeTo", FadeTo::create(2, 9), false},
        {"FadeIn", FadeIn::create(2), true},          {"FadeOut", FadeOut::create(2), true},
        {"TintTo", TintTo::create(2, 1, 2, 3), false}, {"TintBy", TintBy::create(2, 1, -2, 3), true},
    };
    for (const Case& c : cases) {
        ActionInterval* copy = c.action->clone();
        ASSERT_NE(copy, nullptr) << c.what;
        // Dereferencing makes typeid compare the dynamic classes; the pointers themselves are all
        // ActionInterval.
        EXPECT_EQ(typeid(*copy), typeid(*c.action)) << c.what;
        EXPECT_EQ(copy->getDuration(), 2.0f) << c.what;
        EXPECT_EQ(c.action->reverse() != nullptr, c.hasReverse) << c.what;
    }
    Node* node = Node::create();
    node->setColor(Color3B(100, 100, 100));
    // Reversing negates the deltas: red 100 - 50 = 50 and green 100 + 50 = 150, while blue falls
    // far below 0 and is held there.
    TintBy* reversed = TintBy::create(1, 50, -50, -32768)->reverse();
    reversed->startWithTarget(node);
    reversed->update(1.0f);
    EXPECT_EQ(node->getColor(), Color3B(50, 150, 0)) << "-(-32768) stays -32768 as a 16-bit value";
}

} // namespace
} // namespace qf::test
