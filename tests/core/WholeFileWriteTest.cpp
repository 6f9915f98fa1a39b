// Every write of the file service replaces the file whole: the old file stays until the new one is
// complete, a failed write leaves it as it was, the file being written is never listed, what a killed
// writer left is removed by the next write into its folder, and the caches of file contents hear of
// the new file.

#include "core/DiskFileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "core/files/WholeFileWrite.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace qf::test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the folder, as the file system has them.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

class WholeFileWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        files->setWritablePath(dir.path() + "docs/");
        fs::create_directories(dir.path() + "docs");
        addReplacedFilesHandler(this, [this](const ReplacedFiles& replaced) {
            for (const std::string& path : replaced.fullPaths()) {
                heard.push_back(path);
            }
        });
    }

    void TearDown() override
    {
        removeReplacedFilesHandler(this);
        FileUtils::destroyInstance();
    }

    DiskFileUtils* files = DiskFileUtils::install();
    TempDir dir;
    std::vector<std::string> heard;
};

// Each write of the script API, with what it leaves in the file (writeToFile is the platform's
// writeValueMapToFile).
struct ApiWrite {
    const char* name;
    std::function<bool(FileUtils*, const std::string& path, int version)> write;
};

std::string text(int version)
{
    return "version " + std::to_string(version) + "\n" + std::string(static_cast<size_t>(1000 * version), 'x');
}

ValueMap map(int version)
{
    return ValueMap{{"version", Value(version)}, {"text", Value(text(version))}};
}

const ApiWrite kApiWrites[] = {
    {"writeStringToFile", [](FileUtils* f, const std::string& p, int v) { return f->writeStringToFile(text(v), p); }},
    {"writeDataToFile",
     [](FileUtils* f, const std::string& p, int v) {
         Data data;
         const std::string bytes = text(v);
         data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
         return f->writeDataToFile(data, p);
     }},
    {"writeValueMapToFile",
     [](FileUtils* f, const std::string& p, int v) {
         ValueMap written = map(v);
         return f->writeValueMapToFile(written, p);
     }},
    {"writeValueVectorToFile",
     [](FileUtils* f, const std::string& p, int v) {
         return f->writeValueVectorToFile(ValueVector{Value(v), Value(text(v))}, p);
     }},
};

TEST_F(WholeFileWriteTest, EveryWriteReplacesTheFileAndTellsTheCaches)
{
    for (const ApiWrite& api : kApiWrites) {
        SCOPED_TRACE(api.name);
        const std::string folder = dir.path() + "docs/" + api.name + "/";
        fs::create_directories(folder);
        const std::string path = folder + "save";
        std::vector<std::string> contents;
        for (int version = 1; version <= 3; ++version) {
            heard.clear();
            ASSERT_TRUE(api.write(files, path, version));
            contents.push_back(readAll(path));
            EXPECT_NE(contents.back().find(std::to_string(version)), std::string::npos);
            EXPECT_EQ(heard, std::vector<std::string>{path}) << "the caches hear of the new file";
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"save"}) << "nothing but the file is left";
        }
        EXPECT_NE(contents[0], contents[2]);
        // A relative name is written inside the writable path, and named so to the caches.
        heard.clear();
        ASSERT_TRUE(api.write(files, std::string(api.name) + "/save", 4));
        EXPECT_EQ(heard, std::vector<std::string>{path});
    }
}

TEST_F(WholeFileWriteTest, AFailedWriteLeavesTheOldFileAndNothingElse)
{
    const std::string folder = dir.path() + "docs/";
    const std::string path = folder + "level.json";
    ASSERT_TRUE(files->writeStringToFile("the old level", path));
    heard.clear();
    const std::pair<const char*, std::function<bool(std::FILE*)>> failures[] = {
        {"the write stops half-way", [](std::FILE* file) { return std::fputs("half a lev", file) >= 0 && false; }},
        {"nothing is written", [](std::FILE*) { return false; }},
    };
    for (const auto& [what, write] : failures) {
        EXPECT_FALSE(writeFileWhole(path, write)) << what;
        EXPECT_EQ(readAll(path), "the old level") << what;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"level.json"}) << what;
    }
    // A folder where the file would go cannot be replaced by it.
    fs::create_directories(folder + "taken/inside");
    EXPECT_FALSE(files->writeStringToFile("x", folder + "taken"));
    EXPECT_TRUE(fs::is_directory(folder + "taken/inside"));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"level.json", "taken"}));
    EXPECT_TRUE(heard.empty()) << "no cache hears of a file that was not written";
}

