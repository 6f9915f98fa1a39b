// The audio engine as a game script uses it: jsb.AudioEngine and jsb.AudioProfile.

#include "AudioScriptFixture.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using qf::experimental::AudioEngine;

// Drives the engine through script text: each test evals calls on `jsb.AudioEngine` and reads the
// results back as JSON. The fixture's TearDown ends the engine and restores its limit and enabled
// flag, so a test may change them freely.
class AudioScriptTest : public qf::test::AudioScriptFixture {
protected:
    void SetUp() override
    {
        AudioScriptFixture::SetUp();
        shortTone = writeShortTone("short.wav", 0.2);
        // `tone` and `seen` are script globals the tests share with their callbacks. The path goes
        // into a single-quoted script string, so it must hold no quote or backslash.
        eval("var tone = '" + shortTone + "'; var seen = [];");
    }
    // Runs frames until the script expression holds or the time is up. The `!!( )` turns whatever
    // the expression yields into a boolean, so a condition need not be one itself.
    bool waitFor(const std::string& condition, double seconds = 5.0)
    {
        return qf::test::runFramesUntil([&] { return eval("!!(" + condition + ")").toBoolean(); }, seconds);
    }

    std::string shortTone;
};

TEST_F(AudioScriptTest, PlaysWithDefaultsAndReportsStateVolumeLoopAndTime)
{
    eval("var id = jsb.AudioEngine.play2d(tone);");
    EXPECT_EQ(json("id >= 0"), "true");
    EXPECT_EQ(json("jsb.AudioEngine.getVolume(id)"), "1");
    EXPECT_EQ(json("jsb.AudioEngine.isLoop(id)"), "false");
    EXPECT_EQ(json("jsb.AudioEngine.getPlayingAudioCount()"), "1");

    // The fourth argument is the profile; null is accepted there and means none.
    eval("var looped = jsb.AudioEngine.play2d(tone, true, 0.5, null);");
    EXPECT_EQ(json("[jsb.AudioEngine.isLoop(looped), jsb.AudioEngine.getVolume(looped)]"), "[true,0.5]");
    // The sound must have started before the pause below, so that this covers pausing a playing
    // sound; a pause given before the start has its own test.
    ASSERT_TRUE(waitFor("jsb.AudioEngine.getState(looped) === 1"));
    eval("jsb.AudioEngine.pause(looped);");
    EXPECT_EQ(json("jsb.AudioEngine.getState(looped)"), "2");
    // A volume of 2 is brought down to 1, as the read below shows.
    eval("jsb.AudioEngine.resume(looped); jsb.AudioEngine.setVolume(looped, 2);"
         "jsb.AudioEngine.setLoop(looped, false);");
    EXPECT_EQ(json("[jsb.AudioEngine.getVolume(looped), jsb.AudioEngine.isLoop(looped)]"), "[1,false]");
    // Rounded to tenths of a second, 0.2 s reads as 2, so a tiny difference in the reported length
    // does not matter.
    EXPECT_EQ(json("Math.round(jsb.AudioEngine.getDuration(looped) * 10)"), "2");
    EXPECT_EQ(json("jsb.AudioEngine.setCurrentTime(looped, 0.1)"), "true");
    EXPECT_EQ(json("jsb.AudioEngine.getCurrentTime(looped) >= 0"), "true");
    eval("jsb.AudioEngine.stop(looped);");
    EXPECT_EQ(json("jsb.AudioEngine.getState(looped)"), "-1");
    eval("jsb.AudioEngine.stopAll();");
    EXPECT_EQ(json("jsb.AudioEngine.getPlayingAudioCount()"), "0");
}

TEST_F(AudioScriptTest, FinishAndPreloadCallbacksReachScript)
{
    // The third preload passes a number where a function belongs: it must do no harm and adds
    // nothing to `seen`, so two answers are awaited, not three.
    eval("jsb.AudioEngine.preload(tone, function (ok) { seen.push('preloaded:' + ok); });"
         "jsb.AudioEngine.preload(tone + '.missing', function (ok) { seen.push('missing:' + ok); });"
         "jsb.AudioEngine.preload(tone, 42);");
    ASSERT_TRUE(waitFor("seen.length >= 2"));
    // The two answers may come in either order, hence the sort, made on a copy.
    EXPECT_EQ(json("seen.slice().sort()"), R"(["missing:false","preloaded:true"])");

    eval("seen = []; var id = jsb.AudioEngine.play2d(tone);"
         "jsb.AudioEngine.setFinishCallback(id, function (finished, path) {"
         "  seen.push([finished === id, path === tone].join()); });");
    ASSERT_TRUE(waitFor("seen.length >= 1"));
    EXPECT_EQ(json("seen"), R"(["true,true"])");
}

