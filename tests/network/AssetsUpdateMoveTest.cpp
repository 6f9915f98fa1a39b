// The end of an update: every downloaded file moved into the storage folder, the new manifest last,
// so that a game killed during the move starts again with one whole version.
#include "AssetsUpdateFixture.h"
#include "assets-update/StorageMove.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;

// Files in folders that a directory lists before "project.manifest", and names starting with ".".
const std::vector<AssetFile> kNewFiles = {
    {"script/main.js", "new main"}, {"fonts/title.ttf", "new font"}, {"res/.hidden.txt", "new hidden"},
    {"cfg/.settings", "new settings"}, {".top", "new top"}, {"zz.txt", "new zz"},
};

class AssetsUpdateMoveTest : public AssetsUpdateFixture {
protected:
    void TearDown() override
    {
        extension::setStorageMoveInterruption(nullptr);
        AssetsUpdateFixture::TearDown();
    }

    void expectNewVersionInstalled(const std::string& root, const std::string& what)
    {
        for (const AssetFile& file : kNewFiles) {
            EXPECT_EQ(readFile(root + "assets/files/" + file.key), file.content) << what << ": " << file.key;
        }
        EXPECT_FALSE(fileExists(root + "assets_temp")) << what;
    }

    // Installs 2.0 over the built-in version, lets the game write its own files (beforeThree), then
    // publishes 3.0, whose move is killed after two files were moved.
    void installTwoThenCutThreeShort(const std::string& builtIn, const std::function<void()>& beforeThree = nullptr)
    {
        publish("2.0", {{"script/main.js", "old main"}, {"res/old.txt", "old"}});
        makeManager(builtIn)->update();
        ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
        releaseManagers();
        if (beforeThree) {
            beforeThree();
        }
        publish("3.0", kNewFiles);
        int moves = 0;
        extension::setStorageMoveInterruption([&moves](const std::string&) { return ++moves < 3; });
        makeManager(builtIn)->update();
        ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE));
        releaseManagers();
    }
};

TEST_F(AssetsUpdateMoveTest, EveryListedFileIsInstalledDotNamesToo)
{
    publish("2.0", kNewFiles);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    EXPECT_EQ(countOf(EventCode::ASSET_DONE), kNewFiles.size());
    expectNewVersionInstalled(writable.path(), "dot names");
}

TEST_F(AssetsUpdateMoveTest, AMoveCutShortAtAnyFileIsCompletedAtTheNextStart)
{
    publish("2.0", kNewFiles);
    const std::string builtIn = installBuiltIn("1.0");
    int cutsMade = 0;
    for (int stopAt = 1;; ++stopAt) {
        TempDir root;
        FileUtils::getInstance()->setWritablePath(root.path());
        events.clear();
        int moves = 0;
        extension::setStorageMoveInterruption([&moves, stopAt](const std::string&) { return ++moves < stopAt; });
        makeManager(builtIn)->update();
        ASSERT_TRUE(pumpUntil([&] { return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE) > 0; }))
            << stopAt;
        if (countOf(EventCode::UPDATE_DONE) == 1) {
            break; // every move was made: stopAt is past the last one
        }
        ++cutsMade;
        // Killed there: the storage folder holds no new manifest, whatever files were moved.
        EXPECT_FALSE(fileExists(root.path() + "assets/project.manifest")) << "cut at move " << stopAt;
        releaseManagers();
        extension::setStorageMoveInterruption(nullptr);

        const std::string what = "restart after a cut at move " + std::to_string(stopAt);
        AssetsManagerEx* restarted = makeManager(builtIn);
        EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "2.0") << what;
        expectNewVersionInstalled(root.path(), what);
        const size_t mark = events.size();
        restarted->checkUpdate();
        EXPECT_TRUE(waitForEvent(EventCode::NO_NEWER_VERSION, mark)) << what;
        releaseManagers();
    }
    EXPECT_GT(cutsMade, static_cast<int>(kNewFiles.size())) << "a cut before each file and before the manifest";
}

TEST_F(AssetsUpdateMoveTest, AMoveThatFailedIsMadeAgainByTheRetry)
{
    publish("2.0", kNewFiles);
    int moves = 0;
    extension::setStorageMoveInterruption([&moves](const std::string&) { return ++moves < 3; });
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE));
    EXPECT_EQ(events.back().message, "The update cannot be moved into the storage folder");
    EXPECT_EQ(manager->getState(), State::UPDATE_BROKEN);
    extension::setStorageMoveInterruption(nullptr);

    const size_t mark = events.size();
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "2.0");
    expectNewVersionInstalled(writable.path(), "retried move");
}

