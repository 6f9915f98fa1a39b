/*
 * Builds small zip archives on disk, unpacks them with unzipPackage, and checks both the returned
 * result and the tree left behind. Most tests work in the fixture's scratch folder, and listTree
 * turns a folder into sorted relative paths, so a stray or leftover file shows up as a wrong entry
 * or count. The archive lies in the folder it unpacks into, so it appears in these listings too.
 * Two tests lower size limits that outlive the fixture and put the old values back before they
 * end.
 */
#include "DownloadTestSupport.h"
#include "assets-update/UnzipPackage.h"
#include "core/files/ZipUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using extension::unzipPackage;

// Every path under folder, relative to it, sorted.
std::vector<std::string> listTree(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // relative() resolves symbolic links first, so a link is listed as the path of its target:
        // a link to /etc/passwd would come out as a path that climbs out of folder.
        names.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
    }
    // Directory iteration has no fixed order; sorting lets a test compare the result with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// The archive lies at <scratch>/pkg/pack.zip and unpacks into <scratch>/pkg/.
class UnzipPackageTest : public ::testing::Test {
protected:
    std::string archivePath() const { return scratch.path() + "pkg/pack.zip"; }
    std::string folder() const { return scratch.path() + "pkg/"; }

    TempDir scratch;
};

TEST_F(UnzipPackageTest, FoldersAndFilesLandBesideTheArchive)
{
    // Each part has 250 characters, within the 255 bytes common file systems allow for one name,
    // while the whole entry name reaches 501.
    const std::string longName = std::string(250, 'n') + "/" + std::string(250, 'm');
    // No entry names c/ or c/d/ by itself, so unpacking has to create the parents of e.txt.
    ASSERT_TRUE(makeZip(archivePath(), {"a/", "a/b.txt=hello", "c/d/e.txt=deep", "./f.txt=dot", longName + "=long"}));
    EXPECT_TRUE(unzipPackage(archivePath()));
    EXPECT_EQ(readFile(folder() + "a/b.txt"), "hello");
    EXPECT_EQ(readFile(folder() + "c/d/e.txt"), "deep");
    EXPECT_EQ(readFile(folder() + "f.txt"), "dot");
    EXPECT_EQ(readFile(folder() + longName), "long");
    EXPECT_EQ(listTree(scratch.path()).size(), 10u) << "pkg, pack.zip, a, a/b.txt, c, c/d, c/d/e.txt, f.txt, n…, n…/m…";
}

TEST_F(UnzipPackageTest, HostileOrDamagedArchivesAreRefusedWithoutWritingOutside)
{
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        bool corrupt;
    };
    // The two names built from this have 601 characters and differ only in the last, so cutting
    // them at 600 or fewer would make them one file.
    const std::string tooLong(600, 'x');
    const Case cases[] = {
        {"climbs out", {"ok.txt=1", "../evil.txt=x"}, false},
        {"climbs out deeper", {"a/../../evil.txt=x"}, false},
        {"absolute", {"/tmp/evil.txt=x"}, false},
        {"backslash", {"..\\evil.txt=x"}, false},
        {"symbolic link", {"link:l=/etc/passwd"}, false},
        {"names the archive", {"pack.zip=x"}, false},
        {"cut names that would collide", {tooLong + "1=first", tooLong + "2=second"}, false},
        {"fails its CRC", {"a.txt=some text that gets damaged"}, true},
    };
    for (const Case& test : cases) {
        // A new folder for each case keeps one archive's leftovers out of the next one's listing.
        TempDir fresh;
        const std::string archive = fresh.path() + "pkg/pack.zip";
        std::filesystem::create_directories(fresh.path() + "pkg");
        ASSERT_TRUE(makeZip(archive, test.entries, test.corrupt)) << test.name;
        EXPECT_FALSE(unzipPackage(archive)) << test.name;
        for (const std::string& path : listTree(fresh.path())) {
            EXPECT_EQ(path.rfind("pkg", 0), 0u) << test.name << " wrote " << path;
        }
        EXPECT_FALSE(fileExists(fresh.path() + "pkg/l")) << test.name;
    }
}

