/*
 * Presents downloads as tasks with callbacks and leaves the transfer itself to DownloaderApple. A
 * create call checks its arguments, fills in a DownloadTask and asks the implementation for the
 * platform part. Progress and outcome come back through two lambdas, which choose the public
 * callback to run and skip one that is not set.
 */
#include "network/Downloader.h"

#include "network/DownloaderApple.h"

#include <new>

namespace qf {
namespace network {

namespace {

const DownloaderHints kDefaultHints{6, 45, ".tmp"};

} // namespace

const DownloaderHints& Downloader::defaultHints()
{
    return kDefaultHints;
}

Downloader::Downloader() : Downloader(kDefaultHints) {}

Downloader::Downloader(const DownloaderHints& hints) : _impl(new DownloaderApple(hints))
{
    // Both lambdas hold this, so the Downloader must stay at its address for as long as _impl can
    // call them. The buffer-transfer argument is not passed on.
    _impl->onProgress = [this](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                               int64_t totalBytesExpected, const IDownloaderImpl::TransferDataToBuffer&) {
        if (onTaskProgress) {
            onTaskProgress(task, bytesReceived, totalBytesReceived, totalBytesExpected);
        }
    };
    _impl->onFinish = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                             const std::string& errorStr, std::vector<unsigned char>& data) {
        // One outcome callback is chosen, then onTaskEnded follows for success and failure alike.
        // A non-empty storage path marks a file task, which createTask makes sure of. The outcome
        // callbacks must not delete the Downloader, because onTaskEnded is still read after them.
        if (errorCode != 0) {
            if (onTaskError) {
                onTaskError(task, errorCode, errorCodeInternal, errorStr);
            }
        } else if (!task.storagePath.empty()) {
            if (onFileTaskSuccess) {
                onFileTaskSuccess(task);
            }
        } else if (onDataTaskSuccess) {
            onDataTaskSuccess(task, data);
        }
        if (onTaskEnded) {
            onTaskEnded(task);
        }
    };
}

Downloader::~Downloader()
{
    // The implementation goes first, so that no notification reaches the callbacks below.
    _impl.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(const std::string& srcUrl,
                                                                       const std::string& identifier)
{
    // The empty path is what later sends the result to onDataTaskSuccess.
    return createTask(srcUrl, std::string(), identifier, false);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier)
{
    return createTask(srcUrl, storagePath, identifier, true);
}

std::shared_ptr<const DownloadTask> Downloader::createTask(const std::string& srcUrl, const std::string& storagePath,
                                                           const std::string& identifier, bool isFileTask)
{
    std::shared_ptr<DownloadTask> task(new (std::nothrow) DownloadTask());
    if (!task) {
        return nullptr;
    }
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    task->identifier = identifier;
    const bool accepted = !srcUrl.empty() && (!isFileTask || !storagePath.empty());
    if (!accepted) {
        if (onTaskError) {
            // Runs before the create call returns, and onTaskEnded does not follow. The task is
            // freed on return, so the callback must not keep the reference.
            onTaskError(*task, -1, 0, isFileTask ? "URL or storage path is empty." : "URL or is empty.");
        }
        return nullptr;
    }
    // Comes after the request fields are set, because the implementation receives the task here.
    // The task owns the platform part it gets back.
    task->platformTask.reset(_impl->createPlatformTask(task));
    return task;
}

} // namespace network
} // namespace qf
