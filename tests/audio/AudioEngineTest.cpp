/*
 * Drives the static AudioEngine API through the ids that play2d returns, and checks ids, states,
 * limits, profiles, volume, logged refusals and cache removal. A test writes a small sound file,
 * plays it, then pumps frames until the engine reports the state it waits for, since starts and
 * natural ends show up only as frames run. Stops and refusals are checked at once, with no frame
 * in between. Several checks count from an empty engine, such as a first id of 0 or room for 24
 * sounds, so a sound left over from another test would break them.
 */
#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;
using experimental::AudioProfile;
using State = AudioEngine::AudioState;

// Returns a plain int so that it compares with the casts of State below. An id that has been
// stopped or has ended is expected to read as ERROR here, so this may be called on ids that are
// gone.
int stateOf(int audioID)
{
    return AudioEngine::getState(audioID);
}

// Polls the state while frames run and gives false if PLAYING was not seen within 3 seconds. The
// sound has to be caught while it plays: one that has already ended reads as ERROR and can no
// longer satisfy the wait, so the files used with it must not be too short.
bool becomesPlaying(int audioID)
{
    return runFramesUntil([audioID] { return stateOf(audioID) == static_cast<int>(State::PLAYING); }, 3.0);
}

class AudioEngineTest : public AudioTest {
protected:
    // Plays and returns what was logged.
    std::string playLogged(const std::string& path, int* audioID, const AudioProfile* profile = nullptr)
    {
        ::testing::internal::CaptureStdout();
        *audioID = AudioEngine::play2d(path, false, 1.0f, profile);
        // The log is the return value, which is why the id comes back through the pointer.
        // Googletest allows one stdout capture at a time, so a caller must not have its own
        // capture open around this helper.
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(AudioEngineTest, IdsCountUpAndStatesFollowTheSound)
{
    const std::string path = wavTone("short.wav", 0.2);
    const int first = AudioEngine::play2d(path);
    const int second = AudioEngine::play2d(path);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // No frame has run since play2d, so the sound cannot have been reported as started yet, and
    // its length is still unknown.
    EXPECT_EQ(stateOf(first), static_cast<int>(State::INITIALIZING));
    EXPECT_EQ(AudioEngine::getDuration(first), AudioEngine::UNKNOWN_TIME);
    EXPECT_EQ(AudioEngine::getCurrentTime(first), 0.0f);

    ASSERT_TRUE(becomesPlaying(first));
    // This wait begins after the first sound was seen playing, so it relies on the second still
    // being within its 0.2 s.
    ASSERT_TRUE(becomesPlaying(second));
    EXPECT_NEAR(AudioEngine::getDuration(first), 0.2f, 1e-4f);
    // Ended sounds are forgotten by the next update.
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getPlayingAudioCount() == 0; }, 3.0));
    EXPECT_EQ(stateOf(first), static_cast<int>(State::ERROR));
    // Ids 0 and 1 are both gone by now, yet the next play gets 2: ids of ended sounds are not
    // handed out again while the engine lives.
    EXPECT_EQ(AudioEngine::play2d(path), 2);
}

// A sound paused before it started goes back to starting when resumed (AudioEngineStartingSoundTest
// follows it to its start).
TEST_F(AudioEngineTest, PauseAndResumeMoveBetweenPlayingOrStartingAndPaused)
{
    const int audioID = AudioEngine::play2d(wavTone("tone.wav", 2.0));
    // Resuming a sound that was never paused must leave it starting, not push it to PLAYING.
    AudioEngine::resume(audioID);
    EXPECT_EQ(stateOf(audioID), static_cast<int>(State::INITIALIZING));
    AudioEngine::pause(audioID);
    EXPECT_EQ(stateOf(audioID), static_cast<int>(State::PAUSED));
    AudioEngine::resume(audioID);
    EXPECT_NE(stateOf(audioID), static_cast<int>(State::PAUSED));
    ASSERT_TRUE(becomesPlaying(audioID));

    AudioEngine::pause(audioID);
    EXPECT_EQ(stateOf(audioID), static_cast<int>(State::PAUSED));
    // The sound is already paused by its own id. The pauseAll must leave it so, and the resumeAll
    // after it wakes it although it was paused singly.
    AudioEngine::pauseAll();
    EXPECT_EQ(stateOf(audioID), static_cast<int>(State::PAUSED));
    AudioEngine::resumeAll();
    EXPECT_EQ(stateOf(audioID), static_cast<int>(State::PLAYING));
    // The reverse mix: a pause made for all sounds is lifted for one id by resume.
    AudioEngine::pauseAll();
    AudioEngine::resume(audioID);
    EXPECT_EQ(stateOf(audioID), static_cast<int>(State::PLAYING));
    AudioEngine::stop(audioID);
    EXPECT_EQ(stateOf(audioID), static_cast<int>(State::ERROR));
}