TEST_F(UnzipPackageTest, NothingIsWrittenThroughALinkOnDisk)
{
    TempDir outside;
    std::filesystem::create_directories(folder());
    ASSERT_EQ(symlink(outside.path().c_str(), (folder() + "linked").c_str()), 0);
    // target.txt does not exist, so a write that followed this link would create it in outside,
    // where the final listing would find it.
    ASSERT_EQ(symlink((outside.path() + "target.txt").c_str(), (folder() + "file.txt").c_str()), 0);
    for (const char* entry : {"linked/x.txt=1", "file.txt=2"}) {
        ASSERT_TRUE(makeZip(archivePath(), {entry}));
        EXPECT_FALSE(unzipPackage(archivePath())) << entry;
    }
    EXPECT_TRUE(listTree(outside.path()).empty());
}

TEST_F(UnzipPackageTest, NotAnArchiveOrTooLargeAnEntryFails)
{
    scratch.write("pkg/pack.zip", patternedBytes(4000));
    EXPECT_FALSE(unzipPackage(archivePath()));
    EXPECT_FALSE(unzipPackage(scratch.path() + "pkg/missing.zip"));
    EXPECT_FALSE(unzipPackage("no-folder.zip"));

    ASSERT_TRUE(makeZip(archivePath(), {"big.txt=" + std::string(100, 'b')}));
    const size_t limit = ZipUtils::getMaxInflatedSize();
    ZipUtils::setMaxInflatedSize(50);
    EXPECT_FALSE(unzipPackage(archivePath()));
    // The check above is an EXPECT, so the old limit is restored even when it fails.
    ZipUtils::setMaxInflatedSize(limit);
    EXPECT_FALSE(fileExists(folder() + "big.txt"));
}

TEST_F(UnzipPackageTest, AWholeArchiveOverThePackageBoundIsRefusedAndLeavesNothing)
{
    const std::string entry(100000, 'z');
    ASSERT_TRUE(makeZip(archivePath(), {"a/", "a/1.bin=" + entry, "a/2.bin=" + entry, "b/3.bin=" + entry, "4.bin=" + entry}));
    const uint64_t bound = extension::getMaxUnpackedPackageSize();
    EXPECT_EQ(bound, extension::kDefaultMaxUnpackedPackageSize);
    struct Case {
        uint64_t bound;
        bool unpacks;
    };
    // The four files hold 4 * 100000 = 400000 bytes, so the bound is inclusive: one byte less
    // refuses the archive. The refused case runs first because the files of a successful unpack
    // would spoil its listing.
    for (const Case& test : {Case{399999, false}, Case{400000, true}}) {
        extension::setMaxUnpackedPackageSize(test.bound);
        EXPECT_EQ(unzipPackage(archivePath()), test.unpacks) << test.bound;
        const std::vector<std::string> left = listTree(scratch.path());
        if (test.unpacks) {
            EXPECT_EQ(left.size(), 8u) << "pkg, pack.zip, a, a/1.bin, a/2.bin, b, b/3.bin, 4.bin";
        } else {
            EXPECT_EQ(left, (std::vector<std::string>{"pkg", "pkg/pack.zip"})) << "nothing unpacked is left";
        }
    }
    extension::setMaxUnpackedPackageSize(bound);
}

TEST_F(UnzipPackageTest, WhatAFailedArchiveUnpackedIsRemoved)
{
    // The good entries come before the one that climbs out, and b/c/ exists only as a parent of
    // its file, so implied folders must be removed as well.
    ASSERT_TRUE(makeZip(archivePath(), {"a/", "a/ok.txt=fine", "b/c/ok.txt=fine", "../evil.txt=x"}));
    EXPECT_FALSE(unzipPackage(archivePath()));
    EXPECT_EQ(listTree(scratch.path()), (std::vector<std::string>{"pkg", "pkg/pack.zip"}));
}

} // namespace
} // namespace qf::test
