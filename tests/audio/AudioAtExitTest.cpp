// The game closes its audio device whichever way it ends: OpenAL Soft then has nothing left to
// complain about when the process exits ("AL lib: (EE) alc_cleanup: 1 device not closed").

#include "AudioTestSupport.h"
#include "platform/GameProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using namespace std::chrono_literals;

struct Ending {
    const char* name;
    // Added to the game's main.js after the sound has started.
    const char* script;
    std::vector<std::string> arguments;
    bool sendTerm;
    int exitStatus;
};

TEST(AudioAtExitTest, EveryEndingClosesTheAudioDevice)
{
    const Ending endings[] = {
        {"the screenshot", "", {"--frames", "5", "--screenshot", "shot.png"}, false, 0},
        {"close()", "scene.scheduleOnce(function () { close(); }, 0.1);", {}, false, 0},
        {"SIGTERM", "", {}, true, 0},
        // Long enough for a slow (sanitizer) build to reach main.js first.
        {"the timeout", "", {"--timeout", "30"}, false, 2},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        TempDir folder;
        folder.write("bundle/script/jsb_prepare.js", sampleBootScript("jsb_prepare.js"));
        folder.write("bundle/script/jsb_boot.js", sampleBootScript("jsb_boot.js"));
        ToneSpec spec;
        spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        spec.seconds = 1.0;
        ASSERT_TRUE(writeTone(folder.path() + "bundle/loop.wav", spec));
        folder.write("bundle/main.js", std::string("var scene = new qf.Scene(); scene.init();\n"
                                                   "qf.Director.getInstance().runWithScene(scene);\n"
                                                   "qf.log('played', jsb.AudioEngine.play2d('loop.wav', true));\n")
                                           + ending.script);
        std::vector<std::string> arguments = {"--bundle", folder.path() + "bundle", "--headless"};
        for (const std::string& argument : ending.arguments) {
            arguments.push_back(argument == "shot.png" ? folder.path() + argument : argument);
        }
        if (ending.arguments.empty() || ending.arguments[0] != "--timeout") {
            arguments.insert(arguments.end(), {"--timeout", "120"});
        }
        // OpenAL Soft's null back end: a device that plays nowhere, so the engine starts on any machine.
        GameProcess game(folder, arguments, {{"ALSOFT_DRIVERS", "null"}});
        ASSERT_TRUE(game.waitForOutput("JS: played 0", 60s)) << game.output();
        if (ending.sendTerm) {
            game.sendSignal(SIGTERM);
        }
        EXPECT_EQ(game.waitForExit(120s), ending.exitStatus) << game.output();
        const std::string output = game.output();
        EXPECT_NE(output.find("OpenAL was initialized successfully"), std::string::npos) << output;
        EXPECT_EQ(output.find("alc_cleanup"), std::string::npos) << output;
        EXPECT_EQ(output.find("device not closed"), std::string::npos) << output;
    }
}

} // namespace
} // namespace qf::test
