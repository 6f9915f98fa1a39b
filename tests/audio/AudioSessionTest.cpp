/*
 * Posts interruption and lifecycle notifications to a running sound engine and checks, after each
 * one, the exact text printed to stdout, whether the engine's OpenAL context is still current and
 * whether the director is paused. The parameterized test replays a table of scenarios. Engine,
 * session and application state carry over from step to step, so the order of steps within a
 * scenario is part of what is tested. Two plain tests post the same begin and end pair by hand,
 * once with the engine running and once after it was ended.
 */
#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEngineImpl.h"
#include "core/base/Director.h"
#include "platform/ios/AudioSession.h"
#include "platform/ios/PlatformEvents.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;
using experimental::AudioEngineImpl;

// One platform notification and what must follow it.
struct Step {
    PlatformEvent event;
    // In printing order and without line breaks. The whole output is compared, so an unexpected
    // extra line fails the step as well as a missing one.
    std::vector<std::string> lines;
    // False only requires that the engine's context is not the current one.
    bool contextAttached;
    bool directorPaused;
};

struct Scenario {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Applied after the engine is initialized, which therefore happens under the fixture's ACTIVE
    // state.
    ApplicationState initialState;
    std::vector<Step> steps;
};

PlatformEvent began()
{
    return PlatformEvent::audioSessionInterruption(AudioSessionInterruption::BEGAN);
}

PlatformEvent ended()
{
    return PlatformEvent::audioSessionInterruption(AudioSessionInterruption::ENDED);
}

PlatformEvent resign()
{
    return PlatformEvent::lifecycle(LifecycleEvent::WILL_RESIGN_ACTIVE);
}

PlatformEvent becomeActive()
{
    return PlatformEvent::lifecycle(LifecycleEvent::DID_BECOME_ACTIVE);
}

// The expected texts are compared character by character, including the number in parentheses, so
// a change to a log line's text or number must be repeated here.
const char* const kBeganInactive = "D/AudioEngine-inl (137): AVAudioSessionInterruptionTypeBegan, application != "
                                   "UIApplicationStateActive, alcMakeContextCurrent(nullptr)";
const char* const kBeganActive = "D/AudioEngine-inl (142): AVAudioSessionInterruptionTypeBegan, application == "
                                 "UIApplicationStateActive, pauseOnResignActive = true";
const char* const kEndedActive = "D/AudioEngine-inl (153): AVAudioSessionInterruptionTypeEnded, application == "
                                 "UIApplicationStateActive, alcMakeContextCurrent(s_ALContext)";
const char* const kEndedResumesDirector =
    "D/AudioEngine-inl (159): AVAudioSessionInterruptionTypeEnded, director was paused, try to resume it.";
const char* const kEndedInactive = "D/AudioEngine-inl (165): AVAudioSessionInterruptionTypeEnded, application != "
                                   "UIApplicationStateActive, resumeOnBecomingActive = true";
const char* const kResign = "D/AudioEngine-inl (172): UIApplicationWillResignActiveNotification";
const char* const kResignDetaches =
    "D/AudioEngine-inl (176): UIApplicationWillResignActiveNotification, alcMakeContextCurrent(nullptr)";
const char* const kBecomeActive = "D/AudioEngine-inl (182): UIApplicationDidBecomeActiveNotification";
const char* const kBecomeActiveRestores =
    "D/AudioEngine-inl (186): UIApplicationDidBecomeActiveNotification, alcMakeContextCurrent(s_ALContext)";
const char* const kStillInterrupted = "D/AudioEngine-inl (198): Audio session is still interrupted, pause director!";

class AudioSessionTest : public AudioTest, public ::testing::WithParamInterface<Scenario> {};

