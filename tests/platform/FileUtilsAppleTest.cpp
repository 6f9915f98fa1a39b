/*
 * These tests check how the file service finds, reads, writes and removes files, and how
 * MainBundle settles on the bundle and Documents folders. The fixture lays out a temporary tree,
 * points MainBundle at it and only then makes the service, because the service takes the bundle
 * path at the moment it is made. Tests write files below root, ask for them by relative name and
 * compare the answers with absolute paths. The singleton, MainBundle's paths and the environment
 * variables belong to the whole process, so TearDown and ScopedEnvironment undo what a test has
 * set.
 */
#include "platform/ios/FileUtilsApple.h"
#include "platform/ios/MainBundle.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using qf::FileUtils;
using qf::FileUtilsApple;
using qf::MainBundle;
using qf::Value;
using qf::ValueMap;
using qf::ValueVector;
using qf::test::TempDir;
namespace fs = std::filesystem;

bool exists(const std::string& path)
{
    // With an error code passed in, fs::exists does not throw, and a path that cannot be examined
    // counts as absent.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// Sets or unsets environment variables for one scope and restores them afterwards.
class ScopedEnvironment {
public:
    // The name is kept as a pointer, so it has to outlive this object, as a string literal does.
    void set(const char* name, const std::optional<std::string>& value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before it is replaced, because the text getenv points to may not
        // survive a later setenv.
        _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        apply(name, value);
    }
    ~ScopedEnvironment()
    {
        // Undone from last to first, so a variable set twice gets its original value back. Set to
        // A and then to B, it returns to A first and then to what it was before A.
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            apply(it->first, it->second);
        }
    }

private:
    static void apply(const char* name, const std::optional<std::string>& value)
    {
        // No value means that the variable is removed, which differs from setting it to an empty
        // text.
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> _saved;
};

class FileUtilsAppleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the bundle folder is made. The Documents folder is left out so that a test can see
        // it being created on demand.
        fs::create_directories(bundle);
        MainBundle::setBundlePath(bundle);
        MainBundle::setDocumentsPath(documents);
        // A service left from before would still look in its old bundle, so it is destroyed after
        // the new paths are set.
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
    }
    void TearDown() override
    {
        FileUtils::destroyInstance();
        MainBundle::setBundlePath("");
        MainBundle::setDocumentsPath("");
    }

    // Declared first because the two paths below are built from it, and so destroyed last. Its
    // path ends in a slash, which is why names are appended directly.
    TempDir root;
    const std::string bundle = root.path() + "Game.app";
    const std::string documents = root.path() + "user/Documents";
    FileUtils* files = nullptr;
};

TEST_F(FileUtilsAppleTest, SingletonIsThePlatformServiceUntilReplaced)
{
    EXPECT_NE(dynamic_cast<FileUtilsApple*>(files), nullptr);
    EXPECT_EQ(FileUtils::getInstance(), files);
    EXPECT_EQ(files->getSearchPaths(), std::vector<std::string>{""});
    // With the delegate dropped, the next getInstance makes a service that has its default
    // settings again.
    FileUtils::setDelegate(nullptr);
    FileUtils* fresh = FileUtils::getInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getSearchResolutionsOrder(), std::vector<std::string>{""});
}

TEST_F(FileUtilsAppleTest, RelativeNamesResolveInsideTheBundleOnly)
{
    root.write("Game.app/a.png", "a");
    root.write("Game.app/sub/file.png", "f");
    root.write("Game.app/a/c/f.txt", "c");
    root.write("secret.txt", "outside the bundle");

    // Each name is paired with the path expected inside the bundle, or with nothing where the
    // lookup has to fail. "a/b/../c/f.txt" is found although a/b does not exist, so the dots are
    // resolved before the disk is asked. "../Game.app/a.png" is refused although it leads back
    // into the bundle, and "sub/" fails where "sub" succeeds.
    const std::pair<std::string, std::string> cases[] = {
        {"a.png", "/a.png"},
        {"sub/file.png", "/sub/file.png"},
        {"sub", "/sub"},
        {"./a.png", "/a.png"},
        {"a/b/../c/f.txt", "/a/c/f.txt"},
        {"missing.png", ""},
        {"sub/", ""},
        {"../secret.txt", ""},
        {"sub/../../secret.txt", ""},
        {"a/../../secret.txt", ""},
        {"../Game.app/a.png", ""},
        {"..", ""},
    };
    for (const auto& [name, inside] : cases) {
        EXPECT_EQ(files->fullPathForFilename(name), inside.empty() ? "" : bundle + inside) << name;
        EXPECT_EQ(files->isFileExist(name), !inside.empty()) << name;
    }
    // The file does exist one level above the bundle, so the empty result comes from the refusal
    // and not from a missing file.
    EXPECT_TRUE(files->getStringFromFile("../secret.txt").empty());
}

