// The touches a listener stops following before they end: cancelled for it when it is paused
// (its node left the running scene, covered by a pushed scene, replaced or removed), disabled or
// removed, or the dispatcher disabled; and dropped by everyone once they ended.
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/EventListenerVector.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "scene/Node.h"

#include <algorithm>
#include <new>

namespace qf {

namespace {

// Compares pointers only and never looks inside a touch. The touches that stay keep their order.
void eraseTouches(std::vector<Touch*>* from, const std::vector<Touch*>& touches)
{
    from->erase(std::remove_if(from->begin(), from->end(),
                               [&touches](Touch* touch) {
                                   return std::find(touches.begin(), touches.end(), touch) != touches.end();
                               }),
                from->end());
}

} // namespace

// Filters the touches and updates the listener's list in one step. BEGAN lets every touch through
// and records it, MOVED lets through only recorded ones, and ENDED or CANCELLED also drops them. A
// listener following A that gets MOVED for A and B hears A alone, so one added in the middle of a
// gesture hears nothing of it.
std::vector<Touch*> EventDispatcher::touchesHeardBy(EventListenerTouchAllAtOnce* listener,
                                                    const std::vector<Touch*>& touches, EventTouch::EventCode code)
{
    std::vector<Touch*>& inProgress = listener->_touchesInProgress;
    std::vector<Touch*> heard;
    for (Touch* touch : touches) {
        const auto followed = std::find(inProgress.begin(), inProgress.end(), touch);
        if (code == EventTouch::EventCode::BEGAN) {
            // A touch that begins twice is heard twice but listed once, so a single end clears it.
            if (followed == inProgress.end()) {
                inProgress.push_back(touch);
            }
        } else if (followed == inProgress.end()) {
            continue;
        } else if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
            inProgress.erase(followed);
        }
        heard.push_back(touch);
    }
    return heard;
}

// The listener's list is emptied before any callback runs, so a callback that disables the
// listener again finds nothing left to cancel.
void EventDispatcher::cancelTouchesInProgress(EventListener* listener)
{
    TouchCancellations cancellations;
    takeTouchesInProgress(listener, &cancellations);
    deliverCancellations(&cancellations);
}

// Moves the followed touches into a new cancellation entry and calls nobody. A listener with no
// touches, or of another type, adds no entry.
void EventDispatcher::takeTouchesInProgress(EventListener* listener, TouchCancellations* cancellations)
{
    std::vector<Touch*> touches;
    if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
        touches.swap(static_cast<EventListenerTouchOneByOne*>(listener)->_claimedTouches);
    } else if (listener->getType() == EventListener::Type::TOUCH_ALL_AT_ONCE) {
        touches.swap(static_cast<EventListenerTouchAllAtOnce*>(listener)->_touchesInProgress);
    }
    if (touches.empty()) {
        return;
    }
    Node* node = listener->getAssociatedNode();
    // The listener and its node are retained because a callback may let go of either before its
    // entry is delivered. deliverCancellations gives both references back, so each entry has to
    // pass through it.
    listener->retain();
    if (node) {
        node->retain();
    }
    cancellations->push_back(TouchCancellation{listener, node, std::move(touches)});
}

// Collects from all touch listeners before any of them is told, so no callback runs while the
// arrays are being walked.
void EventDispatcher::takeAllTouchesInProgress(TouchCancellations* cancellations)
{
    forEachTouchListener([cancellations](EventListener* listener) { takeTouchesInProgress(listener, cancellations); });
}

// Called once the dispatcher's own state is settled: the callbacks may add, remove, pause and
// dispatch as any listener callback may.
void EventDispatcher::deliverCancellations(TouchCancellations* cancellations)
{
    // Each entry gets an event of its own. A one-by-one listener is called once per touch with
    // that same event, an all-at-once listener once with all of them. The references are released
    // even when the event could not be allocated.
    for (TouchCancellation& cancellation : *cancellations) {
        auto* event = new (std::nothrow) EventTouch();
        if (event) {
            event->setEventCode(EventTouch::EventCode::CANCELLED);
            event->setTouches(cancellation.touches);
            event->setCurrentTarget(cancellation.node);
            if (cancellation.listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(cancellation.listener);
                for (Touch* touch : cancellation.touches) {
                    // Tested for each touch, since the call before may have emptied the function.
                    if (listener->onTouchCancelled) {
                        listener->onTouchCancelled(touch, event);
                    }
                }
            } else {
                auto* listener = static_cast<EventListenerTouchAllAtOnce*>(cancellation.listener);
                if (listener->onTouchesCancelled) {
                    listener->onTouchesCancelled(cancellation.touches, event);
                }
            }
            // An event script kept names its node only while its listener is called.
            event->setCurrentTarget(nullptr);
            event->release();
        }
        if (cancellation.node) {
            cancellation.node->release();
        }
        cancellation.listener->release();
    }
    // The references are gone by now, so entries left behind would be released twice by another
    // call.
    cancellations->clear();
}

// Drops the touches silently: unlike cancelTouchesInProgress, it runs no callback.
void EventDispatcher::forgetTouchesInProgress(EventListener* listener)
{
    if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
        static_cast<EventListenerTouchOneByOne*>(listener)->_claimedTouches.clear();
    } else if (listener->getType() == EventListener::Type::TOUCH_ALL_AT_ONCE) {
        static_cast<EventListenerTouchAllAtOnce*>(listener)->_touchesInProgress.clear();
    }
}

void EventDispatcher::forgetEndedTouches(const std::vector<Touch*>& touches)
{
    // The touch objects die with their gesture; a later touch may be made at the same address.
    forEachTouchListener([&touches](EventListener* listener) {
        // The type is checked because forEachTouchListener goes by id, and a listener of another
        // type may be filed there.
        if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
            eraseTouches(&static_cast<EventListenerTouchOneByOne*>(listener)->_claimedTouches, touches);
        } else if (listener->getType() == EventListener::Type::TOUCH_ALL_AT_ONCE) {
            eraseTouches(&static_cast<EventListenerTouchAllAtOnce*>(listener)->_touchesInProgress, touches);
        }
    });
}

// Visits the registered listeners under both touch ids. The arrays are walked with iterators, so
// visit must not add or erase entries.
void EventDispatcher::forEachTouchListener(const std::function<void(EventListener*)>& visit) const
{
    for (const EventListener::ListenerID* listenerID :
         {&EventListenerTouchOneByOne::LISTENER_ID, &EventListenerTouchAllAtOnce::LISTENER_ID}) {
        EventListenerVector* listeners = getListeners(*listenerID);
        if (!listeners) {
            continue;
        }
        for (Listeners* array : {listeners->getSceneGraphPriorityListeners(), listeners->getFixedPriorityListeners()}) {
            if (!array) {
                continue;
            }
            for (EventListener* listener : *array) {
                if (listener->isRegistered()) {
                    visit(listener);
                }
            }
        }
    }
}

} // namespace qf