// Each notification does what the session rules say: the context is detached while the sound is
// interrupted (at once, or when an active application resigns) and reattached when the interruption
// is over and the application active; the director waits while the application is active but
// still interrupted.
TEST_P(AudioSessionTest, InterruptionsDetachAndRestoreTheContext)
{
    ASSERT_TRUE(AudioEngine::lazyInit());
    ALCcontext* context = AudioEngineImpl::getContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(AudioSession::getCategory(), AudioSessionCategory::AMBIENT);
    AudioSession::setActive(false);
    PlatformEvents::setApplicationState(GetParam().initialState);

    int index = 0;
    for (const Step& step : GetParam().steps) {
        ::testing::internal::CaptureStdout();
        // The checks follow at once, with no frame run in between, so the notification must be
        // fully handled before post() returns.
        PlatformEvents::post(step.event);
        const std::string output = ::testing::internal::GetCapturedStdout();
        std::string expected;
        for (const std::string& line : step.lines) {
            // An empty list of lines leaves expected empty, which demands silence.
            expected += line + "\n";
        }
        // Expectations rather than assertions, so the later steps still run after a mismatch and
        // the step number tells which one failed.
        EXPECT_EQ(output, expected) << "step " << index;
        EXPECT_EQ(alcGetCurrentContext() == context, step.contextAttached) << "step " << index;
        EXPECT_EQ(director->isPaused(), step.directorPaused) << "step " << index;
        ++index;
    }
    EXPECT_EQ(alcGetCurrentContext(), context) << "every scenario ends with the sound back";
}

// Each step reads: event, lines, contextAttached, directorPaused. In BeganWhileInactive the
// context goes at once (false, false), activation during the interruption pauses the director
// (false, true), and the end restores both (true, false). In EndedAfterTheApplicationResigned the
// end comes while inactive, so the context stays detached until the application becomes active.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, AudioSessionTest,
    ::testing::Values(
        Scenario{"BeganAndEndedWhileActive",
                 ApplicationState::ACTIVE,
                 {{began(), {kBeganActive}, true, false}, {ended(), {kEndedActive}, true, false}}},
        Scenario{"EndedAfterTheApplicationResigned",
                 ApplicationState::ACTIVE,
                 {{began(), {kBeganActive}, true, false},
                  {resign(), {kResign, kResignDetaches}, false, false},
                  {ended(), {kEndedInactive}, false, false},
                  {becomeActive(), {kBecomeActive, kBecomeActiveRestores}, true, false}}},
        Scenario{"BeganWhileInactive",
                 ApplicationState::INACTIVE,
                 {{began(), {kBeganInactive}, false, false},
                  {becomeActive(), {kBecomeActive, kStillInterrupted}, false, true},
                  {ended(), {kEndedActive, kEndedResumesDirector}, true, false}}},
        Scenario{"NoInterruption",
                 ApplicationState::INACTIVE,
                 {{becomeActive(), {kBecomeActive}, true, false}, {resign(), {kResign}, true, false}}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST_F(AudioTest, EndedInterruptionActivatesTheSession)
{
    ASSERT_TRUE(AudioEngine::lazyInit());
    // Starts from an inactive session, so that the final check can only pass if handling the
    // notifications activated it.
    AudioSession::setActive(false);
    ::testing::internal::CaptureStdout();
    PlatformEvents::post(PlatformEvent::audioSessionInterruption(AudioSessionInterruption::BEGAN));
    PlatformEvents::post(PlatformEvent::audioSessionInterruption(AudioSessionInterruption::ENDED));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(AudioSession::isActive());
}

TEST_F(AudioTest, SessionNotificationsAreIgnoredWithoutAnEngine)
{
    ASSERT_TRUE(AudioEngine::lazyInit());
    // Initializing and then ending the engine covers the case where it did exist: nothing may
    // still answer the notifications afterwards.
    AudioEngine::end();
    ::testing::internal::CaptureStdout();
    PlatformEvents::post(PlatformEvent::audioSessionInterruption(AudioSessionInterruption::BEGAN));
    PlatformEvents::post(PlatformEvent::audioSessionInterruption(AudioSessionInterruption::ENDED));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

} // namespace
} // namespace qf::test
