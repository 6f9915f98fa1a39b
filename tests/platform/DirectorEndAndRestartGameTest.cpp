// A game's Quit and Restart as a player meets them, in the game executable: headless, with a fixed
// frame rate and in a window. Ending the director (a Quit button's director.end(), the last scene
// popped, close()) ends the process with status 0 once the engine has cleaned up, whether the
// director runs or is paused. __restartVM() starts the new game running, from a running, a paused
// and a paused-then-resumed director, from a timer, a touch and a sound's finish callback, and
// nothing of the old game (its sounds, timers, time scale) reaches the new one.

#include "platform/GameProcess.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qf::test::EnvironmentChange;
using qf::test::GameProcess;
using qf::test::TempDir;

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A 16-bit mono WAV file of silence.
std::string silentWav(double seconds)
{
    constexpr uint32_t kRate = 22050;
    const uint32_t dataBytes = static_cast<uint32_t>(seconds * kRate) * 2;
    std::string bytes;
    auto text = [&](const char* four) { bytes.append(four, 4); };
    auto number = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    text("RIFF");
    number(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(1, 2); // PCM
    number(1, 2); // mono
    number(kRate, 4);
    number(kRate * 2, 4);
    number(2, 2);
    number(16, 2);
    text("data");
    number(dataBytes, 4);
    bytes.append(dataBytes, '\0');
    return bytes;
}

// Where the game runs: its options and the environment it needs; and whether it collects garbage
// every frame.
struct Mode {
    const char* name;
    bool window;
    bool fixedFps;
    bool collectEveryFrame;
};

const Mode kModes[] = {
    {"Headless", false, false, false},
    {"HeadlessWithAFixedFrameRate", false, true, false},
    {"InAWindow", true, false, false},
    {"HeadlessCollectingEveryFrame", false, false, true},
};

std::string modeName(const testing::TestParamInfo<Mode>& info)
{
    return info.param.name;
}

// Shared by the games below: a scene that ticks, a tap as a finger makes it (README), the state a
// row asks the director to be in, the collection every frame a mode asks for.
const char* const kGameHelpers = R"JS(
var director = qf.Director.getInstance();
var scene = new qf.Scene(); scene.init(); director.runWithScene(scene);
function tap() {
    var touch = new qf.Touch();
    touch.setTouchInfo(0, 10, 10);
    [0, 2].forEach(function (code) {
        var event = new qf.EventTouch();
        event.setEventCode(code);
        event.setTouches([touch]);
        director.getEventDispatcher().dispatchEvent(event);
    });
}
function onTap(callback) {
    qf.eventManager.addListener(qf.EventListener.create({
        event: qf.EventListener.TOUCH_ONE_BY_ONE,
        onTouchBegan: function () { callback(); return true; },
    }), scene);
}
var tapAtFrameEnd = false;
director.getEventDispatcher().addCustomListener('director_after_draw', function () {
    if (collectEveryFrame) { forceGC(); }
    if (tapAtFrameEnd) { tapAtFrameEnd = false; tap(); }
});
function enter(state) {
    if (state !== 'running') { director.pause(); }
    if (state === 'paused, then resumed') { director.resume(); }
}
)JS";

class DirectorEndAndRestartGameTest : public testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        if (GetParam().window) {
            server = std::make_unique<qf::test::XServer>();
            if (server->display().empty()) {
                GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
            }
        }
    }

    // A bundle with the sample boot scripts, two sounds and the game.
    void writeBundle(const TempDir& folder, const std::string& game) const
    {
        qf::test::writeBootScripts(folder, "bundle");
        folder.write("bundle/res/short.wav", silentWav(0.1));
        folder.write("bundle/res/long.wav", silentWav(3.0));
        folder.write("bundle/main.js", std::string("var collectEveryFrame = ")
                                           + (GetParam().collectEveryFrame ? "true" : "false") + ";" + kGameHelpers + game);
    }

    // Runs the game to its end; the exit status, with the output.
    int run(const TempDir& folder, std::string* output) const
    {
        std::vector<std::string> arguments = {"--bundle", folder.path() + "bundle", "--timeout", "120"};
        std::vector<EnvironmentChange> environment = {{"ALSOFT_DRIVERS", "null"}};
        if (GetParam().window) {
            environment.push_back({"DISPLAY", server->display().c_str()});
            environment.push_back({"WAYLAND_DISPLAY", nullptr});
            environment.push_back({"SDL_VIDEODRIVER", nullptr});
        } else {
            arguments.push_back("--headless");
        }
        if (GetParam().fixedFps) {
            arguments.insert(arguments.end(), {"--fixed-fps", "60"});
        }
        GameProcess game(folder, arguments, environment);
        const int status = game.waitForExit(5min);
        *output = game.output();
        return status;
    }

    std::unique_ptr<qf::test::XServer> server;
};

