/*
 * Checks the director's projections, its conversions between UI and GL points, the geometry it
 * takes from the view and its matrix stacks. The projection tests send world points through the
 * current matrices and compare device coordinates, where the window's edges lie at -1 and 1. The
 * stack tests load known translations, so the matrix on top tells which entry a push or pop has
 * left there. The fixture's log shows the projection events and viewRecord the viewports set,
 * while a fresh director without a view shows what the calls do when the window size is zero.
 */
#include "DirectorFixture.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

using Kind = Director::MatrixStackKind;
using Projection = Director::ProjectionKind;

class DirectorProjectionTest : public DirectorTest {
protected:
    // The normalised device coordinates of a world point under the current matrices.
    Vec2 project(float x, float y, float z)
    {
        // The product applies the model view matrix to the point first and the projection second.
        const Mat4 clip = director->getMatrix(Kind::PROJECTION) * director->getMatrix(Kind::MODELVIEW);
        Vec4 result;
        clip.transformVector(Vec4(x, y, z, 1.0f), &result);
        // Dividing by w turns clip coordinates into device coordinates. In perspective w varies
        // with depth, so the result would be wrong without it.
        return Vec2(result.x / result.w, result.y / result.w);
    }

    Mat4 translation(float x, float y, float z)
    {
        Mat4 matrix;
        Mat4::createTranslation(x, y, z, &matrix);
        return matrix;
    }
};

constexpr float kTolerance = 1e-3f;

TEST_F(DirectorProjectionTest, ViewSetsWindowSizeAndDefaultPerspective)
{
    EXPECT_EQ(director->getWinSize(), Size(kWidth, kHeight));
    EXPECT_EQ(director->getProjection(), Projection::PERSPECTIVE_3D);
    ASSERT_FALSE(viewRecord.viewportsInPoints.empty());
    EXPECT_EQ(viewRecord.viewportsInPoints.back().size, Size(kWidth, kHeight));
    EXPECT_FLOAT_EQ(director->getZEye(), kHeight / 1.1547005f);

    // The window's corners lie on the edges of the view at depth 0.
    const Vec2 bottomLeft = project(0, 0, 0);
    const Vec2 topRight = project(kWidth, kHeight, 0);
    EXPECT_NEAR(bottomLeft.x, -1.0f, kTolerance);
    EXPECT_NEAR(bottomLeft.y, -1.0f, kTolerance);
    EXPECT_NEAR(topRight.x, 1.0f, kTolerance);
    EXPECT_NEAR(topRight.y, 1.0f, kTolerance);
}

TEST_F(DirectorProjectionTest, OrthographicProjectionMapsWindowToView)
{
    recordDirectorEvents();
    director->setProjection(Projection::ORTHOGRAPHIC_2D);
    EXPECT_EQ(log, (CallLog{"director_projection_changed"}));
    EXPECT_EQ(director->getProjection(), Projection::ORTHOGRAPHIC_2D);

    const Vec2 topRight = project(kWidth, kHeight, 0);
    EXPECT_NEAR(topRight.x, 1.0f, kTolerance);
    EXPECT_NEAR(topRight.y, 1.0f, kTolerance);

    // UI points count y from the top and GL points from the bottom, so the origin of either system
    // lands at y = kHeight in the other.
    const Vec2 gl = director->convertToGL(Vec2(0, 0));
    EXPECT_NEAR(gl.x, 0.0f, kTolerance);
    EXPECT_NEAR(gl.y, kHeight, kTolerance);
    const Vec2 ui = director->convertToUI(Vec2(0, 0));
    EXPECT_NEAR(ui.x, 0.0f, kTolerance);
    EXPECT_NEAR(ui.y, kHeight, kTolerance);
}

TEST_F(DirectorProjectionTest, ConversionsRoundTripInPerspective)
{
    // Only y is flipped: (100, 250) becomes (100, kHeight - 250) and comes back as (100, 250). The
    // corners and the centre are tried too, as in perspective the conversion has to hold over the
    // whole window.
    for (const Vec2& point : {Vec2(0, 0), Vec2(kWidth / 2, kHeight / 2), Vec2(100, 250), Vec2(kWidth, kHeight)}) {
        const Vec2 gl = director->convertToGL(point);
        EXPECT_NEAR(gl.x, point.x, kTolerance);
        EXPECT_NEAR(gl.y, kHeight - point.y, kTolerance);
        const Vec2 back = director->convertToUI(gl);
        EXPECT_NEAR(back.x, point.x, kTolerance);
        EXPECT_NEAR(back.y, point.y, kTolerance);
    }
}

