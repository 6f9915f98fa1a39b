/*
 * Checks how the file service turns a name into a full path: the form of its search lists, the
 * order in which places are tried, what its answer cache keeps and when it is emptied, and lookups
 * that race with purges or configuration changes. Each test installs a disk-backed service as the
 * process-wide instance, and most write small files into a temporary directory and compare the
 * returned paths. The existenceChecks counter tells a cached answer from one that went to the
 * disk. One race is made repeatable by a subclass that parks a lookup halfway.
 */
#include "core/DiskFileUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qf::FileUtils;
using qf::test::DiskFileUtils;
using qf::test::TempDir;
using Paths = std::vector<std::string>;

// The fixture only borrows the service: install() makes it the process-wide instance, and
// destroyInstance() ends its life. A test that destroys the instance midway must store the new
// pointer in files, or its later calls go through a dangling one.
class FileUtilsPath : public testing::Test {
protected:
    // Destroys whichever instance is installed by then, so tests that replaced the first one need
    // no cleanup of their own. It runs before the members are destroyed, so the temporary
    // directory outlives the service.
    void TearDown() override { FileUtils::destroyInstance(); }

    DiskFileUtils* files = DiskFileUtils::install();
    TempDir dir;
};

TEST_F(FileUtilsPath, StartsWithOneEmptySearchPathAndResolutionDirectory)
{
    EXPECT_EQ(files->getSearchPaths(), Paths{""});
    EXPECT_EQ(files->getSearchResolutionsOrder(), Paths{""});
    EXPECT_EQ(FileUtils::getInstance(), files);
}

// Relative entries get the root in front and absolute ones do not. The root itself is appended as
// the last entry unless an input entry already resolves to it: with root "root", the input {"x/",
// ""} gives "root/x/" and "root/", and nothing more is added. Duplicates such as {"a", "a"} are
// kept.
TEST_F(FileUtilsPath, SetSearchPathsPrefixesRootAndEndsEntriesWithSlash)
{
    struct Case {
        std::string root;
        Paths input;
        Paths expected;
    };
    const Case cases[] = {
        {"", {"res", "/abs"}, {"res/", "/abs/", ""}},
        {"root/", {"res", "/abs"}, {"root/res/", "/abs/", "root/"}},
        // A root given without its separator still joins with one.
        {"root", {"res"}, {"root/res/", "root/"}},
        {"root", {"/abs/"}, {"/abs/", "root/"}},
        {"", {}, {""}},
        {"root/", {}, {"root/"}},
        {"", {"", "res"}, {"", "res/"}},
        {"root", {"x/", ""}, {"root/x/", "root/"}},
        {"", {"a", "a"}, {"a/", "a/", ""}},
    };
    for (const auto& c : cases) {
        // The root has to be set first, because setSearchPaths joins it to the entries at the time
        // of the call.
        files->setDefaultResourceRootPath(c.root);
        files->setSearchPaths(c.input);
        EXPECT_EQ(files->getSearchPaths(), c.expected) << "root '" << c.root << "'";
    }
}

TEST_F(FileUtilsPath, AddSearchPathUsesRootAndPosition)
{
    // Changing the root does not rewrite entries already in the list: the initial empty path stays
    // "" between the front and back additions, while paths added afterwards start with "root/".
    files->setDefaultResourceRootPath("root");
    files->addSearchPath("back");
    files->addSearchPath("front", true);
    files->addSearchPath("/abs");
    EXPECT_EQ(files->getSearchPaths(), (Paths{"root/front/", "", "root/back/", "/abs/"}));
}

