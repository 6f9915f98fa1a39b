// The storage folder holds what updates installed beside what the game keeps there itself (saves,
// notes) and what a player placed (links): an update, or a new build that makes the cached version
// stale, removes only files an installed version listed, never the game's own, and nothing outside
// the folder through a link; cut short at any step, the next start finishes the job.
#include "AssetsUpdateFixture.h"
#include "assets-update/StorageMove.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;

const std::vector<AssetFile> kVersion2 = {{"res/a.txt", "a 2"}, {"res/deep/b.txt", "b 2"}, {"top.txt", "top 2"}};

// What the game keeps in the storage folder itself: path: content.
const std::map<std::string, std::string> kOwnFiles = {
    {"saves/slot1.json", "{\"level\": 7}"}, {"notes.txt", "notes"}, {"files/res/own.txt", "own, beside the update's"}};

bool isLink(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_symlink(path, error);
}

class AssetsUpdateOwnFilesTest : public AssetsUpdateFixture {
protected:
    void TearDown() override
    {
        extension::setStorageMoveInterruption(nullptr);
        AssetsUpdateFixture::TearDown();
    }

    // Installs 2.0 over a built-in 1.0 into a new writable folder, and the game's own files beside it.
    void installVersion2(const TempDir& root)
    {
        FileUtils::getInstance()->setWritablePath(root.path());
        events.clear();
        publish("2.0", kVersion2);
        makeManager(installBuiltIn("1.0"))->update();
        ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
        releaseManagers();
        for (const auto& [path, content] : kOwnFiles) {
            root.write("assets/" + path, content);
        }
    }

    void expectOwnFilesKept(const std::string& root, const std::string& what)
    {
        for (const auto& [path, content] : kOwnFiles) {
            EXPECT_EQ(readFile(root + "assets/" + path), content) << what << ": " << path;
        }
    }
};

// A new build of the game whose built-in manifest is as new as the cached one: the files that version
// installed go, with the folders that leaves empty and its manifest; the game's own stay. Cut short
// before any step, the next start removes the rest.
TEST_F(AssetsUpdateOwnFilesTest, ANewBuildAsNewAsTheCachedVersionRemovesOnlyWhatThatVersionInstalled)
{
    int cuts = 0;
    for (int stopAt = 1;; ++stopAt) {
        const std::string what = "cut at step " + std::to_string(stopAt);
        TempDir root;
        installVersion2(root);
        const std::string newBuild = installBuiltIn("2.0", kVersion2);
        int steps = 0;
        extension::setStorageMoveInterruption([&steps, stopAt](const std::string&) { return ++steps < stopAt; });
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(makeManager(newBuild)->getLocalManifest()->getManifestRoot(), bundle.path()) << what;
        const std::string printed = ::testing::internal::GetCapturedStdout();
        extension::setStorageMoveInterruption(nullptr);
        EXPECT_NE(printed.find("AssetsManagerEx: the built-in manifest (version \"2.0\") is as new as the one in " +
                               root.path() + "assets/ (version \"2.0\"); the files that version installed are removed"),
                  std::string::npos)
            << printed;
        releaseManagers();
        const bool cut = fileExists(root.path() + "assets/project.manifest");
        if (cut) {
            ++cuts;
            makeManager(newBuild); // the next start
            releaseManagers();
        }
        expectOwnFilesKept(root.path(), what);
        std::vector<std::string> expected;
        for (const auto& [path, content] : kOwnFiles) {
            expected.push_back(path);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesUnder(root.path() + "assets/"), expected) << what;
        EXPECT_FALSE(fileExists(root.path() + "assets/files/res/deep")) << what << ": the emptied folder goes";
        if (!cut) {
            break;
        }
    }
    EXPECT_EQ(cuts, 5) << "before each of the 3 files, the emptied folder and the manifest";
}