TEST_F(FileUtilsAppleTest, SearchPathsAndResolutionsAreBundleFolders)
{
    root.write("Game.app/res/img/hd/hero.png", "hd");
    root.write("Game.app/res/img/hero.png", "sd");
    root.write("elsewhere/data.txt", "abs");
    // A relative search path is a folder of the bundle, while an absolute one is used as it
    // stands. That is how data.txt is found outside the bundle.
    files->setSearchPaths({"res", root.path() + "elsewhere"});
    files->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(files->fullPathForFilename("img/hero.png"), bundle + "/res/img/hd/hero.png");
    EXPECT_EQ(files->getStringFromFile("data.txt"), "abs");
    EXPECT_TRUE(files->isDirectoryExist("img"));
    // Folders go through the resolution order as well, so "img" gives its "hd" subfolder and not
    // res/img itself.
    EXPECT_EQ(files->fullPathForFilename("img"), bundle + "/res/img/hd");

    FileUtils::destroyInstance();
    files = FileUtils::getInstance();
    files->setDefaultResourceRootPath(root.path() + "elsewhere");
    // With an empty list of search paths, the default resource root is still searched.
    files->setSearchPaths({});
    EXPECT_EQ(files->getStringFromFile("data.txt"), "abs");
}

TEST_F(FileUtilsAppleTest, BundleIsTakenWhenTheServiceIsMade)
{
    root.write("Game.app/a.png", "a");
    root.write("Other.app/b.png", "b");
    MainBundle::setBundlePath(root.path() + "Other.app/");
    // The existing service goes on answering from the old bundle. Only the one made after
    // destroyInstance uses the new path, whose closing slash is not doubled in the result.
    EXPECT_EQ(files->fullPathForFilename("a.png"), bundle + "/a.png");
    FileUtils::destroyInstance();
    files = FileUtils::getInstance();
    EXPECT_EQ(files->fullPathForFilename("b.png"), root.path() + "Other.app/b.png");
    EXPECT_EQ(files->fullPathForFilename("a.png"), "");
}

TEST_F(FileUtilsAppleTest, WritablePathDefaultsToCreatedDocuments)
{
    EXPECT_FALSE(exists(documents));
    // Asking for the path is what creates the folder. The default ends in a slash, while a path
    // set by the caller comes back exactly as given.
    EXPECT_EQ(files->getWritablePath(), documents + "/");
    EXPECT_TRUE(exists(documents));
    files->setWritablePath(root.path() + "saves");
    EXPECT_EQ(files->getWritablePath(), root.path() + "saves");
}