// A link placed over a kept folder as the move of 3.0 begins: the move refuses to commit, and its
// retry fetches the files the link hid, then moves again. A kill at any step of that retry, or of a
// start's completion after it, leaves the storage folder holding one whole version (the built-in one
// runs while the move is not complete), and the next update() ends with 3.0 whole.
TEST_F(AssetsUpdateMoveTest, ARefusedMoveIsMendedByItsRetryAndAKillAtAnyStepOfItLeavesOneVersion)
{
    const std::vector<AssetFile> version2 = {{"res/kept/a.txt", "a 2"}, {"res/kept/b.txt", "b 2"}, {"top.txt", "top 2"}};
    const std::vector<AssetFile> version3 = {
        {"res/kept/a.txt", "a 2"}, {"res/kept/b.txt", "b 2"}, {"top.txt", "top 3"}, {"new.txt", "new 3"}};
    const std::string builtIn = installBuiltIn("1.0");
    const auto expectWhole = [](const std::string& root, const std::vector<AssetFile>& files, const std::string& what) {
        for (const AssetFile& file : files) {
            const std::string path = root + "assets/files/" + file.key;
            EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::regular)
                << what << ": " << file.key;
            EXPECT_EQ(readFile(path), file.content) << what << ": " << file.key;
        }
    };
    const auto endedSince = [this](size_t mark, EventCode code, EventCode other) {
        return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(mark), events.end(),
                           [&](const HeardEvent& event) { return event.code == code || event.code == other; });
    };
    int cutsMade = 0;
    for (int stopAt = 1;; ++stopAt) {
        const std::string what = "retry cut at step " + std::to_string(stopAt);
        TempDir root;
        TempDir outside;
        outside.write("kept/a.txt", "outside a");
        FileUtils::getInstance()->setWritablePath(root.path());
        events.clear();
        publish("2.0", version2);
        makeManager(builtIn)->update();
        ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE)) << what;
        releaseManagers();

        publish("3.0", version3);
        bool linked = false;
        const std::string kept = root.path() + "assets/files/res/kept";
        extension::setStorageMoveInterruption([&](const std::string&) {
            if (!linked) {
                linked = true;
                std::filesystem::remove_all(kept);
                std::filesystem::create_symlink(outside.path() + "kept", kept);
            }
            return true;
        });
        AssetsManagerEx* manager = makeManager(builtIn);
        events.clear();
        manager->update();
        ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE)) << what;
        EXPECT_EQ(events.back().message, "The update cannot be moved into the storage folder") << what;
        EXPECT_EQ(readFile(root.path() + "assets/project.manifest").find("\"3.0\""), std::string::npos) << what;

        // The retry, killed before its step stopAt.
        int steps = 0;
        extension::setStorageMoveInterruption([&steps, stopAt](const std::string&) { return ++steps < stopAt; });
        const size_t mark = events.size();
        manager->update();
        ASSERT_TRUE(pumpUntil([&] { return endedSince(mark, EventCode::UPDATE_DONE, EventCode::UPDATE_INCOMPLETE); }))
            << what;
        const bool cut = events.back().code != EventCode::UPDATE_DONE;
        releaseManagers();
        extension::setStorageMoveInterruption(nullptr);

        // The next start: the move completed, or the built-in version while it cannot be.
        AssetsManagerEx* restarted = makeManager(builtIn);
        const std::string version = restarted->getLocalManifest()->getVersion();
        EXPECT_TRUE(version == "3.0" || version == "1.0") << what << ": " << version;
        if (version == "3.0") {
            expectWhole(root.path(), version3, what);
        } else {
            const std::vector<std::string> searchPaths = FileUtils::getInstance()->getSearchPaths();
            EXPECT_EQ(std::find(searchPaths.begin(), searchPaths.end(), storagePath()), searchPaths.end()) << what;
        }
        const size_t before = events.size();
        restarted->update();
        ASSERT_TRUE(pumpUntil([&] { return endedSince(before, EventCode::UPDATE_DONE, EventCode::NO_NEWER_VERSION); }))
            << what;
        EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "3.0") << what;
        expectWhole(root.path(), version3, what);
        EXPECT_EQ(readFile(outside.path() + "kept/a.txt"), "outside a") << what;
        EXPECT_FALSE(std::filesystem::exists(outside.path() + "kept/b.txt")) << what;
        releaseManagers();
        if (!cut) {
            break;
        }
        ++cutsMade;
    }
    EXPECT_GE(cutsMade, 3) << "a cut before each file of the retried move and before its manifest";
}

