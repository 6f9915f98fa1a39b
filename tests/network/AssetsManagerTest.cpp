/*
 * Drives an assets manager through checks, updates, retries and resumed downloads against a test
 * server, and judges it by the events heard, its state and the files on disk. Typically a test
 * publishes a remote version, installs a built-in one, makes a manager on it, starts a check or
 * update and pumps until the awaited event comes. The event list comes from the fixture and grows
 * as a test goes on, so a test that waits for a second pass first notes the list's size and waits
 * from there. Downloads pass through the "assets_temp" folder and end in the storage folder, and
 * the tests look into both.
 */
#include "AssetsUpdateFixture.h"
#include "assets-update/EventListenerAssetsManagerEx.h"
#include "core/base/Director.h"
#include "core/base/StringUtils.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;
using extension::EventAssetsManagerEx;

const std::vector<AssetFile> kOldAssets = {{"same.txt", "same"}, {"changed.txt", "old"}};
// Against kOldAssets this leaves same.txt alone, changes one file and adds one, so an update from
// old to new has exactly 2 files to fetch.
const std::vector<AssetFile> kNewAssets = {{"same.txt", "same"}, {"changed.txt", "new"}, {"added.txt", "added"}};

class AssetsManagerTest : public AssetsUpdateFixture {};

TEST_F(AssetsManagerTest, ACheckThenAnUpdateBringsTheNewFilesAndPutsThemFirst)
{
    publish("1.1", kNewAssets);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0", kOldAssets));
    EXPECT_EQ(manager->getState(), State::LOCAL_LOADED);
    EXPECT_EQ(manager->getStoragePath(), storagePath());
    manager->checkUpdate();
    ASSERT_TRUE(waitForEvent(EventCode::NEWER_VERSION));
    EXPECT_EQ(manager->getState(), State::UPDATE_AVAILABLE);

    // The check has already filled part of the list. Counting from here makes the wait, and the
    // search for the first message further down, see only what update() caused.
    const size_t mark = events.size();
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark));
    EXPECT_EQ(manager->getState(), State::CURRENT_VERSION);
    EXPECT_EQ(readFile(storagePath() + "files/changed.txt"), "new");
    EXPECT_EQ(readFile(storagePath() + "files/added.txt"), "added");
    EXPECT_FALSE(fileExists(storagePath() + "files/same.txt")) << "unchanged files are not fetched";
    EXPECT_TRUE(fileExists(storagePath() + "project.manifest"));
    // Finished files have moved on to the storage folder, so a temporary folder still there would
    // mean that the update did not close properly.
    EXPECT_FALSE(fileExists(writable.path() + "assets_temp"));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
    EXPECT_EQ(manager->getLocalManifest()->getManifestRoot(), storagePath());
    // Being first in the search paths is what makes a plain name resolve to the downloaded copy,
    // as the next line shows for changed.txt.
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths().front(), storagePath());
    EXPECT_EQ(FileUtils::getInstance()->fullPathForFilename("files/changed.txt"), storagePath() + "files/changed.txt");

    // The manifest download came again for the update; the progress tells files and bytes.
    const auto start = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(mark), events.end(),
                                    [](const HeardEvent& event) { return !event.message.empty(); });
    // Must be an ASSERT: the lines below dereference the iterator, which would be the end of the
    // list if no event carried a message.
    ASSERT_NE(start, events.end());
    EXPECT_EQ(start->code, EventCode::PROGRESS);
    EXPECT_EQ(start->message, "Start to update 2 files from remote package.");
    EXPECT_EQ(countOf(EventCode::ASSET_DONE), 2u);
    EXPECT_EQ(manager->getDownloadedFiles(), 2);
    EXPECT_EQ(manager->getTotalFiles(), 2);

    // A new check asks the server again, which offers no newer version.
    const size_t checked = events.size();
    manager->checkUpdate();
    ASSERT_TRUE(waitForEvent(EventCode::NO_NEWER_VERSION, checked));
    EXPECT_EQ(manager->getState(), State::CURRENT_VERSION);
}