TEST_F(FileUtilsPath, ResolutionOrderAlwaysEndsWithPlainLocation)
{
    // The empty entry stands for the plain location without a resolution folder. It is appended
    // only when the input lacks it, so {"", "hd/"} keeps its order and gains nothing.
    const std::pair<Paths, Paths> cases[] = {
        {{"hd", ""}, {"hd/", ""}},
        {{"hd"}, {"hd/", ""}},
        {{}, {""}},
        {{"", "hd/"}, {"", "hd/"}},
    };
    for (const auto& [input, expected] : cases) {
        files->setSearchResolutionsOrder(input);
        EXPECT_EQ(files->getSearchResolutionsOrder(), expected);
    }
    // An empty list becomes {""}. Adding "sd" at the back gives {"", "sd/"}, and "hd/" at the
    // front then gives {"hd/", "", "sd/"}, without a second slash.
    files->setSearchResolutionsOrder({});
    files->addSearchResolutionsOrder("sd");
    files->addSearchResolutionsOrder("hd/", true);
    EXPECT_EQ(files->getSearchResolutionsOrder(), (Paths{"hd/", "", "sd/"}));
}

TEST_F(FileUtilsPath, EmptyAndAbsoluteNamesNeedNoLookup)
{
    // The absolute name comes back without a test that it exists, as the count of zero existence
    // checks shows.
    EXPECT_EQ(files->fullPathForFilename(""), "");
    EXPECT_EQ(files->fullPathForFilename("/x/y"), "/x/y");
    EXPECT_EQ(files->existenceChecks, 0);
}

// With "hd" ahead of the plain location, the places are s1/img/hd, s1/img, s2/img/hd and s2/img.
// The plain file in s1 therefore beats the "hd" file in s2.
TEST_F(FileUtilsPath, TriesEveryResolutionOfOneSearchPathBeforeTheNext)
{
    dir.write("s1/img/a.png", "1");
    dir.write("s2/img/hd/a.png", "2");
    files->setSearchPaths({dir.path() + "s1", dir.path() + "s2"});
    files->setSearchResolutionsOrder({"hd"});

    EXPECT_EQ(files->fullPathForFilename("img/a.png"), dir.path() + "s1/img/a.png");
    std::remove((dir.path() + "s1/img/a.png").c_str());
    // Without the purge the cached path of the removed file would be returned again.
    files->purgeCachedEntries();
    // The resolution directory sits between the name's own folders and its file name.
    EXPECT_EQ(files->fullPathForFilename("img/a.png"), dir.path() + "s2/img/hd/a.png");
    EXPECT_EQ(files->fullPathForFilename("img/missing.png"), "");
}

TEST_F(FileUtilsPath, CachesAnswersButNotFailures)
{
    files->setSearchPaths({dir.path() + "new", dir.path() + "old"});
    // This miss must leave nothing in the cache, or the file written next would stay invisible to
    // the following lookup.
    EXPECT_EQ(files->fullPathForFilename("a.png"), "");
    const std::string oldPath = dir.write("old/a.png", "x");
    EXPECT_EQ(files->fullPathForFilename("a.png"), oldPath);

    // The next steps make the cached answer stale in two ways: its file is removed, and a file
    // appears in the earlier search path. Getting the old path with an unchanged count proves that
    // the disk was not consulted.
    const int checks = files->existenceChecks;
    dir.write("new/a.png", "y");
    std::remove(oldPath.c_str());
    EXPECT_EQ(files->fullPathForFilename("a.png"), oldPath);
    EXPECT_EQ(files->existenceChecks, checks);

    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("a.png"), dir.path() + "new/a.png");
}

