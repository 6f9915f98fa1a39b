/*
 * Runs AssetsManagerEx updates from a test server and checks that unsuitable storage folders,
 * packages and manifests neither place files outside the update folders nor stop the sound assets
 * from arriving. A typical test publishes a newer version, makes a manager on a built-in manifest,
 * starts it and waits for the event that ends the run. It then compares the recorded events with
 * the files on disk. The event list grows during a test, so tests that look for later events clear
 * it or note its size first.
 */
#include "AssetsUpdateFixture.h"
#include "assets-update/UnzipPackage.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;

class AssetsManagerSafetyTest : public AssetsUpdateFixture {
protected:
    // Every path of the writable folder lies in the storage or the temporary folder.
    void expectNothingOutsideTheUpdateFolders()
    {
        // The rfind call with position 0 tests for a prefix, and the prefix covers both assets and
        // assets_temp. Files that must never be written have escape in their names, so they are
        // caught even inside those folders.
        for (const std::string& path : writableTree()) {
            const bool inside = path.rfind("assets", 0) == 0;
            EXPECT_TRUE(inside) << path;
            EXPECT_EQ(path.find("escape"), std::string::npos) << path;
        }
    }
};

TEST_F(AssetsManagerSafetyTest, AStorageFolderOutsideTheWritableFolderIsRefused)
{
    TempDir outside;
    const std::string kept = outside.write("assets/keep.txt", "keep");
    outside.write("project.manifest", "{}");
    // The first link makes linked/assets look like a path inside the writable folder while it
    // leads out of it. The second affects only the temporary folder that belongs to the storage
    // folder other, which must be enough to refuse that one as well.
    ASSERT_EQ(symlink(outside.path().c_str(), (writable.path() + "linked").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (writable.path() + "other_temp").c_str()), 0);
    const std::string builtIn = installBuiltIn("1.0");
    for (const std::string& storage : {outside.path() + "assets", std::string("../escape"), writable.path(),
                                       std::string("."), std::string("linked/assets"), std::string("other"),
                                       std::string("")}) {
        events.clear();
        // A refused manager is still returned and can be called; its state and its empty storage
        // path show the refusal.
        AssetsManagerEx* manager = makeManager(builtIn, storage);
        EXPECT_EQ(manager->getState(), State::NOT_INITIALISED) << storage;
        EXPECT_TRUE(manager->getStoragePath().empty()) << storage;
        manager->checkUpdate();
        EXPECT_EQ(events.back().code, EventCode::LOCAL_MANIFEST_MISSING) << storage;
        manager->update();
        manager->downloadFailedAssets();
        // One event for each of the three calls: checkUpdate, update and downloadFailedAssets.
        // None of them may go ahead or stay silent.
        EXPECT_EQ(countOf(EventCode::LOCAL_MANIFEST_MISSING), 3u) << storage;
    }
    EXPECT_EQ(readFile(kept), "keep");
    size_t outsideEntries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside.path())) {
        // Adds 1 for each entry that exists, so anything created through the links would raise the
        // count above 3.
        outsideEntries += entry.exists();
    }
    EXPECT_EQ(outsideEntries, 3u) << "assets, assets/keep.txt and project.manifest, nothing more";
}

