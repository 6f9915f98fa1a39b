/*
 * Turns the platform's touches into touch events in design units. Each phase first offers its
 * touches to the overlay registry, then matches the rest by platform id against slots shared by
 * every GL view, so a move or an end has an effect only after a begin took a slot. The slot holds
 * the reference made at the begin; an end or cancel empties the slot, dispatches the touch and
 * releases it last. Each phase refills its own event object on every call.
 */
#include "platform/ios/GLView.h"

#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "platform/ios/overlay/OverlayRegistry.h"

#include <new>
#include <unordered_map>

namespace qf {

namespace {

constexpr int kTouchSlotCount = EventTouch::MAX_TOUCHES;

// The touches live between began and ended or cancelled, shared by every GL view of the process.
struct TouchSlots {
    TouchSlots() { slotsByPlatformId.max_load_factor(1.0f); }

    // Lowest free slot, or -1 when all are taken.
    int takeFreeSlot()
    {
        // With slots 0 and 2 in use the mask is binary 101, so slot 1 is taken and the mask
        // becomes 111.
        for (int slot = 0; slot < kTouchSlotCount; ++slot) {
            if ((usedMask & (1 << slot)) == 0) {
                usedMask |= 1 << slot;
                return slot;
            }
        }
        return -1;
    }

    // Clears all three records of a slot together, since a leftover map entry would lead later
    // moves to an empty slot. The touch is not released here: the caller must already hold its
    // pointer and release it.
    void freeSlot(int slot, intptr_t platformId)
    {
        touches[slot] = nullptr;
        usedMask &= ~(1 << slot);
        slotsByPlatformId.erase(platformId);
    }

    Touch* touches[kTouchSlotCount] = {};
    int32_t usedMask = 0;
    std::unordered_map<intptr_t, int32_t> slotsByPlatformId;
};

TouchSlots& touchSlots()
{
    // Never destroyed: touches still down at exit are simply left.
    static TouchSlots* slots = new TouchSlots();
    return *slots;
}

void dispatchTouchEvent(EventTouch* event, EventTouch::EventCode code)
{
    event->setEventCode(code);
    // Without a dispatcher the event is dropped, but the callers still keep their slots and
    // references in order.
    if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher()) {
        dispatcher->dispatchEvent(event);
    }
}

} // namespace

Vec2 GLView::surfacePointToDesign(float x, float y) const
{
    // Removes the viewport's offset before the scale: with an origin of 100 and a scale of 2,
    // surface position 300 gives (300 - 100) / 2 = 100. The y axis still points down.
    return Vec2((x - _viewPortRect.origin.x) / _scaleX, (y - _viewPortRect.origin.y) / _scaleY);
}

// The registry gets a callback that enters this method again with the touches it passes on. A true
// result ends this call, so the touches are not handled a second time; the move and end methods
// work the same way.
void GLView::handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[])
{
    // Touches taken by an overlay view never reach the scene.
    if (overlay::OverlayRegistry::getInstance().routeTouches(
            overlay::TouchPhase::Began, count, ids, xs, ys, getContentScaleFactor(),
            [this](int n, const intptr_t* i, const float* x, const float* y) { handleTouchesBegin(n, i, x, y); })) {
        return;
    }
    EventTouch* event = _touchEvents[static_cast<int>(EventTouch::EventCode::BEGAN)];
    if (!event) {
        return;
    }
    event->clearTouches();
    TouchSlots& slots = touchSlots();
    std::vector<Touch*> began;
    for (int i = 0; i < count; ++i) {
        // An id that is already down is skipped. A second touch for it would take another slot,
        // but emplace would keep the old map entry, so an end could never free the new slot.
        if (slots.slotsByPlatformId.count(ids[i]) != 0) {
            continue;
        }
        auto* touch = new (std::nothrow) Touch();
        if (!touch) {
            continue;
        }
        const int slot = slots.takeFreeSlot();
        if (slot < 0) {
            // With all 15 slots taken, a further touch is dropped. Its id never enters the map, so
            // its later moves and its end are skipped too.
            touch->release();
            continue;
        }
        slots.touches[slot] = touch;
        const Vec2 point = surfacePointToDesign(xs[i], ys[i]);
        touch->setTouchInfo(slot, point.x, point.y, 0.0f, 0.0f);
        slots.slotsByPlatformId.emplace(ids[i], slot);
        began.push_back(touch);
    }
    if (began.empty()) {
        return;
    }
    event->setTouches(began);
    dispatchTouchEvent(event, EventTouch::EventCode::BEGAN);
}