// A link the player placed in the storage folder, in place of a folder or a file, pointing outside:
// an update that drops or replaces what lies there, and a new build that removes the cached version,
// remove or write nothing outside the folder.
TEST_F(AssetsUpdateOwnFilesTest, NothingOutsideTheStorageFolderIsRemovedOrWrittenThroughALink)
{
    struct LinkCase {
        const char* name;
        const char* linkAt;    // under the storage folder
        const char* target;    // under the outside folder
        bool newBuild;         // a new build removes the cached version, instead of an update to 3.0
        std::vector<AssetFile> version3;
        std::map<std::string, std::string> storageAfter; // path under the storage folder: content
    };
    const LinkCase cases[] = {
        {"a folder linked outside, the update drops its files", "files/res", "res", false,
         {{"top.txt", "top 3"}}, {{"files/top.txt", "top 3"}}},
        {"a folder linked outside, the update writes into it", "files/res", "res", false,
         {{"res/a.txt", "a 3"}, {"top.txt", "top 2"}}, {{"files/res/a.txt", "a 3"}, {"files/top.txt", "top 2"}}},
        {"a file linked outside, the update drops it", "files/res/deep/b.txt", "res/deep/b.txt", false,
         {{"res/a.txt", "a 2"}, {"top.txt", "top 2"}}, {{"files/res/a.txt", "a 2"}, {"files/top.txt", "top 2"}}},
        {"a file linked outside, the update replaces it", "files/res/a.txt", "res/a.txt", false,
         {{"res/a.txt", "a 3"}, {"top.txt", "top 2"}}, {{"files/res/a.txt", "a 3"}, {"files/top.txt", "top 2"}}},
        {"a folder linked outside, a new build removes the cached version", "files/res", "res", true, {}, {}},
    };
    for (const LinkCase& linked : cases) {
        SCOPED_TRACE(linked.name);
        TempDir root;
        TempDir outside;
        const std::map<std::string, std::string> outsideFiles = {
            {"res/a.txt", "outside a"}, {"res/deep/b.txt", "outside b"}, {"res/own.txt", "outside own"}};
        for (const auto& [path, content] : outsideFiles) {
            outside.write(path, content);
        }
        installVersion2(root);
        const std::string link = root.path() + "assets/" + linked.linkAt;
        std::filesystem::remove_all(link);
        ASSERT_EQ(symlink((outside.path() + linked.target).c_str(), link.c_str()), 0);

        if (linked.newBuild) {
            makeManager(installBuiltIn("2.0", kVersion2));
        } else {
            std::filesystem::remove_all(server.files().path() + "res");
            publish("3.0", linked.version3);
            const size_t mark = events.size();
            makeManager(installBuiltIn("1.0"))->update();
            ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark));
        }
        releaseManagers();

        for (const auto& [path, content] : outsideFiles) {
            EXPECT_EQ(readFile(outside.path() + path), content) << path;
        }
        for (const auto& [path, content] : linked.storageAfter) {
            EXPECT_FALSE(isLink(root.path() + "assets/" + path)) << path;
            EXPECT_EQ(readFile(root.path() + "assets/" + path), content) << path;
        }
        EXPECT_EQ(readFile(root.path() + "assets/saves/slot1.json"), kOwnFiles.at("saves/slot1.json"));
    }
}

// Killed just before the folder a dropped file emptied is removed (by an update's move, or by the
// removal of a stale version): the next start removes it.
TEST_F(AssetsUpdateOwnFilesTest, AFolderEmptiedBeforeAKillIsRemovedByTheNextStart)
{
    for (const bool newBuild : {false, true}) {
        SCOPED_TRACE(newBuild ? "a new build removes the cached version" : "an update drops the folder's file");
        TempDir root;
        installVersion2(root);
        std::string stoppedAt;
        extension::setStorageMoveInterruption([&stoppedAt](const std::string& path) {
            if (stoppedAt.empty() && path.back() == '/') {
                stoppedAt = path;
            }
            return stoppedAt.empty();
        });
        const std::string builtIn = newBuild ? installBuiltIn("2.0", kVersion2) : installBuiltIn("1.0");
        if (newBuild) {
            makeManager(builtIn);
        } else {
            publish("3.0", {{"top.txt", "top 3"}});
            const size_t mark = events.size();
            makeManager(builtIn)->update();
            ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE, mark));
        }
        extension::setStorageMoveInterruption(nullptr);
        releaseManagers();
        EXPECT_EQ(stoppedAt, "files/res/deep/");
        ASSERT_TRUE(fileExists(root.path() + "assets/files/res/deep"));
        EXPECT_FALSE(fileExists(root.path() + "assets/files/res/deep/b.txt"));

        makeManager(builtIn); // the next start
        releaseManagers();
        EXPECT_FALSE(fileExists(root.path() + "assets/files/res/deep"));
        expectOwnFilesKept(root.path(), "after the next start");
    }
}

} // namespace
} // namespace qf::test
