/*
 * Detaches the OpenAL context while the audio session is interrupted and attaches it again
 * afterwards, depending on whether the application is active. What cannot be done at the moment of
 * the interruption's begin or end is noted in a static flag, and the next resign or activation
 * acts on it. The context is asked from the engine at each restore, so null is set when there is
 * none.
 */
#include "audio/AudioEngineSessionHandler.h"

#include "audio/AudioEngineImpl.h"
#include "audio/AudioLog.h"
#include "core/base/Director.h"
#include "platform/ios/AudioSession.h"

#include <AL/alc.h>

namespace qf::experimental {

namespace {

// Shared by every handler and kept for the whole process, as the session they describe is.
bool s_sessionInterrupted = false;
// An interruption ended while the application was not active: restore at the next activation.
bool s_resumeOnBecomingActive = false;
// An interruption began while the application was active: detach when it resigns.
bool s_pauseOnResignActive = false;

bool isApplicationActive()
{
    return PlatformEvents::getApplicationState() == ApplicationState::ACTIVE;
}

} // namespace

AudioEngineSessionHandler::AudioEngineSessionHandler()
{
    PlatformEvents::addHandler(this);
    // The ambient category mixes with other applications' audio and obeys the silent switch. A
    // refusal is only logged, and the handler stays registered.
    if (!AudioSession::setCategory(AudioSessionCategory::AMBIENT)) {
        audioLog("E/AudioEngine-inl (117): Fail to set audio session.");
    }
}

void AudioEngineSessionHandler::onAudioSessionInterruption(AudioSessionInterruption interruption)
{
    if (interruption == AudioSessionInterruption::BEGAN) {
        s_sessionInterrupted = true;
        if (!isApplicationActive()) {
            audioLog("D/AudioEngine-inl (137): AVAudioSessionInterruptionTypeBegan, application != "
                     "UIApplicationStateActive, alcMakeContextCurrent(nullptr)");
            alcMakeContextCurrent(nullptr);
        } else {
            audioLog("D/AudioEngine-inl (142): AVAudioSessionInterruptionTypeBegan, application == "
                     "UIApplicationStateActive, pauseOnResignActive = true");
            s_pauseOnResignActive = true;
        }
    } else if (interruption == AudioSessionInterruption::ENDED) {
        s_sessionInterrupted = false;
        if (isApplicationActive()) {
            audioLog("D/AudioEngine-inl (153): AVAudioSessionInterruptionTypeEnded, application == "
                     "UIApplicationStateActive, alcMakeContextCurrent(s_ALContext)");
            // The session is made active first, so that the context comes back to a session that
            // can play.
            AudioSession::setActive(true);
            alcMakeContextCurrent(AudioEngineImpl::getContext());
            Director* director = Director::getInstance();
            // handleDidBecomeActive pauses the director when the application returns during an
            // interruption; this is the matching resume.
            if (director->isPaused()) {
                audioLog("D/AudioEngine-inl (159): AVAudioSessionInterruptionTypeEnded, director was paused, try "
                         "to resume it.");
                director->resume();
            }
        } else {
            audioLog("D/AudioEngine-inl (165): AVAudioSessionInterruptionTypeEnded, application != "
                     "UIApplicationStateActive, resumeOnBecomingActive = true");
            s_resumeOnBecomingActive = true;
        }
    }
}

void AudioEngineSessionHandler::onLifecycle(LifecycleEvent event)
{
    if (event == LifecycleEvent::WILL_RESIGN_ACTIVE) {
        handleWillResignActive();
    } else if (event == LifecycleEvent::DID_BECOME_ACTIVE) {
        handleDidBecomeActive();
    }
}

void AudioEngineSessionHandler::handleWillResignActive()
{
    audioLog("D/AudioEngine-inl (172): UIApplicationWillResignActiveNotification");
    if (s_pauseOnResignActive) {
        // Cleared so that a later resign, without a new interruption, leaves the context attached.
        s_pauseOnResignActive = false;
        audioLog("D/AudioEngine-inl (176): UIApplicationWillResignActiveNotification, alcMakeContextCurrent(nullptr)");
        alcMakeContextCurrent(nullptr);
    }
}

void AudioEngineSessionHandler::handleDidBecomeActive()
{
    audioLog("D/AudioEngine-inl (182): UIApplicationDidBecomeActiveNotification");
    if (s_resumeOnBecomingActive) {
        s_resumeOnBecomingActive = false;
        audioLog("D/AudioEngine-inl (186): UIApplicationDidBecomeActiveNotification, "
                 "alcMakeContextCurrent(s_ALContext)");
        if (!AudioSession::setCategory(AudioSessionCategory::AMBIENT)) {
            audioLog("E/AudioEngine-inl (190): Fail to set audio session.");
            return;
        }
        AudioSession::setActive(true);
        alcMakeContextCurrent(AudioEngineImpl::getContext());
    } else if (s_sessionInterrupted) {
        // Reached, for example, when an interruption begins while active, the application resigns
        // (the context is detached) and becomes active again before the end is reported. The game
        // then stands still until that end arrives, which restores the context and resumes the
        // director.
        audioLog("D/AudioEngine-inl (198): Audio session is still interrupted, pause director!");
        Director::getInstance()->pause();
    }
}

} // namespace qf::experimental
