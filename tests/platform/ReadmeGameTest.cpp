// The README's "Writing a game" as a newcomer follows it: its minimal main.js and its commands, taken
// from the README as they stand, run headless and draw what the script says; a bundle without the
// boot scripts and a main.js that throws behave as the section says.

#include "platform/GameProcess.h"
#include "renderer/Image.h"
#include "support/PixelAssertions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qf::test::GameRun;
using qf::test::runGame;

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The README's section of that title, up to the next "## ".
std::string readmeSection(const std::string& title)
{
    const std::string readme = readFile(std::string(QF_SOURCE_DIR) + "/README.md");
    const size_t start = readme.find("\n## " + title + "\n");
    if (start == std::string::npos) {
        return "";
    }
    const size_t end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The body of the first code block fenced as ```language after from; empty when there is none.
std::string codeBlock(const std::string& text, const std::string& language, size_t from = 0)
{
    const std::string fence = "```" + language + "\n";
    const size_t start = text.find(fence, from);
    if (start == std::string::npos) {
        return "";
    }
    const size_t body = start + fence.size();
    const size_t end = text.find("```\n", body);
    return end == std::string::npos ? "" : text.substr(body, end - body);
}

// The README's js example that defines the function, as written there; empty when there is none.
std::string readmeExample(const std::string& function)
{
    const std::string readme = readFile(std::string(QF_SOURCE_DIR) + "/README.md");
    const size_t at = readme.find("function " + function + "(");
    if (at == std::string::npos) {
        return "";
    }
    const std::string example = codeBlock(readme, "js", readme.rfind("```js", at));
    return example.find("function " + function + "(") != std::string::npos ? example : "";
}

// A bundle folder in folder with the sample bundle's boot scripts, for a main.js of the test's own.
void makeBundle(const qf::test::TempDir& folder, const std::string& name)
{
    std::filesystem::create_directories(folder.path() + name);
    std::filesystem::copy(std::string(QF_SOURCE_DIR) + "/frameworks/runtime-src/bundle/script",
                          folder.path() + name + "/script", std::filesystem::copy_options::recursive);
}

