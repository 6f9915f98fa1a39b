#include "core/math/Polyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qf::Vec2;

void expectNear(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

TEST(Polyline, StraightLineGivesAnUntwistedStrip)
{
    const Vec2 points[] = {Vec2(0, 0), Vec2(10, 0), Vec2(20, 0)};
    Vec2 vertices[6];
    qf::qfVertexLineToPolygon(points, 2, vertices, 0, 3);

    // The first quad's long edges are parallel, so the middle pair is swapped; the second quad
    // is then untwisted already.
    const Vec2 expected[] = {Vec2(0, -1), Vec2(0, 1), Vec2(10, -1), Vec2(10, 1), Vec2(20, -1), Vec2(20, 1)};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expectNear(vertices[i], expected[i]);
    }
}

TEST(Polyline, CornersGetVerticesAtHalfTheStrokeWidth)
{
    // A right angle at (10, 0) is below 170 degrees: its pair lies along the bisector.
    const Vec2 points[] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10)};
    Vec2 vertices[6];
    qf::qfVertexLineToPolygon(points, 4, vertices, 0, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(vertices[2 * i].distance(points[i]), 2.0f, 1e-5f);
        EXPECT_NEAR(vertices[2 * i + 1].distance(points[i]), 2.0f, 1e-5f);
    }
    const float d = 2.0f * std::sqrt(0.5f);
    const Vec2 inner(10 - d, d);
    const Vec2 outer(10 + d, -d);
    const bool innerFirst = std::fabs(vertices[2].x - inner.x) < 1e-4f;
    expectNear(vertices[2], innerFirst ? inner : outer);
    expectNear(vertices[3], innerFirst ? outer : inner);

    // A sharp turn (below 70 degrees) also keeps both vertices half a stroke from the point.
    const Vec2 sharp[] = {Vec2(0, 0), Vec2(10, 0), Vec2(0, 3)};
    qf::qfVertexLineToPolygon(sharp, 4, vertices, 0, 3);
    EXPECT_NEAR(vertices[2].distance(sharp[1]), 2.0f, 1e-5f);
    EXPECT_NEAR(vertices[3].distance(sharp[1]), 2.0f, 1e-5f);
}

TEST(Polyline, FoldingBackOnItselfKeepsTheStrokeWidth)
{
    // The path returns along itself at the middle point: the angle there is 0, but the dot
    // product of the two unit directions rounds to just above 1.
    const Vec2 points[] = {Vec2(0, 0), Vec2(0.1f, 0.6f), Vec2(0, 0)};
    const Vec2 direction = (points[0] - points[1]).getNormalized();
    ASSERT_GT(direction.dot(direction), 1.0f);

    Vec2 vertices[6];
    qf::qfVertexLineToPolygon(points, 2, vertices, 0, 3);
    for (const Vec2& vertex : vertices) {
        EXPECT_TRUE(std::isfinite(vertex.x));
        EXPECT_TRUE(std::isfinite(vertex.y));
    }
    EXPECT_NEAR(vertices[2].distance(points[1]), 1.0f, 1e-5f);
    EXPECT_NEAR(vertices[3].distance(points[1]), 1.0f, 1e-5f);
}

TEST(Polyline, OffsetComputesOnlyTheNewPoints)
{
    const Vec2 points[] = {Vec2(0, 0), Vec2(10, 0), Vec2(20, 0), Vec2(30, 0)};
    std::vector<Vec2> whole(8);
    qf::qfVertexLineToPolygon(points, 2, whole.data(), 0, 4);

    const Vec2 marker(-99, -99);
    std::vector<Vec2> partial(8, marker);
    // The first two pairs as an earlier call left them.
    std::copy(whole.begin(), whole.begin() + 4, partial.begin());
    partial[0] = marker;
    partial[1] = marker;
    qf::qfVertexLineToPolygon(points, 2, partial.data(), 2, 2);

    // Pairs before the offset are read but never rewritten.
    EXPECT_EQ(partial[0], marker);
    EXPECT_EQ(partial[1], marker);
    EXPECT_EQ(partial[2], whole[2]);
    EXPECT_EQ(partial[3], whole[3]);
    for (int i = 4; i < 8; ++i) {
        SCOPED_TRACE(i);
        expectNear(partial[i], whole[i]);
    }
}

TEST(Polyline, FewerThanTwoPointsWriteNothing)
{
    const Vec2 points[] = {Vec2(5, 5)};
    Vec2 vertices[2] = {Vec2(7, 7), Vec2(8, 8)};
    qf::qfVertexLineToPolygon(points, 2, vertices, 0, 1);
    qf::qfVertexLineToPolygon(points, 2, vertices, 0, 0);
    EXPECT_EQ(vertices[0], Vec2(7, 7));
    EXPECT_EQ(vertices[1], Vec2(8, 8));
}

TEST(LineIntersect, ReportsTheParameterAlongTheFirstLine)
{
    struct Case {
        float coordinates[8];
        bool crosses;
        float t;
    };
    const Case cases[] = {
        {{0, 0, 10, 0, 5, -1, 5, 1}, true, 0.5f},
        {{0, 0, 10, 0, 20, -1, 20, 1}, true, 2.0f},
        {{0, 0, 10, 0, -5, -3, -5, 1}, true, -0.5f},
        {{2, 2, 4, 4, 0, 6, 6, 0}, true, 0.5f},
        {{0, 0, 0, 10, -1, 2.5f, 1, 2.5f}, true, 0.25f},
        // Parallel lines, and degenerate lines of one point.
        {{0, 0, 10, 0, 0, 1, 10, 1}, false, 0},
        {{0, 0, 0, 10, 2, -5, 2, 5}, false, 0},
        {{3, 3, 3, 3, 0, 0, 1, 1}, false, 0},
        {{0, 0, 1, 1, 4, 4, 4, 4}, false, 0},
    };
    for (const Case& c : cases) {
        const float* k = c.coordinates;
        float t = -123.0f;
        const bool crosses = qf::qfVertexLineIntersect(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], &t);
        EXPECT_EQ(crosses, c.crosses) << k[0] << "," << k[1] << " " << k[2] << "," << k[3];
        if (c.crosses)
            EXPECT_NEAR(t, c.t, 1e-6f);
        else
            EXPECT_EQ(t, -123.0f);
    }
}

} // namespace