TEST_F(DirectorProjectionTest, CustomProjectionKeepsMatricesAndIsAnnounced)
{
    const Mat4 custom = translation(1, 2, 3);
    // Loaded by hand, so that any projection computed by setProjection() would overwrite it and be
    // noticed.
    director->loadMatrix(Kind::PROJECTION, custom);
    recordDirectorEvents();
    viewRecord.viewportsInPoints.clear();

    // The value 5 is handled just like CUSTOM: the kind is stored, the viewport set and the event
    // sent, but the matrix stays as loaded.
    for (Projection kind : {Projection::CUSTOM, static_cast<Projection>(5)}) {
        director->setProjection(kind);
        EXPECT_EQ(director->getProjection(), kind);
        EXPECT_EQ(director->getMatrix(Kind::PROJECTION), custom);
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(log, (CallLog{"director_projection_changed", "director_projection_changed"}));
    EXPECT_EQ(viewRecord.viewportsInPoints.size(), 2u);
}

TEST_F(DirectorProjectionTest, ZeroWindowSizeLeavesProjectionAlone)
{
    // Without a view the window size is zero, and setProjection() then has no effect: the kind,
    // the matrix and the log all stay as they were.
    startFreshDirectorWithoutView();
    recordDirectorEvents();
    director->setProjection(Projection::ORTHOGRAPHIC_2D);
    EXPECT_EQ(director->getProjection(), Projection::PERSPECTIVE_3D);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(director->getMatrix(Kind::PROJECTION), Mat4::IDENTITY);
}

TEST_F(DirectorProjectionTest, GeometryComesFromViewOrIsZero)
{
    // The frame is 2048 pixels wide at scale 2.4, so 853.33 points are visible. The design width
    // of 960 fills 2304 pixels, 128 too many on each side, which puts the visible origin at x =
    // 128 / 2.4 = 53.33, the same as (960 - 853.33) / 2.
    view->setGeometry(Size(2048, 1536), Size(960, 640), 2.4f, 2.4f, Rect(-128, 0, 2304, 1536), 1);
    EXPECT_NEAR(director->getVisibleSize().width, 2048 / 2.4f, kTolerance);
    EXPECT_NEAR(director->getVisibleOrigin().x, (960 - 2048 / 2.4f) / 2, kTolerance);
    EXPECT_EQ(director->getSafeAreaRect().size, director->getVisibleSize());

    viewRecord.viewportsInPoints.clear();
    director->setViewport();
    ASSERT_EQ(viewRecord.viewportsInPoints.size(), 1u);
    // The viewport covers the whole window size, not just the visible part.
    EXPECT_EQ(viewRecord.viewportsInPoints[0].size, Size(kWidth, kHeight));

    director->setContentScaleFactor(2.0f);
    EXPECT_EQ(director->getWinSizeInPixels(), Size(kWidth * 2, kHeight * 2));

    startFreshDirectorWithoutView();
    EXPECT_EQ(director->getVisibleSize(), Size::ZERO);
    EXPECT_EQ(director->getVisibleOrigin(), Vec2::ZERO);
    EXPECT_EQ(director->getSafeAreaRect().size, Size::ZERO);
}

TEST_F(DirectorProjectionTest, MatrixStacksPushPopAndLoad)
{
    const Mat4 base = translation(1, 0, 0);
    const Mat4 pushed = translation(0, 5, 0);
    director->loadMatrix(Kind::TEXTURE, base);

    // The stack holds a single entry here, and popping leaves it in place, so there is still a
    // matrix on top to read.
    director->popMatrix(Kind::TEXTURE);
    EXPECT_EQ(director->getMatrix(Kind::TEXTURE), base);

    // A push copies the top entry. The load that follows changes only the copy, and the pop brings
    // the base back.
    director->pushMatrix(Kind::TEXTURE);
    EXPECT_EQ(director->getMatrix(Kind::TEXTURE), base);
    director->loadMatrix(Kind::TEXTURE, pushed);
    director->popMatrix(Kind::TEXTURE);
    EXPECT_EQ(director->getMatrix(Kind::TEXTURE), base);

    // The freed slot is reused and written afresh.
    director->pushMatrix(Kind::TEXTURE);
    EXPECT_EQ(director->getMatrix(Kind::TEXTURE), base);
    director->multiplyMatrix(Kind::TEXTURE, pushed);
    EXPECT_EQ(director->getMatrix(Kind::TEXTURE), base * pushed);
    director->loadIdentityMatrix(Kind::TEXTURE);
    EXPECT_EQ(director->getMatrix(Kind::TEXTURE), Mat4::IDENTITY);

    director->pushMatrix(Kind::MODELVIEW, pushed);
    EXPECT_EQ(director->getMatrix(Kind::MODELVIEW), pushed);

    // The pushes made on TEXTURE and MODELVIEW are still open here. The reset discards them and
    // leaves an identity matrix on top of each stack.
    director->resetMatrixStack();
    for (Kind kind : {Kind::MODELVIEW, Kind::PROJECTION, Kind::TEXTURE}) {
        EXPECT_EQ(director->getMatrix(kind), Mat4::IDENTITY);
    }
}

TEST_F(DirectorProjectionTest, UnknownStackKindChangesNothing)
{
    const auto unknown = static_cast<Kind>(7);
    const Mat4 modelView = translation(3, 0, 0);
    director->loadMatrix(Kind::MODELVIEW, modelView);

    director->loadMatrix(unknown, translation(0, 9, 0));
    director->multiplyMatrix(unknown, translation(0, 9, 0));
    director->loadIdentityMatrix(unknown);
    director->pushMatrix(unknown);
    director->popMatrix(unknown);

    // Reading with an unknown kind returns the model view matrix, although writing with one is
    // ignored.
    EXPECT_EQ(director->getMatrix(unknown), modelView);
    EXPECT_EQ(director->getMatrix(Kind::MODELVIEW), modelView);
    director->popMatrix(Kind::MODELVIEW);
    EXPECT_EQ(director->getMatrix(Kind::MODELVIEW), modelView);
}

TEST_F(DirectorProjectionTest, FrameLeavesModelViewStackBalanced)
{
    const Mat4 modelView = translation(4, 4, 0);
    director->loadMatrix(Kind::MODELVIEW, modelView);
    director->runWithScene(RecordingScene::create("scene", &log));
    director->mainLoop();
    // The push and the first pop cancel out. The second pop meets a stack with one entry, which
    // stays, so the matrix loaded before the frame is still on top.
    director->pushMatrix(Kind::MODELVIEW);
    director->popMatrix(Kind::MODELVIEW);
    director->popMatrix(Kind::MODELVIEW);
    EXPECT_EQ(director->getMatrix(Kind::MODELVIEW), modelView);
}

} // namespace
} // namespace qf::test
