#include "platform/GameProcess.h"
#include "support/TempDir.h"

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
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> header(24);
    PngSize size;
    if (!file.read(reinterpret_cast<char*>(header.data()), 24)
        || std::string(header.begin() + 1, header.begin() + 4) != "PNG"
        || std::string(header.begin() + 12, header.begin() + 16) != "IHDR") {
        return size;
    }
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
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const PngSize size = pngSize(screenshot);
    EXPECT_EQ(size.width, 960u);
    EXPECT_EQ(size.height, 640u);
    EXPECT_NE(run.output.find("HELLO FROM QUILLFEN!"), std::string::npos) << run.output;
}

TEST(AppEndToEndTest, TheScreenOptionSizesTheWindowAndAPadShapedScreenIsAPad)
{
    qf::test::TempDir folder;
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
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(pngSize(screenshot).width, 960u);
}

TEST(AppEndToEndTest, TheScriptFunctionCloseEndsTheGameNormally)
{
    qf::test::TempDir folder;
    folder.write("bundle/main.js", "log('closing'); close();");
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "120"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("closing"), std::string::npos) << run.output;
}

TEST(AppEndToEndTest, AGameThatDoesNotEndInTimeExitsWithStatusTwo)
{
    qf::test::TempDir folder;
    folder.write("bundle/main.js", "log('running');");
    const std::string screenshot = folder.path() + "never.png";
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--frames", "1000000",
                                     "--screenshot", screenshot, "--timeout", "0.5"});
    EXPECT_EQ(run.exitStatus, 2) << run.output;
    EXPECT_EQ(pngSize(screenshot).width, 0u);
}

TEST(AppEndToEndTest, BadOptionsAreRefusedWithTheUsage)
{
    qf::test::TempDir folder;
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
        const GameRun run = runGame(folder, {"--timeout", "120"}, environment);
        EXPECT_EQ(run.exitStatus, 69) << run.output;
        EXPECT_NE(run.output.find("use --headless"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("JavaScriptCore"), std::string::npos) << run.output;
    }
}

TEST(AppEndToEndTest, AScreenLargerThanAGlSurfaceIsRefusedWithTheUsage)
{
    qf::test::TempDir folder;
    const GameRun run = runGame(folder, {"--headless", "--screen", "16384x16384", "--timeout", "120"});
    EXPECT_EQ(run.exitStatus, 64) << run.output;
    EXPECT_NE(run.output.find("invalid value for --screen: 16384x16384"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
}

// An X server of its own (Xvfb, local connections only) for a windowed run; skipped without Xvfb.
// Like most X servers it resets when its last client leaves.
class XServer {
public:
    XServer()
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            close(pipeEnds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            const std::string fd = std::to_string(pipeEnds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        // Xvfb writes the display number it chose once it accepts connections.
        char number[16] = {};
        const ssize_t length = _pid > 0 ? read(pipeEnds[0], number, sizeof(number) - 1) : 0;
        close(pipeEnds[0]);
        if (length > 0) {
            _display = ":" + std::string(number, static_cast<size_t>(length));
            _display.erase(_display.find_last_not_of(" \n") + 1);
        }
    }
    ~XServer()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when no server runs.
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

TEST(AppEndToEndTest, TheGameRunsInAWindowAndSavesAFrameFromIt)
{
    // SDL makes the context through GLX's ES profile by default, through EGL when asked to.
    for (const char* forceEgl : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(forceEgl ? "EGL context" : "default (GLX) context");
        qf::test::TempDir folder;
        const std::string screenshot = folder.path() + "window.png";
        GameRun run;
        // On a loaded machine a fresh Xvfb now and then refuses its first client: try a new one.
        for (int attempt = 0; attempt < 3 && (attempt == 0 || run.exitStatus == 69); ++attempt) {
            XServer server;
            if (server.display().empty()) {
                GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
            }
            run = runGame(folder,
                          {"--screen", "640x400", "--frames", "10", "--screenshot", screenshot, "--timeout", "120"},
                          {{"DISPLAY", server.display().c_str()},
                           {"WAYLAND_DISPLAY", nullptr},
                           {"SDL_VIDEODRIVER", nullptr},
                           {"SDL_VIDEO_X11_FORCE_EGL", forceEgl}});
        }
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find("HELLO FROM QUILLFEN!"), std::string::npos) << run.output;
        const PngSize size = pngSize(screenshot);
        EXPECT_EQ(size.width, 640u);
        EXPECT_EQ(size.height, 400u);
    }
}

} // namespace
