// Where games keep what they write when nobody says where: each bundle in a Documents folder of its
// own, found again at its next run, so one game never reads another's keys; "--documents" names a
// folder that any game given it shares.

#include "platform/GameProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qf::test::EnvironmentChange;
using qf::test::GameDocuments;
using qf::test::GameRun;
using qf::test::runGame;

// Reads the key "highscore", says what it found, sets it to the bundle's name and ends.
std::string highscoreGame(const std::string& name)
{
    return "log('highscore was ' + sys.localStorage.getItem('highscore'));"
           "sys.localStorage.setItem('highscore', '"
        + name + "'); close();";
}

TEST(GameDocumentsTest, EachBundleKeepsItsOwnStoreAcrossRunsUnlessDocumentsAreNamed)
{
    qf::test::TempDir folder;
    folder.write("one/main.js", highscoreGame("one"));
    folder.write("two/main.js", highscoreGame("two"));
    const std::string home = folder.path() + "home";
    const std::vector<EnvironmentChange> environment = {
        {"QF_DOCUMENTS_PATH", nullptr},
        {"XDG_DATA_HOME", nullptr},
        {"HOME", home.c_str()},
    };
    const std::string shared = folder.path() + "shared";
    const struct {
        const char* bundle;
        std::string documents; // empty: the game's default
        const char* found;
    } runs[] = {
        {"one", "", "null"},
        {"two", "", "null"},
        {"one", "", "one"},
        {"two", "", "two"},
        {"one", shared, "null"},
        {"two", shared, "one"},
        {"one", "", "one"},
    };
    for (const auto& run : runs) {
        std::vector<std::string> arguments = {"--bundle", folder.path() + run.bundle, "--headless", "--timeout", "120"};
        if (!run.documents.empty()) {
            arguments.insert(arguments.end(), {"--documents", run.documents});
        }
        const GameRun game = runGame(folder, arguments, environment, GameDocuments::GameDefault);
        const std::string what = std::string(run.bundle) + (run.documents.empty() ? "" : " --documents");
        EXPECT_EQ(game.exitStatus, 0) << what << "\n" << game.output;
        EXPECT_NE(game.output.find(std::string("highscore was ") + run.found), std::string::npos)
            << what << "\n" << game.output;
    }
}

} // namespace
