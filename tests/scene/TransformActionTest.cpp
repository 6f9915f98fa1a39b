/*
 * Checks the actions that move, turn, skew, scale, jump and bend a node's path, by comparing what
 * the node reads at chosen moments with values worked out by hand. Two tests go through the action
 * manager, which ticks in seconds; the others call startWithTarget and then update with a fraction
 * of the duration from 0 to 1. A node has to be given its starting transform before the action
 * starts, because the expected values are counted from there. The small readers below turn each
 * kind of transform into a list of floats, so that one loop can compare them all.
 */
#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/PositionActions.h"
#include "scene/actions/TransformActions.h"

#include <functional>

namespace qf::test {
namespace {

using TransformActionTest = SceneTest;

std::vector<float> rotationOf(const Node* node)
{
    // Both angles are read because the rotate actions can take a separate one for each axis; a
    // plain rotation shows as two equal values.
    return {node->getRotationSkewX(), node->getRotationSkewY()};
}

std::vector<float> skewOf(const Node* node)
{
    return {node->getSkewX(), node->getSkewY()};
}

std::vector<float> scaleOf(const Node* node)
{
    return {node->getScaleX(), node->getScaleY(), node->getScaleZ()};
}

// One row of the value table. The action is made by a function, so it is created when its row
// runs, after the node has been set up.
struct TransformCase {
    const char* what;
    std::function<void(Node*)> setUp;
    std::function<ActionInterval*()> make;
    NodeReading read;
    // Indexed by moment and then by component, so each inner list needs as many values as read
    // returns.
    std::vector<std::vector<float>> expected; // at the first tick, midway and the end
};

// The end comes first in the arguments, although the curve passes from the start by way of the
// first and second control points to the end.
BezierConfig bezier(Vec2 end, Vec2 first, Vec2 second)
{
    BezierConfig config;
    config.endPosition = end;
    config.controlPoint_1 = first;
    config.controlPoint_2 = second;
    return config;
}

TEST_F(TransformActionTest, ValuesAtTheFirstTickMidwayAndTheEnd)
{
    // These helpers return setup functions that outlive the call, so they capture the numbers by
    // value.
    const auto at = [](float x, float y) { return [x, y](Node* node) { node->setPosition(x, y); }; };
    const auto rotated = [](float x, float y) {
        return [x, y](Node* node) {
            node->setRotationSkewX(x);
            node->setRotationSkewY(y);
        };
    };
    const auto skewed = [](float x, float y) {
        return [x, y](Node* node) {
            node->setSkewX(x);
            node->setSkewY(y);
        };
    };
    const auto scaled = [](float x, float y, float z) {
        return [x, y, z](Node* node) {
            node->setScale(x, y);
            node->setScaleZ(z);
        };
    };
    // Each action lasts 2, so midway is 1 second in. RotateTo takes the shorter way and leaves the
    // angle unwrapped: from 350 to 10 it climbs 20 degrees and ends at 370. SkewTo first brings x
    // from 200 to 20, while y goes from 200 up to 370, as 170 degrees forward is shorter than 190
    // back. For BezierBy the weights midway are 1/8, 3/8, 3/8 and 1/8, which gives (50, 75) from
    // the start, so (60, 85). BezierTo takes its control points as absolute, hence the different
    // midpoint.
    const TransformCase cases[] = {
        {"MoveBy", at(10, 20), [] { return MoveBy::create(2, Vec2(100, -50)); }, positionOf,
         {{10, 20}, {60, -5}, {110, -30}}},
        {"MoveTo", at(20, 40), [] { return MoveTo::create(2, Vec2(100, 0)); }, positionOf,
         {{20, 40}, {60, 20}, {100, 0}}},
        {"RotateTo turns forward past 360", rotated(350, 350), [] { return RotateTo::create(2, 10); }, rotationOf,
         {{350, 350}, {360, 360}, {370, 370}}},
        {"RotateTo keeps the sign of a negative start", rotated(-190, -190), [] { return RotateTo::create(2, 0); },
         rotationOf, {{-190, -190}, {-275, -275}, {-360, -360}}},
        {"RotateTo reduces the start modulo 360", rotated(725, 0), [] { return RotateTo::create(2, 90, 45); },
         rotationOf, {{5, 0}, {47.5f, 22.5f}, {90, 45}}},
        {"RotateBy", rotated(30, 30), [] { return RotateBy::create(2, 90); }, rotationOf,
         {{30, 30}, {75, 75}, {120, 120}}},
        {"RotateBy two angles", rotated(0, 10), [] { return RotateBy::create(2, 90, -90); }, rotationOf,
         {{0, 10}, {45, -35}, {90, -80}}},
        {"SkewTo reads x modulo 180 and y modulo 360", skewed(200, 200), [] { return SkewTo::create(2, 30, 10); },
         skewOf, {{20, 200}, {25, 285}, {30, 370}}},
        {"SkewBy", skewed(10, 5), [] { return SkewBy::create(2, 40, -20); }, skewOf, {{10, 5}, {30, -5}, {50, -15}}},
        {"JumpBy lands between jumps", at(0, 0), [] { return JumpBy::create(2, Vec2(100, 0), 50, 2); }, positionOf,
         {{0, 0}, {50, 0}, {100, 0}}},
        {"JumpTo is at the top midway", at(0, 0), [] { return JumpTo::create(2, Vec2(100, 100), 20, 1); },
         positionOf, {{0, 0}, {50, 70}, {100, 100}}},
        {"JumpBy without jumps moves straight", at(0, 0), [] { return JumpBy::create(2, Vec2(10, 20), 50, 0); },
         positionOf, {{0, 0}, {5, 10}, {10, 20}}},
        {"BezierBy", at(10, 10),
         [] { return BezierBy::create(2, bezier(Vec2(100, 0), Vec2(0, 100), Vec2(100, 100))); }, positionOf,
         {{10, 10}, {60, 85}, {110, 10}}},
        {"BezierTo", at(10, 10),
         [] { return BezierTo::create(2, bezier(Vec2(100, 0), Vec2(0, 100), Vec2(100, 100))); }, positionOf,
         {{10, 10}, {51.25f, 76.25f}, {100, 0}}},
        {"ScaleTo one factor", scaled(1, 1, 1), [] { return ScaleTo::create(2, 2); }, scaleOf,
         {{1, 1, 1}, {1.5f, 1.5f, 1.5f}, {2, 2, 2}}},
        {"ScaleTo two factors aims at z 1", scaled(1, 1, 2), [] { return ScaleTo::create(2, 3, 0.5f); }, scaleOf,
         {{1, 1, 2}, {2, 0.75f, 1.5f}, {3, 0.5f, 1}}},
        {"ScaleBy", scaled(1.5f, 1.5f, 1.5f), [] { return ScaleBy::create(2, 2, 2, 2); }, scaleOf,
         {{1.5f, 1.5f, 1.5f}, {2.25f, 2.25f, 2.25f}, {3, 3, 3}}},
    };
    for (const TransformCase& c : cases) {
        Node* node = Node::create();
        c.setUp(node);
        const auto readings = readingsAtStartMiddleEnd(director->getActionManager(), node, c.make(), c.read);
        for (size_t frame = 0; frame < readings.size(); ++frame) {
            // Stops the test on a mismatch, since the loop below uses the same index for both
            // lists.
            ASSERT_EQ(readings[frame].size(), c.expected[frame].size());
            for (size_t value = 0; value < readings[frame].size(); ++value) {
                EXPECT_NEAR(readings[frame][value], c.expected[frame][value], 1e-3)
                    << c.what << ", frame " << frame << ", value " << value;
            }
        }
        // A finished action must also leave the manager, not merely stop changing the node.
        EXPECT_EQ(node->getNumberOfRunningActions(), 0) << c.what << " is done at the end";
    }
}

TEST_F(TransformActionTest, JumpsReachTheirHeightAtTheMiddleOfEachJump)
{
    Node* node = Node::create();
    JumpBy* jump = JumpBy::create(1, Vec2(100, 0), 50, 2);
    jump->startWithTarget(node);
    // The height follows 4 × 50 × f × (1 - f), where f is the fraction within the current jump. At
    // t = 0.25 two jumps give f = 0.5 and so 50; at t = 0.5 the second jump is just starting, so
    // the height is 0.
    const float expectedY[] = {0, 50, 0, 50, 0};
    for (int quarter = 0; quarter <= 4; ++quarter) {
        // Update is called directly with the fraction, so neither the manager nor its clock
        // affects the result.
        jump->update(quarter * 0.25f);
        EXPECT_NEAR(node->getPositionY(), expectedY[quarter], 1e-4) << "t = " << quarter * 0.25f;
        EXPECT_NEAR(node->getPositionX(), quarter * 25.0f, 1e-4);
    }
}

TEST_F(TransformActionTest, PositionActionsStackWithEachOtherAndWithDirectMoves)
{
    Node* node = Node::create();
    node->setPosition(5, 5);
    ActionManager* manager = director->getActionManager();
    manager->addAction(MoveBy::create(1, Vec2(100, 0)), node, false);
    manager->addAction(MoveBy::create(1, Vec2(0, 100)), node, false);
    // A tick of zero starts both actions, and the two steps of 0.5 after it add up to their full
    // duration of 1.
    manager->update(0.0f);
    manager->update(0.5f);
    // Each action contributes only its own axis: half of 100 on top of the start at 5 gives 55 for
    // both.
    EXPECT_NEAR(node->getPositionX(), 55, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 55, 1e-4);
    // Moves the node to 1055 between two ticks. The second half of the action adds 50 to that and
    // gives 1105; an action that wrote its start plus its progress would put the node back at 105.
    node->setPosition(node->getPositionX() + 1000, node->getPositionY());
    manager->update(0.5f);
    EXPECT_NEAR(node->getPositionX(), 1105, 1e-4) << "the direct move stays";
    EXPECT_NEAR(node->getPositionY(), 105, 1e-4);
}

TEST_F(TransformActionTest, ReverseTable)
{
    struct Case {
        const char* what;
        ActionInterval* action;
        std::function<void(Node*)> setUp;
        NodeReading read;
        // Needs one value for each component that read returns, because the comparison is indexed
        // by the reading.
        std::vector<float> endOfReverse; // null reverse: empty
    };
    const auto at = [](Node* node) { node->setPosition(10, 10); };
    // The scale of 1.5 on all axes makes a reversed ScaleBy visible as a division: factors 2, 3
    // and 0.5 lead to 0.75, 0.5 and 3.
    const auto unit = [](Node* node) {
        node->setScale(1.5f);
        node->setRotation(0);
    };
    // The relative actions reverse to the opposite change, so MoveBy (30, -40) takes the node from
    // (10, 10) to (-20, 50). The ones with an absolute target expect null, as the target alone
    // does not tell where the node came from.
    const Case cases[] = {
        {"MoveBy", MoveBy::create(1, Vec2(30, -40)), at, positionOf, {-20, 50}},
        {"MoveTo", MoveTo::create(1, Vec2(30, -40)), at, positionOf, {}},
        {"JumpBy", JumpBy::create(1, Vec2(30, -40), 10, 3), at, positionOf, {-20, 50}},
        {"JumpTo", JumpTo::create(1, Vec2(30, -40), 10, 3), at, positionOf, {}},
        {"BezierBy", BezierBy::create(1, bezier(Vec2(100, 0), Vec2(0, 100), Vec2(100, 100))), at, positionOf,
         {-90, 10}},
        {"BezierTo", BezierTo::create(1, bezier(Vec2(100, 0), Vec2(0, 100), Vec2(100, 100))), at, positionOf, {}},
        {"RotateBy", RotateBy::create(1, 30, 60), unit, rotationOf, {-30, -60}},
        {"RotateTo", RotateTo::create(1, 30), unit, rotationOf, {}},
        {"SkewBy", SkewBy::create(1, 30, 60), unit, skewOf, {-30, -60}},
        {"SkewTo", SkewTo::create(1, 30, 60), unit, skewOf, {}},
        {"ScaleBy", ScaleBy::create(1, 2, 3, 0.5f), unit, scaleOf, {0.75f, 0.5f, 3}},
        {"ScaleTo", ScaleTo::create(1, 2), unit, scaleOf, {}},
    };
    for (const Case& c : cases) {
        ActionInterval* reversed = c.action->reverse();
        if (c.endOfReverse.empty()) {
            EXPECT_EQ(reversed, nullptr) << c.what;
            // Without a reverse there is nothing to run, and the checks below would dereference
            // null.
            continue;
        }
        ASSERT_NE(reversed, nullptr) << c.what;
        // Compares the dynamic types, so a reverse that ends in the right place but is another
        // kind of action still fails.
        EXPECT_EQ(typeid(*reversed), typeid(*c.action)) << c.what;
        Node* node = Node::create();
        c.setUp(node);
        reversed->startWithTarget(node);
        // Goes straight to the end; the path between is covered for BezierBy by the next test.
        reversed->update(1.0f);
        const std::vector<float> reading = c.read(node);
        for (size_t value = 0; value < reading.size(); ++value) {
            EXPECT_NEAR(reading[value], c.endOfReverse[value], 1e-4) << c.what << ", value " << value;
        }
    }
}

TEST_F(TransformActionTest, BezierByReverseWalksTheCurveBackFromItsEnd)
{
    const BezierConfig path = bezier(Vec2(100, 0), Vec2(0, 100), Vec2(100, 100));
    Node* forward = Node::create();
    BezierBy* there = BezierBy::create(1, path);
    there->startWithTarget(forward);
    // The first node has to reach the end of the curve before its position is copied as the start
    // of the way back.
    there->update(1);
    Node* back = Node::create();
    back->setPosition(forward->getPosition());
    BezierBy* reversed = there->reverse();
    reversed->startWithTarget(back);
    for (float t : {0.25f, 0.5f, 0.75f}) {
        // The forward action is taken to 1 - t, so both nodes should meet on the same point of the
        // curve. At t = 0.25 that is (84.375, 56.25), the forward curve at 0.75. Matching end
        // points alone would not show swapped or unshifted control points.
        there->update(1 - t);
        reversed->update(t);
        EXPECT_NEAR(back->getPositionX(), forward->getPositionX(), 1e-3) << t;
        EXPECT_NEAR(back->getPositionY(), forward->getPositionY(), 1e-3) << t;
    }
}

TEST_F(TransformActionTest, ClonesKeepTheirParameters)
{
    const std::vector<ActionInterval*> originals = {
        MoveBy::create(2, Vec2(1, 2)),  MoveTo::create(2, Vec2(1, 2)),   RotateTo::create(2, 30, 40),
        RotateBy::create(2, 30, 40),    SkewTo::create(2, 10, 20),       SkewBy::create(2, 10, 20),
        JumpBy::create(2, Vec2(1, 2), 3, 4), JumpTo::create(2, Vec2(1, 2), 3, 4),
        BezierBy::create(2, bezier(Vec2(1, 2), Vec2(3, 4), Vec2(5, 6))),
        BezierTo::create(2, bezier(Vec2(1, 2), Vec2(3, 4), Vec2(5, 6))), ScaleTo::create(2, 2, 3, 4),
        ScaleBy::create(2, 2, 3, 4),
    };
    for (ActionInterval* original : originals) {
        // The copy is taken before the original starts, so it is made from the parameters alone
        // and not from a running action.
        ActionInterval* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(typeid(*copy), typeid(*original));
        Node* viaOriginal = Node::create();
        Node* viaCopy = Node::create();
        original->startWithTarget(viaOriginal);
        copy->startWithTarget(viaCopy);
        // At 0.7 the jump height still counts: 4 jumps put the node 0.8 of the way through its
        // third, 1.92 high for a height of 3. At 0.5 or 1 a jump would just have landed, and a
        // lost height would go unnoticed.
        original->update(0.7f);
        copy->update(0.7f);
        // All four readings are compared for each action, so a copy that changes a property the
        // original leaves alone fails too. The comparison is exact because both run the same
        // arithmetic from equal starts. Durations are not compared, as update takes a fraction.
        EXPECT_EQ(viaCopy->getPosition(), viaOriginal->getPosition());
        EXPECT_EQ(rotationOf(viaCopy), rotationOf(viaOriginal));
        EXPECT_EQ(skewOf(viaCopy), skewOf(viaOriginal));
        EXPECT_EQ(scaleOf(viaCopy), scaleOf(viaOriginal));
    }
}

TEST_F(TransformActionTest, NegativeJumpCountsAreRefused)
{
    EXPECT_EQ(JumpBy::create(1, Vec2(1, 1), 10, -1), nullptr);
    EXPECT_EQ(JumpTo::create(1, Vec2(1, 1), 10, -1), nullptr);
    // Zero is the lowest count accepted; such a jump moves in a straight line, as the value table
    // shows.
    EXPECT_NE(JumpBy::create(1, Vec2(1, 1), 10, 0), nullptr);
}

TEST_F(TransformActionTest, UpdatesWithoutATargetChangeNothing)
{
    const std::vector<ActionInterval*> actions = {MoveBy::create(1, Vec2(1, 2)), RotateTo::create(1, 30),
                                                  SkewTo::create(1, 10, 20), ScaleTo::create(1, 2),
                                                  JumpBy::create(1, Vec2(1, 2), 3, 4)};
    for (ActionInterval* action : actions) {
        // These actions were never started, so they have no node to write to and there is no value
        // to compare. The test passes when each update simply returns.
        action->update(0.5f);
    }
}

} // namespace
} // namespace qf::test
