// The game without a sound device, and with one that fails while in use, run as a process of its
// own: OpenAL Soft reads its configuration once per process.

#include "AudioTestSupport.h"
#include "platform/GameProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <regex>
#include <string>

namespace qf::test {
namespace {

using namespace std::chrono_literals;

// A bundle with the sample's boot scripts, the sounds and main.js, which runs a scene and then script.
void writeBundle(TempDir& folder, const std::string& script)
{
    folder.write("bundle/script/jsb_prepare.js", sampleBootScript("jsb_prepare.js"));
    folder.write("bundle/script/jsb_boot.js", sampleBootScript("jsb_boot.js"));
    ToneSpec spec;
    spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    spec.seconds = 0.5;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) {
        ASSERT_TRUE(writeTone(folder.path() + "bundle/" + name, spec));
    }
    // 20 s of mono at 44.1 kHz: 1.76 MB of PCM, so it streams.
    spec.seconds = 20.0;
    ASSERT_TRUE(writeTone(folder.path() + "bundle/music.wav", spec));
    folder.write("bundle/main.js", "var scene = new qf.Scene(); scene.init();\n"
                                   "qf.Director.getInstance().runWithScene(scene);\n"
                                   "var start = Date.now();\n"
                                   "function elapsed() { return (Date.now() - start) / 1000; }\n" +
                                       script);
}

// A loading screen that waits for its preloads goes on: each is answered false, plays are refused,
// and one line names the device.
TEST(AudioDeviceTest, WithoutADevicePreloadsAnswerFalseAndOneLineSaysWhy)
{
    TempDir folder;
    writeBundle(folder, "var answers = 0;\n"
                        "['a.wav', 'b.wav', 'c.wav', 'd.wav', 'e.wav'].forEach(function (path) {\n"
                        "  jsb.AudioEngine.preload(path, function (ok) {\n"
                        "    qf.log('preloaded ' + path + ' ' + ok);\n"
                        "    if (++answers === 5) {\n"
                        "      qf.log('played ' + jsb.AudioEngine.play2d('a.wav') + ' ' +\n"
                        "             jsb.AudioEngine.play2d('music.wav', true));\n"
                        "      close();\n"
                        "    }\n"
                        "  });\n"
                        "});\n");
    GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "60"},
                     {{"ALSOFT_DRIVERS", "bogus"}});
    EXPECT_EQ(game.waitForExit(90s), 0) << game.output();
    const std::string output = game.output();
    EXPECT_EQ(occurrences(output, ".wav false\n"), 5u) << output;
    EXPECT_NE(output.find("JS: played -1 -1"), std::string::npos) << output;
    EXPECT_EQ(occurrences(output, "the audio device \"OpenAL Soft\" cannot be opened"), 1u) << output;
}

// A device whose writes fail (the wave writer on a full disk): one line says so, and the music
// ends then, answered by its finish callback, its time not running ahead of the clock.
TEST(AudioDeviceTest, ADeviceThatFailsEndsTheMusicAndSaysSoOnce)
{
    TempDir folder;
    const std::string config = folder.write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = /dev/full\n");
    writeBundle(folder, "var id = jsb.AudioEngine.play2d('music.wav', true);\n"
                        "jsb.AudioEngine.setFinishCallback(id, function (finished, path) {\n"
                        "  qf.log('finished ' + finished + ' ' + path + ' after ' + elapsed());\n"
                        "  close();\n"
                        "});\n"
                        "function report() {\n"
                        "  qf.log('time ' + jsb.AudioEngine.getCurrentTime(id) + ' at ' + elapsed());\n"
                        "  scene.scheduleOnce(report, 0.2);\n"
                        "}\n"
                        "report();\n");
    GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "60"},
                     {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", config.c_str()}});
    EXPECT_EQ(game.waitForExit(90s), 0) << game.output();
    const std::string output = game.output();
    EXPECT_EQ(occurrences(output, "the audio device \"OpenAL Soft\" failed"), 1u) << output;
    std::smatch finished;
    ASSERT_TRUE(std::regex_search(output, finished, std::regex("JS: finished 0 music.wav after ([0-9.]+)")))
        << output;
    EXPECT_LT(std::stod(finished[1]), 5.0) << output;
    const std::regex timeLine("JS: time ([0-9.]+) at ([0-9.]+)");
    for (auto line = std::sregex_iterator(output.begin(), output.end(), timeLine); line != std::sregex_iterator();
         ++line) {
        EXPECT_LE(std::stod((*line)[1]), std::stod((*line)[2]) + 0.35) << line->str();
    }
}

} // namespace
} // namespace qf::test