// Every change of the search paths or resolution order (adding at the front included) takes effect
// for the next lookup; other settings leave the answers found.
TEST_F(FileUtilsPath, EveryChangeOfTheSearchOrderEmptiesTheCache)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        bool empties;
    };
    // The lambdas reach files through the fixture, not through a copy of the pointer, so they act
    // on the service that the loop installs afresh for each case.
    const Case cases[] = {
        {"setSearchPaths", [&] { files->setSearchPaths({dir.path() + "a", dir.path() + "b"}); }, true},
        {"setSearchResolutionsOrder", [&] { files->setSearchResolutionsOrder({}); }, true},
        {"setFilenameLookupDictionary", [&] { files->setFilenameLookupDictionary({}); }, true},
        {"addSearchPath", [&] { files->addSearchPath(dir.path() + "a", true); }, true},
        {"addSearchPath at the back", [&] { files->addSearchPath(dir.path() + "c"); }, true},
        {"addSearchResolutionsOrder", [&] { files->addSearchResolutionsOrder("hd", true); }, true},
        {"addSearchResolutionsOrder at the back", [&] { files->addSearchResolutionsOrder("sd"); }, true},
        {"setWritablePath", [&] { files->setWritablePath(dir.path()); }, false},
        {"setDefaultResourceRootPath", [&] { files->setDefaultResourceRootPath("r"); }, false},
    };
    for (const auto& c : cases) {
        FileUtils::destroyInstance();
        files = DiskFileUtils::install();
        const std::string first = dir.write("b/f.png", "b");
        // Only b holds the file at first, so the answer cached is b/f.png. Once a/f.png exists it
        // would win any new search, so the second lookup gives a's file if the change emptied the
        // cache and b's file if not.
        files->setSearchPaths({dir.path() + "a", dir.path() + "b"});
        ASSERT_EQ(files->fullPathForFilename("f.png"), first);
        const std::string second = dir.write("a/f.png", "a");
        c.change();
        EXPECT_EQ(files->fullPathForFilename("f.png"), c.empties ? second : first) << c.name;
        // The directory is shared by all cases. A leftover a/f.png would be found by the first
        // lookup of the next case and fail its assertion.
        std::remove(second.c_str());
    }
}

// Of several names, the first place (search path, then resolution directory) holding any of them
// decides; within one place the earlier name.
TEST_F(FileUtilsPath, TheFirstPlaceHoldingAnyOfSeveralNamesDecides)
{
    struct Case {
        const char* what;
        std::vector<std::string> files; // under dir
        std::string found;              // under dir; "" for none
        size_t index;
    };
    // In the first case "a.js" in s1 beats "a.jsc" in s2, although "a.jsc" is listed first: the
    // place counts before the name. In the fourth, s1/hd is tried before s1, so the "hd" file wins
    // over the plain one.
    const Case cases[] = {
        {"the second name in the first path", {"s1/a.js", "s2/a.jsc"}, "s1/a.js", 1},
        {"both in one path: the first name", {"s1/a.js", "s1/a.jsc", "s2/a.jsc"}, "s1/a.jsc", 0},
        {"the first name in the second path only", {"s2/a.jsc", "s2/a.js"}, "s2/a.jsc", 0},
        {"a resolution directory is a place of its own", {"s1/a.js", "s1/hd/a.jsc"}, "s1/hd/a.jsc", 0},
        {"none", {"s3/a.js"}, "", 0},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case keeps files of earlier cases from being found.
        TempDir root;
        for (const std::string& file : c.files) {
            root.write(file, file);
        }
        files->setSearchPaths({root.path() + "s1", root.path() + "s2"});
        files->setSearchResolutionsOrder({"hd"});
        // 99 is no valid index for two names, so a call that finds a file without setting the
        // index is noticed. For the case that finds nothing the index is not checked.
        size_t index = 99;
        EXPECT_EQ(files->fullPathForFirstFound({"a.jsc", "a.js"}, &index), c.found.empty() ? "" : root.path() + c.found)
            << c.what;
        if (!c.found.empty()) {
            EXPECT_EQ(index, c.index) << c.what;
        }
    }
    // Absolute names are used as they are, when they exist.
    const std::string absolute = dir.write("abs/a.js", "a");
    size_t index = 99;
    EXPECT_EQ(files->fullPathForFirstFound({dir.path() + "abs/a.jsc", absolute}, &index), absolute);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(files->fullPathForFirstFound({dir.path() + "abs/none.jsc", dir.path() + "abs/none.js"}), "");
}

