/*
 * Turns display refreshes into paced calls of a target. The clock converts steady time into a
 * number of due refreshes; a link adds such numbers up and calls its target once its frame
 * interval is reached.
 */
#include "platform/ios/DisplayLink.h"

#include "platform/ios/RunLoop.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace qf {

DisplayLink* DisplayLink::create(Target target)
{
    auto* link = new (std::nothrow) DisplayLink(std::move(target));
    if (link) {
        link->autorelease();
    }
    return link;
}

DisplayLink::DisplayLink(Target target) : _target(std::move(target))
{
}

DisplayLink::~DisplayLink() = default;

void DisplayLink::addToRunLoop(RunLoop* runLoop)
{
    if (runLoop == _runLoop) {
        return;
    }
    invalidate();
    if (runLoop) {
        runLoop->addDisplayLink(this);
    }
}

void DisplayLink::invalidate()
{
    if (_runLoop) {
        _runLoop->removeDisplayLink(this);
    }
}

void DisplayLink::displayRefreshed(int refreshes)
{
    if (refreshes <= 0) {
        return;
    }
    const int64_t frameInterval = std::max<int32_t>(_frameInterval, 1);
    _pendingRefreshes += refreshes;
    if (_pendingRefreshes < frameInterval) {
        return;
    }
    // With an interval of 2 and 5 refreshes pending, the target runs once and 1 stays pending.
    _pendingRefreshes %= frameInterval;
    // The target may release this link.
    retain();
    if (_target) {
        _target(this);
    }
    release();
}

int RefreshClock::advance(TimePoint now)
{
    if (!_started) {
        _started = true;
        _next = now + kPeriod;
        return 1;
    }
    if (now < _next) {
        return 0;
    }
    const int64_t due = (now - _next) / kPeriod + 1;
    // Steps by whole periods from the old deadline, so lateness does not add up: 2.5 periods late
    // gives 3 due, and the next refresh half a period ahead.
    _next += due * kPeriod;
    return static_cast<int>(std::min<int64_t>(due, INT_MAX));
}

} // namespace qf
