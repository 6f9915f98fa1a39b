#include "DownloadTestSupport.h"
#include "assets-update/Manifest.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using extension::AssetDiffKind;
using extension::AssetDownloadUnits;
using extension::Manifest;

const char* const kProjectManifest = R"({
    "packageUrl": "http://example.com/pkg",
    "remoteManifestUrl": "http://example.com/project.manifest",
    "remoteVersionUrl": "http://example.com/version.manifest",
    "version": "1.2.3",
    "engineVersion": "e1",
    "groupVersions": {"g1": "1", "g2": "2"},
    "updating": true,
    "assets": {
        "a.png": {"md5": "aaa", "size": 100},
        "b.zip": {"md5": "bbb", "path": "pkg/b.zip", "compressed": true, "downloadState": 2}
    },
    "searchPaths": ["first", "second/"],
    "custom": {"kept": [1, 2]}
})";

// A manifest object read from text, released when the test ends.
class ManifestTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (Manifest* manifest : made) {
            manifest->release();
        }
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    Manifest* fromText(const std::string& text, const std::string& root = "/root/")
    {
        made.push_back(new Manifest(text, root));
        return made.back();
    }
    Manifest* fromFile(const std::string& path)
    {
        made.push_back(new Manifest(path));
        return made.back();
    }

    TempDir files;
    std::vector<Manifest*> made;
    std::vector<std::string> savedSearchPaths = FileUtils::getInstance()->getSearchPaths();
};

TEST_F(ManifestTest, AProjectManifestGivesEveryKey)
{
    const Manifest* manifest = fromFile(files.write("m/project.manifest", kProjectManifest));
    ASSERT_TRUE(manifest->isLoaded());
    EXPECT_TRUE(manifest->isVersionLoaded());
    EXPECT_TRUE(manifest->isUpdating());
    EXPECT_EQ(manifest->getManifestRoot(), files.path() + "m/");
    EXPECT_EQ(manifest->getPackageUrl(), "http://example.com/pkg/");
    EXPECT_EQ(manifest->getManifestFileUrl(), "http://example.com/project.manifest");
    EXPECT_EQ(manifest->getVersionFileUrl(), "http://example.com/version.manifest");
    EXPECT_EQ(manifest->getVersion(), "1.2.3");
    EXPECT_EQ(manifest->getEngineVersion(), "e1");
    EXPECT_EQ(manifest->getGroups(), (std::vector<std::string>{"g1", "g2"}));
    const auto& assets = manifest->getAssetTable();
    ASSERT_EQ(assets.size(), 2u);
    const auto& a = assets.at("a.png");
    EXPECT_EQ(a.md5, "aaa");
    EXPECT_EQ(a.path, "a.png");
    EXPECT_FALSE(a.compressed);
    EXPECT_EQ(a.size, 100.0);
    EXPECT_EQ(a.downloadState, extension::UNTRACKED);
    const auto& b = assets.at("b.zip");
    EXPECT_EQ(b.path, "pkg/b.zip");
    EXPECT_TRUE(b.compressed);
    EXPECT_EQ(b.downloadState, extension::FETCHED);
    const std::string root = files.path() + "m/";
    EXPECT_EQ(manifest->getSearchPaths(), (std::vector<std::string>{root, root + "second/", root + "first/"}));
}

TEST_F(ManifestTest, ValuesOfAnotherTypeKeepTheirDefaults)
{
    const Manifest* manifest = fromText(R"({
        "version": 1.5, "packageUrl": "", "updating": "yes",
        "groupVersions": {"a": "2", "b": 3, "a": "9"},
        "assets": {
            "half": {"size": 12.5, "compressed": "true", "downloadState": "2", "md5": 5},
            "huge": {"size": 3000000000, "downloadState": -4},
            "notAnObject": 7
        },
        "searchPaths": [1, "x", null]
    })");
    ASSERT_TRUE(manifest->isLoaded());
    EXPECT_EQ(manifest->getVersion(), "");
    EXPECT_EQ(manifest->getPackageUrl(), "");
    EXPECT_FALSE(manifest->isUpdating());
    EXPECT_EQ(manifest->getGroups(), (std::vector<std::string>{"a", "b", "a"}));
    const auto& assets = manifest->getAssetTable();
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets.at("half").size, 0.0);
    EXPECT_FALSE(assets.at("half").compressed);
    EXPECT_EQ(assets.at("half").downloadState, extension::UNTRACKED);
    EXPECT_EQ(assets.at("half").md5, "");
    EXPECT_EQ(assets.at("huge").size, 0.0);
    EXPECT_EQ(assets.at("huge").downloadState, -4);
    EXPECT_EQ(manifest->getSearchPaths(), (std::vector<std::string>{"/root/", "/root/x/"}));

    // The first version of a group wins; a version that is not text is "0".
    const Manifest* same = fromText(R"({"groupVersions": {"a": "2", "b": "0"}})");
    const Manifest* other = fromText(R"({"groupVersions": {"a": "9", "b": "0"}})");
    const Manifest* reference = fromText(R"({"groupVersions": {"a": "2", "b": 3}})");
    EXPECT_TRUE(reference->sameVersionAs(same));
    EXPECT_FALSE(reference->sameVersionAs(other));
}

