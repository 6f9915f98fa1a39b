// A game's Retry after an update pass that ended with a failed file: whichever call it uses, the
// failed file is fetched again, and the update ends only with every file of the new version in place.
#include "AssetsUpdateFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;

constexpr int kFileCount = 12;

// kFileCount files of version 1.0 and 2.0; the one at index 5 lies under route in 2.0.
std::vector<AssetFile> versionFiles(const std::string& version, const std::string& route = "files")
{
    std::vector<AssetFile> files;
    for (int index = 0; index < kFileCount; ++index) {
        AssetFile file{"script/f" + std::to_string(index) + ".js", version + " of file " + std::to_string(index)};
        file.route = index == 5 ? route : "files";
        files.push_back(file);
    }
    return files;
}

class AssetsUpdateRetryTest : public AssetsUpdateFixture {
protected:
    // Every file of the list is in storage with its content.
    void expectInstalled(const std::vector<AssetFile>& files, const std::string& what)
    {
        for (const AssetFile& file : files) {
            EXPECT_EQ(readFile(storagePath() + file.route + "/" + file.key), file.content) << what << ": " << file.key;
        }
    }

    // What the next start of the game finds: a new manager's version and check.
    void expectNextStartIsCurrent(const std::string& what)
    {
        const size_t mark = events.size();
        AssetsManagerEx* next = makeManager(installBuiltIn("1.0", versionFiles("1.0")));
        EXPECT_EQ(next->getLocalManifest()->getVersion(), "2.0") << what;
        next->checkUpdate();
        ASSERT_TRUE(waitForEvent(EventCode::NO_NEWER_VERSION, mark)) << what;
    }
};

// The failures a file can meet once: a server error, a cut transfer, wrong bytes.
class AssetsUpdateRetryThroughCheckTest : public AssetsUpdateRetryTest,
                                          public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(OneFailure, AssetsUpdateRetryThroughCheckTest,
                         ::testing::Values("once500", "cutonce/3", "corruptonce"));

TEST_P(AssetsUpdateRetryThroughCheckTest, FetchesTheFailedFileAgain)
{
    const std::vector<AssetFile> files = versionFiles("2.0", GetParam());
    publish("2.0", files);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0", versionFiles("1.0")));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE));
    EXPECT_EQ(countOf(EventCode::ASSET_ERROR), 1u);

    // The game's start flow again: check, and update on NEWER_VERSION.
    size_t mark = events.size();
    manager->checkUpdate();
    ASSERT_TRUE(waitForEvent(EventCode::NEWER_VERSION, mark));
    mark = events.size();
    manager->update();
    ASSERT_TRUE(pumpUntil([&] { return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE) > 1; }));
    EXPECT_EQ(countOf(EventCode::UPDATE_DONE), 1u);
    bool resumedWithOne = false;
    for (size_t index = mark; index < events.size(); ++index) {
        resumedWithOne = resumedWithOne ||
                         events[index].message == "Resuming from previous unfinished update, 1 files remains to be finished.";
    }
    EXPECT_TRUE(resumedWithOne);
    expectInstalled(files, GetParam());
    expectNextStartIsCurrent(GetParam());
}

TEST_F(AssetsUpdateRetryTest, ARetryThroughUpdateFetchesTheFailedFileAndNoCallIsLeftUnanswered)
{
    const std::vector<AssetFile> files = versionFiles("2.0", "once500");
    publish("2.0", files);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0", versionFiles("1.0")));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE));
    EXPECT_EQ(manager->getState(), State::UPDATE_BROKEN);

    size_t mark = events.size();
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark));
    EXPECT_EQ(manager->getTotalFiles(), 1);
    expectInstalled(files, "retry by update");

    // Done: both calls are answered.
    for (const auto call : {&AssetsManagerEx::update, &AssetsManagerEx::checkUpdate}) {
        mark = events.size();
        (manager->*call)();
        EXPECT_TRUE(waitForEvent(EventCode::NO_NEWER_VERSION, mark, 1.0));
    }
    expectNextStartIsCurrent("retry by update");
}

// A Retry after the server published a newer version than the one whose pass failed, through
// update() or downloadFailedAssets(): the newer version is installed.
class AssetsUpdateRetryAfterTheServerMovedOnTest : public AssetsUpdateRetryTest,
                                                  public ::testing::WithParamInterface<void (AssetsManagerEx::*)()> {};

INSTANTIATE_TEST_SUITE_P(RetryCalls, AssetsUpdateRetryAfterTheServerMovedOnTest,
                         ::testing::Values(&AssetsManagerEx::update, &AssetsManagerEx::downloadFailedAssets));

TEST_P(AssetsUpdateRetryAfterTheServerMovedOnTest, InstallsTheNewerVersion)
{
    publish("2.0", versionFiles("2.0", "once500"));
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0", versionFiles("1.0")));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE));

    const std::vector<AssetFile> newer = versionFiles("3.0");
    publish("3.0", newer);
    const size_t mark = events.size();
    (manager->*GetParam())();
    ASSERT_TRUE(pumpUntil([&] { return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE) > 1; }));
    EXPECT_EQ(countOf(EventCode::UPDATE_DONE), 1u);
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "3.0");
    expectInstalled(newer, "after the server moved on");
    for (size_t index = mark; index < events.size(); ++index) {
        EXPECT_NE(events[index].code, EventCode::ASSET_ERROR) << events[index].assetId << ": " << events[index].message;
    }
    EXPECT_EQ(filesUnder(storagePath() + "once500/"), std::vector<std::string>());

    const size_t nextMark = events.size();
    AssetsManagerEx* next = makeManager(installBuiltIn("1.0", versionFiles("1.0")));
    EXPECT_EQ(next->getLocalManifest()->getVersion(), "3.0");
    next->checkUpdate();
    EXPECT_TRUE(waitForEvent(EventCode::NO_NEWER_VERSION, nextMark));
}

} // namespace
} // namespace qf::test
