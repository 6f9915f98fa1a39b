#pragma once

#include "network/Downloader.h"
#include "network/UrlSession.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

namespace qf {
namespace network {

class DownloaderApple;

// One task of the downloader while it waits or runs: the downloader's share of the task and the body
// bytes counted so far.
class DownloadTaskWrapper {
public:
    explicit DownloadTaskWrapper(const std::shared_ptr<const DownloadTask>& task) : _task(task) {}

    const DownloadTask& get() const { return *_task; }

    int64_t bytesReceived = 0;      // body bytes held and not handed over
    int64_t totalBytesReceived = 0; // body bytes received so far

private:
    std::shared_ptr<const DownloadTask> _task;
};

// The session's delegate for one downloader: starts its tasks on the session, at most the hints'
// countOfMaxProcessingTasks at a time (1 when that is 0) with the rest waiting in creation order, and
// turns the session's notifications into the owner's onProgress and onFinish. Main thread only.
class DownloaderAppleImpl : private UrlSessionDelegate {
public:
    DownloaderAppleImpl(DownloaderApple* outer, const DownloaderHints& hints);
    // Runs doDestroy when it has not run.
    ~DownloaderAppleImpl() override;

    const DownloaderHints& getHints() const { return _hints; }

    // Each returns the new session task's identifier.
    uint64_t createDataTask(const std::shared_ptr<const DownloadTask>& task);
    uint64_t createFileTask(const std::shared_ptr<const DownloadTask>& task);

    // Detaches from the owner and stops every task; file tasks keep their resume data.
    void doDestroy();

private:
    uint64_t createTask(const std::shared_ptr<const DownloadTask>& task);
    void startTask(uint64_t taskId);
    void startWaitingTasks();
    // The wrapper of a task, or null.
    DownloadTaskWrapper* wrapperFor(uint64_t taskId);

    void sessionTaskDidReceiveData(uint64_t taskId, int64_t totalBytesReceived, int64_t totalBytesExpected) override;
    void sessionTaskDidWriteData(uint64_t taskId, int64_t bytesWritten, int64_t totalBytesWritten,
                                 int64_t totalBytesExpected) override;
    void sessionTaskDidResume(uint64_t taskId, int64_t offset) override;
    void sessionTaskDidComplete(uint64_t taskId, UrlSessionResult& result) override;

    DownloaderApple* _outer;
    DownloaderHints _hints;
    std::deque<uint64_t> _taskQueue; // tasks waiting to start, oldest first
    size_t _runningTasks = 0;
    std::unordered_map<uint64_t, DownloadTaskWrapper> _taskDict;
    UrlSession* _downloadSession;
    UrlSession::DelegateLink _link;
};

} // namespace network
} // namespace qf