// The name of the bundle's own folder in the user's data (EachBundleHasItsOwnDefaultDocuments says
// how it is made).
std::string ownDocumentsFolder(const std::string& dataHome)
{
    const std::string documents = MainBundle::documentsPath();
    const std::string prefix = dataHome + "/Quillfen/";
    const std::string suffix = "/Documents";
    // The length is checked first, so that the subtraction for the suffix cannot wrap below zero
    // and at least one character is left for the folder name. On a mismatch the function returns a
    // message instead of a name, which fails the caller's comparison and shows the path.
    if (documents.size() <= prefix.size() + suffix.size() || documents.compare(0, prefix.size(), prefix) != 0
        || documents.compare(documents.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return "not in " + prefix + ": " + documents;
    }
    return documents.substr(prefix.size(), documents.size() - prefix.size() - suffix.size());
}

TEST_F(FileUtilsAppleTest, DocumentsAndBundleDefaultsComeFromEnvironment)
{
    // A path set in code wins over the environment, so it is taken away before the variables are
    // tried.
    MainBundle::setDocumentsPath("");
    const std::string base = root.path();
    using Env = std::optional<std::string>;
    struct Case {
        Env documentsVariable, dataHome, home;
        std::string expected; // with the bundle's own folder after it, when it ends in "/Quillfen"
    };
    // The rows follow the order of precedence. QF_DOCUMENTS_PATH is used as it is, then
    // XDG_DATA_HOME if it is absolute, then .local/share below HOME. A relative XDG_DATA_HOME is
    // passed over as if it were not set.
    const Case cases[] = {
        {base + "q", base + "x", base + "h", base + "q"},
        {std::nullopt, base + "x", base + "h", base + "x/Quillfen"},
        {std::nullopt, Env("relative"), base + "h", base + "h/.local/share/Quillfen"},
        {std::nullopt, std::nullopt, base + "h", base + "h/.local/share/Quillfen"},
    };
    std::string bundleFolder;
    for (const auto& c : cases) {
        // Made anew in each round, so one case's variables are restored before the next case sets
        // its own.
        ScopedEnvironment environment;
        environment.set("QF_DOCUMENTS_PATH", c.documentsVariable);
        environment.set("XDG_DATA_HOME", c.dataHome);
        environment.set("HOME", c.home);
        std::string expected = c.expected;
        const std::string data = "/Quillfen";
        // Only the first row lacks this ending and is compared as it stands. The others get the
        // bundle's own folder and "/Documents" added.
        if (expected.compare(expected.size() - data.size(), data.size(), data) == 0) {
            const std::string folder = ownDocumentsFolder(expected.substr(0, expected.size() - data.size()));
            EXPECT_EQ(folder.compare(0, 9, "Game.app-"), 0) << folder;
            // The bundle stays the same through the loop, so its folder name must too, whichever
            // data home is in force.
            EXPECT_TRUE(bundleFolder.empty() || folder == bundleFolder) << folder << " and " << bundleFolder;
            bundleFolder = folder;
            expected += "/" + folder + "/Documents";
        }
        EXPECT_EQ(MainBundle::documentsPath(), expected);
        EXPECT_TRUE(exists(expected));
        MainBundle::setDocumentsPath(base + "set");
        EXPECT_EQ(MainBundle::documentsPath(), base + "set");
        // Dropped again, or the next case would see this path instead of its variables.
        MainBundle::setDocumentsPath("");
    }

    MainBundle::setBundlePath("");
    ScopedEnvironment environment;
    environment.set("QF_BUNDLE_PATH", base + "env.app/");
    EXPECT_EQ(MainBundle::bundlePath(), base + "env.app");
    // Without the variable, the bundle is the Resources folder beside the running executable,
    // found here through Linux's /proc/self/exe.
    environment.set("QF_BUNDLE_PATH", std::nullopt);
    EXPECT_EQ(MainBundle::bundlePath(), (fs::read_symlink("/proc/self/exe").parent_path() / "Resources").string());
}

// Without a Documents folder named, each bundle has its own: the bundle folder's name, as far as it
// is plain, and a hash of its canonical path. However a bundle's path is written, it finds the same
// folder; two bundles never share one, also when their folders have the same name.
TEST_F(FileUtilsAppleTest, EachBundleHasItsOwnDefaultDocuments)
{
    MainBundle::setDocumentsPath("");
    ScopedEnvironment environment;
    environment.set("QF_DOCUMENTS_PATH", std::nullopt);
    environment.set("XDG_DATA_HOME", root.path() + "data");
    const std::string base = root.path();
    const std::string longName(200, 'n');
    for (const char* name : {"a/Game.app", "b/Game.app", "a/My Game!", "a/.hidden", "a/caf\xC3\xA9"}) {
        fs::create_directories(base + name);
    }
    fs::create_directories(base + longName);
    fs::create_directory_symlink(base + "a/Game.app", base + "link");
    // Each call changes the bundle path for the whole process and then reads the folder name that
    // follows from it.
    const auto folderOf = [&](const std::string& bundlePath) {
        MainBundle::setBundlePath(bundlePath);
        return ownDocumentsFolder(base + "data");
    };
    const struct {
        std::string one, other;
        bool shared;
    } pairs[] = {
        {base + "a/Game.app", base + "b/Game.app", false},
        {base + "a/Game.app", base + "a/My Game!", false},
        {base + "a/Game.app", base + "a/Game.app/", true},
        {base + "a/Game.app", base + "b/../a/./Game.app", true},
        {base + "a/Game.app", base + "link", true},
    };
    for (const auto& pair : pairs) {
        // The shared rows write one folder in different ways: with a closing slash, with dots, and
        // through a symbolic link. The first row has equal folder names in different places, which
        // only the hash can tell apart.
        EXPECT_EQ(folderOf(pair.one) == folderOf(pair.other), pair.shared) << pair.one << " and " << pair.other;
    }
    // The space and the exclamation mark each become an underscore, and a leading dot is dropped.
    // The accented letter takes two bytes in UTF-8 and so gives two underscores. A name of 200
    // characters is cut to 64, and the root folder, which has no name, is called "bundle".
    const struct {
        std::string bundle, readableName;
    } names[] = {
        {base + "a/Game.app", "Game.app"},
        {base + "a/My Game!", "My_Game_"},
        {base + "a/.hidden", "hidden"},
        {base + "a/caf\xC3\xA9", "caf__"},
        {base + longName, longName.substr(0, 64)},
        {"/", "bundle"},
    };
    for (const auto& row : names) {
        const std::string folder = folderOf(row.bundle);
        // The 13 extra characters are a hyphen and 12 hexadecimal digits, so "Game.app" makes a
        // folder name of 8 + 13 = 21.
        EXPECT_EQ(folder.size(), row.readableName.size() + 13) << folder;
        EXPECT_EQ(folder.substr(0, row.readableName.size() + 1), row.readableName + "-") << folder;
        EXPECT_EQ(folder.find_first_not_of("0123456789abcdef", row.readableName.size() + 1), std::string::npos)
            << folder;
    }
}

TEST_F(FileUtilsAppleTest, MapsRoundTripWithoutNoneEntries)
{
    ValueMap nested;
    nested["none"] = Value();
    nested["list"] = Value(ValueVector{Value(1), Value(), Value("two")});
    ValueMap map;
    map["text"] = Value("hello");
    map["count"] = Value(42);
    map["ratio"] = Value(2.5);
    map["flag"] = Value(true);
    map["nested"] = Value(nested);
    map["gone"] = Value();

    const std::string path = root.path() + "saved.plist";
    ASSERT_TRUE(files->writeToFile(map, path));
    // Writing also changes the caller's map: entries without a value are erased from it, in nested
    // maps too.
    EXPECT_EQ(map.count("gone"), 0u);
    EXPECT_EQ(map.at("nested").asValueMap().count("none"), 0u);

    const ValueMap read = files->getValueMapFromFile(path);
    // Six entries were put in and "gone" was dropped, which leaves five.
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read.at("text").asString(), "hello");
    EXPECT_EQ(read.at("count").getType(), Value::Type::INTEGER);
    EXPECT_EQ(read.at("count").asInt(), 42);
    EXPECT_EQ(read.at("ratio").asDouble(), 2.5);
    EXPECT_EQ(read.at("flag").getType(), Value::Type::BOOLEAN);
    const ValueVector& list = read.at("nested").asValueMap().at("list").asValueVector();
    // The empty value in the middle is left out, so "two" moves from index 2 to index 1.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].asInt(), 1);
    EXPECT_EQ(list[1].asString(), "two");
}

