// The download pass of the asset-update manager: queueing, progress, verification, unpacking,
// failures and retries.
#include "assets-update/AssetsManagerEx.h"

#include "assets-update/DurableFiles.h"
#include "assets-update/FileMd5.h"
#include "assets-update/UnzipPackage.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "network/Downloader.h"
#include "platform/ios/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <new>

namespace qf {
namespace extension {

namespace {

// The callback, size and md5 checks all report this one text to listeners; for the size and md5
// checks a log line gives the detail.
const char* const kVerificationFailed = "Asset file verification failed after downloaded";

// Whether the file holds exactly size bytes.
bool hasSize(const std::string& path, double size)
{
    // The error_code overload does not throw when the file is missing or unreadable; such a file
    // counts as having the wrong size.
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(path, error);
    return !error && static_cast<double>(bytes) == size;
}

double ratio(double part, double whole)
{
    // A whole of zero gives 0 rather than the NaN or infinity a division of doubles would yield.
    return whole == 0.0 ? 0.0 : part / whole;
}

} // namespace

// Work on a downloaded file, done on a task-pool worker: checking its md5, or unpacking it.
struct AssetsManagerEx::FileJob {
    enum class Kind { CHECK_MD5, UNZIP };

    Kind kind;
    std::string assetId;
    std::string file;
    std::string md5;
    // Carried through the md5 check so that finishFileJob knows whether the file must still be
    // unpacked.
    bool compressed = false;
    // Written by the worker before it posts to the main queue and read only afterwards in
    // finishFileJob, so it needs no lock.
    bool succeeded = false;
};

// Clears what a pass accumulates. queueAllUnits only adds to _sizesKnown and _totalBytes, so
// without this a second pass would count its sizes on top of the first one's. _filesTotal,
// _filesRemaining and _runningDownloads are left as they are.
void AssetsManagerEx::resetPassFigures()
{
    _downloadedPerAsset.clear();
    _downloadedBytes = 0.0;
    _sizesKnown = 0;
    _totalBytes = 0.0;
    _percent = 0.0f;
    _percentByFile = 0.0f;
    _byteProgressOn = 0;
    _nextSaveMark = 0.0f;
}

void AssetsManagerEx::queueAllUnits()
{
    _downloadQueue.clear();
    for (const auto& [key, unit] : _unitsToFetch) {
        if (unit.size > 0) {
            ++_sizesKnown;
            _totalBytes += unit.size;
        }
        _downloadQueue.push_back(key);
    }
    // Byte progress needs a size for every unit: with 9 sizes for 10 units it stays off here, and
    // onDownloadProgress turns it on when the tenth size comes in.
    if (_sizesKnown == _filesTotal) {
        _byteProgressOn = 1;
    }
    startQueuedDownloads();
}

void AssetsManagerEx::startQueuedDownloads()
{
    // onAssetSucceeded and onAssetFailed both end by calling this, so the end of the pass is
    // noticed here, once the last unit is settled. An empty queue would not do as the sign: units
    // may still be downloading, being checked or being unpacked.
    if (_filesRemaining == 0) {
        onAllUnitsDone();
        return;
    }
    // The limit is at least one, so a setting of zero or less cannot stall the pass. Keys are
    // taken from the back, the last queued first, and a key no longer in _unitsToFetch is dropped
    // without using up a slot.
    while (_runningDownloads < std::max(_maxConcurrentTask, 1) && !_downloadQueue.empty()) {
        const std::string key = _downloadQueue.back();
        _downloadQueue.pop_back();
        const auto unit = _unitsToFetch.find(key);
        if (unit == _unitsToFetch.end()) {
            continue;
        }
        ++_runningDownloads;
        const AssetDownloadUnit download = unit->second;
        fileUtils()->createDirectory(parentFolder(download.storagePath));
        _downloader->createDownloadFileTask(download.sourceUrl, download.storagePath, download.assetId);
        if (_tempManifest) {
            _tempManifest->markAssetState(key, IN_PROGRESS);
        }
    }
    // Saves the download states about every tenth of the files, not after each one. With 50 files,
    // the first done gives 0.02 > 0, which saves and moves the mark to 0.1; the next save comes at
    // the sixth file, 0.12.
    if (_percentByFile / 100.0f > _nextSaveMark) {
        if (_tempManifest) {
            _tempManifest->writeToFile(_workingManifestPath);
        }
        _nextSaveMark = static_cast<float>(static_cast<double>(_nextSaveMark) + 0.1);
    }
}

void AssetsManagerEx::onDownloadProgress(double total, double downloaded, const std::string& /*url*/,
                                         const std::string& assetId)
{
    if (isOwnDownload(assetId)) {
        _percent = static_cast<float>(total > 0.0 ? downloaded * 100.0 / total : 0.0);
        sendUpdateEvent(EventAssetsManagerEx::EventCode::PROGRESS, assetId);
        return;
    }
    // The sum is built anew at each report because downloaded is the asset's running total, not an
    // increment: reports of 100 and then 250 bytes for one asset must count as 250.
    _downloadedBytes = 0.0;
    bool found = false;
    for (auto& [key, bytes] : _downloadedPerAsset) {
        if (key == assetId) {
            bytes = downloaded;
            found = true;
        }
        _downloadedBytes += bytes;
    }
    if (!found) {
        if (_tempManifest) {
            _tempManifest->markAssetState(assetId, IN_PROGRESS);
        }
        _downloadedPerAsset.emplace(assetId, downloaded);
        const auto unit = _unitsToFetch.find(assetId);
        // A size the manifest did not give is taken from the first report (negative when unknown).
        if (unit != _unitsToFetch.end() && unit->second.size <= 0) {
            ++_sizesKnown;
            _totalBytes += total;
            if (_sizesKnown == _filesTotal) {
                _byteProgressOn = 1;
            }
        }
    }
    if (_byteProgressOn && _currentState == State::UPDATE_RUNNING) {
        const float current = static_cast<float>(ratio(_downloadedBytes * 100.0, _totalBytes));
        // One event per whole percent at most: going from 12.3 to 12.9 sends nothing and leaves
        // _percent at 12.3, and 13.1 then sends.
        if (std::trunc(current) != std::trunc(_percent)) {
            _percent = current;
            sendUpdateEvent(EventAssetsManagerEx::EventCode::PROGRESS, assetId);
        }
    }
}

void AssetsManagerEx::onDownloadSuccess(const std::string& /*url*/, const std::string& storagePath,
                                        const std::string& assetId)
{
    if (isOwnDownload(assetId)) {
        if (assetId == VERSION_ID) {
            _currentState = State::VERSION_FETCHED;
            readRemoteVersion();
        } else {
            _currentState = State::MANIFEST_FETCHED;
            readRemoteManifest();
        }
        return;
    }
    // The working copy lists the remote manifest's assets with their download states.
    const Manifest* listing = _tempManifest ? _tempManifest : _remoteManifest;
    const Manifest::AssetTable* table = listing ? &listing->getAssetTable() : nullptr;
    const auto found = table ? table->find(assetId) : Manifest::AssetTable::const_iterator();
    // Without a listing entry there is no md5, size or compressed flag to go by, so the asset is
    // settled at once. The table test must come first: with no table, found is a default iterator
    // that may not be compared.
    if (!table || found == table->end()) {
        onAssetSucceeded(assetId);
        return;
    }
    const ManifestAsset asset = found->second;
    // A callback replaces both built-in checks; the md5 and the size are then not looked at.
    if (_verifyCallback) {
        if (!_verifyCallback(storagePath, asset)) {
            onAssetFailed(assetId, kVerificationFailed, 0, 0);
            return;
        }
    } else if (isMd5Text(asset.md5)) {
        // The check runs on a worker and finishFileJob carries on from its result. Falling through
        // instead would accept the file before it was checked.
        verifyDownloadedMd5(assetId, storagePath, asset.md5, asset.compressed);
        return;
    } else if (asset.size > 0 && !hasSize(storagePath, asset.size)) {
        // Without an md5 the size is all a manifest says of the file: a file cut short fails.
        log("AssetsManagerEx: %s does not have the %.0f bytes of asset \"%s\"", storagePath.c_str(), asset.size,
            assetId.c_str());
        onAssetFailed(assetId, kVerificationFailed, 0, 0);
        return;
    }
    acceptDownloadedFile(assetId, storagePath, asset.compressed);
}

void AssetsManagerEx::onDownloadError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                      const std::string& errorStr)
{
    if (!isOwnDownload(task.identifier)) {
        onAssetFailed(task.identifier, errorStr, errorCode, errorCodeInternal);
        return;
    }
    // Failing to get the version file does not end the update: the manifest is fetched all the
    // same. Only a failure of the manifest itself breaks it.
    if (task.identifier == VERSION_ID) {
        _currentState = State::MANIFEST_PENDING;
        fetchManifestFile();
        return;
    }
    sendUpdateEvent(EventAssetsManagerEx::EventCode::MANIFEST_FETCH_ERROR, MANIFEST_ID, errorStr, errorCode,
                    errorCodeInternal);
    _currentState = State::UPDATE_BROKEN;
}

void AssetsManagerEx::acceptDownloadedFile(const std::string& assetId, const std::string& path, bool compressed)
{
    if (compressed) {
        decompressDownloadedZip(assetId, path);
    } else {
        onAssetSucceeded(assetId);
    }
}

// Settles a unit as done. The slot taken in startQueuedDownloads is given back only here and in
// onAssetFailed, so a file being checked or unpacked still counts against _maxConcurrentTask.
void AssetsManagerEx::onAssetSucceeded(const std::string& assetId)
{
    if (_tempManifest) {
        _tempManifest->markAssetState(assetId, FETCHED);
    }
    // A unit that failed before and now succeeds must leave this map, or onAllUnitsDone would
    // still end the pass as incomplete.
    _unitsFailed.erase(assetId);
    if (_unitsToFetch.count(assetId) != 0) {
        --_filesRemaining;
        // Counts settled units: with 8 in total and 2 remaining this is 75. A failed unit also
        // lowers _filesRemaining, so it is included from the next success on.
        _percentByFile = static_cast<float>(_filesTotal - _filesRemaining) * 100.0f / static_cast<float>(_filesTotal);
        sendUpdateEvent(EventAssetsManagerEx::EventCode::PROGRESS);
    }
    sendUpdateEvent(EventAssetsManagerEx::EventCode::ASSET_DONE, assetId);
    _runningDownloads = std::max(_runningDownloads - 1, 0);
    startQueuedDownloads();
}

void AssetsManagerEx::onAssetFailed(const std::string& assetId, const std::string& message, int errorCode,
                                    int errorCodeInternal)
{
    const auto unit = _unitsToFetch.find(assetId);
    if (unit != _unitsToFetch.end()) {
        // A failure settles the unit too. Otherwise _filesRemaining would never reach zero and the
        // pass could not end; _unitsFailed is what remembers that it went wrong.
        --_filesRemaining;
        _unitsFailed.emplace(unit->second.assetId, unit->second);
    }
    sendUpdateEvent(EventAssetsManagerEx::EventCode::ASSET_ERROR, assetId, message, errorCode, errorCodeInternal);
    if (_tempManifest) {
        // Takes back the IN_PROGRESS mark, so that the working manifest, when saved, does not list
        // the file as under way.
        _tempManifest->markAssetState(assetId, NOT_STARTED);
    }
    _runningDownloads = std::max(_runningDownloads - 1, 0);
    startQueuedDownloads();
}

void AssetsManagerEx::onAllUnitsDone()
{
    if (_unitsFailed.empty()) {
        if (_currentState == State::UPDATE_RUNNING) {
            finishUpdate();
        }
        return;
    }
    if (_tempManifest) {
        _tempManifest->writeToFile(_workingManifestPath);
    }
    // Set before the event goes out, since downloadFailedAssets accepts a retry only in this
    // state.
    _currentState = State::UPDATE_BROKEN;
    sendUpdateEvent(EventAssetsManagerEx::EventCode::UPDATE_INCOMPLETE);
}

void AssetsManagerEx::downloadFailedAssets()
{
    if (!_initialised) {
        sendUpdateEvent(EventAssetsManagerEx::EventCode::LOCAL_MANIFEST_MISSING);
        return;
    }
    if (_currentState != State::UPDATE_BROKEN) {
        log("AssetsManagerEx: downloadFailedAssets ignored: no update pass has ended with failures (state %d)",
            static_cast<int>(_currentState));
        return;
    }
    update(); // a retry, as update() makes it
}

void AssetsManagerEx::verifyDownloadedMd5(const std::string& assetId, const std::string& path, const std::string& md5,
                                          bool compressed)
{
    // A failed allocation gives null, which runFileJob handles; succeeded is left at its default,
    // false.
    runFileJob(new (std::nothrow) FileJob{FileJob::Kind::CHECK_MD5, assetId, path, md5, compressed});
}

void AssetsManagerEx::decompressDownloadedZip(const std::string& assetId, const std::string& zipFile)
{
    runFileJob(new (std::nothrow) FileJob{FileJob::Kind::UNZIP, assetId, zipFile, std::string(), true});
}

void AssetsManagerEx::runFileJob(FileJob* job)
{
    AsyncTaskPool* pool = job ? AsyncTaskPool::getInstance() : nullptr;
    if (!pool) {
        log("AssetsManagerEx: no memory or no worker to check a downloaded file");
        delete job;
        return;
    }
    // Kept alive until the job's completion has run on the main thread.
    retain();
    // The worker touches only the job and its file. The manager's maps, counters and manifests
    // change in finishFileJob, on the main thread, so they need no locking against this task.
    pool->enqueue(AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr, [this, job] {
        if (job->kind == FileJob::Kind::CHECK_MD5) {
            job->succeeded = md5MatchesFile(job->file, job->md5);
        } else {
            job->succeeded = unzipPackage(job->file);
            // The package goes whether or not it unpacked; only its contents are of use.
            std::remove(job->file.c_str());
        }
        // The main queue runs it at once, not at the next frame: waiting a frame for every file
        // would bound an update that downloads one file at a time to a file per frame.
        MainQueue::post([this, job] { finishFileJob(job); });
    });
}

void AssetsManagerEx::finishFileJob(FileJob* job)
{
    // Frees the job on every path below, while job stays usable until the end of the method.
    std::unique_ptr<FileJob> finished(job);
    if (job->kind == FileJob::Kind::CHECK_MD5) {
        if (job->succeeded) {
            // For a package this queues a second job, UNZIP, with its own retain(), so the
            // release() below does not end the manager's life under it.
            acceptDownloadedFile(job->assetId, job->file, job->compressed);
        } else {
            log("AssetsManagerEx: %s does not match the md5 of asset \"%s\"", job->file.c_str(), job->assetId.c_str());
            onAssetFailed(job->assetId, kVerificationFailed, 0, 0);
        }
    } else if (job->succeeded) {
        onAssetSucceeded(job->assetId);
    } else {
        const std::string message = "Unable to decompress file " + job->file;
        fileUtils()->removeFile(job->file);
        sendUpdateEvent(EventAssetsManagerEx::EventCode::UNPACK_ERROR, "", message);
        // Listeners get two events for a package that does not unpack: UNPACK_ERROR above, then
        // ASSET_ERROR from here, which also settles the unit.
        onAssetFailed(job->assetId, message, 0, 0);
    }
    // Pairs with the retain() in runFileJob and must stay last: it may drop the final reference,
    // after which no member may be used.
    release();
}

} // namespace extension
} // namespace qf