TEST_F(AssetsManagerTest, ACachedManifestWinsOnlyWhileItIsNewer)
{
    publish("1.1", kNewAssets);
    AssetsManagerEx* first = makeManager(installBuiltIn("1.0", kOldAssets));
    first->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));

    // The storage folder now holds a 1.1 manifest from the first update. The built-in 1.0 is
    // older, so the new manager starts from the cached one and keeps the downloaded files.
    AssetsManagerEx* again = makeManager(installBuiltIn("1.0", kOldAssets));
    EXPECT_EQ(again->getLocalManifest()->getVersion(), "1.1");
    EXPECT_TRUE(fileExists(storagePath() + "files/added.txt"));

    // An equal version is enough for the built-in manifest to win: 1.1 in the bundle against 1.1
    // in storage. As the version cannot tell the two apart, the manifest root below does: it is
    // the bundle, not the storage folder.
    AssetsManagerEx* newerBuiltIn = makeManager(installBuiltIn("1.1", kOldAssets));
    EXPECT_EQ(newerBuiltIn->getLocalManifest()->getVersion(), "1.1");
    EXPECT_EQ(newerBuiltIn->getLocalManifest()->getManifestRoot(), bundle.path());
    EXPECT_TRUE(fileExists(storagePath())) << "re-created";
    EXPECT_FALSE(fileExists(storagePath() + "files/added.txt")) << "the stale storage was wiped";
}

TEST_F(AssetsManagerTest, NoNewerVersionEndsTheCheckAndClearsTheTemporaryFolder)
{
    publish("1.0", kOldAssets);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0", kOldAssets));
    EXPECT_TRUE(fileExists(writable.path() + "assets_temp"));
    manager->checkUpdate();
    manager->checkUpdate(); // ignored while the first runs
    ASSERT_TRUE(waitForEvent(EventCode::NO_NEWER_VERSION));
    // Gives a late event time to arrive, so that the exact list below also proves that the second
    // checkUpdate() caused none.
    pumpFor(0.1);
    EXPECT_EQ(codes(), (std::vector<EventCode>{EventCode::PROGRESS, EventCode::NO_NEWER_VERSION}));
    // The one progress event belongs to the version file: with equal versions the check ends
    // there, without fetching the project manifest.
    EXPECT_EQ(events[0].assetId, AssetsManagerEx::VERSION_ID);
    EXPECT_EQ(manager->getState(), State::CURRENT_VERSION);
    EXPECT_FALSE(fileExists(writable.path() + "assets_temp"));
    manager->checkUpdate();
    EXPECT_EQ(events.back().code, EventCode::NO_NEWER_VERSION) << "a new check is accepted and answered at once";
}

TEST_F(AssetsManagerTest, WithoutAVersionURLTheProjectManifestDecides)
{
    publish("1.1", kNewAssets);
    // Replaces the published version file with one claiming 9.9. A manager that asked for it,
    // though its built-in manifest names no version URL, would be caught by the request log below.
    server.put("version.manifest", "{\"version\": \"9.9\"}");
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0", kOldAssets, false));
    manager->checkUpdate();
    ASSERT_TRUE(waitForEvent(EventCode::NEWER_VERSION));
    for (const std::string& line : server.requestLog()) {
        EXPECT_EQ(line.find("version.manifest"), std::string::npos) << line;
    }
    EXPECT_EQ(manager->getRemoteManifest()->getVersion(), "1.1");
}

TEST_F(AssetsManagerTest, FailedAssetsEndThePassIncompleteAndAreRetried)
{
    std::vector<AssetFile> assets = kNewAssets;
    // Entries 1 and 2 are changed.txt and added.txt, the two files this update fetches. Their
    // route answers 404 the first time and serves the file after that, so the first pass fails and
    // the retry can succeed.
    assets[1].route = "once404";
    assets[2].route = "once404";
    publish("1.1", assets);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0", kOldAssets));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_INCOMPLETE));
    EXPECT_EQ(manager->getState(), State::UPDATE_BROKEN);
    EXPECT_EQ(countOf(EventCode::ASSET_ERROR), 2u);
    for (const HeardEvent& event : events) {
        if (event.code == EventCode::ASSET_ERROR) {
            EXPECT_NE(event.message.find("status code (404)"), std::string::npos) << event.message;
        }
    }
    EXPECT_FALSE(fileExists(storagePath() + "files/same.txt"));

    // Without the mark the wait would start among the events of the failed pass.
    const size_t mark = events.size();
    manager->downloadFailedAssets();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark));
    // The route is part of the asset's path in the manifest, so these files land under "once404/"
    // in storage and not under "files/".
    EXPECT_EQ(readFile(storagePath() + "once404/changed.txt"), "new");
    EXPECT_EQ(readFile(storagePath() + "once404/added.txt"), "added");
    // The retry works within the same pass: the total is still the 2 files of the update, not 4.
    EXPECT_EQ(manager->getTotalFiles(), 2);
}

