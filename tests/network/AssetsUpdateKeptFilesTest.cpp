// Every file a version lists is in place when its UPDATE_DONE comes, also a file the version keeps
// unchanged whose place in the storage folder was taken since it was installed (a link, dangling or
// pointing outside, or a file or folder of the wrong kind), whatever else the version changes: such a
// file is fetched again, with a line, and nothing outside the storage folder is read or written.
#include "AssetsUpdateFixture.h"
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
};

// Changes nothing under files/res, and adds "late.txt": its first try fails when the update waits
// for a retry, and it comes after 1.5 s while the update downloads.
std::vector<AssetFile> version3(When when)
{
    const char* route = when == When::WHILE_IT_WAITS_FOR_A_RETRY ? "once404"
                        : when == When::WHILE_IT_DOWNLOADS       ? "delay/1500"
                                                                 : "files";
    return {{"res/a.txt", "a 2"}, {"res/deep/b.txt", "b 2"}, {"top.txt", "top 3"}, {"late.txt", "late 3", route}};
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

struct KeptCase {
    const char* shape;
    // Changes the storage folder of version 2.0; outside is a folder beyond it.
    std::function<void(const std::string& storage, const std::string& outside)> arrange;
    const char* line;
    When when = When::BEFORE_THE_UPDATE;
};

void linkOver(const std::string& place, const std::string& target)
{
    fs::remove_all(place);
    fs::create_symlink(target, place);
}

class AssetsUpdateKeptFilesTest : public AssetsUpdateFixture {};

TEST_F(AssetsUpdateKeptFilesTest, AKeptFileWhosePlaceWasTakenIsFetchedAgainAndInPlaceAtUpdateDone)
{
    const KeptCase cases[] = {
        {"a kept folder linked outside",
         [](const std::string& storage, const std::string& outside) {
             linkOver(storage + "files/res", outside + "res");
         },
         "files/res is a link, where the version has a folder; the 2 unchanged files"},
        {"a kept folder linked to nowhere",
         [](const std::string& storage, const std::string& outside) {
             linkOver(storage + "files/res", outside + "nowhere");
         },
         "files/res is a link, where the version has a folder; the 2 unchanged files"},
        {"a kept file linked outside",
         [](const std::string& storage, const std::string& outside) {
             linkOver(storage + "files/res/a.txt", outside + "res/a.txt");
         },
         "files/res/a.txt is a link, where the version has a file; that unchanged file is fetched again"},
        {"a kept file linked to nowhere",
         [](const std::string& storage, const std::string& outside) {
             linkOver(storage + "files/res/a.txt", outside + "nowhere.txt");
         },
         "files/res/a.txt is a link, where the version has a file"},
        {"a kept folder replaced by a file",
         [](const std::string& storage, const std::string&) {
             fs::remove_all(storage + "files/res/deep");
             std::ofstream(storage + "files/res/deep") << "a file";
         },
         "files/res/deep is a file, where the version has a folder; the 1 unchanged files"},
        {"a kept file replaced by a folder",
         [](const std::string& storage, const std::string&) {
             fs::remove(storage + "files/res/a.txt");
             fs::create_directory(storage + "files/res/a.txt");
         },
         "files/res/a.txt is a folder, where the version has a file"},
        {"a kept folder linked outside while the update waits for its retry",
         [](const std::string& storage, const std::string& outside) {
             linkOver(storage + "files/res", outside + "res");
         },
         "files/res is a link, where the version has a folder; the 2 unchanged files",
         When::WHILE_IT_WAITS_FOR_A_RETRY},
        {"a kept folder linked outside while the update downloads",
         [](const std::string& storage, const std::string& outside) {
             linkOver(storage + "files/res", outside + "res");
         },
         "files/res is a link, where the version has a folder; the 2 unchanged files", When::WHILE_IT_DOWNLOADS},
    };
    for (const KeptCase& kept : cases) {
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

        const std::vector<AssetFile> version = version3(kept.when);
        publish("3.0", version);
        events.clear();
        AssetsManagerEx* manager = makeManager(builtIn);
        const auto ended = [this] {
            return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE);
        };
        const auto passStarted = [this] {
            return std::any_of(events.begin(), events.end(), [](const HeardEvent& event) {
                return event.message.rfind("Start to update", 0) == 0;
            });
        };
        testing::internal::CaptureStdout();
        if (kept.when == When::WHILE_IT_DOWNLOADS) {
            manager->update();
            pumpUntil(passStarted, 20.0);
            kept.arrange(storage, outside.path());
        } else if (kept.when == When::WHILE_IT_WAITS_FOR_A_RETRY) {
            manager->update();
            pumpUntil([&] { return ended() > 0; }, 20.0);
            kept.arrange(storage, outside.path());
        } else {
            kept.arrange(storage, outside.path());
        }
        if (kept.when != When::BEFORE_THE_UPDATE) {
            pumpUntil([&] { return ended() > 0; }, 20.0);
            EXPECT_EQ(countOf(EventCode::UPDATE_INCOMPLETE), 1u) << "the pass that could not end whole";
        }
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
        EXPECT_NE(output.find(storage + kept.line), std::string::npos) << output;
        EXPECT_EQ(readFile(outside.path() + "res/a.txt"), "outside a");
        EXPECT_EQ(readFile(outside.path() + "res/deep/b.txt"), "outside b");
        EXPECT_FALSE(fs::exists(outside.path() + "nowhere")) << "nothing is written through a dangling link";
        EXPECT_FALSE(fs::exists(outside.path() + "nowhere.txt")) << "nothing is written through a dangling link";
    }
}

} // namespace
} // namespace qf::test