TEST_F(ManifestTest, VersionsCompareByNumbersOrElseByteByByte)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"1.2", "1.2.0.0", 0},   {"1.10", "1.9", 1},      {"1.9", "1.10", -1},   {"2", "10", -1},
        {"1.2.3.4.5", "1.2.3.4", 0}, {"abc", "1.0", 1},   {"Abc", "1.0", 1},     {"", "0.0.0.1", -1},
        {"  ", "0.0.0.1", -1},   {"", "0.0.0.0", 0},      {"1.x", "1.0", 0},     {"-1", "0", -1},
        {"99999999999", "2147483647", 0},
    };
    for (const Case& test : cases) {
        const int result = Manifest::compareVersions(test.a, test.b);
        EXPECT_EQ((result > 0) - (result < 0), test.sign) << test.a << " vs " << test.b;
    }
    const Manifest* older = fromText(R"({"version": "1.0"})");
    const Manifest* newer = fromText(R"({"version": "1.1"})");
    EXPECT_TRUE(newer->versionAtLeast(older, nullptr));
    EXPECT_FALSE(older->versionAtLeast(newer, nullptr));
    EXPECT_TRUE(older->versionAtLeast(newer, [](const std::string& a, const std::string& b) {
        EXPECT_EQ(a, "1.0");
        EXPECT_EQ(b, "1.1");
        return 0;
    }));
}

TEST_F(ManifestTest, TheDiffComparesMd5Only)
{
    const Manifest* local = fromText(R"({"assets": {
        "same": {"md5": "1", "size": 1}, "changed": {"md5": "1"}, "gone": {"md5": "1"}}})");
    const Manifest* remote = fromText(R"({"assets": {
        "same": {"md5": "1", "size": 999}, "changed": {"md5": "2", "path": "new/changed"}, "new": {"md5": "3"}}})");
    const auto diff = local->diffAgainst(remote);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff.at("changed").kind, AssetDiffKind::MODIFIED);
    EXPECT_EQ(diff.at("changed").asset.path, "new/changed") << "the other manifest's asset";
    EXPECT_EQ(diff.at("gone").kind, AssetDiffKind::DELETED);
    EXPECT_EQ(diff.at("new").kind, AssetDiffKind::ADDED);
}

TEST_F(ManifestTest, ResumeUnitsAreTheAssetsNeitherFetchedNorUntracked)
{
    const Manifest* manifest = fromText(R"({"packageUrl": "http://x/", "assets": {
        "s0": {"downloadState": 0, "size": 5}, "s1": {"downloadState": 1}, "s2": {"downloadState": 2},
        "s3": {"downloadState": 3}, "s7": {"downloadState": 7}, "untouched": {}, "kept": {"downloadState": 0}}})",
                                        "/tmp/root/");
    AssetDownloadUnits units;
    units["kept"].sourceUrl = "earlier";
    manifest->collectResumeUnits(&units);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units.at("s0").sourceUrl, "http://x/s0");
    EXPECT_EQ(units.at("s0").storagePath, "/tmp/root/s0");
    EXPECT_EQ(units.at("s0").assetId, "s0");
    EXPECT_EQ(units.at("s0").size, 5.0);
    EXPECT_EQ(units.count("s1") + units.count("s7"), 2u);
    EXPECT_EQ(units.at("kept").sourceUrl, "earlier");
}

