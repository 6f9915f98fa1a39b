#pragma once

#include "core/math/Geometry.h"

#include <cstdint>
#include <string>

namespace qf {
namespace overlay {

class OverlayPainter;

// Something native shown above the GL scene (an edit field, a web page, a video picture, an ad): a
// frame in window pixels (origin at the window's upper-left corner, y growing downwards), shown or
// hidden, drawn by the overlay pass after the scene, offered the touches that begin inside it and,
// while it holds the keyboard focus, typed text. A view placed at a node's box follows the node's
// drawing: it shows only in frames whose scene drew the node (so not under a hidden ancestor). A
// view kind derives from it and overrides what it needs. Owned by whoever made it (normally its
// widget); it leaves the registry when destroyed. Main thread only.
class OverlayView {
public:
    OverlayView() = default;
    virtual ~OverlayView();
    OverlayView(const OverlayView&) = delete;
    OverlayView& operator=(const OverlayView&) = delete;

    void setFrame(const Rect& frameInWindowPixels) { _frame = frameInWindowPixels; }
    const Rect& getFrame() const { return _frame; }
    void setVisible(bool visible);
    bool isVisible() const { return _visible; }
    // Makes the view follow its node's drawing: from then on it shows only when its node called
    // markDrawn since the overlay pass before (each pass settles it for the touches up to the next).
    void setFollowsNode(bool follows) { _followsNode = follows; }
    // Its node was drawn in the frame now being made (from the node's draw).
    void markDrawn();
    // Whether the view shows now: visible and, when it follows a node, drawn with it at the last
    // overlay pass. Only shown views are drawn and offered touches; a hidden or unshown view keeps
    // the keyboard focus.
    bool isShown() const { return _visible && (!_followsNode || _drawnAtLastPass); }
    // Whether the window point (pixels) lies in the frame; the right and bottom edges are outside.
    bool contains(const Vec2& windowPoint) const;

    // Draws the view with the painter, in window pixels. Runs once per presented frame while visible.
    virtual void draw(OverlayPainter& painter) { (void)painter; }

    // A touch that began in the frame of the topmost visible view: true takes it (it then reaches
    // only this view, up to its end or cancel, and never the scene); false lets the views below and
    // then the scene have it.
    virtual bool onTouchBegan(intptr_t id, const Vec2& windowPoint)
    {
        (void)id;
        (void)windowPoint;
        return false;
    }
    virtual void onTouchMoved(intptr_t id, const Vec2& windowPoint)
    {
        (void)id;
        (void)windowPoint;
    }
    virtual void onTouchEnded(intptr_t id, const Vec2& windowPoint)
    {
        (void)id;
        (void)windowPoint;
    }
    virtual void onTouchCancelled(intptr_t id, const Vec2& windowPoint)
    {
        (void)id;
        (void)windowPoint;
    }

    // Whether it shows changed (isShown): a view with a native window of its own shows or hides it.
    virtual void onShownChanged(bool shown) { (void)shown; }

    // The keyboard focus came (true) or went (false).
    virtual void onFocusChanged(bool focused) { (void)focused; }
    // Text typed while the view holds the focus (UTF-8); true when used.
    virtual bool onTextInput(const std::string& text)
    {
        (void)text;
        return false;
    }
    // Text an input method is composing while the view holds the focus (UTF-8; empty when the
    // composition ends); true when used.
    virtual bool onTextEditing(const std::string& text)
    {
        (void)text;
        return false;
    }
    // A key pressed (down) or released while the view holds the focus (SDL key code); true when used.
    virtual bool onKey(int32_t keyCode, bool down)
    {
        (void)keyCode;
        (void)down;
        return false;
    }

private:
    friend class OverlayRegistry;

    // For the overlay pass: settles whether the view was drawn with its node since the pass before,
    // telling the view when that changed what it shows.
    void settleDrawn(uint64_t pass);

    Rect _frame;
    bool _visible = true;
    bool _followsNode = false;
    bool _drawnAtLastPass = false;
    // The overlay pass the node's last draw came before.
    uint64_t _drawnBeforePass = UINT64_MAX;
};

} // namespace overlay
} // namespace qf
