#pragma once

#include "DownloadTestSupport.h"
#include "assets-update/AssetsManagerEx.h"
#include "core/events/EventListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {

// One file of a manifest: served by the download server at its key, under route (so "once404" makes
// its first download fail); its manifest path is route/key unless path is given.
struct AssetFile {
    std::string key;
    std::string content;
    std::string route = "files";
    bool compressed = false;
    std::string md5 = "auto"; // the content's md5; "" gives none
    long size = 0;            // the "size" the manifest gives; 0 gives none
    std::string path{};       // the "path" the manifest gives, as written; "" gives route/key
};

// A project manifest naming the server's version and project manifests (the version URL can be left out).
std::string assetManifestJson(const DownloadServer& server, const std::string& version,
                              const std::vector<AssetFile>& assets, const std::string& extraMembers = "",
                              bool withVersionUrl = true);
// Puts the remote version file, project manifest and asset files on the server.
void publishAssets(const DownloadServer& server, const std::string& version, const std::vector<AssetFile>& assets,
                   const std::string& extraMembers = "");

// What a manager's listener heard.
struct HeardEvent {
    extension::EventAssetsManagerEx::EventCode code;
    std::string assetId;
    std::string message;
    int curleCode;
};

// A writable folder of its own, a bundle folder for built-in manifests and a download server for the
// remote side. Managers made here are released, and their listeners removed, at the end.
class AssetsUpdateFixture : public ::testing::Test {
protected:
    using EventCode = extension::EventAssetsManagerEx::EventCode;
    using State = extension::AssetsManagerEx::State;

    void SetUp() override;
    void TearDown() override;
    // Releases the managers made so far and removes their listeners.
    void releaseManagers();

    // A manifest naming the server's version and project manifests (the version URL can be left out).
    std::string manifestJson(const std::string& version, const std::vector<AssetFile>& assets,
                             const std::string& extraMembers = "", bool withVersionUrl = true) const;
    // Puts the remote version file, project manifest and asset files on the server.
    void publish(const std::string& version, const std::vector<AssetFile>& assets, const std::string& extraMembers = "");
    // Writes the built-in project manifest into the bundle folder; returns its path.
    std::string installBuiltIn(const std::string& version, const std::vector<AssetFile>& assets = {},
                               bool withVersionUrl = true);
    // A manager with a listener that records into events.
    extension::AssetsManagerEx* makeManager(const std::string& manifestPath, const std::string& storage = "assets");
    // Runs frames until an event of code was heard (counting from index from).
    bool waitForEvent(EventCode code, size_t from = 0, double timeoutSeconds = 20.0);
    // Has the manager check (NEWER_VERSION) and then update (UPDATE_DONE); false when either is not heard.
    bool checkAndUpdate(extension::AssetsManagerEx* manager);
    std::vector<EventCode> codes() const;
    size_t countOf(EventCode code) const;
    std::string storagePath() const { return writable.path() + "assets/"; }
    // Paths under the writable folder, relative to it, sorted.
    std::vector<std::string> writableTree() const;
    // The regular files under folder, relative to it, sorted; none when it does not exist.
    static std::vector<std::string> filesUnder(const std::string& folder);

    DownloadServer server;
    TempDir writable;
    TempDir bundle;
    std::vector<HeardEvent> events;

private:
    std::vector<extension::AssetsManagerEx*> _managers;
    std::vector<EventListener*> _listeners;
    std::string _savedWritablePath;
    bool _dispatcherWasEnabled = false;
    std::vector<std::string> _savedSearchPaths;
};

} // namespace qf::test
