#include "assets-update/AssetsManagerEx.h"

#include "assets-update/AssetUrl.h"
#include "assets-update/AssetsToFetch.h"
#include "assets-update/DurableFiles.h"
#include "assets-update/PathConfinement.h"
#include "assets-update/StorageMove.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/ScriptTies.h"
#include "core/base/StringUtils.h"
#include "core/events/EventDispatcher.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "network/Downloader.h"
#include "network/Uri.h"
#include "platform/ios/MainQueue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <unordered_set>

namespace qf {
namespace extension {

namespace {

const char* const kEventNamePrefix = "__qf_assets_manager_";
const char* const kVersionFileName = "version.manifest";
const char* const kManifestFileName = "project.manifest";
const char* const kTempManifestFileName = "project.manifest.temp";
const char* const kTempFolderSuffix = "_temp";
const char* const kWorkingCopyUnwritable = "The update's working manifest cannot be written";
const char* const kMoveUnfinished = "The update cannot be moved into the storage folder";
const char* const kAnotherManagerUpdating = "Another manager is updating the storage folder";

// By storage folder, the search paths that the local manifest of its last manager put in front, as
// the file service holds them: a manager made later in the process (after __restartVM, or for a new
// check) puts its own in their place.
std::unordered_map<std::string, std::vector<std::string>>& appliedSearchPaths()
{
    static std::unordered_map<std::string, std::vector<std::string>> applied;
    return applied;
}

// The managers alive, by storage folder: one folder is updated by one of them at a time.
std::unordered_map<std::string, std::vector<const AssetsManagerEx*>>& managersByFolder()
{
    static std::unordered_map<std::string, std::vector<const AssetsManagerEx*>> managers;
    return managers;
}

// A manifest read from a file; null when it cannot be made.
RefPtr<Manifest> readManifestFile(const std::string& path)
{
    RefPtr<Manifest> manifest;
    if (Manifest* made = new (std::nothrow) Manifest(path)) {
        manifest = made;
        made->release();
    }
    return manifest;
}

bool isHttps(const std::string& url)
{
    return strncasecmp(url.c_str(), "https://", 8) == 0;
}

// For a call that may change the manifests the manager holds: at its end the manager's script object
// keeps the script objects of those it holds then, once script has them, and no longer those of the
// ones it let go of (held here until then, so that none is gone when it is untied).
class ManifestTies {
public:
    ManifestTies(Ref* manager, Manifest* const* local, Manifest* const* remote)
        : _manager(manager), _slots{local, remote}, _before{RefPtr<Manifest>(*local), RefPtr<Manifest>(*remote)}
    {
    }
    ManifestTies(const ManifestTies&) = delete;
    ManifestTies& operator=(const ManifestTies&) = delete;

    ~ManifestTies()
    {
        for (const RefPtr<Manifest>& before : _before) {
            if (before && !holds(before)) {
                untieScriptObjects(_manager, before, TieReason::Asset);
            }
        }
        for (Manifest* const* slot : _slots) {
            if (*slot) {
                keepScriptObjects(_manager, *slot, TieReason::Asset);
            }
        }
    }

private:
    bool holds(Manifest* manifest) const { return *_slots[0] == manifest || *_slots[1] == manifest; }

    Ref* _manager;
    Manifest* const* _slots[2];
    RefPtr<Manifest> _before[2];
};

} // namespace

const char* const AssetsManagerEx::VERSION_ID = "@version";
const char* const AssetsManagerEx::MANIFEST_ID = "@manifest";

AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath)
{
    auto* manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    if (manager) {
        manager->autorelease();
    }
    return manager;
}

std::string AssetsManagerEx::eventNameFor(const AssetsManagerEx* manager)
{
    return kEventNamePrefix + StringUtils::format("%p", static_cast<const void*>(manager));
}

FileUtils* AssetsManagerEx::fileUtils()
{
    return FileUtils::getInstance();
}

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath)
{
    init(manifestUrl, storagePath);
}

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                                 const VersionCompareHandle& versionCompareHandle)
    : _versionCompareHandle(versionCompareHandle)
{
    init(manifestUrl, storagePath);
}

AssetsManagerEx::~AssetsManagerEx()
{
    _downloader->setOnTaskError(nullptr);
    _downloader->setOnTaskProgress(nullptr);
    _downloader->setOnFileTaskSuccess(nullptr);
    releaseManifests();
    leaveStorageFolder();
}

bool AssetsManagerEx::isUpdating() const
{
    switch (_currentState) {
    case State::VERSION_FETCHING:
    case State::MANIFEST_FETCHING:
    case State::UPDATE_RUNNING:
    case State::UNPACK_RUNNING:
        return true;
    default:
        return _pendingRequest != PendingRequest::NONE;
    }
}

const AssetsManagerEx* AssetsManagerEx::otherManagerUpdating(const std::string& storagePath) const
{
    const auto found = managersByFolder().find(storagePath);
    if (found == managersByFolder().end()) {
        return nullptr;
    }
    for (const AssetsManagerEx* manager : found->second) {
        if (manager != this && manager->isUpdating()) {
            return manager;
        }
    }
    return nullptr;
}

