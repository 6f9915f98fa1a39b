// A game that pauses and resumes its director every frame (a toggle at each frame's end) still has
// its sounds answered while it does: the time between the pauses reaches the audio engine's update,
// read from the clock or with a fixed step.

#include "AudioScriptFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

class AudioPauseEveryFrameTest : public AudioScriptFixture {
protected:
    void TearDown() override
    {
        director->setFixedDeltaTime(0.0f);
        director->resume();
        AudioScriptFixture::TearDown();
    }
};

TEST_F(AudioPauseEveryFrameTest, FinishCallbacksComeWhileTheDirectorPausesAndResumesEveryFrame)
{
    struct Row {
        const char* name;
        float fixedStep;
    };
    const Row rows[] = {
        {"the clock", 0.0f},
        {"a fixed step of 1/60 s", 1.0f / 60.0f},
    };
    eval("var path = '" + writeShortTone("blip.wav", 0.1) + "';");
    for (const Row& row : rows) {
        director->setFixedDeltaTime(row.fixedStep);
        eval("var answered = 0; var director = qf.Director.getInstance();"
             "var toggle = director.getEventDispatcher().addCustomListener('director_after_draw', function () {"
             "  director.pause(); director.resume(); });"
             "for (var i = 0; i < 20; ++i) {"
             "  jsb.AudioEngine.setFinishCallback(jsb.AudioEngine.play2d(path, false, 0.2),"
             "    function () { ++answered; });"
             "}");
        EXPECT_TRUE(directorFramesUntil([&] { return json("answered") == "20"; }, 5.0))
            << row.name << ": " << json("answered") << " of 20 answered";
        eval("director.getEventDispatcher().removeListener(toggle);");
    }
}

} // namespace
} // namespace qf::test
