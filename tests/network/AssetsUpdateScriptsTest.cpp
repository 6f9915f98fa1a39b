// A game's own scripts updated like its assets (AssetsUpdateScripts.h), in one process: after each
// update the game carries on in the same script machine (it requires main.js again), then restarts
// (__restartVM); a kill at each step of one version's move is followed by a restart. Each start and
// each carry-on runs one version: every script it runs, and every module function the game calls
// then, is that version's.
#include "AssetsUpdateScripts.h"
#include "ScriptNetworkFixture.h"
#include "assets-update/StorageMove.h"
#include "core/files/FileUtils.h"
#include "platform/GameProcess.h"
#include "platform/ios/Application.h"
#include "platform/ios/MainBundle.h"

#include "AppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// The application object as the shell's at a start: the script key, the file delegate, every module,
// then main.js.
class StartingApplication : public Application {
public:
    bool applicationDidFinishLaunching() override
    {
        jsb_set_xxtea_key(AppDelegate::scriptKey());
        jsb_init_file_operation_delegate();
        jsb_register_all_modules();
        se::ScriptEngine::getInstance()->start();
        jsb_run_script("main.js");
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class AssetsUpdateScriptsTest : public ScriptNetworkTest {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server.port(), 0);
        writeBootScripts(folder, "bundle");
        for (const auto& [name, bytes] : scriptFilesOf(scriptVersions()[0])) {
            folder.write("bundle/" + name, bytes);
        }
        folder.write("bundle/project.manifest", scriptManifestOf(server, scriptVersions()[0]));
        MainBundle::setBundlePath(folder.path() + "bundle");
        new StartingApplication();
    }

    void TearDown() override
    {
        extension::setStorageMoveInterruption(nullptr);
        ScriptNetworkTest::TearDown();
        Application::destroyInstance();
    }

    // __restartVM(): the director resets at the next frame and the application starts again.
    std::string restart()
    {
        return output([this] {
            eval("__restartVM();");
            runFrames(1);
        });
    }

    // Has the start's manager update; true once UPDATE_DONE came (the events are the script's "codes").
    bool update()
    {
        eval("var codes = [], heard = new qf.EventListenerAssetsManager();"
             "heard.init(updates, function (event) { codes.push(event.getEventCode()); });"
             "qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(heard, 1);"
             "updates.update();");
        return waitFor("codes.indexOf(8) >= 0 || codes.indexOf(9) >= 0", 20.0) && json("codes.indexOf(8) >= 0") == "true";
    }

    // What the game's last start or carry-on ran, and what its module functions answer now.
    void expectRuns(const ScriptVersion& version, const std::string& when)
    {
        EXPECT_EQ(json("seen"), seenOf(version)) << when;
        for (const GameScript& script : version.scripts) {
            if (!script.id.empty()) {
                EXPECT_EQ(json("version_" + script.id + "()"), std::to_string(version.number)) << when << ": " << script.id;
            }
        }
    }

    DownloadServer server;
    TempDir folder;
};

TEST_F(AssetsUpdateScriptsTest, EveryStartAndEveryCarryOnRunsOneVersionOfTheScripts)
{
    const std::vector<ScriptVersion>& versions = scriptVersions();
    std::string log = restart();
    expectRuns(versions[0], "the bundle's start");
    for (size_t index = 1; index < versions.size(); ++index) {
        const ScriptVersion& version = versions[index];
        const std::string number = std::to_string(version.number) + ".0";
        publishScripts(server, version);
        ASSERT_TRUE(update()) << number << ": " << json("codes");
        // Carried on: the game requires main.js again, which is the new version's.
        log += output([] { eval("require('main.js');"); });
        expectRuns(version, "carried on to " + number);
        if (version.number == 3) {
            EXPECT_EQ(json("qf.FileUtils.getInstance().isFileExist('src/added.js')"), "false") << "dropped by 3.0";
        }
        log += restart();
        expectRuns(version, "restarted at " + number);
    }
    EXPECT_EQ(log.find("Can't create duplicate variable"), std::string::npos) << log;
    EXPECT_EQ(log.find("ZipFile"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// 3.0 installed, 4.0's move is cut short (killed) before each of its steps in turn; the restart that
// follows completes the move before the first script runs, and the game runs 4.0 whole.
TEST_F(AssetsUpdateScriptsTest, AKillAtAnyStepOfTheMoveStartsOneVersion)
{
    const std::vector<ScriptVersion>& versions = scriptVersions();
    restart();
    for (size_t index = 1; index < 3; ++index) {
        publishScripts(server, versions[index]);
        ASSERT_TRUE(update()) << versions[index].number;
    }
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    TempDir saved;
    std::filesystem::copy(writable, saved.path() + "writable", std::filesystem::copy_options::recursive);
    publishScripts(server, versions[3]);
    int cuts = 0;
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE("killed before step " + std::to_string(stopAt) + " of the move");
        std::filesystem::remove_all(writable);
        std::filesystem::copy(saved.path() + "writable", writable, std::filesystem::copy_options::recursive);
        restart();
        expectRuns(versions[2], "3.0 installed");
        int steps = 0;
        extension::setStorageMoveInterruption([&steps, stopAt](const std::string&) { return ++steps < stopAt; });
        const bool done = update();
        extension::setStorageMoveInterruption(nullptr);
        const std::string log = restart();
        expectRuns(versions[3], "the start after it");
        EXPECT_EQ(log.find("Can't create duplicate variable"), std::string::npos) << log;
        if (done) {
            break;
        }
        ++cuts;
    }
    EXPECT_GT(cuts, 4) << "a kill before each file of the version and before its manifest";
}

} // namespace
} // namespace qf::test
