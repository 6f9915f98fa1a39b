#pragma once

#include "platform/ios/PlatformEvents.h"

namespace qf::experimental {

// Puts the audio session into the ambient category and keeps the OpenAL context detached while the
// system interrupts the application's sound, reattaching it when the interruption ends; pauses the
// director when the application becomes active while still interrupted and resumes it at the end.
// Registered with the platform events from construction to destruction (the base class removes
// it). Main thread only.
class AudioEngineSessionHandler : public PlatformEventHandler {
public:
    AudioEngineSessionHandler();

    void onAudioSessionInterruption(AudioSessionInterruption interruption) override;
    void onLifecycle(LifecycleEvent event) override;

private:
    void handleWillResignActive();
    void handleDidBecomeActive();
};

} // namespace qf::experimental
