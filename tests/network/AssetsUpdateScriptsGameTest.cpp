// A game's own scripts updated like its assets (AssetsUpdateScripts.h), run as a player runs the
// game: each run is a cold start, which updates, carries on (requiring main.js again), restarts
// (__restartVM), finds its version current and quits; runs killed at each moment of an update are
// followed by cold starts. Every start and every carry-on logs what it ran ("JS: ran …"), and each
// runs one version: the installed one at a start, the new one after its update.
#include "AssetsUpdateScripts.h"
#include "platform/GameProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

// What every version's main.js does after its modules, once per script machine: updates when the
// server has a newer version, carries on and restarts once it is installed, quits when current.
const char* const kGame = R"(
    log('ran ' + seen.join(','));
    if (typeof driving === 'undefined') {
        var driving = true;
        var heard = new qf.EventListenerAssetsManager();
        heard.init(updates, function (event) {
            var code = event.getEventCode();
            if (code === 3) { updates.update(); }
            else if (code === 8) { require('main.js'); __restartVM(); }
            else if (code === 4) { log('current'); close(); }
            else if (code === 1 || code === 2 || code === 9) { log('failed ' + code); close(); }
        });
        qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(heard, 1);
        updates.checkUpdate();
    }
)";

// The versions each "ran" line of the output names; a line of one version gives one number.
std::vector<std::set<std::string>> versionsRun(const std::string& output)
{
    std::vector<std::set<std::string>> runs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("JS: ran ", 0) != 0) {
            continue;
        }
        std::set<std::string> versions;
        std::istringstream entries(line.substr(8));
        for (std::string entry; std::getline(entries, entry, ',');) {
            versions.insert(entry.substr(entry.rfind(' ') + 1));
        }
        runs.push_back(versions);
    }
    return runs;
}

std::string versionsText(const std::vector<std::set<std::string>>& runs)
{
    std::string text;
    for (const std::set<std::string>& run : runs) {
        text += "[";
        for (const std::string& version : run) {
            text += version + " ";
        }
        text += "] ";
    }
    return text;
}

class AssetsUpdateScriptsGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(server.port(), 0);
        writeBootScripts(folder, "bundle");
        for (const auto& [name, bytes] : scriptFilesOf(scriptVersions()[0], kGame)) {
            folder.write("bundle/" + name, bytes);
        }
        folder.write("bundle/project.manifest", scriptManifestOf(server, scriptVersions()[0], kGame));
    }

    std::vector<std::string> arguments() const { return {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "120"}; }

    // A run to its end: the versions of its "ran" lines.
    std::vector<std::set<std::string>> run()
    {
        const GameRun game = runGame(folder, arguments());
        EXPECT_EQ(game.exitStatus, 0) << game.output;
        EXPECT_EQ(game.output.find("Can't create duplicate variable"), std::string::npos) << game.output;
        EXPECT_EQ(game.output.find("ZipFile"), std::string::npos) << game.output;
        return versionsRun(game.output);
    }

    DownloadServer server;
    TempDir folder;
};

TEST_F(AssetsUpdateScriptsGameTest, EveryColdStartRestartAndCarryOnRunsOneVersion)
{
    const std::vector<ScriptVersion>& versions = scriptVersions();
    using Runs = std::vector<std::set<std::string>>;
    // 1.0 updated to 2.0, then 2.0 (encrypting main.js) to 3.0, each at a cold start.
    for (size_t index = 1; index <= 2; ++index) {
        publishScripts(server, versions[index], kGame);
        const std::string before = std::to_string(versions[index - 1].number);
        const std::string after = std::to_string(versions[index].number);
        const Runs runs = run();
        EXPECT_EQ(runs, (Runs{{before}, {after}, {after}})) << "start, carry on, restart: " << versionsText(runs);
    }

    // 4.0, its files served slowly, with the game killed at each moment of its update it is seen to
    // reach (or at its end): each run, and the next cold start, runs 3.0 or 4.0 whole.
    publishScripts(server, versions[3], kGame, "delay/150");
    const std::string temp = folder.path() + "Documents/update_temp/";
    const auto printed = [](const char* text) {
        return [text](const GameProcess& game) { return game.output().find(text) != std::string::npos; };
    };
    const auto holds = [temp](const char* file) {
        return [temp, file](const GameProcess&) { return fileExists(temp + file); };
    };
    const struct {
        const char* what;
        std::function<bool(const GameProcess&)> reached;
    } moments[] = {
        {"as it starts", printed("JS: ran ")},
        {"as it downloads the project manifest", holds("project.manifest.temp")},
        {"as its files download", holds("src/sloppy.js")},
        {"as the update is moved into place", holds("project.manifest")},
        {"once installed", printed("JS: ran main 4")},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(std::string("killed ") + moment.what);
        GameProcess game(folder, arguments());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!moment.reached(game) && game.waitForExit(std::chrono::milliseconds(0)) < 0 && game.pid() > 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        game.sendSignal(SIGKILL);
        game.waitForExit(std::chrono::seconds(10));
        for (const std::set<std::string>& versionSet : versionsRun(game.output())) {
            EXPECT_EQ(versionSet.size(), 1u) << game.output();
        }
    }
    const Runs last = run();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), (std::set<std::string>{"4"})) << versionsText(last);
    for (const std::set<std::string>& versionSet : last) {
        EXPECT_EQ(versionSet.size(), 1u) << versionsText(last);
    }
    // And current: one start of 4.0.
    EXPECT_EQ(run(), (Runs{{"4"}}));
}

} // namespace
} // namespace qf::test
