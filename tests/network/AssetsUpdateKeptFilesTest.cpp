// Every file a version lists is in place when its UPDATE_DONE comes, also a file the version keeps
// unchanged whose place in the storage folder was taken or emptied since it was installed (a link,
// dangling or pointing outside, a file or folder of the wrong kind, or nothing), whatever else the
// version changes and whenever it happens, up to the move itself, which refuses to commit over it:
// such a file is fetched again, with a line, and nothing outside the storage folder is read or written.
#include "AssetsUpdateFixture.h"
#include "assets-update/StorageMove.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

namespace fs = std::filesystem;

using extension::AssetsManagerEx;

const std::vector<AssetFile> kVersion2 = {{"res/a.txt", "a 2"}, {"res/deep/b.txt", "b 2"}, {"top.txt", "top 2"}};

// When the storage folder of version 2.0 changes, as an update to 3.0 goes.
enum class When {
    BEFORE_THE_UPDATE,
    WHILE_IT_WAITS_FOR_A_RETRY, // after a pass that failed, before the retry that resumes it
    WHILE_IT_DOWNLOADS,         // after its pass started, before its last file came
    JUST_BEFORE_THE_MOVE,       // after every check of the update, as its move begins
};

// Changes nothing under files/res, and adds a late file (named after the row, as the server fails a
// name's first request only): its first try fails when the update waits for a retry, and it comes
// after 1.5 s while the update downloads.
std::vector<AssetFile> version3(When when, int row)
{
    const char* route = when == When::WHILE_IT_WAITS_FOR_A_RETRY ? "once404"
                        : when == When::WHILE_IT_DOWNLOADS       ? "delay/1500"
                                                                 : "files";
    return {{"res/a.txt", "a 2"},
            {"res/deep/b.txt", "b 2"},
            {"top.txt", "top 3"},
            {"late" + std::to_string(row) + ".txt", "late 3", route}};
}

// Whether path (under folder) is a regular file reached through real folders only.
bool isInPlace(const std::string& folder, const std::string& path)
{
    fs::path walked(folder);
    const fs::path relative(path);
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        walked /= *part;
        std::error_code error;
        const fs::file_type type = fs::symlink_status(walked, error).type();
        const bool last = std::next(part) == relative.end();
        if (type != (last ? fs::file_type::regular : fs::file_type::directory)) {
            return false;
        }
    }
    return true;
}

// A change by hand to the storage folder of version 2.0, whose files under files/res the bundle does
// not hold (2.0 installed them).
struct KeptCase {
    const char* shape;
    // Changes the storage folder; outside is a folder beyond it.
    std::function<void(const std::string& storage, const std::string& outside)> arrange;
    const char* place; // under the storage folder
    const char* what;  // what then stands there
    bool folder;       // whether the version has a folder there
    int hidden;        // the version's unchanged files under a folder
};

void linkOver(const std::string& place, const std::string& target)
{
    fs::remove_all(place);
    fs::create_symlink(target, place);
}

const KeptCase kKeptCases[] = {
    {"a kept folder linked outside",
     [](const std::string& storage, const std::string& outside) { linkOver(storage + "files/res", outside + "res"); },
     "files/res", "a link", true, 2},
    {"a kept folder linked to nowhere",
     [](const std::string& storage, const std::string& outside) {
         linkOver(storage + "files/res", outside + "nowhere");
     },
     "files/res", "a link", true, 2},
    {"a kept file linked outside",
     [](const std::string& storage, const std::string& outside) {
         linkOver(storage + "files/res/a.txt", outside + "res/a.txt");
     },
     "files/res/a.txt", "a link", false, 1},
    {"a kept file linked to nowhere",
     [](const std::string& storage, const std::string& outside) {
         linkOver(storage + "files/res/a.txt", outside + "nowhere.txt");
     },
     "files/res/a.txt", "a link", false, 1},
    {"a kept folder replaced by a file",
     [](const std::string& storage, const std::string&) {
         fs::remove_all(storage + "files/res/deep");
         std::ofstream(storage + "files/res/deep") << "a file";
     },
     "files/res/deep", "a file", true, 1},
    {"a kept file replaced by a folder",
     [](const std::string& storage, const std::string&) {
         fs::remove(storage + "files/res/a.txt");
         fs::create_directory(storage + "files/res/a.txt");
     },
     "files/res/a.txt", "a folder", false, 1},
    {"a kept folder deleted by hand",
     [](const std::string& storage, const std::string&) { fs::remove_all(storage + "files/res"); }, "files/res",
     "missing", true, 2},
    {"a kept file deleted by hand",
     [](const std::string& storage, const std::string&) { fs::remove(storage + "files/res/deep/b.txt"); },
     "files/res/deep/b.txt", "missing", false, 1},
};

// The line that names the place: from the update's checks, or from its move, which refuses to commit.
std::string expectedLine(const KeptCase& kept, When when)
{
    const std::string start = std::string(kept.place) + " is " + kept.what;
    if (when == When::JUST_BEFORE_THE_MOVE) {
        return start + ", where the update needs " + (kept.folder ? "a folder of a file it keeps" : "a file it keeps");
    }
    if (kept.folder) {
        return start + ", where the version has a folder; the " + std::to_string(kept.hidden) + " unchanged files";
    }
    return start + ", where the version has a file; that unchanged file is fetched again";
}

class AssetsUpdateKeptFilesTest : public AssetsUpdateFixture {
protected:
    void TearDown() override
    {
        extension::setStorageMoveInterruption(nullptr);
        AssetsUpdateFixture::TearDown();
    }
};

