// A game may give the director another scheduler (`director.setScheduler(new qf.Scheduler())`) while
// the audio engine runs: the engine's update goes over to it at once, so a sound playing then is
// answered whether or not another is played, the sounds played after it end and are answered too,
// and the scheduler left behind, which the director lets go of, is never used again.

#include "AudioScriptFixture.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

class AudioSchedulerChangeTest : public AudioScriptFixture {
protected:
    void SetUp() override
    {
        AudioScriptFixture::SetUp();
        eval("var path = '" + writeShortTone("blip.wav", 0.1) + "'; var ended = [];"
             "function play(name) {"
             "  var id = jsb.AudioEngine.play2d(path, false, 0.2);"
             "  jsb.AudioEngine.setFinishCallback(id, function () { ended.push(name); });"
             "}");
    }
    bool framesUntilEnded(size_t count)
    {
        return directorFramesUntil([&] { return json("ended.length") == std::to_string(count); }, 5.0);
    }
};

TEST_F(AudioSchedulerChangeTest, SoundsPlayedAfterTheDirectorsSchedulerChangesAreAnswered)
{
    struct Row {
        const char* name;
        bool firstEndsBeforeTheChange;
        bool secondPlayed;
    };
    const Row rows[] = {
        {"after the first sound ended", true, true},
        {"while the first sound plays", false, true},
        {"while the first sound plays, none after", false, false},
    };
    for (const Row& row : rows) {
        eval("ended = []; play('first');");
        runFrames(1);
        if (row.firstEndsBeforeTheChange) {
            ASSERT_TRUE(framesUntilEnded(1)) << row.name;
        }
        // The director lets go of the scheduler the audio engine's update ran on.
        eval("qf.Director.getInstance().setScheduler(new qf.Scheduler());");
        runFrames(2);
        collectGarbage();
        runFrames(1);
        const std::string expected = row.secondPlayed ? "[\"first\",\"second\"]" : "[\"first\"]";
        if (row.secondPlayed) {
            eval("play('second');");
        }
        EXPECT_TRUE(framesUntilEnded(row.secondPlayed ? 2 : 1)) << row.name << ": " << json("ended");
        EXPECT_EQ(json("ended.sort()"), expected) << row.name;
    }
}

} // namespace
} // namespace qf::test
