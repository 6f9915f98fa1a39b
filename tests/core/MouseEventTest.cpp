/*
 * Checks what a mouse event stores and what it derives from successive cursor positions. The first
 * position fixes the start point, and later ones push the current point into the previous one.
 * View coordinates count y downwards from the top, while the locations and deltas of the last test
 * are in GL coordinates with y upwards, which is why that test runs on the director fixture.
 */
#include "DirectorFixture.h"

#include "core/events/EventMouse.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

TEST(MouseEvent, StartsWithoutButtonOrPosition)
{
    EventMouse event(EventMouse::MouseEventType::MOVE);
    EXPECT_EQ(event.getType(), Event::Type::MOUSE);
    EXPECT_EQ(event.getMouseEventType(), EventMouse::MouseEventType::MOVE);
    EXPECT_EQ(event.getMouseButton(), EventMouse::NO_BUTTON);
    EXPECT_EQ(event.getCursorX(), 0.0f);
    EXPECT_EQ(event.getCursorY(), 0.0f);
    EXPECT_EQ(event.getScrollX(), 0.0f);
    EXPECT_EQ(event.getScrollY(), 0.0f);
    EXPECT_EQ(event.getLocationInView(), Vec2::ZERO);
}

TEST(MouseEvent, FirstPositionIsStartAndPreviousPoint)
{
    EventMouse event(EventMouse::MouseEventType::MOVE);
    event.setCursorPosition(3.0f, 4.0f);
    EXPECT_EQ(event.getStartLocationInView(), Vec2(3.0f, 4.0f));
    EXPECT_EQ(event.getLocationInView(), Vec2(3.0f, 4.0f));
    // The first move is not measured from the view's origin.
    EXPECT_EQ(event.getPreviousLocationInView(), Vec2(3.0f, 4.0f));
    EXPECT_EQ(event.getCursorX(), 3.0f);
    EXPECT_EQ(event.getCursorY(), 4.0f);
}

TEST(MouseEvent, LaterPositionsKeepStartAndShiftPrevious)
{
    EventMouse event(EventMouse::MouseEventType::MOVE);
    event.setCursorPosition(3.0f, 4.0f);
    event.setCursorPosition(5.0f, 9.0f);
    // A third position is needed to tell start and previous apart: after two, both would be (3,
    // 4).
    event.setCursorPosition(6.0f, 1.0f);
    EXPECT_EQ(event.getStartLocationInView(), Vec2(3.0f, 4.0f));
    EXPECT_EQ(event.getPreviousLocationInView(), Vec2(5.0f, 9.0f));
    EXPECT_EQ(event.getLocationInView(), Vec2(6.0f, 1.0f));
}

TEST(MouseEvent, StoresButtonAndScrollData)
{
    EventMouse event(EventMouse::MouseEventType::SCROLL);
    event.setMouseButton(2);
    // Different values with different signs reveal swapped axes or a lost sign.
    event.setScrollData(-1.5f, 4.0f);
    EXPECT_EQ(event.getMouseButton(), 2);
    EXPECT_EQ(event.getScrollX(), -1.5f);
    EXPECT_EQ(event.getScrollY(), 4.0f);
}

class MouseLocationTest : public test::DirectorTest {};

TEST_F(MouseLocationTest, FirstDeltaIsZeroAndLocationsAreInGLCoordinates)
{
    director->setProjection(Director::ProjectionKind::ORTHOGRAPHIC_2D);
    EventMouse event(EventMouse::MouseEventType::MOVE);
    event.setCursorPosition(3.0f, 4.0f);
    EXPECT_NEAR(event.getDelta().x, 0.0f, 1e-3f);
    EXPECT_NEAR(event.getDelta().y, 0.0f, 1e-3f);
    EXPECT_NEAR(event.getLocation().x, 3.0f, 1e-3f);
    EXPECT_NEAR(event.getLocation().y, kHeight - 4.0f, 1e-3f);

    event.setCursorPosition(5.0f, 10.0f);
    EXPECT_NEAR(event.getDelta().x, 2.0f, 1e-3f);
    // In GL coordinates y went from kHeight - 4 to kHeight - 10, so the delta is -6 although the
    // view's y grew by 6.
    EXPECT_NEAR(event.getDelta().y, -6.0f, 1e-3f);
    EXPECT_NEAR(event.getStartLocation().y, kHeight - 4.0f, 1e-3f);
    // After two positions the previous point is still the start point, hence the same height in
    // both checks.
    EXPECT_NEAR(event.getPreviousLocation().y, kHeight - 4.0f, 1e-3f);
}

} // namespace
} // namespace qf