// Every way a game ends its director, running or paused: the process ends with status 0, after the
// engine's clean-up (the director's reset, which the game hears and saves at, and the script
// machine's), long before the timeout.
TEST_P(DirectorEndAndRestartGameTest, EndingTheDirectorEndsTheGame)
{
    struct Row {
        const char* name;
        // Run at the 20th tick of the scene.
        const char* ending;
        bool byClose;
    };
    const Row rows[] = {
        {"director.end() from a timer", "director.end();", false},
        {"director.end() from a timer, paused", "director.pause(); director.end();", false},
        {"a Quit button's director.end() in a paused frame",
         "director.pause(); onTap(function () { director.end(); }); tapAtFrameEnd = true;", false},
        {"popScene of the last scene", "director.popScene();", false},
        {"close()", "close();", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        writeBundle(folder, std::string(R"JS(
var files = qf.FileUtils.getInstance();
director.getEventDispatcher().addCustomListener('director_reset', function () {
    files.writeStringToFile('saved at the end', files.getWritablePath() + 'save.txt');
});
var ticks = 0;
scene.schedule(function () {
    if (++ticks === 20) { log('ENDING'); )JS") + row.ending + R"JS( }
}, 0);
)JS");
        const auto start = std::chrono::steady_clock::now();
        std::string output;
        EXPECT_EQ(run(folder, &output), 0) << output;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 90s);
        EXPECT_TRUE(contains(output, "JS: ENDING")) << output;
        EXPECT_FALSE(contains(output, "did not end within")) << output;
        EXPECT_EQ(contains(output, "quillfen: the director ended (director.end(), or its last scene popped); quitting"),
                  !row.byClose)
            << output;
        EXPECT_TRUE(contains(output, "ScriptEngine::cleanup end")) << output;
        EXPECT_EQ(readFile(folder.path() + "Documents/save.txt"), "saved at the end") << output;
    }
}

// Nine restarts in a row, one for each director state and trigger; each new game logs how it
// starts and ticks 30 times before it asks for the next. Before each restart the old game slows its
// scheduler, plays a long sound that would answer in the new game, and schedules a timer.
TEST_P(DirectorEndAndRestartGameTest, EveryRestartStartsARunningGame)
{
    TempDir folder;
    writeBundle(folder, R"JS(
var rows = [];
['running', 'paused', 'paused, then resumed'].forEach(function (state) {
    ['a timer', 'a touch', 'a sound\'s finish callback'].forEach(function (trigger) {
        rows.push({state: state, trigger: trigger});
    });
});
var store = sys.localStorage, run = +(store.getItem('run') || 0);
store.setItem('run', String(run + 1));
log('RUN ' + run + ' paused ' + director.isPaused() + ' scale ' + director.getScheduler().getTimeScale());
function restart() {
    director.getScheduler().setTimeScale(0.5);
    jsb.AudioEngine.setFinishCallback(jsb.AudioEngine.play2d('res/long.wav'),
        function () { log('OLD SOUND ANSWERED'); });
    scene.scheduleOnce(function () { log('OLD TIMER FIRED'); }, 0);
    __restartVM();
}
function arm(row) {
    if (row.trigger === 'a timer') {
        scene.scheduleOnce(function () { enter(row.state); restart(); }, 0.05);
    } else if (row.trigger === 'a touch') {
        enter(row.state);
        onTap(restart);
        tapAtFrameEnd = true;
    } else {
        jsb.AudioEngine.setFinishCallback(jsb.AudioEngine.play2d('res/short.wav'),
            function () { enter(row.state); restart(); });
    }
}
var ticks = 0;
scene.schedule(function () {
    if (++ticks !== 30) { return; }
    log('RUN ' + run + ' ticked 30');
    if (run < rows.length) {
        log('RESTART from ' + rows[run].state + ', by ' + rows[run].trigger);
        arm(rows[run]);
    } else {
        log('ALL RESTARTS DONE');
        close();
    }
}, 0);
)JS");
    std::string output;
    EXPECT_EQ(run(folder, &output), 0) << output;
    for (int restarted = 0; restarted <= 9; ++restarted) {
        const std::string run = "JS: RUN " + std::to_string(restarted);
        EXPECT_TRUE(contains(output, run + " paused false scale 1\n")) << run << "\n" << output;
        EXPECT_TRUE(contains(output, run + " ticked 30\n")) << run << "\n" << output;
    }
    EXPECT_TRUE(contains(output, "JS: ALL RESTARTS DONE")) << output;
    EXPECT_FALSE(contains(output, "OLD SOUND ANSWERED")) << output;
    EXPECT_FALSE(contains(output, "OLD TIMER FIRED")) << output;
}

INSTANTIATE_TEST_SUITE_P(Modes, DirectorEndAndRestartGameTest, testing::ValuesIn(kModes), modeName);

} // namespace
