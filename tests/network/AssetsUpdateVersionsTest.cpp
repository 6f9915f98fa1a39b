// Versions published one after another, with file names that change between them (as content-hashed
// asset pipelines make them), or the same files named in other spellings or moved: the storage
// folder holds the files of the version installed and nothing that a version before it dropped, so a
// dropped file never hides the built-in copy; and the game finds its files after each update as it
// would after a fresh start.
#include "AssetsUpdateFixture.h"
#include "assets-update/StorageMove.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;

constexpr int kFileCount = 4;

// kFileCount files named the same in every version, or under a folder of the version when renamed,
// and one file that no version after 2.0 changes.
std::vector<AssetFile> versionFiles(const std::string& version, bool renamed)
{
    std::vector<AssetFile> files;
    for (int index = 0; index < kFileCount; ++index) {
        const std::string name = "f" + std::to_string(index) + ".txt";
        files.push_back({"res/" + (renamed ? version + "/" : "") + name, version + " of " + name});
    }
    files.push_back({"res/stable.txt", "stable"});
    return files;
}

// What the storage folder holds with files installed: its manifest and their files.
std::vector<std::string> installed(const std::vector<AssetFile>& files)
{
    std::vector<std::string> paths = {"project.manifest"};
    for (const AssetFile& file : files) {
        paths.push_back(file.route + "/" + file.key);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class AssetsUpdateVersionsTest : public AssetsUpdateFixture {
protected:
    void TearDown() override
    {
        extension::setStorageMoveInterruption(nullptr);
        AssetsUpdateFixture::TearDown();
    }

    // One start of the game that updates to the version published: a manager from the built-in
    // manifest, update(), and the end of that run.
    void startAndUpdate(const std::string& builtIn, const std::string& what)
    {
        const size_t mark = events.size();
        makeManager(builtIn)->update();
        EXPECT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark)) << what;
        releaseManagers();
    }
};

TEST_F(AssetsUpdateVersionsTest, StorageHoldsOnlyTheInstalledVersionAndDroppedFilesLeaveTheBuiltInCopy)
{
    std::vector<AssetFile> builtInFiles = versionFiles("1.0", false);
    builtInFiles.pop_back(); // the stable file comes with 2.0
    for (const AssetFile& file : builtInFiles) {
        bundle.write(file.route + "/" + file.key, file.content);
    }
    // The bundle is the game's own search path (as the resource root is).
    FileUtils::getInstance()->addSearchPath(bundle.path());
    const std::string builtIn = installBuiltIn("1.0", builtInFiles);
    const std::pair<const char*, bool> versions[] = {{"2.0", false}, {"3.0", true}, {"4.0", true}, {"5.0", true}};
    for (const auto& [version, renamed] : versions) {
        const std::vector<AssetFile> files = versionFiles(version, renamed);
        publish(version, files);
        startAndUpdate(builtIn, version);
        EXPECT_EQ(filesUnder(storagePath()), installed(files)) << version;
        for (const AssetFile& file : files) {
            EXPECT_EQ(readFile(storagePath() + file.route + "/" + file.key), file.content) << version;
        }
    }
    EXPECT_EQ(writableTree(),
              std::vector<std::string>({"assets", "assets/files", "assets/files/res", "assets/files/res/5.0",
                                        "assets/files/res/5.0/f0.txt", "assets/files/res/5.0/f1.txt",
                                        "assets/files/res/5.0/f2.txt", "assets/files/res/5.0/f3.txt",
                                        "assets/files/res/stable.txt", "assets/project.manifest"}));

    // At 5.0, the names 2.0 had are found in the bundle again.
    AssetsManagerEx* game = makeManager(builtIn);
    ASSERT_EQ(game->getLocalManifest()->getVersion(), "5.0");
    FileUtils* fileUtils = FileUtils::getInstance();
    EXPECT_EQ(fileUtils->fullPathForFilename("files/res/f1.txt"), bundle.path() + "files/res/f1.txt");
    EXPECT_EQ(fileUtils->getStringFromFile("files/res/f1.txt"), "1.0 of f1.txt");
    EXPECT_EQ(fileUtils->getStringFromFile("files/res/5.0/f1.txt"), "5.0 of f1.txt");
}

