#pragma once

#include "core/events/Event.h"
#include "core/math/Vec2.h"

#include <cstdint>

namespace qf {

// A mouse action with the cursor position and scroll amounts. Points are kept in view coordinates;
// the getLocation family converts them to GL coordinates through the director. Main thread only.
class EventMouse : public Event {
public:
    // Values outside the table name no mouse action; listeners then call none of their callbacks.
    enum class MouseEventType : int32_t {
        NONE = 0,
        DOWN = 1,
        UP = 2,
        MOVE = 3,
        SCROLL = 4,
    };

    static constexpr int32_t NO_BUTTON = -1;

    explicit EventMouse(MouseEventType mouseEventType);
    ~EventMouse() override;

    MouseEventType getMouseEventType() const { return _mouseEventType; }
    int32_t getMouseButton() const { return _mouseButton; }
    void setMouseButton(int32_t button) { _mouseButton = button; }

    // The previous point becomes the old point and the point becomes (x, y); the first call makes
    // (x, y) the start and the previous point too, so the first delta is zero.
    void setCursorPosition(float x, float y);
    float getCursorX() const { return _x; }
    float getCursorY() const { return _y; }

    void setScrollData(float scrollX, float scrollY)
    {
        _scrollX = scrollX;
        _scrollY = scrollY;
    }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }

    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }

    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    // getLocation() minus getPreviousLocation().
    Vec2 getDelta() const;

private:
    MouseEventType _mouseEventType;
    int32_t _mouseButton = NO_BUTTON;
    float _x = 0.0f;
    float _y = 0.0f;
    float _scrollX = 0.0f;
    float _scrollY = 0.0f;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
};

} // namespace qf