TEST_F(ManifestTest, SearchPathsGoInFrontWithTheRootOnce)
{
    FileUtils* fileUtils = FileUtils::getInstance();
    fileUtils->setSearchPaths({files.path() + "other/"});
    const Manifest* manifest = fromText(R"({"searchPaths": ["a", "b"]})", files.path());
    manifest->applySearchPaths();
    manifest->applySearchPaths();
    const std::string root = files.path();
    const std::vector<std::string> expected = {root + "a/", root + "b/", root + "a/", root + "b/", root,
                                               root + "other/"};
    std::vector<std::string> paths = fileUtils->getSearchPaths();
    ASSERT_GE(paths.size(), expected.size());
    paths.resize(expected.size());
    EXPECT_EQ(paths, expected);
}

TEST_F(ManifestTest, WritingBackKeepsUnknownMembersAndAppendsNewOnes)
{
    Manifest* manifest = fromFile(files.write("project.manifest", R"({"version": "1", "assets": {"a": {"md5": "m"}},
        "extra": [1, {"x": null}]})"));
    manifest->markAssetState("a", extension::IN_PROGRESS);
    manifest->markAssetState("unknown", extension::FETCHED);
    manifest->setUpdating(true);
    const std::string path = files.path() + "out.manifest";
    manifest->writeToFile(path);
    EXPECT_EQ(readFile(path), R"({
    "version": "1",
    "assets": {
        "a": {
            "md5": "m",
            "downloadState": 1
        }
    },
    "extra": [
        1,
        {
            "x": null
        }
    ],
    "updating": true
}
)");
    EXPECT_EQ(manifest->getAssetTable().at("a").downloadState, extension::IN_PROGRESS);
    manifest->markAssetState("a", extension::FETCHED);
    manifest->setUpdating(false);
    manifest->writeToFile(path);
    const Manifest* reread = fromFile(path);
    EXPECT_EQ(reread->getAssetTable().at("a").downloadState, extension::FETCHED);
    EXPECT_FALSE(reread->isUpdating());
}

TEST_F(ManifestTest, ABadFileLeavesAProjectManifestUnloaded)
{
    Manifest* manifest = fromFile(files.write("good", kProjectManifest));
    ASSERT_TRUE(manifest->isLoaded());
    const std::string cases[] = {files.write("invalid", "{\"version\": "), files.write("empty", ""),
                                 files.path() + "missing", files.write("array", "[1]"),
                                 files.write("deep", std::string(300, '[') + std::string(300, ']'))};
    for (const std::string& path : cases) {
        manifest->parseFile(path);
        EXPECT_FALSE(manifest->isLoaded()) << path;
        EXPECT_FALSE(manifest->isVersionLoaded()) << path;
        EXPECT_TRUE(manifest->getAssetTable().empty()) << path;
    }
    // A version file that cannot be read leaves the version keys of the last good document.
    manifest->parseFile(files.path() + "good");
    manifest->readVersionFile(files.path() + "invalid");
    EXPECT_TRUE(manifest->isVersionLoaded());
    EXPECT_EQ(manifest->getVersion(), "1.2.3");
    EXPECT_TRUE(manifest->getAssetTable().empty());
}

TEST_F(ManifestTest, TextAddsToWhatWasRead)
{
    Manifest* manifest = fromText(R"({"version": "1", "assets": {"a": {"md5": "1"}}, "searchPaths": ["s"]})");
    manifest->parseJSONString(R"({"assets": {"a": {"md5": "2"}, "b": {}}, "searchPaths": ["t"]})", "/other/");
    EXPECT_EQ(manifest->getVersion(), "1");
    EXPECT_EQ(manifest->getAssetTable().at("a").md5, "1");
    EXPECT_EQ(manifest->getAssetTable().size(), 2u);
    EXPECT_EQ(manifest->getSearchPaths(), (std::vector<std::string>{"/other/", "/other/t/", "/other/s/"}));
}

TEST_F(ManifestTest, PathsThatLeaveTheRootAreLeftOut)
{
    const Manifest* manifest = fromText(R"({"assets": {
        "up": {"path": "../x"}, "absolute": {"path": "/etc/x"}, "deepUp": {"path": "a/../../x"},
        "empty": {"path": ""}, "dot": {"path": "./"}, "folder": {"path": "dir/"}, "../key": {},
        "nul": {"path": "a\u0000/../../x"},
        "fine": {"path": "a/../b/c"}, "plain": {}},
        "searchPaths": ["../..", "/etc", "ok", "a/../b", "x/../../y"]})");
    const auto& assets = manifest->getAssetTable();
    EXPECT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets.count("fine") + assets.count("plain"), 2u);
    EXPECT_EQ(manifest->getSearchPaths(), (std::vector<std::string>{"/root/", "/root/b/", "/root/ok/"}));
}