// "Start the music, paused while the menu is open": the pause and a seek given in the frame of the
// play hold once the sound has started.
TEST_F(AudioScriptTest, PauseAndSeekInTheFrameOfThePlayHold)
{
    // One second long, so that the seek to 0.5 falls inside the sound; the fixture's 0.2 s tone
    // would be too short.
    qf::test::ToneSpec spec;
    spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    spec.seconds = 1.0;
    ASSERT_TRUE(qf::test::writeTone(documents.path() + "music.wav", spec));
    eval("var music = jsb.AudioEngine.play2d('" + documents.path() + "music.wav', true);"
         "jsb.AudioEngine.pause(music);"
         "var sought = jsb.AudioEngine.setCurrentTime(music, 0.5);");
    // No frame has run since the play, yet the engine already reports the paused state and the
    // time sought.
    EXPECT_EQ(json("[jsb.AudioEngine.getState(music), sought, jsb.AudioEngine.getCurrentTime(music)]"), "[2,true,0.5]");
    // Gives the file time to be decoded and the sound to start, which must not undo the pause.
    qf::test::runFramesFor(0.5);
    EXPECT_EQ(json("jsb.AudioEngine.getState(music)"), "2");
    eval("jsb.AudioEngine.resume(music);");
    ASSERT_TRUE(waitFor("jsb.AudioEngine.getState(music) === 1"));
    // Had the seek been lost, the sound would have started from 0 and read well below 0.5 here.
    EXPECT_EQ(json("jsb.AudioEngine.getCurrentTime(music) >= 0.5"), "true");
}

TEST_F(AudioScriptTest, ProfilesFromScriptAndTheEngine)
{
    eval("var p = new jsb.AudioProfile(); p.name = 'one'; p.maxInstances = 1; p.minDelay = 0.25;");
    EXPECT_EQ(json("[p.name, p.maxInstances, p.minDelay]"), R"(["one",1,0.25])");
    // With `maxInstances` at 1, the first play uses up the profile and the second gets -1, the
    // invalid id.
    eval("var first = jsb.AudioEngine.play2d(tone, false, 1, p);"
         "var second = jsb.AudioEngine.play2d(tone, false, 1, p);");
    EXPECT_EQ(json("[first >= 0, second]"), "[true,-1]");
    EXPECT_EQ(json("jsb.AudioEngine.getProfile('one').maxInstances"), "1");
    EXPECT_EQ(json("jsb.AudioEngine.getProfile(3)"), "null");

    // Script gets the same object at each call, and what it writes there reaches the engine's own
    // profile. The sound started above counts against `p`, so the default profile still has its
    // one place free for the first play below.
    eval("var d = jsb.AudioEngine.getDefaultProfile(); d.maxInstances = 1;");
    EXPECT_EQ(json("d === jsb.AudioEngine.getDefaultProfile()"), "true");
    EXPECT_EQ(AudioEngine::getDefaultProfile()->maxInstances, 1u);
    EXPECT_EQ(json("[jsb.AudioEngine.play2d(tone) >= 0, jsb.AudioEngine.play2d(tone)]"), "[true,-1]");
    // Both script references go, so the collection may take the script objects. The engine's
    // default profile must outlive its own, and still hold the 0 written here.
    eval("d.maxInstances = 0; d = undefined; p = undefined;");
    collectGarbage();
    runFrames(1);
    EXPECT_EQ(AudioEngine::getDefaultProfile()->maxInstances, 0u); // still the engine's
}

TEST_F(AudioScriptTest, LimitsAndBadArgumentsFailCleanly)
{
    // A limit of 0 is refused. With 2 in force, the first two plays get ids and the third gets -1.
    EXPECT_EQ(json("jsb.AudioEngine.setMaxAudioInstance(0)"), "false");
    EXPECT_EQ(json("jsb.AudioEngine.setMaxAudioInstance(2)"), "true");
    EXPECT_EQ(json("jsb.AudioEngine.getMaxAudioInstance()"), "2");
    EXPECT_EQ(json("[jsb.AudioEngine.play2d(tone) >= 0, jsb.AudioEngine.play2d(tone) >= 0,"
                   " jsb.AudioEngine.play2d(tone)]"),
              "[true,true,-1]");
    eval("jsb.AudioEngine.setEnabled(false);");
    EXPECT_EQ(json("[jsb.AudioEngine.isEnabled(), jsb.AudioEngine.play2d(tone)]"), "[false,-1]");

    // The engine is still disabled here, but the bindings check arguments first, so the errors are
    // printed all the same.
    const std::string profile = printed("jsb.AudioEngine.play2d(tone, false, 1, 3)");
    EXPECT_TRUE(contains(profile, "js_qf_audioengine_AudioEngine_play2d : Error processing arguments")) << profile;
    EXPECT_TRUE(contains(printed("jsb.AudioEngine.play2d()"), "wrong number of arguments: 0, was expecting 4"));
    EXPECT_TRUE(contains(printed("jsb.AudioEngine.preload()"), "wrong number of arguments: 0"));
    // Taking the getter off the prototype lets it be called on a plain object with no native
    // profile behind it.
    EXPECT_TRUE(contains(printed("Object.getOwnPropertyDescriptor(jsb.AudioProfile.prototype, 'name').get.call({})"),
                         "js_qf_audioengine_AudioProfile_get_name : Invalid Native Object"));
    const std::string setter = printed("new jsb.AudioProfile().maxInstances = {}");
    EXPECT_TRUE(contains(setter, "js_qf_audioengine_AudioProfile_set_maxInstances : Error processing new value"))
        << setter;
}

} // namespace