TEST_F(AudioEngineTest, The25thLiveIdIsRefusedEvenWhenOthersArePausedOrNotStarted)
{
    const std::string path = wavTone("tone.wav", 3.0);
    std::vector<int> ids;
    for (int index = 0; index < 24; ++index) {
        ids.push_back(AudioEngine::play2d(path));
        ASSERT_NE(ids.back(), AudioEngine::INVALID_ID);
    }
    ASSERT_TRUE(becomesPlaying(ids[0]));
    // Pausing one sound makes the 24 a mix of states, to show that the limit counts live ids and
    // not sounds being heard.
    AudioEngine::pause(ids[0]);
    int refused = 0;
    EXPECT_NE(playLogged(path, &refused).find("Fail to play " + path + " cause by limited max instance of AudioEngine"),
              std::string::npos);
    EXPECT_EQ(refused, AudioEngine::INVALID_ID);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 24);

    // Stopping gives the place back immediately: the next play is accepted without a frame in
    // between.
    AudioEngine::stop(ids[5]);
    EXPECT_NE(AudioEngine::play2d(path), AudioEngine::INVALID_ID);
}

// Refused plays hold no source: after many of them, and after sounds that ended, 24 sounds still
// get one each.
TEST_F(AudioEngineTest, RefusedAndEndedPlaysLeakNoSource)
{
    const std::string path = wavTone("short.wav", 0.1);
    AudioProfile single;
    single.name = "single";
    single.maxInstances = 1;
    for (int round = 0; round < 2; ++round) {
        std::vector<int> ids;
        for (int index = 0; index < 24; ++index) {
            ids.push_back(AudioEngine::play2d(path));
        }
        ::testing::internal::CaptureStdout();
        for (int index = 0; index < 10; ++index) {
            EXPECT_EQ(AudioEngine::play2d(path), AudioEngine::INVALID_ID);
            // No sound of this profile is live, so its own limit of 1 is not reached; the 24 live
            // ids are what refuse it. Each round thus makes 20 refused plays, 10 with the profile
            // and 10 without.
            EXPECT_EQ(AudioEngine::play2d(path, false, 1.0f, &single), AudioEngine::INVALID_ID);
        }
        ::testing::internal::GetCapturedStdout();
        for (int audioID : ids) {
            ASSERT_NE(audioID, AudioEngine::INVALID_ID) << "round " << round;
        }
        // The next round needs all 24 places again, so every sound must have ended first.
        ASSERT_TRUE(runFramesUntil([] { return AudioEngine::getPlayingAudioCount() == 0; }, 3.0));
    }
}

TEST_F(AudioEngineTest, MaxAudioInstanceAcceptsOneToTwentyFour)
{
    struct Case {
        int value;
        bool accepted;
    };
    // The order matters: a refused value must leave the former limit in place, and the last case
    // leaves it at 1, which the plays below depend on. There the first play takes the only place
    // and the second is refused.
    for (const Case& setting : {Case{0, false}, Case{25, false}, Case{-1, false}, Case{24, true}, Case{1, true}}) {
        const int before = AudioEngine::getMaxAudioInstance();
        EXPECT_EQ(AudioEngine::setMaxAudioInstance(setting.value), setting.accepted) << setting.value;
        EXPECT_EQ(AudioEngine::getMaxAudioInstance(), setting.accepted ? setting.value : before) << setting.value;
    }
    const std::string path = wavTone("tone.wav", 1.0);
    EXPECT_NE(AudioEngine::play2d(path), AudioEngine::INVALID_ID);
    int refused = 0;
    EXPECT_NE(playLogged(path, &refused).find("limited max instance of AudioEngine"), std::string::npos);
    EXPECT_EQ(refused, AudioEngine::INVALID_ID);
}