void AssetsManagerEx::leaveStorageFolder()
{
    const auto found = managersByFolder().find(_storagePath);
    if (found == managersByFolder().end()) {
        return;
    }
    std::vector<const AssetsManagerEx*>& managers = found->second;
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
    if (managers.empty()) {
        managersByFolder().erase(found);
    }
}

void AssetsManagerEx::init(const std::string& manifestUrl, const std::string& storagePath)
{
    _eventDispatcher = Director::getInstance()->getEventDispatcher();
    _eventName = eventNameFor(this);

    _downloader = std::make_shared<network::Downloader>(
        network::DownloaderHints{static_cast<uint32_t>(_maxConcurrentTask), 45, ".tmp"});
    _downloader->setOnTaskError([this](const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                       const std::string& errorStr) {
        onDownloadError(task, errorCode, errorCodeInternal, errorStr);
    });
    _downloader->setOnTaskProgress([this](const network::DownloadTask& task, int64_t, int64_t totalBytesReceived,
                                          int64_t totalBytesExpected) {
        onDownloadProgress(static_cast<double>(totalBytesExpected), static_cast<double>(totalBytesReceived),
                           task.requestURL, task.identifier);
    });
    _downloader->setOnFileTaskSuccess([this](const network::DownloadTask& task) {
        onDownloadSuccess(task.requestURL, task.storagePath, task.identifier);
    });

    configureStoragePath(storagePath);
    if (!manifestUrl.empty()) {
        loadLocalManifest(manifestUrl);
    }
}

void AssetsManagerEx::configureStoragePath(const std::string& storagePath)
{
    std::string folder = storagePath;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    const std::string writablePath = fileUtils()->getWritablePath();
    if (!folder.empty() && folder.front() != '/') {
        folder = writablePath + folder;
    }
    std::string tempFolder = folder;
    tempFolder.insert(tempFolder.empty() ? 0 : tempFolder.size() - 1, kTempFolderSuffix);
    leaveStorageFolder();
    // Both folders are wiped and re-created at times: they must never be anything but ours.
    const bool outside = folder.empty() || writablePath.empty() || !isStrictlyInsideFolder(folder, writablePath) ||
                         !isStrictlyInsideFolder(tempFolder, writablePath);
    // Nor may two managers change them at once: what one writes, the other would take or remove.
    const bool taken = !outside && otherManagerUpdating(folder) != nullptr;
    if (outside || taken) {
        if (outside) {
            log("AssetsManagerEx: the storage folder \"%s\" or its temporary folder is not inside the writable "
                "folder; nothing is updated",
                storagePath.c_str());
        } else {
            log("AssetsManagerEx: another manager is updating %s; this one is refused (its calls answer "
                "LOCAL_MANIFEST_MISSING): make it once that update has ended",
                folder.c_str());
        }
        _storagePath.clear();
        _tempFolder.clear();
        _versionFilePath.clear();
        _storedManifestPath.clear();
        _workingManifestPath.clear();
        return;
    }
    _storagePath = folder;
    managersByFolder()[_storagePath].push_back(this);
    fileUtils()->createDirectory(_storagePath);
    _tempFolder = tempFolder;
    fileUtils()->createDirectory(_tempFolder);
    _versionFilePath = _tempFolder + kVersionFileName;
    _storedManifestPath = _storagePath + kManifestFileName;
    _workingManifestPath = _tempFolder + kTempManifestFileName;
    completeInterruptedMove();
}

bool AssetsManagerEx::isMoveUnderWay() const
{
    return fileUtils()->isFileExist(_tempFolder + kManifestFileName);
}

void AssetsManagerEx::completeInterruptedMove()
{
    if (!isMoveUnderWay()) {
        return;
    }
    const RefPtr<Manifest> incoming = readManifestFile(_tempFolder + kManifestFileName);
    std::unordered_set<std::string> replaced;
    const bool moved =
        incoming && incoming->isLoaded() &&
        moveIntoStorage("", installedFiles(), listedFiles(*incoming), {}, &replaced) == StorageMoveResult::MOVED;
    if (moved) {
        log("AssetsManagerEx: the update being moved into %s was cut short; its move is completed",
            _storagePath.c_str());
        fileUtils()->purgeCachedEntries();
        notifyFilesReplaced(replaced);
        removeTempFolder();
        return;
    }
    _storagePartlyMoved = storageHoldsPartOfMove(_tempFolder);
    log("AssetsManagerEx: the update being moved into %s was cut short, and its move cannot be completed now; %s "
        "runs until a retry or the next start completes it",
        _storagePath.c_str(), _storagePartlyMoved ? "the built-in version" : "the version installed before");
}