class AssetsUpdateKeptFilesWhenTest : public AssetsUpdateKeptFilesTest, public ::testing::WithParamInterface<When> {};

TEST_P(AssetsUpdateKeptFilesWhenTest, AKeptFileWhosePlaceWasTakenOrEmptiedIsFetchedAgainAndInPlaceAtUpdateDone)
{
    const When when = GetParam();
    int row = 0;
    for (const KeptCase& kept : kKeptCases) {
        SCOPED_TRACE(kept.shape);
        TempDir root;
        TempDir outside;
        outside.write("res/a.txt", "outside a");
        outside.write("res/deep/b.txt", "outside b");
        FileUtils::getInstance()->setWritablePath(root.path());
        const std::string storage = root.path() + "assets/";
        const std::string builtIn = installBuiltIn("1.0");
        events.clear();
        publish("2.0", kVersion2);
        makeManager(builtIn)->update();
        ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
        releaseManagers();

        const std::vector<AssetFile> version = version3(when, ++row);
        publish("3.0", version);
        events.clear();
        AssetsManagerEx* manager = makeManager(builtIn);
        const auto ended = [this] { return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE); };
        const auto passStarted = [this] {
            return std::any_of(events.begin(), events.end(), [](const HeardEvent& event) {
                return event.message.rfind("Start to update", 0) == 0;
            });
        };
        bool arranged = false;
        testing::internal::CaptureStdout();
        switch (when) {
        case When::BEFORE_THE_UPDATE:
            kept.arrange(storage, outside.path());
            break;
        case When::WHILE_IT_WAITS_FOR_A_RETRY:
            manager->update();
            pumpUntil([&] { return ended() > 0; }, 20.0);
            kept.arrange(storage, outside.path());
            break;
        case When::WHILE_IT_DOWNLOADS:
            manager->update();
            pumpUntil(passStarted, 20.0);
            kept.arrange(storage, outside.path());
            break;
        case When::JUST_BEFORE_THE_MOVE:
            // At the move's first step, on its worker.
            extension::setStorageMoveInterruption([&](const std::string&) {
                if (!arranged) {
                    arranged = true;
                    kept.arrange(storage, outside.path());
                }
                return true;
            });
            manager->update();
            break;
        }
        if (when != When::BEFORE_THE_UPDATE) {
            pumpUntil([&] { return ended() > 0; }, 20.0);
            EXPECT_EQ(countOf(EventCode::UPDATE_INCOMPLETE), 1u) << "the pass that could not end whole";
            EXPECT_EQ(countOf(EventCode::UPDATE_DONE), 0u);
        }
        extension::setStorageMoveInterruption(nullptr);
        const size_t endsBefore = ended();
        manager->update();
        pumpUntil([&] { return ended() > endsBefore; }, 20.0);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(countOf(EventCode::UPDATE_DONE), 1u) << output;
        releaseManagers();

        for (const AssetFile& file : version) {
            const std::string path = file.route + "/" + file.key;
            if (isInPlace(storage, path)) {
                EXPECT_EQ(readFile(storage + path), file.content) << path;
            } else {
                ADD_FAILURE() << path << " is not a file reached through real folders";
            }
        }
        EXPECT_NE(output.find(storage + expectedLine(kept, when)), std::string::npos) << output;
        EXPECT_EQ(readFile(outside.path() + "res/a.txt"), "outside a");
        EXPECT_EQ(readFile(outside.path() + "res/deep/b.txt"), "outside b");
        EXPECT_FALSE(fs::exists(outside.path() + "nowhere")) << "nothing is written through a dangling link";
        EXPECT_FALSE(fs::exists(outside.path() + "nowhere.txt")) << "nothing is written through a dangling link";
    }
}

std::string momentName(const ::testing::TestParamInfo<When>& info)
{
    const char* const names[] = {"BeforeTheUpdate", "WhileItWaitsForARetry", "WhileItDownloads", "JustBeforeTheMove"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(When, AssetsUpdateKeptFilesWhenTest,
                         ::testing::Values(When::BEFORE_THE_UPDATE, When::WHILE_IT_WAITS_FOR_A_RETRY,
                                           When::WHILE_IT_DOWNLOADS, When::JUST_BEFORE_THE_MOVE),
                         momentName);

// A file the bundle holds, unchanged by every update, is no file the storage folder must hold: its
// absence there fetches nothing.
TEST_F(AssetsUpdateKeptFilesTest, ABundledFileMissingFromStorageIsFoundInTheBundleAndNotFetched)
{
    bundle.write("files/res/bundled.txt", "bundled");
    FileUtils::getInstance()->addSearchPath(bundle.path(), true);
    const std::string builtIn = installBuiltIn("1.0", {{"res/bundled.txt", "bundled"}});
    publish("2.0", {{"res/bundled.txt", "bundled"}, {"res/new.txt", "new 2"}});
    makeManager(builtIn)->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    releaseManagers();
    events.clear();
    publish("3.0", {{"res/bundled.txt", "bundled"}, {"res/new.txt", "new 2"}, {"res/three.txt", "three"}});
    makeManager(builtIn)->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    std::vector<std::string> fetched;
    for (const HeardEvent& event : events) {
        if (event.code == EventCode::ASSET_DONE) {
            fetched.push_back(event.assetId);
        }
    }
    EXPECT_EQ(fetched, std::vector<std::string>{"res/three.txt"});
    EXPECT_FALSE(fileExists(storagePath() + "files/res/bundled.txt"));
    EXPECT_EQ(FileUtils::getInstance()->getStringFromFile("files/res/bundled.txt"), "bundled");
}

} // namespace
} // namespace qf::test