TEST_F(AudioEngineTest, ProfileLimitsItsLiveIds)
{
    const std::string path = wavTone("tone.wav", 2.0);
    AudioProfile profile;
    profile.name = "effects";
    profile.maxInstances = 2;
    const int first = AudioEngine::play2d(path, false, 1.0f, &profile);
    const int second = AudioEngine::play2d(path, false, 1.0f, &profile);
    ASSERT_NE(first, AudioEngine::INVALID_ID);
    ASSERT_NE(second, AudioEngine::INVALID_ID);
    int refused = 0;
    EXPECT_NE(playLogged(path, &refused, &profile).find("Fail to play " + path +
                                                        " cause by limited max instance of AudioProfile"),
              std::string::npos);
    EXPECT_EQ(refused, AudioEngine::INVALID_ID);
    // Plays without the profile are not counted against it.
    EXPECT_NE(AudioEngine::play2d(path), AudioEngine::INVALID_ID);

    AudioProfile* kept = AudioEngine::getProfile("effects");
    ASSERT_NE(kept, nullptr);
    // The engine keeps a profile object of its own, found by name, rather than the caller's. Both
    // lookups, by name and by audio id, must lead to that same object.
    EXPECT_NE(kept, &profile);
    EXPECT_EQ(kept->maxInstances, 2u);
    EXPECT_EQ(AudioEngine::getProfile(first), kept);
    EXPECT_EQ(AudioEngine::getProfile("unknown"), nullptr);
    EXPECT_EQ(AudioEngine::getProfile(12345), nullptr);

    // One of the two live ids goes, leaving 1 of 2, so the profile accepts a play again.
    AudioEngine::stop(first);
    EXPECT_NE(AudioEngine::play2d(path, false, 1.0f, &profile), AudioEngine::INVALID_ID);
}

TEST_F(AudioEngineTest, ProfileMinimumDelaySpacesItsPlays)
{
    const std::string path = wavTone("tone.wav", 0.1);
    AudioProfile profile;
    profile.name = "clicks";
    profile.minDelay = 0.5;
    EXPECT_NE(AudioEngine::play2d(path, false, 1.0f, &profile), AudioEngine::INVALID_ID);
    runFramesFor(0.2);
    int refused = 0;
    EXPECT_NE(playLogged(path, &refused, &profile).find("Fail to play " + path + " cause by limited minimum delay"),
              std::string::npos);
    EXPECT_EQ(refused, AudioEngine::INVALID_ID);
    // Now 0.6 s have passed since the accepted play but only 0.4 s since the refused one. With a
    // delay of 0.5 s the next play passes only because a refused play does not restart the wait.
    runFramesFor(0.4);
    EXPECT_NE(AudioEngine::play2d(path, false, 1.0f, &profile), AudioEngine::INVALID_ID);
}

// Once asked for, the default profile limits every play that names no profile of its own.
TEST_F(AudioEngineTest, DefaultProfileAppliesToPlaysWithoutProfile)
{
    const std::string path = wavTone("tone.wav", 2.0);
    AudioProfile* defaults = AudioEngine::getDefaultProfile();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(AudioEngine::getDefaultProfile(), defaults);
    // Written through the returned pointer, the limit takes effect on the engine's own default
    // profile, with no call to hand it back.
    defaults->maxInstances = 1;
    const int audioID = AudioEngine::play2d(path);
    EXPECT_EQ(AudioEngine::getProfile(audioID), defaults);
    int refused = 0;
    EXPECT_NE(playLogged(path, &refused).find("limited max instance of AudioProfile"), std::string::npos);
    EXPECT_EQ(refused, AudioEngine::INVALID_ID);
    // Passing the default profile itself is the same as passing none.
    EXPECT_NE(playLogged(path, &refused, defaults).find("limited max instance of AudioProfile"), std::string::npos);
    EXPECT_EQ(refused, AudioEngine::INVALID_ID);
    // The limit was set on the engine's object, not on a local copy, so it is cleared there.
    defaults->maxInstances = 0;
}

TEST_F(AudioEngineTest, VolumeIsClampedAndRecorded)
{
    const std::string path = wavTone("tone.wav", 2.0);
    const int loud = AudioEngine::play2d(path, false, 3.0f);
    const int negative = AudioEngine::play2d(path, false, -1.0f);
    // Out-of-range volumes are clamped on the way in, 3 to 1 and -1 to 0, and read back before the
    // sound has started.
    EXPECT_EQ(AudioEngine::getVolume(loud), 1.0f);
    EXPECT_EQ(AudioEngine::getVolume(negative), 0.0f);
    ASSERT_TRUE(becomesPlaying(loud));
    AudioEngine::setVolume(loud, 0.25f);
    EXPECT_EQ(AudioEngine::getVolume(loud), 0.25f);
    AudioEngine::setVolume(loud, 7.0f);
    EXPECT_EQ(AudioEngine::getVolume(loud), 1.0f);
}