TEST_F(AssetsManagerTest, AFileMustMatchItsMd5OrSizeUnlessTheVerifyCallbackDecides)
{
    // One way of verifying a download. The last two members have defaults, so that rows about md5
    // alone can leave them out.
    struct Case {
        const char* name;
        bool md5Matches;
        int verifyAnswer; // -1: no callback
        bool succeeds;
        bool withMd5 = true;
        long size = 0; // the manifest's "size"; 0: none
    };
    // "content" is 7 bytes long, so a size of 7 matches and 12 means a file cut short. Where a
    // callback is set its answer decides alone, against a matching md5 as well as against a wrong
    // md5 or size.
    const Case cases[] = {
        {"md5 matches", true, -1, true},
        {"md5 differs", false, -1, false},
        {"md5 differs, the callback accepts", false, 1, true},
        {"md5 matches, the callback refuses", true, 0, false},
        {"no md5, the size matches", true, -1, true, false, 7},
        {"no md5, the file is shorter than its size", true, -1, false, false, 12},
        {"no md5, the file is shorter than its size, the callback accepts", true, 1, true, false, 12},
        {"neither md5 nor size", true, -1, true, false, 0},
    };
    for (const Case& test : cases) {
        // A fresh writable folder for each case. With a shared one, the 1.1 installed by an
        // earlier success would be found as the cached version and there would be nothing left to
        // update.
        TempDir storage;
        FileUtils::getInstance()->setWritablePath(storage.path());
        // countOf() looks at the whole list, so events of the previous case would be counted in
        // this one.
        events.clear();
        std::vector<AssetFile> assets = {{"checked.bin", "content"}};
        if (!test.md5Matches) {
            // The server still sends "content" while the manifest promises the digest of "other
            // content".
            assets[0].md5 = md5Hex("other content");
        }
        assets[0].md5 = test.withMd5 ? assets[0].md5 : "";
        assets[0].size = test.size;
        publish("1.1", assets);
        AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
        std::string verifiedPath;
        if (test.verifyAnswer >= 0) {
            // The callback writes to verifiedPath by reference, so it may run only within this
            // iteration of the loop.
            manager->setVerifyCallback([&, test](const std::string& path, extension::ManifestAsset asset) {
                verifiedPath = path;
                EXPECT_EQ(asset.path, "files/checked.bin");
                return test.verifyAnswer == 1;
            });
        }
        manager->update();
        // Waits for either ending, so that a case with the wrong outcome fails at the comparison
        // below and not by running out of time.
        ASSERT_TRUE(pumpUntil([&] {
            return countOf(EventCode::UPDATE_DONE) + countOf(EventCode::UPDATE_INCOMPLETE) > 0;
        })) << test.name;
        EXPECT_EQ(countOf(EventCode::UPDATE_DONE), test.succeeds ? 1u : 0u) << test.name;
        if (!test.succeeds) {
            ASSERT_EQ(countOf(EventCode::ASSET_ERROR), 1u) << test.name;
            const auto error = std::find_if(events.begin(), events.end(),
                                            [](const HeardEvent& event) { return event.code == EventCode::ASSET_ERROR; });
            EXPECT_EQ(error->message, "Asset file verification failed after downloaded") << test.name;
            EXPECT_EQ(error->assetId, "checked.bin");
            EXPECT_FALSE(fileExists(storage.path() + "assets/files/checked.bin")) << test.name;
        }
        if (!test.md5Matches && test.verifyAnswer < 0) {
            // Retried like a failed download: once the server has the right file, the update ends.
            server.put("checked.bin", "other content");
            const size_t mark = events.size();
            manager->downloadFailedAssets();
            ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark)) << test.name;
            EXPECT_EQ(readFile(storage.path() + "assets/files/checked.bin"), "other content");
        }
        // The path handed to the callback lies in the temporary folder: verification comes before
        // the file is moved to storage, which is why a refused file is absent there.
        if (test.verifyAnswer >= 0) {
            EXPECT_EQ(verifiedPath, storage.path() + "assets_temp/files/checked.bin") << test.name;
        }
    }
}

