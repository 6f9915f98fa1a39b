/*
 * Checks the parsers that read points, sizes and rectangles from brace notation, and the splitting
 * function for one pair. Text that does not fit the form gives a zero value and no error, so a
 * caller cannot tell a failure from a real "{0,0}".
 */
#include "core/math/Geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qf::Rect;
using qf::Size;
using qf::Vec2;

// The text around the first pair is ignored, as are spaces around the numbers. Exactly two
// non-empty parts are needed: "{3,}" and "{3,4,5}" both give zero, and so does a nested "{{3,4}}".
TEST(GeometryText, PointAndSizeReadTheFirstBracePair)
{
    struct Case {
        const char* text;
        Vec2 expected;
    };
    const Case cases[] = {
        {"{3,4}", Vec2(3, 4)},
        {"x{ 1.5 , -2 }y", Vec2(1.5f, -2)},
        {"{-0.25,1e2}", Vec2(-0.25f, 100)},
        {"{1,2}{3,4}", Vec2(1, 2)},
        {"{0.123456789,2}", Vec2(0.1234567f, 2)},
        // Failures give zero.
        {"", Vec2()},
        {"{3,4,5}", Vec2()},
        {"{3,}", Vec2()},
        {"{,4}", Vec2()},
        {"{}", Vec2()},
        {"{3}", Vec2()},
        {"3,4", Vec2()},
        {"{{3,4}}", Vec2()},
        {"}3,4{", Vec2()},
        {"{3,4", Vec2()},
        {"3,4}", Vec2()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qf::PointFromString(c.text), c.expected) << c.text;
        // One table serves both parsers, with x read as the width and y as the height.
        const Size size = qf::SizeFromString(c.text);
        EXPECT_EQ(size, Size(c.expected.x, c.expected.y)) << c.text;
    }
}

TEST(GeometryText, SplitClearsPartsOnlyForAWrongNumberOfPieces)
{
    std::vector<std::string> parts;
    ASSERT_TRUE(qf::splitWithForm("{a, b}", parts));
    // The pieces are not trimmed: the space after the comma stays in " b".
    EXPECT_EQ(parts, (std::vector<std::string>{"a", " b"}));

    EXPECT_FALSE(qf::splitWithForm("{a,b,c}", parts));
    EXPECT_TRUE(parts.empty());

    // Refilled because the failed split above emptied it. Without a brace pair the function
    // returns before touching the vector, so old contents survive a false result.
    parts = {"kept"};
    EXPECT_FALSE(qf::splitWithForm("no braces", parts));
    EXPECT_EQ(parts, std::vector<std::string>{"kept"});
}

TEST(GeometryText, RectReadsOriginThenSize)
{
    struct Case {
        const char* text;
        Rect expected;
    };
    // The outer braces and the comma between the two pairs are required, so "{{1,2}{3,4}}" fails.
    // A bad half spoils the whole: "{{1,2},{3}}" gives a zero origin too, not (1, 2).
    const Case cases[] = {
        {"{{1,2},{3,4}}", Rect(1, 2, 3, 4)},
        {"{{10,20},{30,40}}", Rect(10, 20, 30, 40)},
        {" {{ -1.5 , 2 } , { 3 , 4.25 }} trailing", Rect(-1.5f, 2, 3, 4.25f)},
        {"{{0,0},{0,0}}", Rect()},
        // Failures give zero.
        {"", Rect()},
        {"{{1,2},{3,4}", Rect()},
        {"{1,2,3,4}", Rect()},
        {"{{1,2}{3,4}}", Rect()},
        {"{{1,2},{3}}", Rect()},
        {"{{1},{3,4}}", Rect()},
        {"{{1,2},{3,4,5}}", Rect()},
        {"}}}{", Rect()},
        {"{{1,2}}}", Rect()},
    };
    for (const Case& c : cases) {
        const Rect r = qf::RectFromString(c.text);
        EXPECT_EQ(r.origin, c.expected.origin) << c.text;
        EXPECT_EQ(r.size, c.expected.size) << c.text;
    }
}

} // namespace