// Killed while the retry of a refused move fetched a missing kept file: the start after it neither
// commits nor moves the part of that file's download, and the next update installs 3.0 whole.
TEST_F(AssetsUpdateMoveTest, AKillWhileARefusedMoveFetchesAgainLeavesNoPartOfItsDownload)
{
    const std::vector<AssetFile> version2 = {{"res/kept/a.txt", "a 2"}, {"top.txt", "top 2"}};
    const std::vector<AssetFile> version3 = {{"res/kept/a.txt", "a 2"}, {"top.txt", "top 3"}};
    const std::string builtIn = installBuiltIn("1.0");
    publish("2.0", version2);
    makeManager(builtIn)->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    releaseManagers();

    publish("3.0", version3);
    extension::setStorageMoveInterruption([this](const std::string&) {
        std::filesystem::remove_all(storagePath() + "files/res/kept");
        return true;
    });
    makeManager(builtIn)->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE));
    extension::setStorageMoveInterruption(nullptr);
    releaseManagers();
    // What a kill during the retry's download leaves: a part of the file beside its place.
    const std::string part = writable.path() + "assets_temp/files/res/kept/a.txt.tmp";
    std::filesystem::create_directories(writable.path() + "assets_temp/files/res/kept");
    std::ofstream(part) << "a ";

    AssetsManagerEx* restarted = makeManager(builtIn);
    EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "1.0") << "the storage folder holds part of 3.0";
    EXPECT_FALSE(fileExists(storagePath() + "files/res/kept/a.txt.tmp"));
    events.clear();
    restarted->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "3.0");
    std::vector<std::string> expected = {"files/res/kept/a.txt", "files/top.txt", "project.manifest"};
    EXPECT_EQ(filesUnder(storagePath()), expected);
    EXPECT_EQ(readFile(storagePath() + "files/res/kept/a.txt"), "a 2");
}

// A path that changes between two versions: the storage folder holds the second whole.
struct PathChange {
    const char* name;
    std::vector<AssetFile> before;
    std::vector<AssetFile> after;
    std::map<std::string, std::string> expected; // path under the storage folder: content
};

// A package of the given entries ("name=content") published under key, and its asset.
AssetFile publishedPackage(const DownloadServer& server, const std::string& key, const std::vector<std::string>& entries)
{
    EXPECT_TRUE(makeZip(server.files().path() + key, entries));
    AssetFile package{key, readFile(server.files().path() + key)};
    package.compressed = true;
    return package;
}

TEST_F(AssetsUpdateMoveTest, PathsThatChangeBetweenVersionsEndInTheNewVersionWhole)
{
    const PathChange changes[] = {
        {"a file becomes a folder", {{"res/x", "file x"}, {"res/keep.txt", "keep"}},
         {{"res/x/y.txt", "y in folder x"}, {"res/keep.txt", "keep"}},
         {{"files/res/x/y.txt", "y in folder x"}, {"files/res/keep.txt", "keep"}}},
        {"a folder becomes a file", {{"res/x/y.txt", "y"}, {"res/x/z/w.txt", "w"}},
         {{"res/x", "file x"}},
         {{"files/res/x", "file x"}}},
        {"a folder is emptied", {{"res/d/a.txt", "a"}, {"res/d/e/b.txt", "b"}, {"res/keep.txt", "keep"}},
         {{"res/keep.txt", "keep"}, {"res/new.txt", "new"}},
         {{"files/res/keep.txt", "keep"}, {"files/res/new.txt", "new"}}},
        {"a name changes in letter case only", {{"res/Hero.txt", "hero 2"}, {"Res/a.txt", "a 2"}},
         {{"res/hero.txt", "hero 3"}, {"res/a.txt", "a 3"}},
         {{"files/res/hero.txt", "hero 3"}, {"files/res/a.txt", "a 3"}}},
        {"a file becomes a package entry", {{"res/p.txt", "plain p"}, {"res/o.txt", "plain o"}},
         {publishedPackage(server, "pack3.zip", {"res/", "res/p.txt=p from the package"})},
         {{"files/res/p.txt", "p from the package"}}},
        {"a package entry becomes a file", {publishedPackage(server, "pack2.zip", {"res/q.txt=q from the package"})},
         {{"res/q.txt", "plain q"}},
         {{"files/res/q.txt", "plain q"}}},
    };
    const std::string builtIn = installBuiltIn("1.0");
    // The server's folder holds one version's files at a time: a file and a folder of one name cannot
    // both be there.
    const auto publishOnly = [this](const std::string& version, const std::vector<AssetFile>& files) {
        std::filesystem::remove_all(server.files().path() + "res");
        std::filesystem::remove_all(server.files().path() + "Res");
        publish(version, files);
    };
    // Each change cut short before each step of its move (a kill there), then made whole.
    for (const PathChange& change : changes) {
        for (int stopAt = 1;; ++stopAt) {
            const std::string what = std::string(change.name) + ", cut at step " + std::to_string(stopAt);
            TempDir root;
            FileUtils::getInstance()->setWritablePath(root.path());
            events.clear();
            publishOnly("2.0", change.before);
            makeManager(builtIn)->update();
            ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE)) << what;
            releaseManagers();

            publishOnly("3.0", change.after);
            int steps = 0;
            extension::setStorageMoveInterruption([&steps, stopAt](const std::string&) { return ++steps < stopAt; });
            makeManager(builtIn)->update();
            ASSERT_TRUE(pumpUntil([&] { return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE) > 1; }))
                << what;
            extension::setStorageMoveInterruption(nullptr);
            const bool cut = countOf(EventCode::UPDATE_DONE) == 1;
            releaseManagers();

            AssetsManagerEx* next = makeManager(builtIn); // completes a move that was cut short
            EXPECT_EQ(next->getLocalManifest()->getVersion(), "3.0") << what;
            releaseManagers();
            std::vector<std::string> expectedFiles = {"project.manifest"};
            for (const auto& [path, content] : change.expected) {
                expectedFiles.push_back(path);
                EXPECT_EQ(readFile(root.path() + "assets/" + path), content) << what << ": " << path;
            }
            std::sort(expectedFiles.begin(), expectedFiles.end());
            EXPECT_EQ(filesUnder(root.path() + "assets/"), expectedFiles) << what;
            EXPECT_FALSE(fileExists(root.path() + "assets/files/res/d")) << what;
            EXPECT_FALSE(fileExists(root.path() + "assets/files/Res")) << what;
            EXPECT_EQ(filesUnder(root.path() + "assets_temp/"), std::vector<std::string>()) << what;
            if (!cut) {
                break;
            }
        }
    }
}