TEST_F(FileUtilsAppleTest, WritesWithoutPropertyListFormFail)
{
    ValueMap map;
    // Keys in a property list dictionary are strings, so a map with integer keys has no such form.
    // The write fails and leaves no file behind.
    map["keys"] = Value(qf::ValueMapIntKey{{1, Value("one")}});
    const std::string mapPath = root.path() + "intkeys.plist";
    EXPECT_FALSE(files->writeValueMapToFile(map, mapPath));
    EXPECT_FALSE(exists(mapPath));

    const std::string vectorPath = root.path() + "list.plist";
    // Here a value of type none makes the write fail, whereas writeToFile leaves such values out,
    // as the round trip above shows.
    EXPECT_FALSE(files->writeValueVectorToFile({Value(1), Value()}, vectorPath));
    EXPECT_FALSE(exists(vectorPath));
    // Missing parent folders are not created for the file.
    EXPECT_FALSE(files->writeValueVectorToFile({Value(1)}, root.path() + "no/folder/list.plist"));

    ASSERT_TRUE(files->writeValueVectorToFile({Value("a"), Value(ValueVector{Value(true)})}, vectorPath));
    const ValueVector read = files->getValueVectorFromFile(vectorPath);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].asString(), "a");
    EXPECT_TRUE(read[1].asValueVector().at(0).asBool());
    // A list read as a map gives an empty map, and a map read as a list gives an empty list, just
    // as a missing file does.
    EXPECT_TRUE(files->getValueMapFromFile(vectorPath).empty());
    ValueMap simple;
    simple["k"] = Value("v");
    ASSERT_TRUE(files->writeToFile(simple, mapPath));
    EXPECT_TRUE(files->getValueVectorFromFile(mapPath).empty());
    EXPECT_TRUE(files->getValueVectorFromFile("missing.plist").empty());
}