std::vector<std::string> AssetsManagerEx::installedFiles() const
{
    // Read from the folder, not from the local manifest: another manager may have installed a version
    // since this one read it.
    if (!fileUtils()->isFileExist(_storedManifestPath)) {
        return {};
    }
    const RefPtr<Manifest> installed = readManifestFile(_storedManifestPath);
    return installed && installed->isLoaded() ? listedFiles(*installed) : std::vector<std::string>();
}

bool AssetsManagerEx::isBundled(const std::string& key, const ManifestAsset& asset) const
{
    if (!_builtInManifest) {
        return true;
    }
    const Manifest::AssetTable& bundled = _builtInManifest->getAssetTable();
    const auto found = bundled.find(key);
    return found != bundled.end() && found->second.path == asset.path && found->second.md5 == asset.md5 &&
           !found->second.compressed;
}

IsBundled AssetsManagerEx::bundledTest() const
{
    return [this](const std::string& key, const ManifestAsset& asset) { return isBundled(key, asset); };
}

StorageMoveResult AssetsManagerEx::moveIntoStorage(const std::string& finishedManifest,
                                                   const std::vector<std::string>& oldFiles,
                                                   const std::vector<std::string>& newFiles,
                                                   const std::vector<std::string>& neededFiles,
                                                   std::unordered_set<std::string>* replaced) const
{
    // Once on disk, the temporary folder's "project.manifest" says that every file is here and
    // verified: a start that finds it completes the move, checking the needed files recorded first.
    const std::string marker = _tempFolder + kManifestFileName;
    if (!finishedManifest.empty() &&
        (!recordNeededFiles(_tempFolder, neededFiles) || !replaceFile(marker, finishedManifest, true))) {
        log("AssetsManagerEx: cannot write %s: %s", marker.c_str(), std::strerror(errno));
        return StorageMoveResult::NOT_STARTED;
    }
    // Superseded by "project.manifest", and no file of the version.
    std::remove(_workingManifestPath.c_str());
    std::remove(_versionFilePath.c_str());
    std::vector<std::string> installed;
    const StorageMoveResult moved = moveUpdateIntoStorage(_tempFolder, _storagePath, oldFiles, newFiles, &installed);
    if (moved == StorageMoveResult::MOVED && replaced) {
        // What the engine's caches may hold of the storage folder and is no longer there: the files
        // installed, and those of the old version the new one drops.
        for (const std::string& file : installed) {
            replaced->insert(_storagePath + file);
        }
        const std::unordered_set<std::string> kept(newFiles.begin(), newFiles.end());
        for (const std::string& file : oldFiles) {
            if (kept.count(file) == 0) {
                replaced->insert(_storagePath + file);
            }
        }
    }
    return moved;
}

void AssetsManagerEx::setSearchPathsWithout(const Manifest* cached) const
{
    std::vector<std::string> trimmed = fileUtils()->getSearchPaths();
    for (const std::string& path : cached->getSearchPaths()) {
        const auto found = std::find(trimmed.begin(), trimmed.end(), path);
        if (found != trimmed.end()) {
            trimmed.erase(found);
        }
    }
    fileUtils()->setSearchPaths(trimmed);
}

void AssetsManagerEx::applyLocalSearchPaths(const std::unordered_set<std::string>& replaced)
{
    FileUtils* files = fileUtils();
    const std::vector<std::string> before = files->getSearchPaths();
    std::vector<std::string> paths = before;
    std::vector<std::string>& applied = appliedSearchPaths()[_storagePath];
    for (const std::string& path : applied) {
        const auto found = std::find(paths.begin(), paths.end(), path);
        if (found != paths.end()) {
            paths.erase(found);
        }
    }
    files->setSearchPaths(paths);
    const size_t kept = files->getSearchPaths().size();
    _localManifest->applySearchPaths();
    const std::vector<std::string>& after = files->getSearchPaths();
    applied.assign(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(after.size() - kept));
    // The files under the paths changed too: every name is looked up again.
    files->purgeCachedEntries();
    // What the caches read of a name that a storage file now shadows is as stale as a replaced file.
    if (!replaced.empty() || files->getSearchPaths() != before) {
        notifyFilesReplaced(replaced);
    }
}

void AssetsManagerEx::removeTempFolder()
{
    if (storageHoldsPartOfMove(_tempFolder)) {
        // The update a move left part of is given up: what it moved goes, and so does the version it
        // was replacing in part; the built-in version runs.
        if (!abandonMove(_tempFolder, _storagePath, installedFiles())) {
            return; // the storage folder cannot be changed: it stays out of the search paths
        }
        fileUtils()->purgeCachedEntries();
        _storagePartlyMoved = false;
    }
    fileUtils()->removeDirectory(_tempFolder);
}

