/*
 * Checks the arithmetic and comparisons of the size and rectangle records. Most tests run a small
 * table of inputs through one method, with values placed exactly on a border and just beyond it.
 * Together they fix the conventions that callers depend on: borders belong to a rectangle, and
 * negative sizes are kept as given.
 */
#include "core/math/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

using qf::Rect;
using qf::Size;
using qf::Vec2;

// Stops the build if either type gains a member or copy operation that rules out copying it byte
// by byte.
static_assert(std::is_trivially_copyable<Size>::value && std::is_trivially_copyable<Rect>::value,
              "plain records");

TEST(Size, ScalingAndTolerantEquality)
{
    Size s(10, 4);
    EXPECT_EQ(s * 0.5f, Size(5, 2));
    EXPECT_EQ(s / 4.0f, Size(2.5f, 1));
    s.setSize(3, 7);
    EXPECT_EQ(s, Size(3, 7));

    EXPECT_TRUE(Size(1, 1).equals(Size(1 + 1e-8f, 1)));
    EXPECT_FALSE(Size(1, 1).equals(Size(1, 1.001f)));
    EXPECT_EQ(Size::ZERO, Size());

    // A zero divisor is ordinary float arithmetic.
    const Size divided = Size(1, -1) / 0.0f;
    // The sign is tested as well, because isinf accepts both infinities: 1 / 0 gives the positive
    // one and -1 / 0 the negative one.
    EXPECT_TRUE(std::isinf(divided.width) && divided.width > 0);
    EXPECT_TRUE(std::isinf(divided.height) && divided.height < 0);
}

TEST(Rect, ExtentsKeepNegativeSizes)
{
    // The maximum is origin plus size without any swapping, so a width of -4 puts the maximum x at
    // 10 - 4 = 6, below the minimum of 10.
    const Rect r(10, 20, -4, 6);
    EXPECT_EQ(r.getMinX(), 10);
    EXPECT_EQ(r.getMaxX(), 6);
    EXPECT_EQ(r.getMinY(), 20);
    EXPECT_EQ(r.getMaxY(), 26);

    Rect changed;
    changed.setRect(1, 2, 3, 4);
    EXPECT_EQ(changed.origin, Vec2(1, 2));
    EXPECT_EQ(changed.size, Size(3, 4));
    EXPECT_TRUE(Rect::ZERO.equals(Rect()));
}

// Both comparisons are inclusive, so (10, 10) lies inside a 10 by 10 rectangle and 10.001 does
// not. For the negative width at the end, x would have to be at least 10 and at most 0.
TEST(Rect, ContainsPointIncludesAllFourEdges)
{
    const Rect r(0, 0, 10, 10);
    struct Case {
        Vec2 point;
        bool inside;
    };
    const Case cases[] = {
        {Vec2(0, 0), true},       {Vec2(10, 10), true},       {Vec2(10, 0), true},
        {Vec2(0, 10), true},      {Vec2(5, 5), true},         {Vec2(10.001f, 5), false},
        {Vec2(-0.001f, 5), false}, {Vec2(5, 10.001f), false}, {Vec2(5, -0.001f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.containsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;

    // With a negative width nothing lies between the minimum and the maximum.
    EXPECT_FALSE(Rect(10, 0, -10, 10).containsPoint(Vec2(5, 5)));
}

TEST(Rect, IntersectsWhenTouching)
{
    const Rect r(0, 0, 10, 10);
    struct Case {
        Rect other;
        bool intersects;
    };
    // Sharing an edge is enough: a rectangle starting at x = 10 intersects, one starting at 10.5
    // does not. The table also holds one rectangle fully inside r and one fully around it, where
    // no edges cross.
    const Case cases[] = {
        {Rect(10, 0, 5, 5), true},      {Rect(10.5f, 0, 5, 5), false}, {Rect(-5, 0, 5, 5), true},
        {Rect(-5.5f, 0, 5, 5), false},  {Rect(0, 10, 5, 5), true},     {Rect(0, 10.5f, 5, 5), false},
        {Rect(0, -5.5f, 5, 5), false},  {Rect(2, 2, 2, 2), true},      {Rect(-5, -5, 20, 20), true},
        {Rect(9, 9, 5, 5), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.intersectsRect(c.other), c.intersects) << c.other.origin.x << "," << c.other.origin.y;
        // The relation must not depend on which rectangle is asked.
        EXPECT_EQ(c.other.intersectsRect(r), c.intersects) << c.other.origin.x << "," << c.other.origin.y;
    }
}

TEST(Rect, EqualsToleratesEpsilonInOriginAndSize)
{
    const Rect r(1, 2, 3, 4);
    EXPECT_TRUE(r.equals(Rect(1 + 1e-8f, 2, 3, 4 + 1e-8f)));
    // Each of the four numbers is moved by 0.001 alone, so a comparison that left one out would
    // fail here.
    EXPECT_FALSE(r.equals(Rect(1.001f, 2, 3, 4)));
    EXPECT_FALSE(r.equals(Rect(1, 2.001f, 3, 4)));
    EXPECT_FALSE(r.equals(Rect(1, 2, 3.001f, 4)));
    EXPECT_FALSE(r.equals(Rect(1, 2, 3, 4.001f)));
}

} // namespace
