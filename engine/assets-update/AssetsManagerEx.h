#pragma once

#include "assets-update/AssetsToFetch.h"
#include "assets-update/EventAssetsManagerEx.h"
#include "assets-update/Manifest.h"
#include "assets-update/StorageMove.h"
#include "core/base/Ref.h"
#include "core/base/RefPtr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qf {

class EventDispatcher;
class FileUtils;

namespace network {
class Downloader;
class DownloadTask;
} // namespace network

namespace extension {

// Keeps a game's downloadable assets up to date from a server. Given the built-in project manifest
// and a storage folder (which must lie inside the writable folder), it loads the local manifest
// (the built-in one, or a newer one cached by an earlier update), fetches the remote version file
// and manifest, downloads what changed into a temporary folder beside the storage folder, and at the
// end moves it into the storage folder, adopts the new manifest and puts the storage folder in front
// of the search paths. Everything is reported as EventAssetsManagerEx under getEventName().
//
// The update's working copy of the manifest records each file's download state; a retry (update() or
// downloadFailedAssets() after UPDATE_INCOMPLETE, or a new check) checks the server's version again
// and fetches what the working copy does not record as fetched (all of a newer version's). The
// storage folder's manifest is the commit point, written after every file is moved and every file
// the old manifest listed and the new one drops is removed: a manager made while a move was cut
// short (by a kill) completes it before reading any manifest, and while it cannot, runs the built-in
// version rather than a storage folder holding part of the update.
//
// A check, also after one found the version current or an update installed it, asks the server again.
// Once an update is moved into place, the engine's caches drop what they hold of the files it replaced
// and of those its files now shadow (core/files/ReplacedFiles.h), before UPDATE_DONE; so they do when a
// manager puts the storage folder's search paths in front. An asset's URL is the package URL and its path
// percent-encoded (AssetUrl.h).
//
// One storage folder is changed by one manager at a time: a manager made on a folder while another
// one's check or update runs there is refused (its calls answer LOCAL_MANIFEST_MISSING), and a check
// or update asked of a manager while another one's runs on its folder is refused with
// MANIFEST_FETCH_ERROR; each with a line.
//
// Downloaded manifests cannot place files or search paths outside the storage folder, and when the
// local manifest is fetched over HTTPS, the downloaded one may name HTTPS addresses only. A file whose
// asset has an md5 is checked against it, one without an md5 against its size when the manifest
// gives one (unless a verify callback decides instead). Main thread only; the manager stays alive
// while its background work (checking and unpacking files) runs.
class AssetsManagerEx : public Ref {
public:
    enum class State : int32_t {
        NOT_INITIALISED = 0,
        LOCAL_LOADED = 1,
        VERSION_PENDING = 2,
        VERSION_FETCHING = 3,
        VERSION_FETCHED = 4,
        MANIFEST_PENDING = 5,
        MANIFEST_FETCHING = 6,
        MANIFEST_FETCHED = 7,
        UPDATE_AVAILABLE = 8,
        UPDATE_PREPARED = 9,
        UPDATE_RUNNING = 10,
        UNPACK_RUNNING = 11,
        CURRENT_VERSION = 12,
        UPDATE_BROKEN = 13,
    };

    using VersionCompareHandle = Manifest::VersionCompareHandle;
    // Whether the file downloaded to path is the asset; false fails the asset.
    using VerifyCallback = std::function<bool(const std::string& path, ManifestAsset asset)>;

    // The download identifiers of the version file and of the project manifest.
    static const char* const VERSION_ID;
    static const char* const MANIFEST_ID;