bool AssetsManagerEx::loadLocalManifest(const std::string& manifestUrl)
{
    const ManifestTies ties(this, &_localManifest, &_remoteManifest);
    if (manifestUrl.empty() || _currentState != State::NOT_INITIALISED) {
        return false;
    }
    if (_storagePath.empty()) {
        sendUpdateEvent(EventAssetsManagerEx::EventCode::LOCAL_MANIFEST_MISSING);
        return false;
    }
    _manifestUrl = manifestUrl;
    if (_localManifest) {
        _localManifest->release();
    }
    _localManifest = new (std::nothrow) Manifest();
    if (!_localManifest) {
        return false;
    }
    Manifest* cached = nullptr;
    if (fileUtils()->isFileExist(_storedManifestPath)) {
        cached = new (std::nothrow) Manifest();
        if (cached) {
            cached->parseFile(_storedManifestPath);
            if (!cached->isLoaded()) {
                fileUtils()->removeFile(_storedManifestPath);
                cached->release();
                cached = nullptr;
            }
        }
    }
    // Without the cached manifest's folders the URL finds the built-in file, not a cached copy (and
    // while the storage folder holds part of an update, the game finds none).
    const std::vector<std::string> searchPaths = fileUtils()->getSearchPaths();
    if (cached) {
        setSearchPathsWithout(cached);
    }
    _localManifest->parseFile(_manifestUrl);
    _builtInManifest = _localManifest->isLoaded() ? _localManifest : nullptr;
    if (cached) {
        if (!_storagePartlyMoved) {
            fileUtils()->setSearchPaths(searchPaths);
        }
        if (_localManifest->isLoaded() && !_storagePartlyMoved) {
            adoptCachedManifest(cached);
        } else {
            cached->release();
        }
    }
    return finishLoadingLocalManifest();
}

bool AssetsManagerEx::loadLocalManifest(Manifest* localManifest, const std::string& storagePath)
{
    const ManifestTies ties(this, &_localManifest, &_remoteManifest);
    if (!localManifest || _currentState != State::NOT_INITIALISED || !localManifest->isLoaded()) {
        return false;
    }
    _initialised = true;
    if (!storagePath.empty()) {
        configureStoragePath(storagePath);
    }
    if (_storagePath.empty()) {
        _initialised = false;
        return false;
    }
    localManifest->retain();
    if (_localManifest) {
        _localManifest->release();
    }
    _localManifest = localManifest;
    _builtInManifest = localManifest;
    if (fileUtils()->isFileExist(_storedManifestPath)) {
        if (Manifest* cached = new (std::nothrow) Manifest()) {
            cached->parseFile(_storedManifestPath);
            if (cached->isLoaded() && _storagePartlyMoved) {
                setSearchPathsWithout(cached);
                cached->release();
            } else if (cached->isLoaded()) {
                adoptCachedManifest(cached);
            } else {
                fileUtils()->removeFile(_storedManifestPath);
                cached->release();
            }
        }
    }
    return finishLoadingLocalManifest();
}

void AssetsManagerEx::adoptCachedManifest(Manifest* cached)
{
    if (_localManifest->versionAtLeast(cached, _versionCompareHandle)) {
        // The built-in assets are as new as the cached ones (a new build of the game): the files the
        // cached version installed are stale. The game's own files in the folder stay.
        log("AssetsManagerEx: the built-in manifest (version \"%s\") is as new as the one in %s (version \"%s\"); "
            "the files that version installed are removed",
            _localManifest->getVersion().c_str(), _storagePath.c_str(), cached->getVersion().c_str());
        removeInstalledVersion(_storagePath, listedFiles(*cached));
        fileUtils()->purgeCachedEntries();
        cached->release();
        return;
    }
    _localManifest->release();
    _localManifest = cached;
}

bool AssetsManagerEx::finishLoadingLocalManifest()
{
    if (!_localManifest->isLoaded()) {
        sendUpdateEvent(EventAssetsManagerEx::EventCode::LOCAL_MANIFEST_MISSING);
        return false;
    }
    _localAssets = &_localManifest->getAssetTable();
    applyLocalSearchPaths();
    createWorkingManifests();
    if (!_initialised) {
        return false;
    }
    _currentState = State::LOCAL_LOADED;
    return true;
}

void AssetsManagerEx::createWorkingManifests()
{
    _initialised = true;
    _tempManifest = new (std::nothrow) Manifest();
    const bool tempMade = _tempManifest != nullptr;
    if (_tempManifest && fileUtils()->isFileExist(_workingManifestPath)) {
        _tempManifest->parseFile(_workingManifestPath);
        if (!_tempManifest->isLoaded()) {
            removeTempFolder();
            fileUtils()->createDirectory(_tempFolder);
            _tempManifest->release();
            _tempManifest = nullptr;
        }
    }
    _remoteManifest = new (std::nothrow) Manifest();
    if (!tempMade || !_remoteManifest) {
        _initialised = false;
        releaseManifests();
    }
}

void AssetsManagerEx::releaseManifests()
{
    for (Manifest** manifest : {&_localManifest, &_tempManifest, &_remoteManifest}) {
        if (*manifest) {
            (*manifest)->release();
        }
        *manifest = nullptr;
    }
    _localAssets = nullptr;
}

