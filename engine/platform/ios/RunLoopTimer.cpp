#include "platform/ios/RunLoopTimer.h"

#include "platform/ios/DisplayLink.h"
#include "platform/ios/RunLoop.h"

#include <algorithm>
#include <utility>

namespace qf {

RunLoopTimer::~RunLoopTimer()
{
    stop();
}

void RunLoopTimer::start(double intervalSeconds, Callback callback)
{
    stop();
    DisplayLink* link = DisplayLink::create([this](DisplayLink* firing) { passed(firing); });
    if (!link) {
        return;
    }
    link->retain();
    _link = link;
    _callback = std::move(callback);
    // At most a billion seconds: the due time must stay within the clock's range.
    const double seconds = intervalSeconds > 0.0 ? std::min(intervalSeconds, 1e9) : 0.0;
    _interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    _due = Clock::now() + _interval;
    link->addToRunLoop(RunLoop::getMain());
}

void RunLoopTimer::stop()
{
    DisplayLink* link = std::exchange(_link, nullptr);
    if (link) {
        link->invalidate();
        link->release();
    }
    _callback = nullptr;
}

void RunLoopTimer::passed(DisplayLink* link)
{
    const Clock::time_point now = Clock::now();
    if (link != _link || now < _due) {
        return;
    }
    // Due times stay on the interval's grid, but a pass that came late (a long frame, a stalled
    // loop) fires once, not once for every interval it missed.
    _due += _interval;
    if (_due <= now) {
        _due = now + _interval;
    }
    // A copy: the callback may stop or destroy this timer.
    const Callback callback = _callback;
    if (callback) {
        callback();
    }
}

} // namespace qf