TEST_F(AudioEngineTest, UnknownIdsGiveNeutralAnswers)
{
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(AudioEngine::isLoop(77));
    // A volume of 0 is also a valid answer for a live sound, so the logged line checked below is
    // what tells the two apart.
    EXPECT_EQ(AudioEngine::getVolume(77), 0.0f);
    AudioEngine::setVolume(77, 0.5f);
    AudioEngine::setLoop(77, true);
    AudioEngine::pause(77);
    AudioEngine::resume(77);
    AudioEngine::stop(77);
    AudioEngine::setFinishCallback(77, [](int, const std::string&) {});
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("AudioEngine::isLoop-->The audio instance 77 is non-existent"), std::string::npos);
    EXPECT_NE(output.find("AudioEngine::getVolume-->The audio instance 77 is non-existent"), std::string::npos);
    EXPECT_EQ(AudioEngine::getState(77), -1);
    EXPECT_EQ(AudioEngine::getDuration(77), AudioEngine::UNKNOWN_TIME);
    EXPECT_EQ(AudioEngine::getCurrentTime(77), 0.0f);
    EXPECT_FALSE(AudioEngine::setCurrentTime(77, 1.0f));
}

TEST_F(AudioEngineTest, MissingFileIsRefusedWithTheLineThatSaysSo)
{
    // Starts the engine before the capture, so that nothing printed by its start gets into the
    // text, which is compared whole and not searched.
    ASSERT_TRUE(AudioEngine::lazyInit());
    int refused = 0;
    const std::string path = folder.path() + "missing.wav";
    EXPECT_EQ(playLogged(path, &refused), "Sound: cannot load \"" + path + "\": not found\n");
    EXPECT_EQ(refused, AudioEngine::INVALID_ID);
}

// A file that does not decode still gets an id (its first play cannot know); the sound never
// starts, the id goes at the next update and its finish callback tells the game so.
TEST_F(AudioEngineTest, UndecodableFileGetsAnIdThatGoesWithItsCallback)
{
    const std::string path = folder.write("broken.ogg", "not a sound");
    ::testing::internal::CaptureStdout();
    const int audioID = AudioEngine::play2d(path);
    ASSERT_NE(audioID, AudioEngine::INVALID_ID);
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    EXPECT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == -1; }, 3.0));
    ::testing::internal::GetCapturedStdout();
    // Checked right after the id is gone, with no further frame: the callback must have run by
    // then.
    EXPECT_TRUE(finished);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

TEST_F(AudioEngineTest, DisablingStopsEverythingAndRefusesPlaysAndPreloads)
{
    const std::string path = wavTone("tone.wav", 2.0);
    AudioEngine::play2d(path);
    AudioEngine::play2d(path);
    AudioEngine::setEnabled(false);
    EXPECT_FALSE(AudioEngine::isEnabled());
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(AudioEngine::play2d(path), AudioEngine::INVALID_ID);
    int results = 0;
    // Starts as true so that the false below can only come from the callback, and the counter
    // shows that it ran exactly once, inside preload itself.
    bool loaded = true;
    AudioEngine::preload(path, [&](bool result) {
        loaded = result;
        ++results;
    });
    EXPECT_EQ(results, 1);
    EXPECT_FALSE(loaded);
    AudioEngine::setEnabled(true);
    EXPECT_NE(AudioEngine::play2d(path), AudioEngine::INVALID_ID);
}

TEST_F(AudioEngineTest, UncacheStopsEverySoundOfTheFile)
{
    const std::string path = wavTone("tone.wav", 2.0);
    const std::string other = wavTone("other.wav", 2.0);
    const int first = AudioEngine::play2d(path);
    const int second = AudioEngine::play2d(path);
    const int kept = AudioEngine::play2d(other);
    ASSERT_TRUE(becomesPlaying(first));
    bool finished = false;
    AudioEngine::setFinishCallback(first, [&](int, const std::string&) { finished = true; });
    AudioEngine::uncache(path);
    EXPECT_EQ(AudioEngine::getState(first), -1);
    EXPECT_EQ(AudioEngine::getState(second), -1);
    EXPECT_NE(AudioEngine::getState(kept), -1);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 1);
    // Gives a finish callback that was queued rather than called at once time to arrive: uncaching
    // must not report the sound as finished.
    runFramesFor(0.2);
    EXPECT_FALSE(finished);
    // The file decodes again on its next play.
    const int again = AudioEngine::play2d(path);
    EXPECT_TRUE(becomesPlaying(again));
    // Two sounds are live here, the other file's and the one just replayed, and both must go.
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

} // namespace
} // namespace qf::test