bool AssetsManagerEx::loadRemoteManifest(Manifest* remoteManifest)
{
    const ManifestTies ties(this, &_localManifest, &_remoteManifest);
    if (!_initialised || !remoteManifest || _currentState > State::LOCAL_LOADED || !remoteManifest->isLoaded()) {
        return false;
    }
    remoteManifest->retain();
    if (_remoteManifest) {
        _remoteManifest->release();
    }
    _remoteManifest = remoteManifest;
    compareWithRemote();
    return true;
}

void AssetsManagerEx::compareWithRemote()
{
    if (_localManifest->versionAtLeast(_remoteManifest, _versionCompareHandle)) {
        _currentState = State::CURRENT_VERSION;
        removeTempFolder();
        sendUpdateEvent(EventAssetsManagerEx::EventCode::NO_NEWER_VERSION);
        return;
    }
    _currentState = State::UPDATE_AVAILABLE;
    sendUpdateEvent(EventAssetsManagerEx::EventCode::NEWER_VERSION);
}

bool AssetsManagerEx::beginRequest(PendingRequest request)
{
    if (_pendingRequest == PendingRequest::UPDATE && request == PendingRequest::UPDATE &&
        _currentState < State::UPDATE_RUNNING) {
        return false; // the update asked for is on its way (NEWER_VERSION comes twice during it)
    }
    if (_pendingRequest != PendingRequest::NONE) {
        log("AssetsManagerEx: %s ignored: the %s asked for earlier is still under way (state %d); its events "
            "follow",
            request == PendingRequest::CHECK ? "checkUpdate" : "update",
            _pendingRequest == PendingRequest::CHECK ? "check" : "update", static_cast<int>(_currentState));
        return false;
    }
    if (!_initialised || !_localManifest || !_localManifest->isLoaded()) {
        sendUpdateEvent(EventAssetsManagerEx::EventCode::LOCAL_MANIFEST_MISSING);
        return false;
    }
    if (otherManagerUpdating(_storagePath)) {
        log("AssetsManagerEx: %s refused: another manager is updating %s; MANIFEST_FETCH_ERROR follows, and the "
            "call may be made again once that update has ended",
            request == PendingRequest::CHECK ? "checkUpdate" : "update", _storagePath.c_str());
        sendUpdateEvent(EventAssetsManagerEx::EventCode::MANIFEST_FETCH_ERROR, "", kAnotherManagerUpdating);
        return false;
    }
    _pendingRequest = request;
    return true;
}

void AssetsManagerEx::checkUpdate()
{
    if (!beginRequest(PendingRequest::CHECK)) {
        return;
    }
    switch (_currentState) {
    case State::LOCAL_LOADED:
    case State::VERSION_PENDING:
        fetchVersionFile();
        break;
    case State::UPDATE_AVAILABLE:
    case State::UPDATE_PREPARED:
        sendUpdateEvent(EventAssetsManagerEx::EventCode::NEWER_VERSION);
        break;
    case State::CURRENT_VERSION:
        // The server may offer a newer version since: a game that keeps its manager asks again.
        if (askServerAgain()) {
            fetchVersionFile();
        }
        break;
    case State::UPDATE_BROKEN:
        if (isMoveUnderWay()) {
            finishUpdate(); // the new files are all here: only their move failed
            break;
        }
        _currentState = State::LOCAL_LOADED;
        fetchVersionFile();
        break;
    case State::UPDATE_RUNNING:
    case State::UNPACK_RUNNING:
        _pendingRequest = PendingRequest::NONE;
        log("AssetsManagerEx: checkUpdate ignored: an update is running; its events follow");
        break;
    default:
        break; // the running download goes on with the check when it ends
    }
}

void AssetsManagerEx::update()
{
    if (!beginRequest(PendingRequest::UPDATE)) {
        return;
    }
    switch (_currentState) {
    case State::LOCAL_LOADED:
        _currentState = State::VERSION_PENDING;
        fetchVersionFile();
        break;
    case State::VERSION_PENDING:
        fetchVersionFile();
        break;
    case State::VERSION_FETCHED:
        readRemoteVersion();
        break;
    case State::MANIFEST_PENDING:
        fetchManifestFile();
        break;
    case State::MANIFEST_FETCHED:
        readRemoteManifest();
        break;
    case State::UPDATE_AVAILABLE:
        if (!_remoteManifest || !_remoteManifest->isLoaded()) {
            _currentState = State::MANIFEST_PENDING;
            fetchManifestFile();
        } else {
            startUpdate();
        }
        break;
    case State::UPDATE_BROKEN:
        retryBrokenUpdate();
        break;
    case State::UPDATE_PREPARED:
        startUpdate();
        break;
    case State::UPDATE_RUNNING:
    case State::UNPACK_RUNNING:
        _pendingRequest = PendingRequest::NONE;
        log("AssetsManagerEx: update ignored: an update is already running; its events follow");
        break;
    case State::CURRENT_VERSION:
        if (askServerAgain()) {
            _currentState = State::VERSION_PENDING;
            fetchVersionFile();
        }
        break;
    default:
        break; // the running download goes on with the update when it ends
    }
}

