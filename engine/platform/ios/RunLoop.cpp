#include "platform/ios/RunLoop.h"

#include "platform/ios/MainContext.h"
#include "platform/ios/MainQueue.h"
#include "platform/ios/PlatformEvents.h"
#include "platform/ios/PlatformWindow.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qf {

namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id s_mainThreadId = std::this_thread::get_id();

} // namespace

RunLoop* RunLoop::getMain()
{
    // Never destroyed: links still registered at exit must not be released into a torn-down engine.
    static RunLoop* mainLoop = new RunLoop();
    return mainLoop;
}

bool RunLoop::isMainThread()
{
    return std::this_thread::get_id() == s_mainThreadId;
}

void RunLoop::addDisplayLink(DisplayLink* link)
{
    if (!link || hasDisplayLink(link)) {
        return;
    }
    link->retain();
    link->_runLoop = this;
    _links.push_back(link);
}

void RunLoop::removeDisplayLink(DisplayLink* link)
{
    const auto found = std::find(_links.begin(), _links.end(), link);
    if (found == _links.end()) {
        return;
    }
    _links.erase(found);
    link->_runLoop = nullptr;
    link->release();
}

bool RunLoop::hasDisplayLink(const DisplayLink* link) const
{
    return std::find(_links.begin(), _links.end(), link) != _links.end();
}

void RunLoop::refreshDisplays(int refreshes)
{
    const std::vector<DisplayLink*> snapshot = _links;
    for (DisplayLink* link : snapshot) {
        link->retain();
    }
    for (DisplayLink* link : snapshot) {
        if (hasDisplayLink(link)) {
            link->displayRefreshed(refreshes);
        }
    }
    for (DisplayLink* link : snapshot) {
        link->release();
    }
}

RefreshClock::TimePoint RunLoop::runOnce(RefreshClock::TimePoint now)
{
    if (PlatformWindow* window = PlatformWindow::getMain()) {
        window->pumpEvents();
    }
    MainQueue::drain();
    MainContext::dispatchPending();
    const int refreshes = _clock.advance(now);
    if (refreshes > 0) {
        refreshDisplays(refreshes);
    }
    return _clock.nextRefresh();
}

void RunLoop::run()
{
    _stopRequested = false;
    if (PlatformEvents::getApplicationState() == ApplicationState::INACTIVE) {
        PlatformEvents::post(PlatformEvent::lifecycle(LifecycleEvent::DID_BECOME_ACTIVE));
    }
    while (!_stopRequested && PlatformEvents::getApplicationState() != ApplicationState::TERMINATED) {
        const RefreshClock::TimePoint next = runOnce(std::chrono::steady_clock::now());
        if (_stopRequested || PlatformEvents::getApplicationState() == ApplicationState::TERMINATED) {
            break;
        }
        // Work handed over by other threads runs as soon as it arrives, as on the device's main
        // queue; window events wait at most one refresh.
        MainQueue::waitForWork(next);
    }
}

} // namespace qf