// Every spelling of a path is read as one, as the files it names are one; the JSON keeps it as written.
TEST_F(ManifestTest, PathsAreReadInOneSpelling)
{
    const Manifest* manifest = fromText(R"({"assets": {
        "plain": {"path": "res/p.txt"}, "dot": {"path": "./res/p.txt"}, "doubled": {"path": "res//p.txt"},
        "inner": {"path": "res/./p.txt"}, "back": {"path": "x/y/../../res/p.txt"}, "res/./p.txt": {}},
        "searchPaths": ["./s", "s//", "s/."]})");
    ASSERT_EQ(manifest->getAssetTable().size(), 6u);
    for (const auto& [key, asset] : manifest->getAssetTable()) {
        EXPECT_EQ(asset.path, "res/p.txt") << key;
    }
    EXPECT_EQ(manifest->getSearchPaths(), (std::vector<std::string>{"/root/", "/root/s/", "/root/s/", "/root/s/"}));
    EXPECT_NE(manifest->toJSON().find("\"./res/p.txt\""), std::string::npos);
}

// A name written twice in one object is read at its first place only, and a line names the later
// one: no part of it (an asset's path booked under the first one's key) is read.
TEST_F(ManifestTest, ANameWrittenTwiceIsReadAtItsFirstPlaceWithALineNamingIt)
{
    const std::string a = "0cc175b9c0f1b6a831c399e269772661";
    const std::string q = "7694f4a66316e53c8cdd9d9954bd611d";
    const struct {
        const char* shape;
        std::string json;
        bool versionFile; // read as the server's version file
        const char* line;
        std::function<void(const Manifest&)> check;
    } cases[] = {
        {"an asset key twice, the second naming the next key's file",
         R"({"assets": {"res/a.txt": {"md5": ")" + a + R"("}, "res/a.txt": {"md5": "b", "path": "res/q.txt"},
                        "res/q.txt": {"md5": ")" + q + R"("}}})",
         false, R"("assets" has "res/a.txt" more than once)",
         [&](const Manifest& manifest) {
             const auto& assets = manifest.getAssetTable();
             ASSERT_EQ(assets.size(), 2u);
             EXPECT_EQ(assets.at("res/a.txt").md5, a);
             EXPECT_EQ(assets.at("res/a.txt").path, "res/a.txt");
             EXPECT_EQ(assets.at("res/q.txt").md5, q);
             EXPECT_EQ(assets.at("res/q.txt").path, "res/q.txt");
         }},
        {"an asset key twice alike", R"({"assets": {"k": {"md5": "1"}, "k": {"md5": "1"}}})", false,
         R"("assets" has "k" more than once)",
         [](const Manifest& manifest) { EXPECT_EQ(manifest.getAssetTable().size(), 1u); }},
        {"the asset table twice", R"({"assets": {"first": {}}, "assets": {"second": {}}})", false,
         R"(the manifest has "assets" more than once)",
         [](const Manifest& manifest) {
             EXPECT_EQ(manifest.getAssetTable().size(), 1u);
             EXPECT_EQ(manifest.getAssetTable().count("first"), 1u);
         }},
        {"the version twice in a version file", R"({"version": "1.0", "version": "2.0"})", true,
         R"(the manifest has "version" more than once)",
         [](const Manifest& manifest) { EXPECT_EQ(manifest.getVersion(), "1.0"); }},
        {"a group twice in a version file", R"({"groupVersions": {"g": "1", "h": "3", "g": "2"}})", true,
         R"("groupVersions" has "g" more than once)",
         [&](const Manifest& manifest) {
             EXPECT_EQ(manifest.getGroups(), (std::vector<std::string>{"g", "h", "g"}));
             EXPECT_TRUE(manifest.sameVersionAs(fromText(R"({"groupVersions": {"g": "1", "h": "3", "g": "1"}})")));
             EXPECT_FALSE(manifest.sameVersionAs(fromText(R"({"groupVersions": {"g": "2", "h": "3", "g": "2"}})")));
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.shape);
        testing::internal::CaptureStdout();
        Manifest* manifest = nullptr;
        if (row.versionFile) {
            manifest = fromText("");
            manifest->readVersionFile(files.write("version.manifest", row.json));
        } else {
            manifest = fromText(row.json);
        }
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(row.line), std::string::npos) << output;
        EXPECT_EQ(output.find("name one file"), std::string::npos) << output;
        row.check(*manifest);
    }
}

} // namespace
} // namespace qf::test