void AssetsManagerEx::retryBrokenUpdate()
{
    if (isMoveUnderWay()) {
        finishUpdate(); // the new files are all here: only their move failed
        return;
    }
    // The server may have moved on since the pass that failed: its version decides again, and an
    // update of the same version resumes, fetching only what the working copy lacks.
    _currentState = State::VERSION_PENDING;
    fetchVersionFile();
}

bool AssetsManagerEx::askServerAgain()
{
    const ManifestTies ties(this, &_localManifest, &_remoteManifest);
    // What the server said before (or nothing, after an update adopted it) is not read again.
    auto* fresh = new (std::nothrow) Manifest();
    if (!fresh) {
        sendUpdateEvent(EventAssetsManagerEx::EventCode::MANIFEST_FETCH_ERROR, "", "No memory for the remote manifest");
        return false;
    }
    // The temporary folder went when the version was found current: so does any working copy.
    if (_tempManifest) {
        _tempManifest->release();
        _tempManifest = nullptr;
    }
    if (_remoteManifest) {
        _remoteManifest->release();
    }
    _remoteManifest = fresh;
    _currentState = State::LOCAL_LOADED;
    return true;
}

bool AssetsManagerEx::isOwnDownload(const std::string& identifier) const
{
    return (_currentState == State::VERSION_FETCHING && identifier == VERSION_ID) ||
           (_currentState == State::MANIFEST_FETCHING && identifier == MANIFEST_ID);
}

void AssetsManagerEx::fetchVersionFile()
{
    if (_currentState >= State::VERSION_FETCHING) {
        return;
    }
    const std::string& url = _localManifest->getVersionFileUrl();
    if (url.empty()) {
        _currentState = State::MANIFEST_PENDING;
        fetchManifestFile();
        return;
    }
    _currentState = State::VERSION_FETCHING;
    fileUtils()->createDirectory(_tempFolder);
    _downloader->createDownloadFileTask(url, _versionFilePath, VERSION_ID);
}

void AssetsManagerEx::fetchManifestFile()
{
    if (_currentState != State::MANIFEST_PENDING) {
        return;
    }
    const std::string& url = _localManifest->getManifestFileUrl();
    if (url.empty()) {
        sendUpdateEvent(EventAssetsManagerEx::EventCode::MANIFEST_FETCH_ERROR);
        _currentState = State::LOCAL_LOADED;
        return;
    }
    _currentState = State::MANIFEST_FETCHING;
    fileUtils()->createDirectory(_tempFolder);
    _downloader->createDownloadFileTask(url, _workingManifestPath, MANIFEST_ID);
}

void AssetsManagerEx::readRemoteVersion()
{
    if (_currentState != State::VERSION_FETCHED) {
        return;
    }
    _remoteManifest->readVersionFile(_versionFilePath);
    if (!_remoteManifest->isVersionLoaded()) {
        _currentState = State::MANIFEST_PENDING;
        fetchManifestFile();
        return;
    }
    compareWithRemote();
    if (_currentState == State::UPDATE_AVAILABLE && _pendingRequest == PendingRequest::UPDATE) {
        _currentState = State::MANIFEST_PENDING;
        fetchManifestFile();
    }
}

bool AssetsManagerEx::followsSchemePolicy(const Manifest* remote) const
{
    if (!isHttps(_localManifest->getManifestFileUrl())) {
        return true;
    }
    for (const std::string* url : {&remote->getPackageUrl(), &remote->getManifestFileUrl(), &remote->getVersionFileUrl()}) {
        if (!url->empty() && !isHttps(*url)) {
            log("AssetsManagerEx: the downloaded manifest names %s, which is not HTTPS like the local manifest; refused",
                network::Uri::withoutCredentials(*url).c_str());
            return false;
        }
    }
    return true;
}

void AssetsManagerEx::readRemoteManifest()
{
    if (_currentState != State::MANIFEST_FETCHED) {
        return;
    }
    _remoteManifest->parseFile(_workingManifestPath);
    if (!_remoteManifest->isLoaded() || !followsSchemePolicy(_remoteManifest)) {
        sendUpdateEvent(EventAssetsManagerEx::EventCode::MANIFEST_PARSE_ERROR);
        _currentState = State::LOCAL_LOADED;
        return;
    }
    compareWithRemote();
    if (_currentState == State::UPDATE_AVAILABLE && _pendingRequest == PendingRequest::UPDATE) {
        startUpdate();
    }
}

void AssetsManagerEx::startUpdate()
{
    if (_currentState == State::UPDATE_AVAILABLE) {
        prepareUpdate();
    }
    if (_currentState != State::UPDATE_PREPARED) {
        return;
    }
    _currentState = State::UPDATE_RUNNING;
    const std::string message =
        _resuming ? StringUtils::format("Resuming from previous unfinished update, %d files remains to be finished.",
                                        _filesTotal)
                  : StringUtils::format("Start to update %d files from remote package.", _filesTotal);
    sendUpdateEvent(EventAssetsManagerEx::EventCode::PROGRESS, "", message);
    queueAllUnits();
}

