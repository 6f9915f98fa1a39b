// A game restarted with __restartVM() shows its new first scene exactly as a first start shows the
// same scene: in a screenshot of a headless run and on the screen of a window.

#include "platform/GameProcess.h"
#include "renderer/Image.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using qf::test::GameProcess;
using qf::test::GameRun;
using qf::test::runGame;
using qf::test::TempDir;

using Rgb = std::array<int, 3>;

constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kMagenta = {255, 0, 255};
constexpr Rgb kYellow = {255, 255, 0};

// A full-screen green layer, a 100 × 100 magenta sprite in the middle and a 100 × 100 yellow layer
// from (50, 50). The game restarts once, at the frame given (0: never); the director's frame count
// outlives the restart, so the second game knows it is one.
std::string restartingGame(int restartAtFrame)
{
    return "var director = qf.Director.getInstance();\n"
           "var size = director.getWinSize();\n"
           "var scene = new qf.Scene(); scene.init();\n"
           "var green = new qf.LayerColor(); green.init({r: 0, g: 255, b: 0, a: 255}); scene.addChild(green);\n"
           "var sprite = new qf.Sprite();\n"
           "sprite.initWithTexture(null, {x: 0, y: 0, width: 100, height: 100});\n"
           "sprite.setColor({r: 255, g: 0, b: 255}); sprite.setPosition(size.width / 2, size.height / 2);\n"
           "scene.addChild(sprite);\n"
           "var small = new qf.LayerColor(); small.init({r: 255, g: 255, b: 0, a: 255}, 100, 100);\n"
           "small.setPosition(50, 50); scene.addChild(small);\n"
           "director.runWithScene(scene);\n"
           "var restartAt = "
        + std::to_string(restartAtFrame)
        + ";\n"
          "if (restartAt > 0 && director.getTotalFrames() === 0) {\n"
          "    scene.update = function () {\n"
          "        if (director.getTotalFrames() + 1 === restartAt) { __restartVM(); }\n"
          "    };\n"
          "    scene.scheduleUpdate();\n"
          "} else {\n"
          "    log('the shown game started');\n"
          "}\n";
}

// The screenshot's RGBA pixels; empty when it cannot be read.
std::vector<uint8_t> screenshotPixels(const std::string& path, int* width, int* height)
{
    qf::Image* image = new qf::Image();
    std::vector<uint8_t> pixels;
    if (image->initWithImageFile(path)) {
        pixels.assign(image->getData(), image->getData() + image->getDataLen());
        *width = image->getWidth();
        *height = image->getHeight();
    }
    image->release();
    return pixels;
}

// Screenshots are RGB or RGBA.
Rgb pixelAt(const std::vector<uint8_t>& pixels, int width, int height, int x, int y)
{
    const size_t bytesPerPixel = pixels.size() / (static_cast<size_t>(width) * height);
    const size_t at = (static_cast<size_t>(y) * width + x) * bytesPerPixel;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

struct RestartCase {
    int restartAtFrame;
    int screenshotFrame;
};

TEST(RestartPictureTest, TheRestartedGamesScreenshotIsTheFirstStartsOfTheSameScene)
{
    TempDir reference;
    reference.write("bundle/main.js", restartingGame(0));
    const std::string referenceShot = reference.path() + "first.png";
    const GameRun first = runGame(reference, {"--bundle", reference.path() + "bundle", "--headless", "--screen",
                                              "480x320", "--frames", "10", "--screenshot", referenceShot,
                                              "--timeout", "120"});
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> expected = screenshotPixels(referenceShot, &width, &height);
    ASSERT_EQ(width, 480);
    ASSERT_EQ(height, 320);
    // Rows from the top: the sprite in the middle, the small layer near the bottom-left corner.
    EXPECT_EQ(pixelAt(expected, width, height, 240, 160), kMagenta);
    EXPECT_EQ(pixelAt(expected, width, height, 100, 320 - 100), kYellow);
    EXPECT_EQ(pixelAt(expected, width, height, 10, 10), kGreen);

    const RestartCase cases[] = {{3, 40}, {30, 80}, {3, 200}};
    for (const RestartCase& c : cases) {
        SCOPED_TRACE("restart at frame " + std::to_string(c.restartAtFrame) + ", screenshot at frame "
                     + std::to_string(c.screenshotFrame));
        TempDir folder;
        folder.write("bundle/main.js", restartingGame(c.restartAtFrame));
        const std::string shot = folder.path() + "restarted.png";
        const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--screen", "480x320",
                                             "--frames", std::to_string(c.screenshotFrame), "--screenshot", shot,
                                             "--timeout", "120"});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        ASSERT_NE(run.output.find("the shown game started"), std::string::npos) << run.output;
        int restartedWidth = 0;
        int restartedHeight = 0;
        const std::vector<uint8_t> restarted = screenshotPixels(shot, &restartedWidth, &restartedHeight);
        ASSERT_EQ(restartedWidth, width);
        ASSERT_EQ(restartedHeight, height);
        EXPECT_EQ(pixelAt(restarted, width, height, 240, 160), kMagenta);
        EXPECT_EQ(pixelAt(restarted, width, height, 100, 320 - 100), kYellow);
        EXPECT_EQ(pixelAt(restarted, width, height, 10, 10), kGreen);
        EXPECT_TRUE(restarted == expected) << "the restarted game's frame differs from the first start's";
    }
}

// What the X server shows at a point of its screen.
Rgb screenPixel(Display* display, int x, int y)
{
    XImage* shot = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!shot) {
        return {-1, -1, -1};
    }
    const unsigned long pixel = XGetPixel(shot, 0, 0);
    XDestroyImage(shot);
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

// The screen at the three places of the scene: once it shows the expected picture, or what it shows
// after half a minute of the shown game's frames.
std::vector<Rgb> windowPicture(const std::string& display, int restartAtFrame, const std::vector<Rgb>& expected)
{
    TempDir folder;
    folder.write("bundle/main.js", restartingGame(restartAtFrame));
    GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--screen", "480x320", "--timeout", "120"},
                     {{"DISPLAY", display.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}});
    if (!game.waitForOutput("the shown game started", std::chrono::seconds(60))) {
        ADD_FAILURE() << game.output();
        return {};
    }
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) {
        ADD_FAILURE() << "cannot connect to " << display;
        return {};
    }
    std::vector<Rgb> picture;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The game's window is the server's top-level window; where it is on the screen is asked for.
        Window root = DefaultRootWindow(connection);
        Window parent = 0;
        Window child = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        int left = 0;
        int top = 0;
        if (XQueryTree(connection, root, &root, &parent, &children, &count) && count > 0) {
            XTranslateCoordinates(connection, children[count - 1], root, 0, 0, &left, &top, &child);
        }
        if (children) {
            XFree(children);
        }
        picture = {screenPixel(connection, left + 240, top + 160), screenPixel(connection, left + 100, top + 320 - 100),
                   screenPixel(connection, left + 10, top + 10)};
    } while (picture != expected && std::chrono::steady_clock::now() < deadline);
    XCloseDisplay(connection);
    return picture;
}

TEST(RestartPictureTest, TheRestartedGameReachesTheWindowAsAFirstStartDoes)
{
    const qf::test::XServer server;
    if (server.display().empty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    }
    const std::vector<Rgb> expected = {kMagenta, kYellow, kGreen};
    EXPECT_EQ(windowPicture(server.display(), 0, expected), expected) << "first start";
    EXPECT_EQ(windowPicture(server.display(), 3, expected), expected) << "after a restart";
}

} // namespace