TEST_F(WholeFileWriteTest, TheNewFileKeepsTheOldOnesPermissionsAndLinks)
{
    const std::string folder = dir.path() + "docs/";
    const std::string path = folder + "private.txt";
    ASSERT_TRUE(files->writeStringToFile("one", path));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(files->writeStringToFile("two", path));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A link stays a link: the file it leads to is what is replaced.
    fs::create_directories(dir.path() + "elsewhere");
    const std::string target = dir.write("elsewhere/real.txt", "old");
    fs::create_symlink(target, folder + "link.txt");
    heard.clear();
    ASSERT_TRUE(files->writeStringToFile("new", folder + "link.txt"));
    EXPECT_TRUE(fs::is_symlink(folder + "link.txt"));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(namesIn(dir.path() + "elsewhere"), std::vector<std::string>{"real.txt"});
    std::vector<std::string> both = {target, folder + "link.txt"};
    std::sort(heard.begin(), heard.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(heard, both);
}

TEST_F(WholeFileWriteTest, ListingsLeaveOutUnfinishedWritesAndTheNextWriteRemovesAKilledWritersOnes)
{
    const std::string folder = dir.path() + "docs/saves";
    fs::create_directories(folder);
    dir.write("docs/saves/slot1", "kept");
    const std::string dead = ".qf-unfinished-" + std::to_string(endedProcess()) + "-0";
    const std::string live = ".qf-unfinished-" + std::to_string(getppid()) + "-3";
    dir.write("docs/saves/" + dead, "cut sh");
    dir.write("docs/saves/" + live, "under way");
    ASSERT_TRUE(isUnfinishedWriteName(dead.c_str()));
    ASSERT_FALSE(isUnfinishedWriteName("slot1"));

    std::vector<std::string> listed = files->listFiles(folder);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{folder + "/../", folder + "/./", folder + "/slot1"}));
    std::vector<std::string> recursive;
    files->listFilesRecursively(dir.path() + "docs", &recursive);
    EXPECT_EQ(recursive, (std::vector<std::string>{folder + "/", folder + "/slot1"}));

    ASSERT_TRUE(files->writeStringToFile("new", folder + "/slot2"));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{live, "slot1", "slot2"}))
        << "a running writer's file stays, a killed one's goes";
}

TEST_F(WholeFileWriteTest, ANewFileIsFoundForANameThatFoundAnotherBefore)
{
    // The writable folder comes first in the search; the name was found in the resources before.
    files->setSearchPaths({dir.path() + "docs/", dir.path() + "res/"});
    const std::string resource = dir.write("res/level.json", "shipped");
    ASSERT_EQ(files->fullPathForFilename("level.json"), resource);
    heard.clear();
    ASSERT_TRUE(files->writeStringToFile("saved", "level.json"));
    EXPECT_EQ(files->fullPathForFilename("level.json"), dir.path() + "docs/level.json");
    EXPECT_EQ(files->getStringFromFile("level.json"), "saved");
    EXPECT_EQ(heard, std::vector<std::string>{dir.path() + "docs/level.json"});
}

TEST_F(WholeFileWriteTest, WhatCannotBeReplacedIsWrittenInPlace)
{
    // A device is no file to rename over: /dev/null takes the bytes, /dev/full refuses them.
    EXPECT_TRUE(files->writeStringToFile("gone", "/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(files->writeStringToFile("x", "/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

} // namespace
} // namespace qf::test