// Cut short at each step (a file moved, a dropped file removed, an emptied folder removed, the
// manifest moved), the next start ends with the new version whole; one of its files comes from a
// package and replaces a plain file of the old version, which no step takes for a dropped file.
TEST_F(AssetsUpdateVersionsTest, AMoveCutShortAtAnyStepIsFinishedAtTheNextStart)
{
    const std::string builtIn = installBuiltIn("1.0");
    std::vector<AssetFile> before = versionFiles("2.0", true);
    before.push_back({"res/p.txt", "plain p"});
    std::vector<AssetFile> after = versionFiles("3.0", true);
    std::vector<std::string> afterInstalled = installed(after);
    afterInstalled.push_back("files/res/p.txt");
    std::sort(afterInstalled.begin(), afterInstalled.end());
    ASSERT_TRUE(makeZip(server.files().path() + "pack.zip", {"res/p.txt=p from the package"}));
    AssetFile package{"pack.zip", readFile(server.files().path() + "pack.zip")};
    package.compressed = true;
    after.push_back(package);

    std::vector<std::string> cutAt;
    for (int stopAt = 1;; ++stopAt) {
        TempDir root;
        FileUtils::getInstance()->setWritablePath(root.path());
        events.clear();
        publish("2.0", before);
        startAndUpdate(builtIn, "2.0");

        publish("3.0", after);
        int steps = 0;
        std::string stoppedBefore;
        extension::setStorageMoveInterruption([&](const std::string& path) {
            stoppedBefore = path;
            return ++steps < stopAt;
        });
        makeManager(builtIn)->update();
        ASSERT_TRUE(pumpUntil([&] { return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE) > 1; }))
            << stopAt;
        extension::setStorageMoveInterruption(nullptr);
        if (countOf(EventCode::UPDATE_DONE) == 2) {
            break; // every step was made: stopAt is past the last one
        }
        cutAt.push_back(stoppedBefore);
        releaseManagers(); // killed there

        AssetsManagerEx* restarted = makeManager(builtIn);
        EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "3.0") << stoppedBefore;
        EXPECT_EQ(filesUnder(root.path() + "assets/"), afterInstalled) << "cut before " << stoppedBefore;
        EXPECT_EQ(readFile(root.path() + "assets/files/res/p.txt"), "p from the package") << stoppedBefore;
        EXPECT_FALSE(fileExists(root.path() + "assets_temp")) << stoppedBefore;
        releaseManagers();
    }
    std::vector<std::string> expected = {"project.manifest"};
    for (const std::vector<AssetFile>* files : {&after, &before}) {
        for (const AssetFile& file : *files) {
            if (file.key != "res/stable.txt" && !file.compressed) {
                expected.push_back("files/" + file.key); // p.txt once: moved from the package, never removed
            }
        }
    }
    expected.push_back("files/res/2.0/"); // emptied by the files 3.0 drops
    std::sort(expected.begin(), expected.end());
    std::sort(cutAt.begin(), cutAt.end());
    EXPECT_EQ(cutAt, expected);
}

// Each version's files (key, path as written, content) and what the storage folder then holds.
struct SpelledVersion {
    const char* version;
    std::vector<AssetFile> files;
    std::map<std::string, std::string> expected; // path under the storage folder: content
};

AssetFile spelled(const std::string& key, const std::string& path, const std::string& content)
{
    AssetFile file{key, content};
    file.path = path;
    return file;
}

// A manifest may write a path as another generator does ("./", "//", "x/../"); a file whose path
// changes with the same bytes moves. A file the new version lists is never removed, and a moved one
// is installed at its new path.
TEST_F(AssetsUpdateVersionsTest, AFileSpelledAnotherWayStaysAndAMovedFileIsInstalledWhereItMoved)
{
    const std::string builtIn = installBuiltIn("1.0");
    const SpelledVersion versions[] = {
        {"2.0",
         {spelled("res/p.txt", "files/res/p.txt", "p 2"), spelled("res/q.txt", "files/res/q.txt", "q"),
          spelled("res/s.txt", "files/res/s.txt", "s")},
         {{"files/res/p.txt", "p 2"}, {"files/res/q.txt", "q"}, {"files/res/s.txt", "s"}}},
        {"3.0",
         {spelled("res/p.txt", "./files/res/p.txt", "p 2"), spelled("res/q.txt", "files/res/moved/q.txt", "q"),
          spelled("res/s.txt", "files//res/./s.txt", "s"), spelled("res/r.txt", "files/x/../res/r.txt", "r")},
         {{"files/res/p.txt", "p 2"}, {"files/res/moved/q.txt", "q"}, {"files/res/s.txt", "s"},
          {"files/res/r.txt", "r"}}},
        {"4.0",
         {spelled("res/p.txt", "files/res/p.txt", "p 4"), spelled("res/q.txt", "files/res/moved/../q.txt", "q"),
          spelled("res/s.txt", "files/res/s.txt", "s"), spelled("res/r.txt", "files/res/r.txt", "r")},
         {{"files/res/p.txt", "p 4"}, {"files/res/q.txt", "q"}, {"files/res/s.txt", "s"}, {"files/res/r.txt", "r"}}},
    };
    for (const SpelledVersion& step : versions) {
        publish(step.version, step.files);
        server.put("res/moved/q.txt", "q");
        startAndUpdate(builtIn, step.version);

        std::vector<std::string> expectedFiles = {"project.manifest"};
        for (const auto& [path, content] : step.expected) {
            expectedFiles.push_back(path);
            EXPECT_EQ(readFile(storagePath() + path), content) << step.version << ": " << path;
        }
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(filesUnder(storagePath()), expectedFiles) << step.version;
        if (step.expected.count("files/res/moved/q.txt") == 0) {
            EXPECT_FALSE(fileExists(storagePath() + "files/res/moved")) << step.version << ": the emptied folder goes";
        }

        // The next start runs that version and finds its files.
        AssetsManagerEx* next = makeManager(builtIn);
        EXPECT_EQ(next->getLocalManifest()->getVersion(), step.version);
        for (const auto& [path, content] : step.expected) {
            EXPECT_EQ(FileUtils::getInstance()->getStringFromFile(path), content) << step.version << ": " << path;
        }
        releaseManagers();
    }
}