    // Autoreleased; null when it cannot be made.
    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath);
    // The name of the events of a manager, and the listener id of its listeners.
    static std::string eventNameFor(const AssetsManagerEx* manager);

    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                    const VersionCompareHandle& versionCompareHandle);
    // Stops the downloads still running.
    ~AssetsManagerEx() override;
    AssetsManagerEx(const AssetsManagerEx&) = delete;
    AssetsManagerEx& operator=(const AssetsManagerEx&) = delete;

    bool loadLocalManifest(const std::string& manifestUrl);
    // Takes a reference to the manifest; an empty storage path keeps the current one.
    bool loadLocalManifest(Manifest* localManifest, const std::string& storagePath);
    // Takes a reference to the manifest and reports whether it is newer.
    bool loadRemoteManifest(Manifest* remoteManifest);

    void checkUpdate();
    void update();
    void prepareUpdate();
    // Retries after a pass that ended with failures (UPDATE_BROKEN), as update() does then: the
    // server's version is checked again, and the same version resumes (only what failed is fetched)
    // while a newer one is updated to. A log line in any other state.
    void downloadFailedAssets();

    State getState() const { return _currentState; }
    const std::string& getStoragePath() const { return _storagePath; }
    const std::string& getEventName() const { return _eventName; }
    // Not retained for the caller; null before one is loaded.
    Manifest* getLocalManifest() const { return _localManifest; }
    Manifest* getRemoteManifest() const { return _remoteManifest; }
    bool isResuming() const { return _resuming; }
    int getMaxConcurrentTask() const { return _maxConcurrentTask; }
    // The manager's own limit on asset downloads at once (values below 1 count as 1).
    void setMaxConcurrentTask(int max) { _maxConcurrentTask = max; }
    void setVerifyCallback(const VerifyCallback& callback) { _verifyCallback = callback; }
    void setVersionCompareHandle(const VersionCompareHandle& handle) { _versionCompareHandle = handle; }

    // The figures of the current (or last) download pass.
    double getTotalBytes() const { return _totalBytes; }
    double getDownloadedBytes() const { return _downloadedBytes; }
    int getTotalFiles() const { return _filesTotal; }
    int getDownloadedFiles() const { return _filesTotal - _filesRemaining; }

protected:
    virtual void onDownloadError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                 const std::string& errorStr);
    virtual void onDownloadProgress(double total, double downloaded, const std::string& url,
                                    const std::string& assetId);
    virtual void onDownloadSuccess(const std::string& url, const std::string& storagePath, const std::string& assetId);

