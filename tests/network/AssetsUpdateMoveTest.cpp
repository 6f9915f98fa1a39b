// The end of an update: every downloaded file moved into the storage folder, the new manifest last,
// so that a game killed during the move starts again with one whole version.
#include "AssetsUpdateFixture.h"
#include "assets-update/StorageMove.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace qf::test
