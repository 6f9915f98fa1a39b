/*
 * Runs the game as a program of its own through runGame and judges it from outside: by its exit
 * status, its output and the size of the PNG it saves. The statuses expected here are 0 for a
 * normal end, 2 for a run out of time, 64 for bad options, 66 for an unusable bundle and 69 for no
 * reachable display. Each run works in a temporary folder that holds the test's bundle, if it
 * writes one, and the screenshot. Tests without --bundle run the sample game.
 */
#include "platform/GameProcess.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qf::test::EnvironmentChange;
using qf::test::GameRun;
using qf::test::runGame;

struct PngSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size in a PNG file's header; zero when the file is not a PNG.
PngSize pngSize(const std::string& path)
{
    // The 24 bytes read are the 8-byte signature, with "PNG" at offsets 1 to 3, the first chunk's
    // length, its type "IHDR" at 12, then the width at 16 and the height at 20. A missing or
    // shorter file fails the read and also gives zero, which lets a test check that no screenshot
    // was saved.
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> header(24);
    PngSize size;
    if (!file.read(reinterpret_cast<char*>(header.data()), 24)
        || std::string(header.begin() + 1, header.begin() + 4) != "PNG"
        || std::string(header.begin() + 12, header.begin() + 16) != "IHDR") {
        return size;
    }
    // PNG stores numbers with the highest byte first: 00 00 03 C0 gives 3 << 8 | 0xC0, which is
    // 960. The cast comes before the shift because a byte promotes to int, where a value of 0x80
    // or more shifted by 24 would not fit.
    auto bigEndian = [&](int at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8
            | uint32_t(header[at + 3]);
    };
    size.width = bigEndian(16);
    size.height = bigEndian(20);
    return size;
}

TEST(AppEndToEndTest, TheSampleGameRunsHeadlessAndSavesItsThirtiethFrame)
{
    qf::test::TempDir folder;
    const std::string screenshot = folder.path() + "out.png";
    const GameRun run = runGame(folder, {"--headless", "--frames", "30", "--screenshot", screenshot, "--timeout", "120"});
    // An ASSERT, because the checks of the screenshot mean little after a failed run; the game's
    // output is printed to show why it failed.
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const PngSize size = pngSize(screenshot);
    // With no --screen given, 960x640 is the size the game chooses by itself.
    EXPECT_EQ(size.width, 960u);
    EXPECT_EQ(size.height, 640u);
    EXPECT_NE(run.output.find("HELLO FROM QUILLFEN!"), std::string::npos) << run.output;
}

TEST(AppEndToEndTest, TheScreenOptionSizesTheWindowAndAPadShapedScreenIsAPad)
{
    qf::test::TempDir folder;
    // The script logs what __getPlatform returns, since the test can see into the other process
    // only through its output.
    folder.write("bundle/main.js", "log('platform ' + __getPlatform());");
    const std::string screenshot = folder.path() + "pad.png";
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--screen", "1024x768",
                                     "--frames", "3", "--screenshot", screenshot, "--timeout", "120"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("platform 5"), std::string::npos) << run.output;
    const PngSize size = pngSize(screenshot);
    EXPECT_EQ(size.width, 1024u);
    EXPECT_EQ(size.height, 768u);
}

TEST(AppEndToEndTest, AFailingGameScriptStillRunsFrames)
{
    qf::test::TempDir folder;
    folder.write("bundle/main.js", "throw new Error('the game is broken');");
    const std::string screenshot = folder.path() + "broken.png";
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--frames", "2",
                                     "--screenshot", screenshot, "--timeout", "120"});
    // The script's exception must not change the exit status, and the screenshot must still be
    // written at the default size.
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(pngSize(screenshot).width, 960u);
}

TEST(AppEndToEndTest, TheScriptFunctionCloseEndsTheGameNormally)
{
    qf::test::TempDir folder;
    folder.write("bundle/main.js", "log('closing'); close();");
    // Without --frames and --screenshot, only close() or the timeout is there to end this run. The
    // timeout would give status 2, so a status of 0 shows that close() did it.
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "120"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("closing"), std::string::npos) << run.output;
}

TEST(AppEndToEndTest, AGameThatDoesNotEndInTimeExitsWithStatusTwo)
{
    qf::test::TempDir folder;
    folder.write("bundle/main.js", "log('running');");
    const std::string screenshot = folder.path() + "never.png";
    // A million frames cannot be done in the half second allowed, so the timeout comes before the
    // frame that would be saved; the width of 0 below confirms that no PNG was written.
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--frames", "1000000",
                                     "--screenshot", screenshot, "--timeout", "0.5"});
    EXPECT_EQ(run.exitStatus, 2) << run.output;
    EXPECT_EQ(pngSize(screenshot).width, 0u);
}

