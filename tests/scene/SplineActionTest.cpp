/*
 * Checks the spline actions from the bottom up: first the point array, then the bare curve
 * formula, then whole actions built on both. The formula is tested against weights worked by hand,
 * so later tests can use cardinalSplineAt as their yardstick and need to show just which four
 * points and which local time an action picks. Most actions are driven by hand: startWithTarget
 * binds a node and notes its start, then update takes a time from 0 to 1 and the node's position
 * is read back. Relative actions add the start position to their points.
 */
#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/CardinalSplineActions.h"
#include "scene/actions/PointArray.h"
#include "scene/actions/PositionActions.h"

#include <initializer_list>

namespace qf::test {
namespace {

class SplineActionTest : public SceneTest {
protected:
    // Builds an array from literals. The number given to create makes no points by itself: the
    // count grows with each addControlPoint.
    static PointArray* points(std::initializer_list<Vec2> list)
    {
        PointArray* array = PointArray::create(static_cast<std::ptrdiff_t>(list.size()));
        for (const Vec2& point : list) {
            array->addControlPoint(point);
        }
        return array;
    }

    // A wrong count ends this helper at once, since reads past the end are clamped and would
    // quietly repeat the last point. The calling test still goes on after such a failure.
    static void expectPoints(const PointArray* array, std::initializer_list<Vec2> expected)
    {
        ASSERT_EQ(array->count(), static_cast<std::ptrdiff_t>(expected.size()));
        std::ptrdiff_t index = 0;
        for (const Vec2& point : expected) {
            EXPECT_NEAR(array->getControlPointAtIndex(index).x, point.x, 1e-4) << index;
            EXPECT_NEAR(array->getControlPointAtIndex(index).y, point.y, 1e-4) << index;
            ++index;
        }
    }
};

TEST_F(SplineActionTest, PointArrayClampsReadsAndCopiesItsPoints)
{
    PointArray* array = points({Vec2(1, 1), Vec2(2, 2), Vec2(3, 3)});
    // Reads outside the range are clamped: -5 gives the first of the three points and 7 the last.
    EXPECT_EQ(array->getControlPointAtIndex(-5), Vec2(1, 1));
    EXPECT_EQ(array->getControlPointAtIndex(7), Vec2(3, 3));
    array->insertControlPoint(Vec2(9, 9), 1);
    // An insert index equal to the count is allowed and appends.
    array->insertControlPoint(Vec2(8, 8), array->count());
    expectPoints(array, {Vec2(1, 1), Vec2(9, 9), Vec2(2, 2), Vec2(3, 3), Vec2(8, 8)});
    array->removeControlPointAtIndex(0);
    // Unlike reads, removal does not clamp: index 99 takes nothing out, so four points remain.
    array->removeControlPointAtIndex(99);
    expectPoints(array, {Vec2(9, 9), Vec2(2, 2), Vec2(3, 3), Vec2(8, 8)});

    PointArray* copy = array->clone();
    copy->replaceControlPoint(Vec2(0, 0), 0);
    EXPECT_EQ(array->getControlPointAtIndex(0), Vec2(9, 9)) << "the clone holds its own copies";
    expectPoints(array->reverse(), {Vec2(8, 8), Vec2(3, 3), Vec2(2, 2), Vec2(9, 9)});

    PointArray* empty = PointArray::create(0);
    // With no points there is nothing to clamp to, so the read gives zero.
    EXPECT_EQ(empty->getControlPointAtIndex(0), Vec2::ZERO);
    EXPECT_EQ(empty->reverse()->count(), 0);
}

TEST_F(SplineActionTest, CardinalSplineWeightsSumToOneAndMeetTheEndPoints)
{
    const Vec2 p0(-10, 5), p1(0, 0), p2(100, 50), p3(120, -40);
    // The end points must be met at tensions outside 0 to 1 as well, hence -2. At t = 0 and t = 1
    // the weights are 0, 1, 0, 0 and 0, 0, 1, 0 whatever the tension.
    for (float tension : {0.0f, 0.5f, 1.0f, -2.0f}) {
        EXPECT_EQ(cardinalSplineAt(p0, p1, p2, p3, tension, 0.0f), p1);
        EXPECT_EQ(cardinalSplineAt(p0, p1, p2, p3, tension, 1.0f), p2);
        // The same point everywhere: the weights sum to 1.
        const Vec2 same(7, -3);
        const Vec2 value = cardinalSplineAt(same, same, same, same, tension, 0.37f);
        EXPECT_NEAR(value.x, 7, 1e-4);
        EXPECT_NEAR(value.y, -3, 1e-4);
    }
    // Tension 1 is the straight segment.
    const Vec2 straight = cardinalSplineAt(p0, p1, p2, p3, 1.0f, 0.25f);
    // At tension 1 the outer points get weight zero. 3 · 0.25² − 2 · 0.25³ = 0.1875 − 0.03125 =
    // 0.15625, times the 100 points between p1 and p2.
    EXPECT_NEAR(straight.x, 15.625f, 1e-3) << "smoothstep 0.15625 of the way";
    // The formula at t = 0.5, tension 0: weights −1/16, 9/16, 9/16, −1/16.
    const Vec2 middle = cardinalSplineAt(p0, p1, p2, p3, 0.0f, 0.5f);
    // With these points x is (10 + 0 + 900 − 120) / 16 = 49.375 and y is (−5 + 0 + 450 + 40) / 16
    // = 30.3125.
    EXPECT_NEAR(middle.x, (-p0.x + 9 * p1.x + 9 * p2.x - p3.x) / 16, 1e-4);
    EXPECT_NEAR(middle.y, (-p0.y + 9 * p1.y + 9 * p2.y - p3.y) / 16, 1e-4);
}

TEST_F(SplineActionTest, TwoPointsMakeOneSegmentFromTheFirstToTheLast)
{
    Node* node = Node::create();
    const auto readings = readingsAtStartMiddleEnd(
        director->getActionManager(), node, CardinalSplineTo::create(2, points({Vec2(0, 0), Vec2(100, 0)}), 0),
        positionOf);
    // The missing neighbours are the end points repeated, so the middle is (−0 + 0 + 900 − 100) /
    // 16 = 50, exactly halfway.
    EXPECT_EQ(readings, (std::vector<std::vector<float>>{{0, 0}, {50, 0}, {100, 0}}));
}

TEST_F(SplineActionTest, SegmentsAndLocalTimes)
{
    // Four points: delta t 1/3; t = 0.5 is segment 1 at local time 0.5, through points 0, 1, 2, 3.
    const Vec2 a(0, 0), b(100, 0), c(100, 100), d(0, 100);
    Node* node = Node::create();
    CardinalSplineTo* spline = CardinalSplineTo::create(1, points({a, b, c, d}), 0.2f);
    spline->startWithTarget(node);
    spline->update(0.5f);
    const Vec2 expected = cardinalSplineAt(a, b, c, d, 0.2f, 0.5f);
    EXPECT_NEAR(node->getPositionX(), expected.x, 1e-3);
    EXPECT_NEAR(node->getPositionY(), expected.y, 1e-3);
    // t = 0.1 is segment 0, whose first neighbour is the first point repeated.
    spline->update(0.1f);
    // Local time is 0.1 divided by 1/3, so 0.3.
    const Vec2 first = cardinalSplineAt(a, a, b, c, 0.2f, 0.3f);
    EXPECT_NEAR(node->getPositionX(), first.x, 1e-3);
    EXPECT_NEAR(node->getPositionY(), first.y, 1e-3);
    spline->update(1.0f);
    // The end of the action lands on the last point itself, with no segment after it.
    EXPECT_EQ(node->getPosition(), d);
}

TEST_F(SplineActionTest, RelativeSplinesStartFromTheNodeAndKeepOutsideMoves)
{
    Node* node = Node::create();
    node->setPosition(10, 20);
    CatmullRomBy* spline = CatmullRomBy::create(1, points({Vec2(0, 0), Vec2(50, 0), Vec2(50, 50)}));
    spline->startWithTarget(node);
    spline->update(0.0f);
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
    spline->update(0.5f);
    // Three points make two segments, so t = 0.5 falls on the second point: (50, 0) plus the start
    // (10, 20) is (60, 20).
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 20, 1e-3);
    // Something other than the action moves the node between two updates. The spline must carry
    // that shift along instead of overwriting it: y ends at 50 + 20 + 5 = 75.
    node->setPosition(node->getPositionX(), node->getPositionY() + 5);
    spline->update(1.0f);
    EXPECT_EQ(node->getPosition(), Vec2(60, 75)) << "the last point plus the start, plus the nudge";
}

TEST_F(SplineActionTest, ReversesWalkTheSamePointsBackwards)
{
    CatmullRomTo* absolute = CatmullRomTo::create(1, points({Vec2(0, 0), Vec2(100, 0), Vec2(100, 100)}));
    CatmullRomTo* absoluteBack = absolute->reverse();
    ASSERT_NE(absoluteBack, nullptr);
    expectPoints(absoluteBack->getPoints(), {Vec2(100, 100), Vec2(100, 0), Vec2(0, 0)});
    EXPECT_EQ(absoluteBack->getTension(), 0.5f);

    CardinalSplineBy* relative = CardinalSplineBy::create(1, points({Vec2(0, 0), Vec2(100, 0), Vec2(100, 100)}), 0.3f);
    CardinalSplineBy* relativeBack = relative->reverse();
    ASSERT_NE(relativeBack, nullptr);
    // A relative reverse must start at zero again: the points are turned round and the old last
    // point (100, 100) is taken from each, so (100, 0) becomes (0, −100).
    expectPoints(relativeBack->getPoints(), {Vec2(0, 0), Vec2(0, -100), Vec2(-100, -100)});
    EXPECT_EQ(relativeBack->getTension(), 0.3f);

    // Run forwards then backwards: the node comes home.
    Node* node = Node::create();
    node->setPosition(5, 5);
    relative->startWithTarget(node);
    relative->update(1.0f);
    // The reverse takes its start from where the node is now, (105, 105), and its last point
    // (−100, −100) brings it back to (5, 5).
    relativeBack->startWithTarget(node);
    relativeBack->update(1.0f);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 5, 1e-3);