// The README's start flow answers both NEWER_VERSION events of an update (one for the version file,
// one for the project manifest) with update(): the second is taken quietly.
TEST_F(AssetsManagerTest, UpdateAskedAtEachNewerVersionRunsOneUpdateQuietly)
{
    publish("1.1", kNewAssets);
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0", kOldAssets));
    // The listener calls update() from inside the event's dispatch, and does so for both events.
    // The null check is needed because a plain custom event of the same name arrives as null.
    auto* game = extension::EventListenerAssetsManagerEx::create(manager, [manager](EventAssetsManagerEx* event) {
        if (event && event->getEventCode() == EventCode::NEWER_VERSION) {
            manager->update();
        }
    });
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(game, 2);
    ::testing::internal::CaptureStdout();
    manager->checkUpdate();
    // The result is kept until the capture has ended and the listener is gone. An ASSERT here
    // would leave the test at once, with stdout still captured and the listener still registered.
    const bool done = waitForEvent(EventCode::UPDATE_DONE);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    dispatcher->removeEventListener(game);
    ASSERT_TRUE(done);
    EXPECT_EQ(countOf(EventCode::NEWER_VERSION), 2u);
    // A second update() that the manager reported as ignored would leave that word in the output.
    EXPECT_EQ(printed.find("ignored"), std::string::npos) << printed;
    EXPECT_EQ(readFile(storagePath() + "files/added.txt"), "added");
}

TEST_F(AssetsManagerTest, ZipPackagesAreUnpackedInPlaceAndRemoved)
{
    // The zip is written straight into the server's folder and read back below, as the asset needs
    // its bytes as content. An entry ending in a slash is a folder, and "name=text" is a file with
    // that text.
    ASSERT_TRUE(makeZip(server.files().path() + "pack.zip", {"pack/", "pack/inner.txt=inside", "top.txt=top"}));
    AssetFile pack{"pack.zip", readFile(server.files().path() + "pack.zip")};
    pack.compressed = true;
    publish("1.1", {pack});
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    // Entries are unpacked beside the archive: files/pack.zip gives files/pack/inner.txt and
    // files/top.txt.
    EXPECT_EQ(readFile(storagePath() + "files/pack/inner.txt"), "inside");
    EXPECT_EQ(readFile(storagePath() + "files/top.txt"), "top");
    EXPECT_FALSE(fileExists(storagePath() + "files/pack.zip"));
}