void AssetsManagerEx::prepareUpdate()
{
    if (_currentState != State::UPDATE_AVAILABLE) {
        return;
    }
    _unitsFailed.clear();
    _unitsToFetch.clear();
    resetPassFigures();
    _filesTotal = 0;
    _filesRemaining = 0;
    _resuming = false;

    if (_tempManifest && _tempManifest->isLoaded() && _tempManifest->isUpdating() &&
        _tempManifest->sameVersionAs(_remoteManifest)) {
        // A kept file whose place a link or a file took since the update began is fetched too.
        for (const auto& [key, entry] : keptFilesOutOfPlaceIn(*_tempManifest)) {
            _tempManifest->markAssetState(key, NOT_STARTED);
        }
        _tempManifest->writeToFile(_workingManifestPath);
        _tempManifest->collectResumeUnits(&_unitsToFetch);
        _resuming = true;
        _filesTotal = _filesRemaining = static_cast<int>(_unitsToFetch.size());
        _currentState = State::UPDATE_PREPARED;
        return;
    }
    if (isMoveUnderWay()) {
        const RefPtr<Manifest> incoming = readManifestFile(_tempFolder + kManifestFileName);
        if (incoming && incoming->isLoaded() && incoming->sameVersionAs(_remoteManifest)) {
            finishUpdate(); // every file of this version is fetched: only its move is left
            return;
        }
    }
    // An interrupted update of another version: its files are of no use.
    removeTempFolder();
    if (isMoveUnderWay()) {
        // Part of it is in the storage folder, which cannot be changed now: a retry gives it up.
        _currentState = State::UPDATE_AVAILABLE;
        sendUpdateEvent(EventAssetsManagerEx::EventCode::UPDATE_INCOMPLETE, "", kMoveUnfinished);
        return;
    }
    fileUtils()->createDirectory(_tempFolder);
    // The working copy records the download states of this update: a manifest of its own, never the
    // remote one, which a later check reads again.
    if (_tempManifest) {
        _tempManifest->release();
    }
    _tempManifest = new (std::nothrow) Manifest(_remoteManifest->toJSON(), _tempFolder);
    if (!_tempManifest || !_tempManifest->isLoaded() || !_tempManifest->writeToFile(_workingManifestPath)) {
        // Nothing was fetched: a new update() prepares again.
        _currentState = State::UPDATE_AVAILABLE;
        sendUpdateEvent(EventAssetsManagerEx::EventCode::UPDATE_INCOMPLETE, "", kWorkingCopyUnwritable);
        return;
    }

    const AssetDiffMap diff = assetsToFetch(*_localManifest, *_remoteManifest, _storagePath, bundledTest());
    if (diff.empty()) {
        finishUpdate();
        return;
    }
    const std::string& packageUrl = _remoteManifest->getPackageUrl();
    for (const auto& [key, entry] : diff) {
        if (entry.kind == AssetDiffKind::DELETED) {
            continue; // the move removes the files the new version drops
        }
        _unitsToFetch.emplace(key, AssetDownloadUnit{assetUrl(packageUrl, entry.asset.path),
                                                     _tempFolder + entry.asset.path, key, entry.asset.size});
        _tempManifest->markAssetState(key, NOT_STARTED);
    }
    _tempManifest->setUpdating(true);
    _tempManifest->writeToFile(_workingManifestPath);
    _filesTotal = _filesRemaining = static_cast<int>(_unitsToFetch.size());
    _currentState = State::UPDATE_PREPARED;
}

AssetDiffMap AssetsManagerEx::keptFilesOutOfPlaceIn(const Manifest& working) const
{
    const Manifest::AssetTable& assets = working.getAssetTable();
    // What this update fetches has a download state; what it keeps has none.
    return keptFilesOutOfPlace(
        working, _storagePath, [&assets](const std::string& key) { return assets.at(key).downloadState != UNTRACKED; },
        bundledTest());
}

