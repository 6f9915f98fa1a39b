// The names and manifests real projects have: file names with characters a URL reserves or that are
// not ASCII, manifests written on Windows, paths naming folders or one file twice, names as long as a
// folder allows, and a storage folder where a link stands in for a folder. Each version installs
// whole, or what the manifest cannot mean is left out with a line naming why.
#include "AssetsUpdateFixture.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;

// A name of length bytes (at most 255, the longest a folder holds): letters, then "é"s around where a
// shortened name would cut, then ".txt".
std::string longName(size_t length, size_t accents = 0)
{
    std::string accented;
    for (size_t index = 0; index < accents; ++index) {
        accented += "\xc3\xa9";
    }
    return std::string(length - accented.size() - 4, 'n') + accented + ".txt";
}

// One shape of name or manifest: a version installed first (none when empty), then the version
// published after it, and what the storage folder holds once that is installed.
struct NameCase {
    const char* shape;
    std::vector<AssetFile> before;
    std::vector<AssetFile> after;
    std::map<std::string, std::string> expected; // path under the storage folder: content
    const char* line = "";                        // what the log says of the shape
    std::function<void(const std::string& storage)> arrange = nullptr; // before the update to after
};

class AssetsUpdateNamesTest : public AssetsUpdateFixture {
protected:
    // Installs the version published, with a new manager as a new start would; false when it did not end
    // with UPDATE_DONE.
    bool install(const std::string& builtIn, const std::string& version, const std::vector<AssetFile>& files)
    {
        publish(version, files);
        const size_t mark = events.size();
        makeManager(builtIn)->update();
        const bool done = pumpUntil(
            [&] { return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE) > 0; }, 20.0);
        const bool installed = done && events.size() > mark && events.back().code == EventCode::UPDATE_DONE;
        releaseManagers();
        events.clear();
        return installed;
    }
};