// Two managers on one storage folder: while one's update runs there, another made on the folder is
// refused, and another asked to check or update gets MANIFEST_FETCH_ERROR, each with a line saying
// why; the running update ends whole, and afterwards every manager of the folder works as usual.
TEST_F(AssetsManagerSafetyTest, OneStorageFolderIsUpdatedByOneManagerAtATime)
{
    const std::string builtIn = installBuiltIn("1.0");
    // Made before the update begins, so it is accepted and only its later calls are refused. The
    // one made during the update is refused from the start and stays uninitialised.
    AssetsManagerEx* idle = makeManager(builtIn);
    // The third field is the folder in which the asset ends up below the storage folder, here
    // delay/300/a.txt.
    publish("2.0", {{"a.txt", "a 2", "delay/300"}, {"b.txt", "b 2", "delay/300"}});
    AssetsManagerEx* updating = makeManager(builtIn);
    updating->update();
    // The refusals below count only while the update is running, so the test waits for that state
    // first.
    ASSERT_TRUE(pumpUntil([&] { return updating->getState() == State::UPDATE_RUNNING; }, 20.0));
    events.clear();
    ::testing::internal::CaptureStdout();
    AssetsManagerEx* late = makeManager(builtIn);
    late->checkUpdate();
    idle->checkUpdate();
    idle->update();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(late->getState(), State::NOT_INITIALISED);
    // An ASSERT, because events[1] is read next. The late manager reports a missing manifest, as
    // it never loaded one; the idle one reports a fetch error for each of its two calls.
    ASSERT_EQ(codes(), (std::vector<EventCode>{EventCode::LOCAL_MANIFEST_MISSING, EventCode::MANIFEST_FETCH_ERROR,
                                               EventCode::MANIFEST_FETCH_ERROR}));
    EXPECT_EQ(events[1].message, "Another manager is updating the storage folder");
    for (const std::string& line :
         {"AssetsManagerEx: another manager is updating " + storagePath() + "; this one is refused",
          "AssetsManagerEx: checkUpdate refused: another manager is updating " + storagePath(),
          "AssetsManagerEx: update refused: another manager is updating " + storagePath()}) {
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    }

    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    EXPECT_EQ(countOf(EventCode::UPDATE_DONE), 1u);
    EXPECT_EQ(readFile(storagePath() + "delay/300/a.txt"), "a 2");
    EXPECT_EQ(readFile(storagePath() + "delay/300/b.txt"), "b 2");
    // Once it ended, the manager that waited updates as usual (to the same version), and a new one
    // starts from it.
    EXPECT_TRUE(checkAndUpdate(idle));
    EXPECT_EQ(readFile(storagePath() + "delay/300/a.txt"), "a 2");
    // The new manager reports 2.0 although its built-in manifest says 1.0: the version stored by
    // the update takes precedence.
    EXPECT_EQ(makeManager(builtIn)->getLocalManifest()->getVersion(), "2.0");
}

TEST_F(AssetsManagerSafetyTest, HostileOrDamagedPackagesFailOnlyTheirOwnAsset)
{
    const std::string files = server.files().path();
    // The harmless entry comes first, so this archive fails only once its second entry is reached
    // and must still count as failed as a whole.
    ASSERT_TRUE(makeZip(files + "up.zip", {"fine.txt=1", "../../../escape-up.txt=x"}));
    ASSERT_TRUE(makeZip(files + "absolute.zip", {"/tmp/escape-absolute.txt=x"}));
    ASSERT_TRUE(makeZip(files + "link.zip", {"link:escape-link=/etc/passwd"}));
    ASSERT_TRUE(makeZip(files + "damaged.zip", {"a.txt=some damaged text"}, true));
    server.put("garbage.zip", patternedBytes(3000));
    std::vector<AssetFile> assets = {{"plain.txt", "plain"}};
    for (const char* name : {"up.zip", "absolute.zip", "link.zip", "damaged.zip", "garbage.zip"}) {
        AssetFile package{name, readFile(files + name)};
        package.compressed = true;
        assets.push_back(package);
    }
    publish("1.1", assets);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE));
    // Only plain.txt succeeds. Each of the five packages gives one unpack error and one asset
    // error, and the update ends as incomplete rather than done.
    EXPECT_EQ(countOf(EventCode::ASSET_DONE), 1u);
    EXPECT_EQ(countOf(EventCode::UNPACK_ERROR), 5u);
    EXPECT_EQ(countOf(EventCode::ASSET_ERROR), 5u);
    for (const HeardEvent& event : events) {
        if (event.code == EventCode::UNPACK_ERROR) {
            // Unpack errors carry no asset id, so the path in the message is what names the
            // archive.
            EXPECT_EQ(event.assetId, "");
            EXPECT_EQ(event.message.rfind("Unable to decompress file " + writable.path() + "assets_temp/files/", 0), 0u)
                << event.message;
        }
    }
    expectNothingOutsideTheUpdateFolders();
    // Needs a check of its own, since /tmp is not part of the writable tree searched above.
    EXPECT_FALSE(fileExists("/tmp/escape-absolute.txt"));
    EXPECT_FALSE(fileExists(writable.path() + "assets_temp/files/up.zip")) << "a failed archive is removed";
}