TEST_F(FileUtilsAppleTest, ReadsPropertyListsFromBytes)
{
    const std::string bytes = plist(
        "<dict><key>big</key><integer>4294967297</integer><key>yes</key><true/>"
        "<key>when</key><date>2020-01-01T00:00:00Z</date></dict>");
    const ValueMap map = files->getValueMapFromData(bytes.data(), static_cast<int>(bytes.size()));
    // 4294967297 is 2^32 + 1, and asInt keeps the low 32 bits, which gives 1.
    EXPECT_EQ(map.at("big").asInt(), 1);
    EXPECT_EQ(map.at("yes").getType(), Value::Type::BOOLEAN);
    // The date keeps its key but has no value type of its own, so at() finds an entry of type
    // NONE.
    EXPECT_EQ(map.at("when").getType(), Value::Type::NONE);

    const std::string array = plist("<array><string>a</string></array>");
    EXPECT_TRUE(files->getValueMapFromData(array.data(), static_cast<int>(array.size())).empty());
    EXPECT_TRUE(files->getValueMapFromData(nullptr, 0).empty());
    // Output is captured only to keep it out of the test log; its text is not checked.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(files->getValueMapFromData("not a plist", 11).empty());
    testing::internal::GetCapturedStdout();
}

TEST_F(FileUtilsAppleTest, LookupFileOfVersionOneRenames)
{
    root.write("Game.app/b.png", "b");
    struct Case {
        std::string version;
        bool applies;
    };
    // Only b.png exists, so a.png can be found only if the renaming applies. Version 1 counts as
    // an integer and as a string, while version 2 leaves the names alone.
    const Case cases[] = {
        {"<integer>1</integer>", true},
        {"<string>1</string>", true},
        {"<integer>2</integer>", false},
    };
    for (const auto& c : cases) {
        root.write("Game.app/lookup.plist",
                   plist("<dict><key>metadata</key><dict><key>version</key>" + c.version +
                         "</dict><key>filenames</key><dict><key>a.png</key><string>b.png</string></dict></dict>"));
        // A fresh service for each case, so that names loaded in an earlier round cannot make a
        // later one pass.
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        files->loadFilenameLookupDictionaryFromFile("lookup.plist");
        EXPECT_EQ(files->fullPathForFilename("a.png"), c.applies ? bundle + "/b.png" : "") << c.version;
    }
    // A lookup file that is missing does not disturb ordinary lookups.
    files->loadFilenameLookupDictionaryFromFile("missing.plist");
    EXPECT_EQ(files->fullPathForFilename("b.png"), bundle + "/b.png");
}

TEST_F(FileUtilsAppleTest, DirectoriesAreMadeAndRemovedInsideTheWritablePath)
{
    const std::string writable = files->getWritablePath();
    EXPECT_TRUE(files->createDirectory("levels/one"));
    EXPECT_TRUE(exists(writable + "levels/one"));
    // An absolute path below the writable folder is accepted too, and making a folder that already
    // exists counts as success.
    EXPECT_TRUE(files->createDirectory(writable + "levels/one"));
    EXPECT_FALSE(files->createDirectory("../escaped"));
    EXPECT_FALSE(exists(root.path() + "user/escaped"));

    root.write("user/Documents/levels/one/a.txt", "a");
    ValueMap map;
    map["k"] = Value("v");
    EXPECT_TRUE(files->writeToFile(map, "levels/s.plist"));
    EXPECT_TRUE(exists(writable + "levels/s.plist"));
    // From user/Documents, two steps up lead to root, which lies outside the writable folder, so
    // nothing may be written there.
    EXPECT_FALSE(files->writeToFile(map, "../../outside.plist"));
    EXPECT_FALSE(exists(root.path() + "outside.plist"));

    // This name leads back to the writable folder itself, and it is refused like other names that
    // climb out.
    EXPECT_FALSE(files->removeDirectory("../Documents"));
    EXPECT_TRUE(files->removeDirectory("levels"));
    EXPECT_FALSE(exists(writable + "levels"));
    // The folder is already gone, so a second removal reports failure.
    EXPECT_FALSE(files->removeDirectory("levels"));
    EXPECT_FALSE(files->removeDirectory(""));
    EXPECT_TRUE(exists(documents));
}

TEST_F(FileUtilsAppleTest, FailedRemovalIsLoggedAndStopsTheWalk)
{
    // The superuser can delete despite the mode bits, so the failure this test needs would not
    // happen.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser";
    }
    const std::string locked = root.path() + "tree/locked";
    root.write("tree/locked/file", "f");
    // Mode 0500 lets the owner list and enter the folder but not remove entries from it, so
    // deleting "file" fails.
    chmod(locked.c_str(), 0500);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(files->removeDirectory(root.path() + "tree"));
    // The output holds one message, for the file. Neither "locked" nor "tree" is reported, so the
    // walk ended at the first failure.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fail to remove: " + locked + "/file \n");
    // Write permission is given back so that the temporary tree can be deleted afterwards.
    chmod(locked.c_str(), 0700);
}

} // namespace
