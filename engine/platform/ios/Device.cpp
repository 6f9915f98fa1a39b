/*
 * Answers device questions and passes device settings on: density is worked out from the window's
 * scale and the interface idiom, accelerometer calls go to the shared dispatcher, and the
 * keep-awake setting goes to SDL's screen saver switch. Vibration is only logged.
 */
#include "platform/ios/Device.h"

#include "core/base/Log.h"
#include "platform/ios/PlatformWindow.h"
#include "platform/ios/QFAccelerometerDispatcher.h"
#include "platform/ios/UserInterfaceIdiom.h"

#include <SDL.h>

namespace qf {

namespace {

// Dots per inch at a screen scale of 1.
constexpr int kPadDensity = 132;
constexpr int kPhoneDensity = 163;

// -1 until getDPI first computes the density; that result is then kept, whatever happens to the
// window's scale.
int s_dpi = -1;

} // namespace

int Device::getDPI()
{
    if (s_dpi != -1) {
        return s_dpi;
    }
    const PlatformWindow* window = PlatformWindow::getMain();
    const float scale = window ? window->getScreenScale() : 1.0f;
    const int density = currentUserInterfaceIdiom() == UserInterfaceIdiom::Pad ? kPadDensity : kPhoneDensity;
    // A phone at scale 2 gives 326.
    s_dpi = static_cast<int>(scale * static_cast<float>(density));
    return s_dpi;
}

void Device::setAccelerometerEnabled(bool enabled)
{
    QFAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerEnabled(enabled);
}

void Device::setAccelerometerInterval(float interval)
{
    QFAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerInterval(interval);
}

void Device::setKeepScreenOn(bool keepScreenOn)
{
    // Without a video subsystem (no window yet, or none at all) both calls do nothing.
    if (keepScreenOn) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

void Device::vibrate(float duration)
{
    log("Device: vibrate for %.2f s (this device has no vibration motor)", static_cast<double>(duration));
}

} // namespace qf