TEST_F(AssetsManagerSafetyTest, APackageThatExpandsBeyondTheBoundIsRefusedWhole)
{
    // Four entries of 100000 bytes make 400000 against a bound of 250000. The first two fit and
    // the third would reach 300000, so files already unpacked have to be removed again.
    const std::string entry(100000, 'z');
    const std::string files = server.files().path();
    ASSERT_TRUE(makeZip(files + "bomb.zip", {"bomb/1.bin=" + entry, "bomb/2.bin=" + entry, "bomb/3.bin=" + entry,
                                             "bomb/4.bin=" + entry}));
    AssetFile package{"bomb.zip", readFile(files + "bomb.zip")};
    package.compressed = true;
    publish("1.1", {package, {"plain.txt", "plain"}});
    // The bound is shared by all managers. It is put back before the ASSERT, which would otherwise
    // leave the test with the small value still set for those that follow.
    const uint64_t bound = extension::getMaxUnpackedPackageSize();
    extension::setMaxUnpackedPackageSize(250000);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    manager->update();
    const bool ended = waitForEvent(EventCode::UPDATE_INCOMPLETE);
    extension::setMaxUnpackedPackageSize(bound);
    ASSERT_TRUE(ended);
    EXPECT_EQ(countOf(EventCode::UNPACK_ERROR), 1u);
    EXPECT_EQ(countOf(EventCode::UPDATE_DONE), 0u);
    // The search for bomb matches the unpacked folder and the archive bomb.zip alike, so both must
    // be gone.
    for (const std::string& path : writableTree()) {
        EXPECT_EQ(path.find("bomb"), std::string::npos) << path << " was left behind";
    }
}

TEST_F(AssetsManagerSafetyTest, ADownloadedManifestCannotPlaceFilesOrSearchPathsOutside)
{
    server.put("inside.txt", "inside");
    server.put("escape.txt", "escape");
    server.put("version.manifest", "{\"version\": \"1.1\"}");
    // Written by hand so that the paths can be chosen freely. One asset climbs out with a relative
    // path and one names an absolute path; the update must still finish with inside.txt in place.
    server.put("project.manifest", "{\"version\": \"1.1\", \"packageUrl\": \"" + server.url("files", "") +
                                       "\", \"assets\": {\"inside.txt\": {}, \"escape\": {\"path\": \"../../escape.txt\"},"
                                       " \"absolute\": {\"path\": \"" + writable.path() + "escape.txt\"}},"
                                       " \"searchPaths\": [\"../../..\", \"/etc\", \"ok\"]}");
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    EXPECT_EQ(readFile(storagePath() + "inside.txt"), "inside");
    expectNothingOutsideTheUpdateFolders();
    const std::vector<std::string> paths = FileUtils::getInstance()->getSearchPaths();
    // The accepted entry is resolved inside the storage folder and comes before the folder itself.
    // The other two entries are dropped, not rewritten.
    EXPECT_EQ(paths[0], storagePath() + "ok/");
    EXPECT_EQ(paths[1], storagePath());
    for (const std::string& path : paths) {
        EXPECT_EQ(path.find(".."), std::string::npos) << path;
        EXPECT_NE(path, "/etc/");
    }
}

TEST_F(AssetsManagerSafetyTest, AnHttpsManifestIsNotFollowedToPlainHttp)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.isReady());
    // Declared after the certificates it uses, so it is destroyed before them.
    ScopedNetworkSettings trusting(certificates);
    DownloadServer secure(certificates.serverArguments("good"));
    ASSERT_NE(secure.port(), 0);
    const std::string builtIn = bundle.write(
        "secure.manifest", "{\"version\": \"1.0\", \"remoteManifestUrl\": \"" + secure.url("files", "project.manifest", "https") + "\"}");
    // Publishes version 1.1 again with another package address, so the two checks differ only in
    // the scheme of that address.
    const auto remote = [&](const std::string& packageUrl) {
        secure.put("project.manifest", "{\"version\": \"1.1\", \"packageUrl\": \"" + packageUrl + "\", \"assets\": {}}");
    };

    remote(server.base());
    AssetsManagerEx* manager = makeManager(builtIn);
    manager->checkUpdate();
    ASSERT_TRUE(waitForEvent(EventCode::MANIFEST_PARSE_ERROR));
    // The refused manifest leaves the manager in a state from which it can check again, which the
    // second half relies on.
    EXPECT_EQ(manager->getState(), State::LOCAL_LOADED);

    remote(secure.base("https"));
    // The wait starts from this position, so events of the first check cannot satisfy it.
    const size_t mark = events.size();
    manager->checkUpdate();
    ASSERT_TRUE(waitForEvent(EventCode::NEWER_VERSION, mark));
}

TEST_F(AssetsManagerSafetyTest, AnUnreadableWorkingManifestIsDiscardedAndTheUpdateStillRuns)
{
    // Both files must exist before the manager is made, because making it is what reads the
    // leftover manifest and clears the folder. The stale file is looked for before update is
    // called.
    writable.write("assets_temp/project.manifest.temp", "{ not json");
    writable.write("assets_temp/files/stale.txt", "stale");
    publish("1.1", {{"new.txt", "new"}});
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    EXPECT_FALSE(fileExists(writable.path() + "assets_temp/files/stale.txt"));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    EXPECT_EQ(readFile(storagePath() + "files/new.txt"), "new");
}

} // namespace
} // namespace qf::test