TEST_F(AssetsUpdateNamesTest, EveryNameInstallsOrIsLeftOutWithALineNamingWhy)
{
    TempDir outside;
    // The folder a hand-placed link in the storage folder points to: never changed through it.
    const auto linkResFolder = [&outside](const std::string& storage) {
        std::filesystem::rename(storage + "files/res", outside.path() + "res");
        std::filesystem::create_directory_symlink(outside.path() + "res", storage + "files/res");
    };
    const std::string dupPath = "files/res/d.txt";
    const NameCase cases[] = {
        {"a space", {}, {{"Main Menu.txt", "menu"}}, {{"files/Main Menu.txt", "menu"}}},
        {"#", {}, {{"a#1.txt", "hash"}}, {{"files/a#1.txt", "hash"}}},
        {"?", {}, {{"why?.txt", "query"}}, {{"files/why?.txt", "query"}}},
        {"%", {}, {{"100%.txt", "percent"}, {"%41.txt", "not A"}},
         {{"files/100%.txt", "percent"}, {"files/%41.txt", "not A"}}},
        {"+", {}, {{"a+b.txt", "plus"}}, {{"files/a+b.txt", "plus"}}},
        {"&", {}, {{"a&b.txt", "ampersand"}}, {{"files/a&b.txt", "ampersand"}}},
        {";", {}, {{"a;b.txt", "semicolon"}}, {{"files/a;b.txt", "semicolon"}}},
        {"=", {}, {{"a=b.txt", "equals"}}, {{"files/a=b.txt", "equals"}}},
        {"not ASCII, composed", {}, {{"caf\xc3\xa9.txt", "cafe"}, {"\xe5\x9b\xbe.txt", "picture"}},
         {{"files/caf\xc3\xa9.txt", "cafe"}, {"files/\xe5\x9b\xbe.txt", "picture"}}},
        {"backslashes",
         {{"res/s5.txt", "s5"}, {"res/t.txt", "t 2"}},
         {{"res/s5.txt", "s5", "files", false, "auto", 0, "files\\\\res\\\\s5.txt"}, {"res/t.txt", "t 3"}},
         {{"files/res/s5.txt", "s5"}, {"files/res/t.txt", "t 3"}}},
        {"a trailing slash",
         {},
         {{"ok.txt", "ok"}, {"dir", "", "files", false, "", 0, "files/res/dir/"}},
         {{"files/ok.txt", "ok"}},
         "names a folder (\"files/res/dir/\" ends in a separator), not a file"},
        {"two keys, one file, two md5s",
         {},
         {{"d1", "right", "files", false, "auto", 0, dupPath}, {"d2", "stale", "files", false, "auto", 0, dupPath}},
         {{dupPath, "right"}},
         "name one file \"files/res/d.txt\" with different contents; \"d2\" is left out"},
        {"one key twice, two md5s",
         {},
         {{"twice.txt", "right"}, {"twice.txt", "right", "files", false, md5Hex("stale")}},
         {{"files/twice.txt", "right"}},
         "\"assets\" has \"twice.txt\" more than once; only the first is read"},
        {"one key twice, the second naming the next key's file",
         {},
         {{"res/a.txt", "a"}, {"res/a.txt", "a", "files", false, md5Hex("other"), 0, "files/res/q.txt"},
          {"res/q.txt", "q"}},
         {{"files/res/a.txt", "a"}, {"files/res/q.txt", "q"}},
         "\"assets\" has \"res/a.txt\" more than once; only the first is read"},
        {"names of 252 to 255 bytes",
         {},
         {{longName(252), "252"}, {longName(255), "255"}, {longName(255, 9), "255 accented"}},
         {{"files/" + longName(252), "252"}, {"files/" + longName(255), "255"},
          {"files/" + longName(255, 9), "255 accented"}}},
        {"a linked folder",
         {{"res/same.txt", "same"}, {"res/old.txt", "old 2"}},
         {{"res/same.txt", "same"}, {"res/old.txt", "old 3"}},
         {{"files/res/same.txt", "same"}, {"files/res/old.txt", "old 3"}},
         "files/res is a link, where the version has a folder; the 1 unchanged files",
         linkResFolder},
    };
    const std::string builtIn = installBuiltIn("1.0");
    for (const NameCase& shape : cases) {
        TempDir root;
        FileUtils::getInstance()->setWritablePath(root.path());
        const std::string storage = root.path() + "assets/";
        server.put(dupPath.substr(6), "right");
        if (!shape.before.empty()) {
            ASSERT_TRUE(install(builtIn, "2.0", shape.before)) << shape.shape;
        }
        if (shape.arrange) {
            shape.arrange(storage);
        }
        testing::internal::CaptureStdout();
        const bool installed = install(builtIn, "3.0", shape.after);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(installed) << shape.shape << "\n" << output;

        std::vector<std::string> expectedFiles = {"project.manifest"};
        for (const auto& [path, content] : shape.expected) {
            expectedFiles.push_back(path);
            EXPECT_EQ(readFile(storage + path), content) << shape.shape << ": " << path;
        }
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(filesUnder(storage), expectedFiles) << shape.shape;
        EXPECT_NE(output.find(shape.line), std::string::npos) << shape.shape << ": no line \"" << shape.line << "\"";

        // The next start runs that version and reads its files.
        FileUtils::getInstance()->purgeCachedEntries();
        EXPECT_EQ(makeManager(builtIn)->getLocalManifest()->getVersion(), "3.0") << shape.shape;
        for (const auto& [path, content] : shape.expected) {
            EXPECT_EQ(FileUtils::getInstance()->getStringFromFile(path), content) << shape.shape << ": " << path;
        }
        releaseManagers();
    }
    // Nothing was written through the link.
    EXPECT_EQ(filesUnder(outside.path()), (std::vector<std::string>{"res/old.txt", "res/same.txt"}));
    EXPECT_EQ(readFile(outside.path() + "res/old.txt"), "old 2");
}

} // namespace
} // namespace qf::test