TEST_F(AssetsManagerTest, AnInterruptedUpdateResumesWhereItStopped)
{
    const std::string big = patternedBytes(600000);
    std::vector<AssetFile> assets = {{"first.txt", "first"}, {"big.bin", big}};
    // The first request for big.bin stalls after 200000 of its 600000 bytes; a later one can
    // finish the file.
    assets[1].route = "stallonce/200000";
    publish("1.1", assets);
    makeManager(installBuiltIn("1.0"))->update();
    ASSERT_TRUE(pumpUntil([&] { return countOf(EventCode::ASSET_DONE) == 1; }));
    // The stalled download has what it gets.
    const std::string part = writable.path() + "assets_temp/stallonce/200000/big.bin.tmp";
    // file_size() with an error code does not throw while the file is missing, so polling simply
    // goes on. It runs before error is read, as && evaluates from left to right.
    ASSERT_TRUE(pumpUntil([&] {
        std::error_code error;
        return std::filesystem::file_size(part, error) == 200000 && !error;
    }, 30.0));
    releaseManagers(); // as when the game ends: the stalled download keeps its resume data
    events.clear();

    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    manager->update();
    ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE));
    EXPECT_TRUE(manager->isResuming());
    const auto start = std::find_if(events.begin(), events.end(), [](const HeardEvent& event) { return !event.message.empty(); });
    ASSERT_NE(start, events.end());
    // Two assets less the finished first.txt leaves 1.
    EXPECT_EQ(start->message, "Resuming from previous unfinished update, 1 files remains to be finished.");
    EXPECT_EQ(readFile(storagePath() + "stallonce/200000/big.bin"), big);
    EXPECT_EQ(readFile(storagePath() + "files/first.txt"), "first");
    size_t firstRequests = 0;
    size_t resumedRequests = 0;
    for (const std::string& line : server.requestLog()) {
        // Adds 1 when the line matches and 0 otherwise. The log spans both managers, so a count of
        // 1 covers the interrupted run and the resumed one together.
        firstRequests += line.find("first.txt") != std::string::npos;
        resumedRequests += line.find("big.bin bytes=") != std::string::npos;
    }
    EXPECT_EQ(firstRequests, 1u) << "the fetched asset is not fetched again";
    EXPECT_EQ(resumedRequests, 1u) << "the cut download continues from its resume data";
}

TEST_F(AssetsManagerTest, ListenersHearOnlyTheirOwnManager)
{
    publish("1.0", {});
    AssetsManagerEx* first = makeManager(installBuiltIn("1.0"));
    // The same built-in version under another storage name, so the two managers do not share a
    // folder.
    AssetsManagerEx* second = makeManager(installBuiltIn("1.0"), "other");
    EXPECT_NE(first->getEventName(), second->getEventName());
    first->checkUpdate();
    ASSERT_TRUE(waitForEvent(EventCode::NO_NEWER_VERSION));
    pumpFor(0.1);
    EXPECT_EQ(countOf(EventCode::NO_NEWER_VERSION), 1u) << "second's listener heard nothing";

    auto* orphan = extension::EventListenerAssetsManagerEx::create(nullptr, [](EventAssetsManagerEx*) {});
    ASSERT_NE(orphan, nullptr);
    // The listener's ID is a prefix followed by the manager's address, here the null pointer as
    // "%p" prints it. That address is what keeps the listeners of two managers apart.
    EXPECT_EQ(orphan->getListenerID(), "__qf_assets_manager_" + StringUtils::format("%p", static_cast<void*>(nullptr)));
    EXPECT_FALSE(orphan->checkAvailable());
    EXPECT_FALSE(extension::EventListenerAssetsManagerEx::create(first, nullptr)->checkAvailable());

    bool heardNull = false;
    auto* plain = extension::EventListenerAssetsManagerEx::create(first, [&](EventAssetsManagerEx* event) {
        // Set only when the callback is called, so true proves both that the plain event arrived
        // and that it came as null.
        heardNull = event == nullptr;
    });
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(plain, 1);
    auto* custom = new EventCustom(first->getEventName());
    dispatcher->dispatchEvent(custom);
    custom->release();
    // The listener refers to the local heardNull and must be gone before the test returns.
    dispatcher->removeEventListener(plain);
    EXPECT_TRUE(heardNull);
}

TEST_F(AssetsManagerTest, EventFiguresAreFractionsAndZeroBeforeAnyPass)
{
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    // The cast gives both list elements the same type, without which the loop's list could not be
    // deduced. The null sender checks that an event without a manager also answers with zeros.
    for (AssetsManagerEx* sender : {manager, static_cast<AssetsManagerEx*>(nullptr)}) {
        auto* event = new EventAssetsManagerEx("name", sender, EventCode::PROGRESS);
        EXPECT_EQ(event->getPercent(), 0.0f);
        EXPECT_EQ(event->getPercentByFile(), 0.0f);
        EXPECT_EQ(event->getTotalFiles(), 0);
        // Before any pass the totals are 0, and a bare 0/0 division would give NaN.
        EXPECT_FALSE(std::isnan(event->getPercent()));
        event->release();
    }
}

} // namespace
} // namespace qf::test