    CatmullRomBy* catmullBack = CatmullRomBy::create(1, points({Vec2(0, 0), Vec2(10, 0), Vec2(10, 10)}))->reverse();
    ASSERT_NE(catmullBack, nullptr);
    expectPoints(catmullBack->getPoints(), {Vec2(0, 0), Vec2(0, -10), Vec2(-10, -10)});
}

TEST_F(SplineActionTest, ClonesHoldTheirOwnPoints)
{
    PointArray* array = points({Vec2(0, 0), Vec2(10, 10)});
    // The four actions share one array, so a clone that merely passed on the pointer would show up
    // below.
    const std::vector<CardinalSplineTo*> originals = {
        CardinalSplineTo::create(2, array, 0.1f), CardinalSplineBy::create(2, array, 0.1f),
        CatmullRomTo::create(2, array), CatmullRomBy::create(2, array)};
    for (CardinalSplineTo* original : originals) {
        CardinalSplineTo* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        // Cloning goes through the base pointer, so typeid on the dereferenced pointers checks
        // that the dynamic type survives.
        EXPECT_EQ(typeid(*copy), typeid(*original));
        EXPECT_NE(copy->getPoints(), array);
        expectPoints(copy->getPoints(), {Vec2(0, 0), Vec2(10, 10)});
        EXPECT_EQ(copy->getTension(), original->getTension());
        EXPECT_EQ(copy->getDuration(), 2.0f);
    }
}