private:
    enum class PendingRequest : uint8_t { NONE = 0, CHECK = 1, UPDATE = 2 };
    struct FileJob;

    // The file service of the moment: a director reset replaces it.
    static FileUtils* fileUtils();

    // Whether a check or an update of this manager is under way (a download, a move, a request).
    bool isUpdating() const;
    // Another manager alive on the storage folder whose update is under way; null for none.
    const AssetsManagerEx* otherManagerUpdating(const std::string& storagePath) const;
    void leaveStorageFolder();

    void init(const std::string& manifestUrl, const std::string& storagePath);
    void configureStoragePath(const std::string& storagePath);
    // Replaces the local manifest by the cached one when that is newer; removes the files the cached
    // one lists (and it) when the local one is at least as new.
    void adoptCachedManifest(Manifest* cached);
    bool finishLoadingLocalManifest();
    void createWorkingManifests();
    void releaseManifests();
    void removeTempFolder();
    // Whether the temporary folder holds "project.manifest": its move into storage has begun.
    bool isMoveUnderWay() const;
    void completeInterruptedMove();
    // The paths of the files the storage folder's manifest lists (none without one).
    std::vector<std::string> installedFiles() const;
    // Writes the files the new version needs in the storage folder (neededFiles) and then the finished
    // manifest into the temporary folder (unless it is empty: both are there already), then moves the
    // update into storage, removing the old files (oldFiles) that the new manifest (listing newFiles)
    // drops. Any thread: touches only the file system.
    // On MOVED, replaced (when given) holds the full paths of the files installed or removed.
    StorageMoveResult moveIntoStorage(const std::string& finishedManifest, const std::vector<std::string>& oldFiles,
                                      const std::vector<std::string>& newFiles,
                                      const std::vector<std::string>& neededFiles = {},
                                      std::unordered_set<std::string>* replaced = nullptr) const;
    // Whether the bundle holds the asset as the version has it: the built-in manifest lists it with
    // the same path and md5 (all of them while no built-in manifest was read).
    bool isBundled(const std::string& key, const ManifestAsset& asset) const;
    IsBundled bundledTest() const;
    // Puts the local manifest's search paths in front in place of those an earlier local manifest of
    // the storage folder put there, as a start with this one would, and has every name looked up again.
    // Then the caches hear of the files replaced (full paths) and, when the search paths changed, of
    // the names that now find other files.
    void applyLocalSearchPaths(const std::unordered_set<std::string>& replaced = {});
    // Takes the folders of the cached manifest out of the search paths.
    void setSearchPathsWithout(const Manifest* cached) const;

    // Takes a request from script: false while another runs, or (after LOCAL_MANIFEST_MISSING) when
    // there is no local manifest.
    bool beginRequest(PendingRequest request);
    // After the local version was found current (or installed): forgets what the server said, so
    // that a new check asks it again. False (after MANIFEST_FETCH_ERROR) without memory.
    bool askServerAgain();
    // Whether the identifier names the version or manifest download now running.
    bool isOwnDownload(const std::string& identifier) const;
    void fetchVersionFile();
    void fetchManifestFile();
    void readRemoteVersion();
    void readRemoteManifest();
    // Whether a downloaded manifest keeps to the local manifest's HTTPS.
    bool followsSchemePolicy(const Manifest* remote) const;
    // Reports whether the local version is at least the remote one, and moves to the state that says so.
    void compareWithRemote();
    void startUpdate();
    // A retry after UPDATE_INCOMPLETE: moves again what was fetched whole, or checks the server's
    // version again and goes on with the update it offers now.
    void retryBrokenUpdate();
    // The files the working copy keeps (fetched by no update pass) whose place the storage folder
    // holds in a shape their lookup cannot use (see AssetsToFetch.h), each place logged.
    AssetDiffMap keptFilesOutOfPlaceIn(const Manifest& working) const;
    // Moves the fetched update into storage (on a worker), then adopts it; fails the pass instead
    // (a retry fetches them) when a kept file lost its place while the update downloaded. A move that
    // refused to commit fetches the needed files it lacked first.
    void finishUpdate();
    // A download pass of the files of paths, which the move of the finished manifest incoming needs
    // and lacks; its end moves the update again.
    void fetchNeededFilesAgain(Manifest* incoming, const std::vector<std::string>& paths);
    void adoptMovedUpdate(StorageMoveResult moved, const std::unordered_set<std::string>& replaced);
    // The move into storage failed: what is fetched stays, and a retry moves it again.
    void failFinishing();
    void sendUpdateEvent(EventAssetsManagerEx::EventCode code, const std::string& assetId = "",
                         const std::string& message = "", int curleCode = 0, int curlmCode = 0);

    // The download pass (AssetsManagerExDownload.cpp).
    void queueAllUnits();
    void startQueuedDownloads();
    void onAssetSucceeded(const std::string& assetId);
    void onAssetFailed(const std::string& assetId, const std::string& message, int errorCode, int errorCodeInternal);
    void onAllUnitsDone();
    void resetPassFigures();
    // Checks a downloaded file against its md5 off the main thread, then goes on like a success.
    void verifyDownloadedMd5(const std::string& assetId, const std::string& path, const std::string& md5,
                             bool compressed);
    void decompressDownloadedZip(const std::string& assetId, const std::string& zipFile);
    // The file's next step once it is known to be the asset: unpacking, or success.
    void acceptDownloadedFile(const std::string& assetId, const std::string& path, bool compressed);
    void runFileJob(FileJob* job);
    void finishFileJob(FileJob* job);

    std::string _eventName;
    EventDispatcher* _eventDispatcher = nullptr;
    State _currentState = State::NOT_INITIALISED;
    std::shared_ptr<network::Downloader> _downloader;
    const Manifest::AssetTable* _localAssets = nullptr;
    std::string _storagePath;
    std::string _tempFolder;
    std::string _versionFilePath;
    std::string _storedManifestPath;
    std::string _workingManifestPath;
    std::string _manifestUrl;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr; // the working copy: records the download states
    Manifest* _remoteManifest = nullptr;
    RefPtr<Manifest> _builtInManifest; // what the bundle holds; null before it is read
    PendingRequest _pendingRequest = PendingRequest::NONE;
    AssetDownloadUnits _unitsToFetch;
    AssetDownloadUnits _unitsFailed;
    std::vector<std::string> _downloadQueue;
    bool _resuming = false;
    int _maxConcurrentTask = 32;
    int _runningDownloads = 0;
    float _percent = 0.0f;
    float _percentByFile = 0.0f;
    int _byteProgressOn = 0;
    int _sizesKnown = 0;
    double _totalBytes = 0.0;
    double _downloadedBytes = 0.0;
    std::unordered_map<std::string, double> _downloadedPerAsset;
    int _filesTotal = 0;
    int _filesRemaining = 0;
    float _nextSaveMark = 0.0f;
    VersionCompareHandle _versionCompareHandle;
    VerifyCallback _verifyCallback;
    bool _initialised = false;
    // A move cut short left part of an update in the storage folder, and this start could not
    // complete it: the cached manifest is not used until it is.
    bool _storagePartlyMoved = false;
};

} // namespace extension
} // namespace qf