TEST_F(AssetsUpdateMoveTest, AMoveThatCannotBeCompletedAtAStartRunsTheBuiltInVersionUntilItIs)
{
    const std::string builtIn = installBuiltIn("1.0");
    ASSERT_NO_FATAL_FAILURE(installTwoThenCutThreeShort(builtIn));

    // The next start cannot change the storage folder at all.
    extension::setStorageMoveInterruption([](const std::string&) { return false; });
    ::testing::internal::CaptureStdout();
    AssetsManagerEx* restarted = makeManager(builtIn);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "1.0");
    const std::vector<std::string> searchPaths = FileUtils::getInstance()->getSearchPaths();
    EXPECT_EQ(std::find(searchPaths.begin(), searchPaths.end(), storagePath()), searchPaths.end());
    EXPECT_EQ(printed.find("its move is completed"), std::string::npos) << printed;
    EXPECT_NE(printed.find("its move cannot be completed now; the built-in version runs"), std::string::npos)
        << printed;

    // Once it can, the update's move is made without fetching its files again.
    extension::setStorageMoveInterruption(nullptr);
    const size_t mark = events.size();
    restarted->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark));
    for (size_t index = mark; index < events.size(); ++index) {
        EXPECT_NE(events[index].code, EventCode::ASSET_DONE) << events[index].assetId;
    }
    EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "3.0");
    expectNewVersionInstalled(writable.path(), "completed by the update");
    EXPECT_EQ(filesUnder(storagePath()).size(), kNewFiles.size() + 1);
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths().front(), storagePath());
}

// A move of 3.0 cut short, which no start can complete (the storage folder cannot be changed), then
// 4.0 on the server: the update gives 3.0 up, once it can, and installs 4.0 whole; until then it
// changes nothing and says why. The game's own files stay.
TEST_F(AssetsUpdateMoveTest, AnotherVersionGivesUpAMoveCutShortOnceItCanAndInstallsWhole)
{
    const std::string builtIn = installBuiltIn("1.0");
    ASSERT_NO_FATAL_FAILURE(
        installTwoThenCutThreeShort(builtIn, [this] { writable.write("assets/saves/slot1.json", "own"); }));

    extension::setStorageMoveInterruption([](const std::string&) { return false; });
    const std::vector<AssetFile> version4 = {{"script/main.js", "main 4"}, {"res/four.txt", "four"}};
    publish("4.0", version4);
    AssetsManagerEx* restarted = makeManager(builtIn);
    ASSERT_EQ(restarted->getLocalManifest()->getVersion(), "1.0");
    size_t mark = events.size();
    restarted->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE, mark));
    EXPECT_EQ(events.back().message, "The update cannot be moved into the storage folder");
    EXPECT_EQ(readFile(storagePath() + "project.manifest").find("\"4.0\""), std::string::npos);

    extension::setStorageMoveInterruption(nullptr);
    mark = events.size();
    restarted->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark));
    EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "4.0");
    std::vector<std::string> expected = {"files/res/four.txt", "files/script/main.js", "project.manifest",
                                         "saves/slot1.json"};
    EXPECT_EQ(filesUnder(storagePath()), expected);
    EXPECT_EQ(readFile(storagePath() + "files/script/main.js"), "main 4");
    EXPECT_EQ(readFile(storagePath() + "saves/slot1.json"), "own");
    EXPECT_EQ(filesUnder(writable.path() + "assets_temp/"), std::vector<std::string>());
}

} // namespace
} // namespace qf::test
