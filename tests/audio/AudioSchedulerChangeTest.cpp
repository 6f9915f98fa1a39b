// A game may give the director another scheduler (`director.setScheduler(new qf.Scheduler())`) while
// the audio engine runs: the sounds played after it still end and are answered, and the scheduler
// left behind, which the director lets go of, is never used again.

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "bindings/BindingsFixture.h"
#include "platform/ios/PlatformEvents.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace qf::test {
namespace {

using experimental::AudioEngine;

class AudioSchedulerChangeTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        PlatformEvents::setApplicationState(ApplicationState::ACTIVE);
        ToneSpec spec;
        spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        spec.seconds = 0.1;
        ASSERT_TRUE(writeTone(documents.path() + "blip.wav", spec));
        eval("var path = '" + documents.path() + "blip.wav'; var ended = [];"
             "function play(name) {"
             "  var id = jsb.AudioEngine.play2d(path, false, 0.2);"
             "  jsb.AudioEngine.setFinishCallback(id, function () { ended.push(name); });"
             "}");
    }

    void TearDown() override
    {
        AudioEngine::end();
        BindingsTest::TearDown();
        PlatformEvents::setApplicationState(ApplicationState::INACTIVE);
    }

    // Director frames, 10 ms apart, until done() holds or 5 s pass; returns done().
    bool runAudioFramesUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runFrames(1);
        }
        return done();
    }
};

TEST_F(AudioSchedulerChangeTest, SoundsPlayedAfterTheDirectorsSchedulerChangesAreAnswered)
{
    struct Row {
        const char* name;
        bool firstEndsBeforeTheChange;
    };
    const Row rows[] = {
        {"after the first sound ended", true},
        {"while the first sound plays", false},
    };
    for (const Row& row : rows) {
        eval("ended = []; play('first');");
        runFrames(1);
        if (row.firstEndsBeforeTheChange) {
            ASSERT_TRUE(runAudioFramesUntil([&] { return json("ended.length") == "1"; })) << row.name;
        }
        // The director lets go of the scheduler the audio engine's update ran on.
        eval("qf.Director.getInstance().setScheduler(new qf.Scheduler());");
        runFrames(2);
        collectGarbage();
        runFrames(1);
        eval("play('second');");
        EXPECT_TRUE(runAudioFramesUntil([&] { return json("ended.length") == "2"; }))
            << row.name << ": " << json("ended");
        EXPECT_EQ(json("ended.sort()"), "[\"first\",\"second\"]") << row.name;
    }
}

} // namespace
} // namespace qf::test