TEST_F(SplineActionTest, EmptyPointArraysAreRefusedAndASinglePointHoldsTheNode)
{
    EXPECT_EQ(CardinalSplineTo::create(1, PointArray::create(0), 0), nullptr);
    EXPECT_EQ(CardinalSplineBy::create(1, nullptr, 0), nullptr);
    // Room for four points is still an empty array, and is refused like one.
    EXPECT_EQ(CatmullRomTo::create(1, PointArray::create(4)), nullptr);
    EXPECT_EQ(CatmullRomBy::create(1, nullptr), nullptr);

    Node* node = Node::create();
    CardinalSplineTo* single = CardinalSplineTo::create(1, points({Vec2(30, 40)}), 0);
    ASSERT_NE(single, nullptr);
    single->startWithTarget(node);
    // One point gives no path to walk: the node is put on it from t = 0 onwards.
    for (float t : {0.0f, 0.5f, 1.0f}) {
        single->update(t);
        EXPECT_EQ(node->getPosition(), Vec2(30, 40)) << t;
    }

    // Points removed after creation leave the node where it is.
    PointArray* shrinking = points({Vec2(1, 1), Vec2(2, 2)});
    CardinalSplineTo* emptied = CardinalSplineTo::create(1, shrinking, 0);
    // The action works on the array it was given, not on a copy, so these removals reach it after
    // creation.
    shrinking->removeControlPointAtIndex(0);
    shrinking->removeControlPointAtIndex(0);
    emptied->startWithTarget(node);
    emptied->update(0.5f);
    // This is the place the single-point spline left the node in; an update without points must
    // not move it.
    EXPECT_EQ(node->getPosition(), Vec2(30, 40));
    EXPECT_EQ(emptied->reverse(), nullptr);
}

} // namespace
} // namespace qf::test