// A game that updates several times in one run (each check with a new manager, as after
// __restartVM) reads every name as a fresh start of that version would: names an update adds over
// built-in files read before, names it drops, and the manifest's search paths in front.
TEST_F(AssetsUpdateVersionsTest, EachUpdateLeavesLookupsAsAFreshStartMakesThem)
{
    struct Version {
        const char* version;
        std::vector<AssetFile> files;
        const char* searchPaths;
        std::map<std::string, std::string> reads; // name: what the game reads after the update
    };
    const Version versions[] = {
        {"2.0", {{"res/a.txt", "a 2"}, {"res/b.txt", "bundle b"}}, "",
         {{"files/res/a.txt", "a 2"}, {"files/res/b.txt", "bundle b"}}},
        {"3.0", {{"res/b.txt", "b 3"}}, "", {{"files/res/a.txt", "bundle a"}, {"files/res/b.txt", "b 3"}}},
        {"4.0", {{"res/a.txt", "a 4"}, {"res/b.txt", "b 3"}}, ", \"searchPaths\": [\"extra4\"]",
         {{"files/res/a.txt", "a 4"}, {"files/res/b.txt", "b 3"}}},
        {"5.0", {{"res/b.txt", "b 5"}}, ", \"searchPaths\": [\"extra5\"]",
         {{"files/res/a.txt", "bundle a"}, {"files/res/b.txt", "b 5"}}},
    };
    FileUtils* fileUtils = FileUtils::getInstance();
    bundle.write("files/res/a.txt", "bundle a");
    bundle.write("files/res/b.txt", "bundle b");
    fileUtils->addSearchPath(bundle.path(), true);
    const std::vector<std::string> gamePaths = fileUtils->getSearchPaths();
    const std::string builtIn = installBuiltIn("1.0", {{"res/a.txt", "bundle a"}, {"res/b.txt", "bundle b"}});
    for (const Version& step : versions) {
        publish(step.version, step.files, step.searchPaths);
        const size_t mark = events.size();
        AssetsManagerEx* manager = makeManager(builtIn);
        for (const auto& [name, content] : step.reads) {
            fileUtils->getStringFromFile(name); // the game reads its files before it updates
        }
        manager->update();
        ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark)) << step.version;
        const std::vector<std::string> pathsAfterUpdate = fileUtils->getSearchPaths();
        for (const auto& [name, content] : step.reads) {
            EXPECT_EQ(fileUtils->getStringFromFile(name), content) << step.version << ": " << name;
        }
        releaseManagers();

        // A fresh start: the game's own search paths, then the manager.
        fileUtils->setSearchPaths(gamePaths);
        fileUtils->purgeCachedEntries();
        EXPECT_EQ(makeManager(builtIn)->getLocalManifest()->getVersion(), step.version);
        EXPECT_EQ(fileUtils->getSearchPaths(), pathsAfterUpdate) << step.version;
        for (const auto& [name, content] : step.reads) {
            EXPECT_EQ(fileUtils->getStringFromFile(name), content) << step.version << " at a fresh start: " << name;
        }
        releaseManagers();
    }
}

} // namespace
} // namespace qf::test
