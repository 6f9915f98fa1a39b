#pragma once

#include "core/events/EventListener.h"

#include <functional>
#include <string>
#include <vector>

namespace qf {

class Touch;

// Receives the touches one at a time. A touch reaches the moved, ended and cancelled callbacks only
// when onTouchBegan returned true for it (the listener claimed it); a swallowing listener keeps its
// claimed touches from the listeners after it. Every claimed touch ends for the listener exactly once:
// in onTouchEnded, or in onTouchCancelled when the listener stops hearing it while it goes on (paused
// as its node leaves the running scene, disabled, removed, or the whole dispatcher disabled). A
// listener that is no longer heard from when its onTouchBegan returns (it disabled or removed itself
// there) claims nothing. The dispatcher calls these callbacks itself.
class EventListenerTouchOneByOne : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerTouchOneByOne* create();

    EventListenerTouchOneByOne();
    ~EventListenerTouchOneByOne() override;

    bool init();
    // True when onTouchBegan is set.
    bool checkAvailable() override;
    // Copies the callbacks and the swallow flag; the copy starts with no claimed touches, whenever it
    // is made, and hears only the touches whose began it accepts itself.
    EventListenerTouchOneByOne* clone() override;

    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;

    // Touches whose began phase this listener accepted and that have not ended or been cancelled for
    // it; not retained.
    std::vector<Touch*> _claimedTouches;
    bool _needSwallow = false;
};

// Receives, per phase, the touches of the event that no swallowing one-by-one listener claimed and
// whose began it heard: a touch that was down before it listened (on the previous screen) never
// reaches it. Each touch it heard begin ends for it exactly once, as for a one-by-one listener's
// claimed touches. The dispatcher calls these callbacks itself.
class EventListenerTouchAllAtOnce : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerTouchAllAtOnce* create();

    EventListenerTouchAllAtOnce();
    ~EventListenerTouchAllAtOnce() override;

    bool init();
    // True when at least one callback is set.
    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

private:
    friend class EventDispatcher;

    // Touches it heard begin that have not ended or been cancelled for it; not retained.
    std::vector<Touch*> _touchesInProgress;
};

} // namespace qf