// Runs the commands with bash -e in the folder; the exit status, 128 + the signal (as a shell reports
// it) when bash or the command it ran last ended by a signal.
int runCommands(const std::string& folder, const std::string& commands, std::string* output)
{
    const std::string outputPath = folder + "commands-output.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        execl("/bin/bash", "bash", "-e", "-c", commands.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *output = readFile(outputPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The screenshot's pixel (RGB; rows from the top), alpha 255.
std::array<uint8_t, 4> pixelAt(const qf::Image& image, int x, int y)
{
    const int bytesPerPixel = image.getBitPerPixel() / 8;
    const unsigned char* pixel = image.getData() + (static_cast<size_t>(y) * image.getWidth() + x) * bytesPerPixel;
    return {pixel[0], pixel[1], pixel[2], 255};
}

TEST(ReadmeGameTest, TheMinimalGameRunsHeadlessExactlyAsTheReadmeShowsIt)
{
    const std::string section = readmeSection("Writing a game");
    ASSERT_FALSE(section.empty()) << "the README has no section \"Writing a game\"";
    const std::string script = codeBlock(section, "js");
    const std::string commands = codeBlock(section, "sh", section.find("```js"));
    ASSERT_FALSE(script.empty());
    ASSERT_FALSE(commands.empty());
    // Where the README says the script goes.
    ASSERT_NE(section.find("save the script above as `mygame/main.js`"), std::string::npos);

    // A folder that looks like the repository with a built game: the commands run as written.
    qf::test::TempDir folder;
    std::filesystem::create_symlink(std::string(QF_SOURCE_DIR) + "/frameworks", folder.path() + "frameworks");
    std::filesystem::create_directory(folder.path() + "build");
    std::filesystem::create_symlink(QF_QUILLFEN_EXECUTABLE, folder.path() + "build/quillfen");
    folder.write("mygame/main.js", script);
    std::string output;
    ASSERT_EQ(runCommands(folder.path(), commands, &output), 0) << commands << "\n" << output;
    EXPECT_NE(output.find("JS: the game runs"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;

    const std::string png = readFile(folder.path() + "mygame.png");
    qf::Image image;
    ASSERT_TRUE(image.initWithImageData(reinterpret_cast<const unsigned char*>(png.data()),
                                        static_cast<ssize_t>(png.size())));
    ASSERT_EQ(image.getWidth(), 960);
    ASSERT_EQ(image.getHeight(), 640);
    // The backdrop in the corners, the square (turned any way) at its centre, 35% up the view.
    for (const auto& corner : {std::array<int, 2>{4, 4}, {955, 4}, {4, 635}, {955, 635}}) {
        EXPECT_TRUE(qf::test::pixelNear(pixelAt(image, corner[0], corner[1]), {40, 60, 120, 255}, 4));
    }
    EXPECT_TRUE(qf::test::pixelNear(pixelAt(image, 480, 640 - 224), {250, 200, 60, 255}, 4));
    // The greeting: white text on the backdrop along its line, 75% up the view.
    int whitePixels = 0;
    for (int y = 160 - 24; y <= 160 + 24; ++y) {
        for (int x = 280; x < 680; ++x) {
            const std::array<uint8_t, 4> pixel = pixelAt(image, x, y);
            whitePixels += pixel[0] > 230 && pixel[1] > 230 && pixel[2] > 230;
        }
    }
    EXPECT_GT(whitePixels, 500);
    EXPECT_TRUE(qf::test::pixelNear(pixelAt(image, 480, 40), {40, 60, 120, 255}, 4));
}

// The README's fadeTo, as written there, taking a game from scene A to B and back to A: A, kept by
// the game, shows again without the black it was faded out with.
TEST(ReadmeGameTest, TheFadeExampleLeavesAKeptSceneUncoveredWhenTheGameComesBack)
{
    const std::string fadeTo = readmeExample("fadeTo");
    ASSERT_FALSE(fadeTo.empty()) << "the README has no fadeTo example";

    qf::test::TempDir folder;
    makeBundle(folder, "fades");
    // At 30 frames a second, fades of 0.2 s: to B from frame 3, back to A from frame 20.
    folder.write("fades/main.js",
                 fadeTo + "\nvar director = qf.Director.getInstance();\n"
                          "function plain(colour) {\n"
                          "    var scene = new qf.Scene(); scene.init();\n"
                          "    var backdrop = new qf.LayerColor(); backdrop.init(colour); scene.addChild(backdrop);\n"
                          "    return scene;\n"
                          "}\n"
                          "var sceneA = plain({ r: 0, g: 255, b: 0, a: 255 });\n"
                          "var sceneB = plain({ r: 0, g: 0, b: 255, a: 255 });\n"
                          "director.runWithScene(sceneA);\n"
                          "var frames = 0;\n"
                          "director.getEventDispatcher().addCustomListener('director_after_draw', function () {\n"
                          "    frames++;\n"
                          "    if (frames === 3) { fadeTo(sceneB, 0.2); }\n"
                          "    if (frames === 20) { fadeTo(sceneA, 0.2); }\n"
                          "});\n");
    const std::string screenshot = folder.path() + "fades.png";
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "fades", "--headless", "--fixed-fps", "30",
                                         "--frames", "40", "--screenshot", screenshot, "--timeout", "120"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    qf::Image image;
    ASSERT_TRUE(image.initWithImageFile(screenshot));
    for (const auto& point : {std::array<int, 2>{4, 4}, {480, 320}, {955, 635}}) {
        EXPECT_TRUE(qf::test::pixelNear(pixelAt(image, point[0], point[1]), {0, 255, 0, 255}, 4));
    }
}

// The README's tap, as written there, on a design resolution of another size than the window's
// (400 × 320 shown whole in 960 × 640: scale 2, 80 pixels of border on each side): given a point of
// the scene through convertToUI, and a window's pixel through the view's scale and viewport as the
// README reckons it, the touch listener hears began and ended there.
TEST(ReadmeGameTest, TheTapExampleTouchesTheGameWhereTheReadmeSays)
{
    const std::string tap = readmeExample("tap");
    ASSERT_FALSE(tap.empty()) << "the README has no tap example";

    qf::test::TempDir folder;
    makeBundle(folder, "taps");
    folder.write("taps/main.js",
                 tap + "\nvar director = qf.Director.getInstance();\n"
                       "var view = director.getOpenGLView();\n"
                       "view.setDesignResolutionSize(400, 320, 2);\n"
                       "var scene = new qf.Scene(); scene.init();\n"
                       "function heard(phase, touch) {\n"
                       "    var p = touch.getLocation();\n"
                       "    log(phase + ' ' + Math.round(p.x) + ' ' + Math.round(p.y));\n"
                       "}\n"
                       "qf.eventManager.addListener(qf.EventListener.create({\n"
                       "    event: qf.EventListener.TOUCH_ONE_BY_ONE,\n"
                       "    onTouchBegan: function (touch) { heard('began', touch); return true; },\n"
                       "    onTouchEnded: function (touch) { heard('ended', touch); },\n"
                       "}), scene);\n"
                       "director.runWithScene(scene);\n"
                       "var frames = 0;\n"
                       "director.getEventDispatcher().addCustomListener('director_after_draw', function () {\n"
                       "    frames++;\n"
                       "    if (frames === 3) { var ui = director.convertToUI({ x: 100, y: 120 }); tap(ui.x, ui.y); }\n"
                       "    if (frames === 4) {\n"
                       "        var r = view.getViewPortRect();\n"
                       "        log('viewport ' + r.x + ' ' + r.y + ' scale ' + view.getScaleX());\n"
                       "        tap((280 - r.x) / view.getScaleX(), (400 - r.y) / view.getScaleY());\n"
                       "    }\n"
                       "});\n");
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "taps", "--headless", "--screen", "960x640",
                                         "--frames", "6", "--screenshot", folder.path() + "taps.png", "--timeout",
                                         "120"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("JS: viewport 80 0 scale 2"), std::string::npos) << run.output;
    size_t from = 0;
    for (int tapIndex = 0; tapIndex < 2; ++tapIndex) {
        for (const char* line : {"JS: began 100 120\n", "JS: ended 100 120\n"}) {
            from = run.output.find(line, from);
            ASSERT_NE(from, std::string::npos) << "tap " << tapIndex << ": " << line << run.output;
            ++from;
        }
    }
}

TEST(ReadmeGameTest, ABundleWithoutItsBootScriptsSaysWhichIsMissingAndWhatToCopy)
{
    qf::test::TempDir folder;
    folder.write("bare/main.js", "log('the game runs');");
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bare", "--headless", "--frames", "2",
                                         "--screenshot", folder.path() + "bare.png", "--timeout", "120"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("JS: the game runs"), std::string::npos) << run.output;
    size_t at = 0;
    for (const char* script : {"script/jsb_prepare.js", "script/jsb_boot.js"}) {
        // The script engine's own line first, then the one that says what to do.
        at = run.output.find(std::string("ScriptEngine::runScript script ") + script + ", buffer is empty!", at);
        ASSERT_NE(at, std::string::npos) << run.output;
        at = run.output.find(std::string("quillfen: the boot script ") + script + " was not found in the bundle "
                                 + folder.path() + "bare; copy the folder script/ of the sample bundle "
                                 + "(frameworks/runtime-src/bundle/script) into it",
                             at);
        ASSERT_NE(at, std::string::npos) << run.output;
    }

    // With them, neither line.
    qf::test::writeBootScripts(folder, "bare");
    const GameRun booted = runGame(folder, {"--bundle", folder.path() + "bare", "--headless", "--frames", "2",
                                            "--screenshot", folder.path() + "bare.png", "--timeout", "120"});
    ASSERT_EQ(booted.exitStatus, 0) << booted.output;
    EXPECT_EQ(booted.output.find("buffer is empty"), std::string::npos) << booted.output;
    EXPECT_EQ(booted.output.find("was not found in the bundle"), std::string::npos) << booted.output;
}

TEST(ReadmeGameTest, AnUncaughtExceptionInMainLeavesTheGameRunningUntilTheTimeout)
{
    qf::test::TempDir folder;
    folder.write("broken/main.js", "log('starting'); undefinedThing.run();");
    // Long enough for a slow (sanitizer) build to reach main.js first.
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "broken", "--headless", "--timeout", "20"});
    EXPECT_EQ(run.exitStatus, 2) << run.output;
    EXPECT_NE(run.output.find("JS: starting"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ReferenceError: Can't find variable: undefinedThing, location: main.js:1"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("quillfen: the game did not end within 20 seconds"), std::string::npos) << run.output;
}

} // namespace