void AssetsManagerEx::finishUpdate()
{
    if (!_remoteManifest) {
        return;
    }
    // The manifest that ends the update, unless a move that failed before goes on: the working copy
    // marked finished (the working copy itself stays unfinished until the move is done).
    std::string finished;
    std::vector<std::string> newFiles;
    std::vector<std::string> neededFiles;
    if (!isMoveUnderWay()) {
        Manifest* working = _tempManifest ? _tempManifest : _remoteManifest;
        if (!keptFilesOutOfPlaceIn(*working).empty()) {
            log("AssetsManagerEx: files the update keeps lost their place in %s while it downloaded; it is not moved "
                "into place, and a retry fetches them",
                _storagePath.c_str());
            failFinishing();
            return;
        }
        working->setUpdating(false);
        finished = working->toJSON();
        working->setUpdating(true);
        newFiles = listedFiles(*working);
        neededFiles = filesNeededInStorage(*working, bundledTest());
    } else if (const RefPtr<Manifest> incoming = readManifestFile(_tempFolder + kManifestFileName)) {
        // A move that refused to commit over a needed file out of place: that file comes again first.
        const std::vector<std::string> notAtHand = neededFilesNotAtHand(_tempFolder, _storagePath);
        if (!notAtHand.empty() && incoming->isLoaded()) {
            fetchNeededFilesAgain(incoming, notAtHand);
            return;
        }
        newFiles = listedFiles(*incoming);
    }
    const std::vector<std::string> oldFiles = installedFiles();
    _currentState = State::UPDATE_RUNNING;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    if (!pool) {
        std::unordered_set<std::string> replaced;
        const StorageMoveResult moved = moveIntoStorage(finished, oldFiles, newFiles, neededFiles, &replaced);
        adoptMovedUpdate(moved, replaced);
        return;
    }
    // Flushing thousands of files to disk takes longer than a frame: the move runs on a worker, the
    // manager kept alive until its end is handled here.
    retain();
    pool->enqueue(AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr, [this, finished, oldFiles, newFiles, neededFiles] {
        std::unordered_set<std::string> replaced;
        const StorageMoveResult moved = moveIntoStorage(finished, oldFiles, newFiles, neededFiles, &replaced);
        MainQueue::post([this, moved, replaced] {
            adoptMovedUpdate(moved, replaced);
            release();
        });
    });
}

void AssetsManagerEx::fetchNeededFilesAgain(Manifest* incoming, const std::vector<std::string>& paths)
{
    // Each file is checked against the finished manifest, as its first download was.
    incoming->retain();
    if (_tempManifest) {
        _tempManifest->release();
    }
    _tempManifest = incoming;
    _unitsToFetch.clear();
    _unitsFailed.clear();
    resetPassFigures();
    const std::unordered_set<std::string> wanted(paths.begin(), paths.end());
    for (const auto& [key, asset] : incoming->getAssetTable()) {
        if (wanted.count(asset.path) != 0) {
            _unitsToFetch.emplace(key, AssetDownloadUnit{assetUrl(incoming->getPackageUrl(), asset.path),
                                                         _tempFolder + asset.path, key, asset.size});
        }
    }
    if (_unitsToFetch.empty()) {
        failFinishing(); // none of them is the manifest's: nothing can bring them
        return;
    }
    log("AssetsManagerEx: %zu files the update keeps are not in place in %s; they are fetched again before its "
        "move is completed",
        _unitsToFetch.size(), _storagePath.c_str());
    _resuming = true;
    _filesTotal = _filesRemaining = static_cast<int>(_unitsToFetch.size());
    _currentState = State::UPDATE_PREPARED;
    startUpdate();
}

void AssetsManagerEx::adoptMovedUpdate(StorageMoveResult moved, const std::unordered_set<std::string>& replaced)
{
    const ManifestTies ties(this, &_localManifest, &_remoteManifest);
    if (moved != StorageMoveResult::MOVED) {
        failFinishing();
        return;
    }
    _storagePartlyMoved = false;
    removeTempFolder();
    if (_tempManifest) {
        _tempManifest->release();
        _tempManifest = nullptr;
    }
    _localManifest->release();
    _localManifest = _remoteManifest;
    _localManifest->setRootFolder(_storagePath);
    _remoteManifest = nullptr;
    _localAssets = &_localManifest->getAssetTable();
    // Pictures, sprite frames, fonts and the rest read before from files the update replaced, or
    // shadows, are read again.
    applyLocalSearchPaths(replaced);
    _currentState = State::CURRENT_VERSION;
    sendUpdateEvent(EventAssetsManagerEx::EventCode::UPDATE_DONE);
}

void AssetsManagerEx::failFinishing()
{
    _currentState = State::UPDATE_BROKEN;
    sendUpdateEvent(EventAssetsManagerEx::EventCode::UPDATE_INCOMPLETE, "", kMoveUnfinished);
}

void AssetsManagerEx::sendUpdateEvent(EventAssetsManagerEx::EventCode code, const std::string& assetId,
                                      const std::string& message, int curleCode, int curlmCode)
{
    using EventCode = EventAssetsManagerEx::EventCode;
    switch (code) {
    case EventCode::PROGRESS:
    case EventCode::ASSET_DONE:
        break;
    case EventCode::NEWER_VERSION:
        if (_pendingRequest == PendingRequest::CHECK) {
            _pendingRequest = PendingRequest::NONE;
        }
        break;
    default:
        _pendingRequest = PendingRequest::NONE;
        break;
    }
    auto* event = new (std::nothrow) EventAssetsManagerEx(_eventName, this, code, assetId, message, curleCode, curlmCode);
    if (!event) {
        return;
    }
    if (_eventDispatcher) {
        _eventDispatcher->dispatchEvent(event);
    }
    event->release();
}

} // namespace extension
} // namespace qf