void GLView::handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[])
{
    handleTouchesMove(count, ids, xs, ys, nullptr, nullptr);
}

void GLView::handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[],
                               const float forces[], const float maxForces[])
{
    if (overlay::OverlayRegistry::getInstance().routeTouches(
            overlay::TouchPhase::Moved, count, ids, xs, ys, getContentScaleFactor(),
            [this](int n, const intptr_t* i, const float* x, const float* y) { handleTouchesMove(n, i, x, y); })) {
        return;
    }
    EventTouch* event = _touchEvents[static_cast<int>(EventTouch::EventCode::MOVED)];
    if (!event) {
        return;
    }
    event->clearTouches();
    TouchSlots& slots = touchSlots();
    std::vector<Touch*> moved;
    for (int i = 0; i < count; ++i) {
        const auto found = slots.slotsByPlatformId.find(ids[i]);
        // Ids without a slot belong to touches that were never accepted or have already finished.
        if (found == slots.slotsByPlatformId.end()) {
            continue;
        }
        Touch* touch = slots.touches[found->second];
        if (!touch) {
            return;
        }
        // The limits are inclusive: in a design area 480 wide, x = 480 still passes and 480.5 does
        // not.
        const Vec2 point = surfacePointToDesign(xs[i], ys[i]);
        // A finger over the borders outside the design area holds back the whole move.
        if (point.x < 0 || point.y < 0 || point.x > _designResolutionSize.width ||
            point.y > _designResolutionSize.height) {
            return;
        }
        touch->setTouchInfo(found->second, point.x, point.y, forces ? forces[i] : 0.0f,
                            maxForces ? maxForces[i] : 0.0f);
        moved.push_back(touch);
    }
    if (moved.empty()) {
        return;
    }
    event->setTouches(moved);
    dispatchTouchEvent(event, EventTouch::EventCode::MOVED);
}

void GLView::handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[])
{
    handleTouchesOfEndOrCancel(static_cast<int>(EventTouch::EventCode::ENDED), count, ids, xs, ys);
}

void GLView::handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[])
{
    handleTouchesOfEndOrCancel(static_cast<int>(EventTouch::EventCode::CANCELLED), count, ids, xs, ys);
}

// The event code picks the event object and is cast back for the dispatch, so it must be that of
// ended or cancelled; a code other than ended is routed as cancelled.
void GLView::handleTouchesOfEndOrCancel(int eventCode, int count, const intptr_t ids[], const float xs[],
                                        const float ys[])
{
    const overlay::TouchPhase phase = eventCode == static_cast<int>(EventTouch::EventCode::ENDED)
                                          ? overlay::TouchPhase::Ended
                                          : overlay::TouchPhase::Cancelled;
    if (overlay::OverlayRegistry::getInstance().routeTouches(
            phase, count, ids, xs, ys, getContentScaleFactor(),
            [this, eventCode](int n, const intptr_t* i, const float* x, const float* y) {
                handleTouchesOfEndOrCancel(eventCode, n, i, x, y);
            })) {
        return;
    }
    EventTouch* event = _touchEvents[eventCode];
    if (!event) {
        return;
    }
    event->clearTouches();
    TouchSlots& slots = touchSlots();
    std::vector<Touch*> finished;
    for (int i = 0; i < count; ++i) {
        const auto found = slots.slotsByPlatformId.find(ids[i]);
        if (found == slots.slotsByPlatformId.end()) {
            continue;
        }
        // Copied out because freeing the slot erases the map entry that the iterator points to.
        const int32_t slot = found->second;
        Touch* touch = slots.touches[slot];
        if (!touch) {
            // Nothing is dispatched; the touches already taken out of their slots go now.
            for (Touch* taken : finished) {
                taken->release();
            }
            return;
        }
        // Unlike a move, an end is not checked against the design area, so a finger lifted over
        // the borders still finishes its touch.
        const Vec2 point = surfacePointToDesign(xs[i], ys[i]);
        touch->setTouchInfo(slot, point.x, point.y, 0.0f, 0.0f);
        finished.push_back(touch);
        // Freed before the dispatch, so the slot and the id can be used again while listeners run.
        // An id given twice in one call is found only the first time.
        slots.freeSlot(slot, ids[i]);
    }
    if (finished.empty()) {
        return;
    }
    event->setTouches(finished);
    dispatchTouchEvent(event, static_cast<EventTouch::EventCode>(eventCode));
    // The slots let go of these touches above; listeners that keep one have retained it.
    for (Touch* touch : finished) {
        touch->release();
    }
}

} // namespace qf
