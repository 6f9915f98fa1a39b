#pragma once

#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {
namespace overlay {

class OverlayView;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// The one place every overlay view is known: their stacking order (later added, or raised, is on
// top), the touches each has taken, the view holding the keyboard focus, and the overlay pass that
// draws the visible views after the scene. Views are not owned. Main thread only.
class OverlayRegistry {
public:
    static OverlayRegistry& getInstance();

    // Adds the view on top (or raises it when already there).
    void add(OverlayView* view);
    // Removes the view; its touches are forgotten and it loses the focus. Unknown views are ignored.
    void remove(OverlayView* view);
    bool contains(const OverlayView* view) const;
    // Bottom first.
    const std::vector<OverlayView*>& views() const { return _views; }
    // The topmost shown view whose frame holds the window point, or null.
    OverlayView* viewAt(const Vec2& windowPoint) const;

    // The focus moves to view (null: to nobody); the old and new holders are told, in that order.
    // A view that is not registered cannot take it.
    void setFocus(OverlayView* view);
    OverlayView* getFocus() const { return _focus; }
    // Text or a key for the focused view; false when none holds the focus or it did not use it.
    bool deliverText(const std::string& text);
    bool deliverKey(int32_t keyCode, bool down);
    bool deliverEditing(const std::string& text);

    // Called by the GL view with every touch batch, in window pixels. Touches that began in a view
    // that took them go to that view; when some were taken, forward runs with the others (so the
    // scene sees only those) and the answer is true; otherwise nothing is forwarded and the answer is
    // false (the caller goes on with the whole batch).
    using Forward = std::function<void(int count, const intptr_t ids[], const float xs[], const float ys[])>;
    bool routeTouches(TouchPhase phase, int count, const intptr_t ids[], const float xs[], const float ys[],
                      float pixelsPerPoint, const Forward& forward);

    // The part of the window the game's view shows in (window pixels): the GL view's frame where it
    // sits in the window, cut to the window. Views placed at nodes' boxes (web pages, videos) are cut
    // to it, so that no native view is ever larger than what the game's view can show. Unbounded
    // while there is no GL view.
    static Rect visibleArea();
    // The part of rect inside the visible area; where none is, an empty rect at the area's point
    // nearest to rect.
    static Rect cutToVisibleArea(const Rect& rect);

    // The overlay pass: settles which views show (those that follow a node show when it was drawn
    // since the pass before), then draws every view that shows, bottom first, into the bound
    // framebuffer of width × height pixels, and leaves the GL state it touched as it found it. No GL
    // call is made while no view shows.
    void drawPass(int width, int height);
    // Overlay passes so far (the pass a node's draw now comes before).
    uint64_t passCount() const { return _passes; }

private:
    OverlayRegistry() = default;

    std::vector<OverlayView*> _views;
    std::unordered_map<intptr_t, OverlayView*> _capturedTouches;
    OverlayView* _focus = nullptr;
    uint64_t _passes = 0;
    // Set while forwarding the untaken touches, which must not be routed again.
    bool _forwarding = false;
};

} // namespace overlay
} // namespace qf
