/*
 * Runs a downloader's tasks on the shared URL session and passes progress and endings back to the
 * owner. A task gets an identifier and an entry in a dictionary, then starts at once or waits in a
 * queue; the session reports by that identifier, and a completion removes the entry, frees a slot
 * and lets waiting tasks start. Requests and posted closures reach the delegate through a shared
 * link whose pointer is cleared on destruction, so whatever arrives later finds nobody to call.
 * The running count, queue and dictionary have no lock and belong to the main thread.
 */
#include "network/DownloaderApple.h"

#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "network/DownloaderAppleImpl.h"
#include "network/Uri.h"
#include "platform/ios/MainQueue.h"

#include <algorithm>
#include <new>
#include <utility>

namespace qf {
namespace network {

namespace {

// The session keeps a data task's body until the task ends: nothing is held here to hand over.
const IDownloaderImpl::TransferDataToBuffer kNothingHeld = [](void*, int64_t) -> int64_t { return 0; };
// File tasks pass this empty function. Calling an empty std::function throws, so a receiver must
// test it first.
const IDownloaderImpl::TransferDataToBuffer kNoTransfer;

// "file:///a/b" names /a/b; a relative path lies in the writable folder (the user's documents).
std::string resolvedStoragePath(const std::string& storagePath)
{
    static const std::string kFileScheme = "file://";
    if (storagePath.compare(0, kFileScheme.size(), kFileScheme) == 0) {
        return storagePath.substr(kFileScheme.size());
    }
    FileUtils* fileUtils = FileUtils::getInstance();
    // front() needs a path that is not empty; startTask calls this function for such paths only.
    if (storagePath.front() == '/' || !fileUtils) {
        return storagePath;
    }
    return fileUtils->getWritablePath() + storagePath;
}

} // namespace

DownloaderApple::DownloaderApple(const DownloaderHints& hints) : _appleImpl(new DownloaderAppleImpl(this, hints)) {}

DownloaderApple::~DownloaderApple()
{
    // Runs while the inherited callbacks still exist, and detaches the implementation from them
    // before they are destroyed.
    _appleImpl->doDestroy();
}

IDownloadTask* DownloaderApple::createPlatformTask(const std::shared_ptr<const DownloadTask>& task)
{
    const bool isFileTask = !task->storagePath.empty();
    const uint64_t sessionTask = isFileTask ? _appleImpl->createFileTask(task) : _appleImpl->createDataTask(task);
    auto* handle = new (std::nothrow) DownloadTaskApple();
    if (handle) {
        (isFileTask ? handle->downloadTask : handle->dataTask) = sessionTask;
    }
    return handle;
}

// The link is a shared pointer to a plain delegate pointer: its holders share one pointee, so a
// single assignment in doDestroy detaches them all.
DownloaderAppleImpl::DownloaderAppleImpl(DownloaderApple* outer, const DownloaderHints& hints)
    : _outer(outer)
    , _hints(hints)
    , _downloadSession(UrlSession::shared())
    , _link(std::make_shared<UrlSessionDelegate*>(static_cast<UrlSessionDelegate*>(this)))
{
}

DownloaderAppleImpl::~DownloaderAppleImpl()
{
    doDestroy();
}

uint64_t DownloaderAppleImpl::createDataTask(const std::shared_ptr<const DownloadTask>& task)
{
    return createTask(task);
}

uint64_t DownloaderAppleImpl::createFileTask(const std::shared_ptr<const DownloadTask>& task)
{
    return createTask(task);
}

uint64_t DownloaderAppleImpl::createTask(const std::shared_ptr<const DownloadTask>& task)
{
    const uint64_t taskId = UrlSession::nextTaskId();
    // The entry must exist before startTask, which looks the task up and does nothing when it is
    // missing.
    _taskDict.emplace(taskId, DownloadTaskWrapper(task));
    // At least 1, because only a completion drains the queue: with a limit of 0 the first task
    // would wait forever. With 6, the seventh task waits while six run.
    const size_t limit = std::max<size_t>(_hints.countOfMaxProcessingTasks, 1);
    if (_runningTasks >= limit) {
        _taskQueue.push_back(taskId);
    } else {
        startTask(taskId);
    }
    return taskId;
}

void DownloaderAppleImpl::startTask(uint64_t taskId)
{
    const DownloadTaskWrapper* wrapper = wrapperFor(taskId);
    if (!wrapper) {
        return;
    }
    // Counted even when there is no session, since the posted failure ends in
    // sessionTaskDidComplete, which takes one off again.
    ++_runningTasks;
    if (!_downloadSession) {
        // Posted because createPlatformTask must not call back before it returns. The closure
        // holds the link, not this, as the downloader may be gone when it runs.
        MainQueue::post([link = _link, taskId] {
            UrlSessionResult result;
            result.errorCode = -3;
            result.errorText = "The download thread could not be started";
            if (UrlSessionDelegate* delegate = *link) {
                delegate->sessionTaskDidComplete(taskId, result);
            }
        });
        return;
    }
    const DownloadTask& task = wrapper->get();
    UrlSession::TaskRequest request;
    request.taskId = taskId;
    request.url = task.requestURL;
    request.storagePath = task.storagePath.empty() ? std::string() : resolvedStoragePath(task.storagePath);
    request.resumeSuffix = _hints.tempFileNameSuffix;
    request.timeoutSeconds = _hints.timeoutInSeconds;
    request.delegate = _link;
    _downloadSession->resume(std::move(request));
}

void DownloaderAppleImpl::startWaitingTasks()
{
    const size_t limit = std::max<size_t>(_hints.countOfMaxProcessingTasks, 1);
    while (_runningTasks < limit && !_taskQueue.empty()) {
        const uint64_t taskId = _taskQueue.front();
        _taskQueue.pop_front();
        startTask(taskId);
    }
}

DownloadTaskWrapper* DownloaderAppleImpl::wrapperFor(uint64_t taskId)
{
    const auto found = _taskDict.find(taskId);
    return found == _taskDict.end() ? nullptr : &found->second;
}

void DownloaderAppleImpl::doDestroy()
{
    // A null owner also marks that this has run, so the destructor's second call does nothing.
    if (!_outer) {
        return;
    }
    _outer = nullptr;
    *_link = nullptr;
    _taskQueue.clear();
    // The link was cleared first, so a notification caused by the cancelling finds no delegate.
    if (_downloadSession) {
        _downloadSession->invalidateAndCancel(_link);
    }
    _taskDict.clear();
}

void DownloaderAppleImpl::sessionTaskDidReceiveData(uint64_t taskId, int64_t totalBytesReceived,
                                                    int64_t totalBytesExpected)
{
    DownloadTaskWrapper* wrapper = wrapperFor(taskId);
    if (!wrapper || !_outer) {
        return;
    }
    // Nothing of a data task is handed over before its end, so both counts are equal: chunks of
    // 100 and 50 bytes report 100 and 100, then 150 and 150.
    wrapper->bytesReceived = totalBytesReceived;
    wrapper->totalBytesReceived = totalBytesReceived;
    if (_outer->onProgress) {
        _outer->onProgress(wrapper->get(), wrapper->bytesReceived, wrapper->totalBytesReceived, totalBytesExpected,
                           kNothingHeld);
    }
}

void DownloaderAppleImpl::sessionTaskDidWriteData(uint64_t taskId, int64_t bytesWritten, int64_t totalBytesWritten,
                                                  int64_t totalBytesExpected)
{
    DownloadTaskWrapper* wrapper = wrapperFor(taskId);
    if (!wrapper || !_outer) {
        return;
    }
    wrapper->totalBytesReceived = totalBytesWritten;
    if (_outer->onProgress) {
        _outer->onProgress(wrapper->get(), bytesWritten, totalBytesWritten, totalBytesExpected, kNoTransfer);
    }
}

void DownloaderAppleImpl::sessionTaskDidResume(uint64_t taskId, int64_t offset)
{
    if (const DownloadTaskWrapper* wrapper = wrapperFor(taskId)) {
        log("[TODO]DownloaderAppleImpl downloadTask: \"%s\" didResumeAtOffset: %lld",
            Uri::withoutCredentials(wrapper->get().requestURL).c_str(), static_cast<long long>(offset));
    }
}

void DownloaderAppleImpl::sessionTaskDidComplete(uint64_t taskId, UrlSessionResult& result)
{
    // The entry is the proof that a task is still open: a second completion for the same
    // identifier finds none and changes neither the count nor the owner's state.
    const auto found = _taskDict.find(taskId);
    if (found == _taskDict.end()) {
        return;
    }
    // Moved out before the erase, so that the task's data outlives its entry and is still valid
    // during onFinish.
    const DownloadTaskWrapper wrapper = std::move(found->second);
    _taskDict.erase(found);
    // Stops at 0 because the count is unsigned and would wrap to a huge value, after which no task
    // could start.
    _runningTasks = _runningTasks > 0 ? _runningTasks - 1 : 0;
    // Older waiting tasks start before any task the owner's callback may create.
    startWaitingTasks();
    // Comes last, when the dictionary, count and queue are settled, since the callback may create
    // tasks. The body is passed as a mutable reference so that the callee can take it without a
    // copy.
    if (_outer && _outer->onFinish) {
        _outer->onFinish(wrapper.get(), result.errorCode, result.errorCodeInternal, result.errorText, result.body);
    }
}

} // namespace network
} // namespace qf
