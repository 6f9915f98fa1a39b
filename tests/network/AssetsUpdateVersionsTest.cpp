// Versions published one after another, with file names that change between them (as content-hashed
// asset pipelines make them): the storage folder holds the files of the version installed and
// nothing that a version before it dropped, so a dropped file never hides the built-in copy.
#include "AssetsUpdateFixture.h"
#include "assets-update/StorageMove.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Cut short at each step (a file moved, a dropped file removed, the manifest moved), the next start
// ends with the new version whole; one of its files comes from a package and replaces a plain file
// of the old version, which no step takes for a dropped file.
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
    std::sort(expected.begin(), expected.end());
    std::sort(cutAt.begin(), cutAt.end());
    EXPECT_EQ(cutAt, expected);
}

} // namespace
} // namespace qf::test