TEST(AppEndToEndTest, BadOptionsAreRefusedWithTheUsage)
{
    qf::test::TempDir folder;
    // The rows cover an unknown option, a size without a height, a zero width, --frames and
    // --screenshot each without the other, a negative frame count, a timeout that is not a number
    // and an option without its value. "nan" needs its own row because the standard number parsers
    // accept it.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--bogus"},
             {"--screen", "960"},
             {"--screen", "0x640"},
             {"--frames", "3"},
             {"--screenshot", "x.png"},
             {"--frames", "-1", "--screenshot", "x.png"},
             {"--timeout", "nan"},
             {"--bundle"},
         }) {
        const GameRun run = runGame(folder, arguments);
        EXPECT_EQ(run.exitStatus, 64) << arguments[0];
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
    }
}

TEST(AppEndToEndTest, TheFirstFrameCanBeSaved)
{
    qf::test::TempDir folder;
    const std::string screenshot = folder.path() + "first.png";
    // The lowest useful frame count: the very first frame must already be there to save, with no
    // earlier one to prepare it.
    const GameRun run = runGame(folder, {"--headless", "--frames", "1", "--screenshot", screenshot, "--timeout", "120"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(pngSize(screenshot).width, 960u);
}

TEST(AppEndToEndTest, ABundleWithoutItsEntryScriptIsRefusedBeforeTheGameStarts)
{
    qf::test::TempDir folder;
    folder.write("empty/readme.txt", "no script here");
    folder.write("file", "not a folder");
    struct BundleCase {
        std::string bundle;
        std::string problem;
    };
    // Each problem names the full path, so a row passes only with the message for its own case:
    // nothing at the path, a plain file there, or a folder without main.js.
    const BundleCase cases[] = {
        {folder.path() + "missing", "the bundle folder " + folder.path() + "missing does not exist"},
        {folder.path() + "file", "the bundle " + folder.path() + "file is not a folder"},
        {folder.path() + "empty", "the bundle " + folder.path() + "empty has no main.js"},
    };
    for (const BundleCase& row : cases) {
        const GameRun run = runGame(folder, {"--bundle", row.bundle, "--headless", "--timeout", "120"});
        EXPECT_EQ(run.exitStatus, 66) << run.output;
        EXPECT_NE(run.output.find(row.problem), std::string::npos) << run.output;
        // Nothing was started: no script engine, no window.
        EXPECT_EQ(run.output.find("JavaScriptCore"), std::string::npos) << run.output;
    }
}

TEST(AppEndToEndTest, WithoutAReachableDisplayTheGameSuggestsHeadless)
{
    qf::test::TempDir folder;
    // A display number no X server listens on; SDL left to choose its driver.
    const std::vector<std::vector<EnvironmentChange>> environments = {
        {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}},
        {{"DISPLAY", ":59321"}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}},
    };
    for (const std::vector<EnvironmentChange>& environment : environments) {
        // Without --headless the game needs a real display. Having none named and having one that
        // nobody answers must end alike. WAYLAND_DISPLAY is cleared in both rows so that a desktop
        // session running the tests cannot provide a window.
        const GameRun run = runGame(folder, {"--timeout", "120"}, environment);
        EXPECT_EQ(run.exitStatus, 69) << run.output;
        EXPECT_NE(run.output.find("use --headless"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("JavaScriptCore"), std::string::npos) << run.output;
    }
}

TEST(AppEndToEndTest, AScreenLargerThanAGlSurfaceIsRefusedWithTheUsage)
{
    qf::test::TempDir folder;
    // The value is well formed and positive, so it is refused for its size alone, yet with the
    // same status and usage text as a malformed one.
    const GameRun run = runGame(folder, {"--headless", "--screen", "16384x16384", "--timeout", "120"});
    EXPECT_EQ(run.exitStatus, 64) << run.output;
    EXPECT_NE(run.output.find("invalid value for --screen: 16384x16384"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
}

// The null in the loop's list is cast because a bare nullptr and a string literal would give the
// list two different element types, which does not compile.
TEST(AppEndToEndTest, TheGameRunsInAWindowAndSavesAFrameFromIt)
{
    // SDL makes the context through GLX's ES profile by default, through EGL when asked to.
    for (const char* forceEgl : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(forceEgl ? "EGL context" : "default (GLX) context");
        qf::test::TempDir folder;
        const std::string screenshot = folder.path() + "window.png";
        // Each pass gets its own server. It is declared after the folder and so is destroyed
        // first, and only once runGame has returned.
        const qf::test::XServer server;
        if (server.display().empty()) {
            // GTEST_SKIP returns from the whole test, not just from this pass, so the EGL pass is
            // not tried either.
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        }
        const GameRun run =
            runGame(folder, {"--screen", "640x400", "--frames", "10", "--screenshot", screenshot, "--timeout", "120"},
                    {{"DISPLAY", server.display().c_str()},
                     {"WAYLAND_DISPLAY", nullptr},
                     {"SDL_VIDEODRIVER", nullptr},
                     {"SDL_VIDEO_X11_FORCE_EGL", forceEgl}});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find("HELLO FROM QUILLFEN!"), std::string::npos) << run.output;
        const PngSize size = pngSize(screenshot);
        // 640x400 differs from the default 960x640, so a match shows that --screen also takes
        // effect in a window.
        EXPECT_EQ(size.width, 640u);
        EXPECT_EQ(size.height, 400u);
    }
}

} // namespace