// The dictionary maps an asked name to the name searched for. A number used as a value is taken as
// its text, and a name without an entry is returned as it is. fullPathFromRelativeFile puts the
// renamed file into the folder of the second argument, so "dir/x.plist" gives "dir/b.png" and a
// bare "x.plist" gives just "b.png".
TEST_F(FileUtilsPath, LookupDictionaryRenamesButCachesUnderAskedName)
{
    const std::string target = dir.write("b.png", "b");
    files->setSearchPaths({dir.path()});
    qf::ValueMap renames;
    renames["a.png"] = qf::Value("b.png");
    renames["n.png"] = qf::Value(7);
    files->setFilenameLookupDictionary(renames);

    EXPECT_EQ(files->fullPathForFilename("a.png"), target);
    EXPECT_EQ(files->getNewFilename("n.png"), "7");
    EXPECT_EQ(files->getNewFilename("c.png"), "c.png");
    EXPECT_EQ(files->fullPathFromRelativeFile("a.png", "dir/x.plist"), "dir/b.png");
    EXPECT_EQ(files->fullPathFromRelativeFile("a.png", "x.plist"), "b.png");

    // After the target is removed, "a.png" is still answered from the cache with no new check.
    // "b.png" was not asked for before, so it is searched on the disk and fails, which shows that
    // the entry is stored under the asked name.
    const int checks = files->existenceChecks;
    std::remove(target.c_str());
    EXPECT_EQ(files->fullPathForFilename("a.png"), target);
    EXPECT_EQ(files->existenceChecks, checks);
    EXPECT_EQ(files->fullPathForFilename("b.png"), "");
}

TEST_F(FileUtilsPath, DirectoryFoundUnderSecondSearchPathIsCached)
{
    dir.write("second/levels/one.txt", "1");
    files->setSearchPaths({dir.path() + "first", dir.path() + "second"});
    EXPECT_TRUE(files->isDirectoryExist("levels"));
    // The directory test and the file name lookup share one cache, and the path stored for a
    // directory has no slash at the end.
    EXPECT_EQ(files->fullPathForFilename("levels"), dir.path() + "second/levels");

    const int checks = files->existenceChecks;
    EXPECT_TRUE(files->isDirectoryExist("levels"));
    EXPECT_EQ(files->existenceChecks, checks);
    // "second" exists in the temporary directory but not inside either search path, so only its
    // absolute path is found. A regular file does not count as a directory.
    EXPECT_FALSE(files->isDirectoryExist("second"));
    EXPECT_FALSE(files->isDirectoryExist("levels/one.txt"));
    EXPECT_TRUE(files->isDirectoryExist(dir.path() + "second"));
}

TEST_F(FileUtilsPath, DirectoryLookupPutsResolutionFolderBelowThePath)
{
    // For the file name "img/a.png" the "hd" folder goes before the last part, but for the
    // directory "img" it goes after it. The result is res/img/hd, since "hd" is tried ahead of the
    // plain location.
    dir.write("res/img/hd/a.png", "1");
    files->setSearchPaths({dir.path() + "res"});
    files->setSearchResolutionsOrder({"hd"});
    EXPECT_TRUE(files->isDirectoryExist("img"));
    EXPECT_EQ(files->fullPathForFilename("img"), dir.path() + "res/img/hd");
}

TEST_F(FileUtilsPath, WorkerThreadsMayResolveWhileCacheIsPurged)
{
    for (int i = 0; i < 8; ++i) {
        dir.write("f" + std::to_string(i), "x");
    }
    files->setSearchPaths({dir.path()});
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 500; ++round) {
                // Starting each worker at a different offset makes the threads ask for different
                // names in the same round, so cache hits, misses and purges mix.
                const std::string name = "f" + std::to_string((round + t) % 8);
                if (files->fullPathForFilename(name) != dir.path() + name) {
                    ++wrong;
                }
            }
        });
    }
    for (int round = 0; round < 500; ++round) {
        files->purgeCachedEntries();
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong, 0);
}

