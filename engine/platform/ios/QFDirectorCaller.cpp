/*
 * Drives the director's main loop from a display link on the main run loop. startMainLoop creates
 * the link, whose callback doCaller makes the view's GL context current and runs one pass;
 * changing the interval stops and restarts it. Lifecycle events set whether the application is
 * active, and while it is not, the link keeps firing but its calls do nothing.
 */
#include "platform/ios/QFDirectorCaller.h"

#include "core/base/Director.h"
#include "platform/ios/DisplayLink.h"
#include "platform/ios/GLView.h"
#include "platform/ios/PlatformGLContext.h"
#include "platform/ios/QFEAGLView.h"
#include "platform/ios/RunLoop.h"

#include <climits>
#include <cmath>
#include <new>

namespace qf {

namespace {

QFDirectorCaller* s_sharedDirectorCaller = nullptr;

constexpr double kRefreshesPerSecond = RefreshClock::kRefreshesPerSecond;

} // namespace

QFDirectorCaller* QFDirectorCaller::sharedDirectorCaller()
{
    if (!s_sharedDirectorCaller) {
        s_sharedDirectorCaller = new (std::nothrow) QFDirectorCaller();
    }
    return s_sharedDirectorCaller;
}

void QFDirectorCaller::destroy()
{
    QFDirectorCaller* caller = s_sharedDirectorCaller;
    if (!caller) {
        return;
    }
    // Cleared first, so a sharedDirectorCaller call made during the teardown creates a new object
    // instead of returning this one.
    s_sharedDirectorCaller = nullptr;
    // Stopped explicitly because release may not destroy the object yet: doCaller holds its own
    // reference while the main loop runs.
    caller->stopMainLoop();
    caller->release();
}

QFDirectorCaller::QFDirectorCaller()
    : _isAppActive(PlatformEvents::getApplicationState() == ApplicationState::ACTIVE)
{
    PlatformEvents::addHandler(this);
}

QFDirectorCaller::~QFDirectorCaller()
{
    PlatformEvents::removeHandler(this);
    stopMainLoop();
}

void QFDirectorCaller::onLifecycle(LifecycleEvent event)
{
    if (event == LifecycleEvent::DID_BECOME_ACTIVE) {
        appDidBecomeActive();
    } else if (event == LifecycleEvent::WILL_RESIGN_ACTIVE) {
        appDidBecomeInactive();
    }
}

void QFDirectorCaller::startMainLoop()
{
    // At most one link is held, so repeated starts do not run the loop twice per refresh.
    stopMainLoop();
    DisplayLink* link = DisplayLink::create([this](DisplayLink* displayLink) { doCaller(displayLink); });
    if (!link) {
        return;
    }
    link->retain();
    link->setFrameInterval(_interval);
    link->addToRunLoop(RunLoop::getMain());
    _displayLink = link;
}

void QFDirectorCaller::stopMainLoop()
{
    if (!_displayLink) {
        return;
    }
    DisplayLink* link = _displayLink;
    // The field is emptied before the link is invalidated, so a nested stop finds nothing and
    // cannot release the link twice.
    _displayLink = nullptr;
    link->invalidate();
    link->release();
}

void QFDirectorCaller::setAnimationInterval(double seconds)
{
    stopMainLoop();
    // Partial refreshes are cut off: an interval worth 2.9 refreshes becomes 2, and one shorter
    // than a refresh becomes 0.
    const double refreshes = std::trunc(seconds * kRefreshesPerSecond);
    // Out-of-range intervals (and NaN) must not reach the integer conversion.
    if (!(refreshes >= 0.0)) {
        _interval = 0;
    } else {
        _interval = refreshes >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(refreshes);
    }
    startMainLoop();
}

void QFDirectorCaller::doCaller(DisplayLink* /*displayLink*/)
{
    if (!_isAppActive) {
        return;
    }
    // The director's end may destroy this driver from inside the main loop.
    retain();
    Director* director = Director::getInstance();
    // A director about to be purged gets its last pass without a switch of context.
    if (!director->isPurgeDirectorInNextLoop()) {
        if (GLView* glView = director->getOpenGLView()) {
            if (auto* eaglView = static_cast<QFEAGLView*>(glView->getEAGLView())) {
                PlatformGLContext::setCurrentContext(eaglView->context());
            }
        }
    }
    director->mainLoop();
    release();
}

} // namespace qf