// The a<round> and b directories are not created, and shared has no "hd", "sd" or "ld" folder, so
// each intermediate configuration leads to the same answers. A wrong answer thus means that a
// lookup saw a half-changed state.
TEST_F(FileUtilsPath, WorkerThreadsMayResolveWhileSearchConfigurationChanges)
{
    dir.write("shared/x.png", "x");
    dir.write("shared/sub/y", "y");
    const std::string expected = dir.path() + "shared/x.png";
    const qf::ValueMap renames{{"renamed.png", qf::Value("x.png")}};
    // Every configuration below finds both names, the first one included.
    files->setSearchPaths({dir.path() + "shared"});
    files->setFilenameLookupDictionary(renames);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop) {
                // "renamed.png" goes through the lookup dictionary; the directory through the lists.
                if (files->fullPathForFilename("x.png") != expected ||
                    files->fullPathForFilename("renamed.png") != expected || !files->isDirectoryExist("sub")) {
                    ++wrong;
                }
            }
        });
    }
    for (int round = 0; round < 300; ++round) {
        files->setSearchPaths({dir.path() + "a" + std::to_string(round), dir.path() + "shared"});
        files->addSearchPath(dir.path() + "b", round % 2 == 0);
        files->setSearchResolutionsOrder({"hd", "sd"});
        files->addSearchResolutionsOrder("ld", round % 2 == 1);
        files->setFilenameLookupDictionary(renames);
    }
    // The workers loop until this flag is set, so joining them first would wait forever.
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong, 0);
}

// Holds the lookup that tests one chosen path until the test lets it go on.
class GatedFileUtils : public DiskFileUtils {
public:
    // Returns once a lookup has reached gatedPath and is parked there, even if that happened
    // before this call, because the flag is kept.
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _condition.wait(lock, [this] { return _held; });
    }
    // The flag stays set, so later checks of the same path pass without stopping.
    void release()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = true;
        _condition.notify_all();
    }

    // Read without the lock, so it must be set before another thread starts a lookup.
    std::string gatedPath;

protected:
    // Parks before the real check, when the lookup has already chosen its search path but has no
    // answer yet. Waiting on the flag means that a release arriving early is not lost.
    bool isFileExistInternal(const std::string& path) const override
    {
        if (path == gatedPath) {
            std::unique_lock<std::mutex> lock(_mutex);
            _held = true;
            _condition.notify_all();
            _condition.wait(lock, [this] { return _released; });
        }
        return DiskFileUtils::isFileExistInternal(path);
    }

private:
    // Mutable because the overridden check is const but has to lock, wait and record that it is
    // held.
    mutable std::mutex _mutex;
    mutable std::condition_variable _condition;
    mutable bool _held = false;
    bool _released = false;
};

TEST(FileUtilsPathRace, LookupAcrossASearchPathChangeDoesNotCacheTheOldAnswer)
{
    TempDir dir;
    dir.write("old/a.png", "old");
    dir.write("new/a.png", "new");
    GatedFileUtils* files = DiskFileUtils::install<GatedFileUtils>();
    files->setSearchPaths({dir.path() + "old"});
    files->gatedPath = dir.path() + "old/a.png";

    std::string workerAnswer;
    std::thread worker([&] { workerAnswer = files->fullPathForFilename("a.png"); });
    files->waitUntilHeld();
    // This call has to return while the worker is still parked inside its check. A lookup that
    // kept a lock needed here during the disk check would hang the test.
    files->setSearchPaths({dir.path() + "new"});
    files->release();
    worker.join();

    EXPECT_EQ(workerAnswer, dir.path() + "old/a.png"); // it searched before the change
    // old/a.png still exists, but the worker's late answer belongs to a replaced search list. Had
    // it been stored, this lookup would return the old path.
    EXPECT_EQ(files->fullPathForFilename("a.png"), dir.path() + "new/a.png");
    FileUtils::destroyInstance();
}

TEST_F(FileUtilsPath, PopupNotifyIsProcessWide)
{
    EXPECT_TRUE(files->isPopupNotify());
    files->setPopupNotify(false);
    FileUtils::destroyInstance();
    files = DiskFileUtils::install();
    EXPECT_FALSE(files->isPopupNotify());
    // The setting outlives the instance, so it is put back for tests that run later in the same
    // process.
    files->setPopupNotify(true);
}

} // namespace
