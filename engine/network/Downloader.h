#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qf {
namespace network {

struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks = 0; // tasks started before further ones queue
    uint32_t timeoutInSeconds = 0;          // 0 keeps the platform's timeout
    std::string tempFileNameSuffix;         // names the file that keeps a file task's resume data
};

// The platform's handle for one transfer.
class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

// One download. A data task has an empty storagePath; a file task writes to it.
class DownloadTask {
public:
    virtual ~DownloadTask() = default;

    std::string identifier;
    std::string requestURL;
    std::string storagePath;
    std::unique_ptr<IDownloadTask> platformTask; // null when the task was rejected
};

// The platform side of a Downloader: performs the transfers and reports each one's progress and its
// single end through the two functions, on the main thread.
class IDownloaderImpl {
public:
    // Moves body bytes the implementation holds into buffer (at most length); returns how many.
    using TransferDataToBuffer = std::function<int64_t(void* buffer, int64_t length)>;
    using ProgressFunction = std::function<void(const DownloadTask& task, int64_t bytesReceived,
                                                int64_t totalBytesReceived, int64_t totalBytesExpected,
                                                const TransferDataToBuffer& transfer)>;
    // errorCode 0 is success; data holds a data task's whole body and may be taken by the callee.
    using FinishFunction = std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                                              const std::string& errorStr, std::vector<unsigned char>& data)>;

    virtual ~IDownloaderImpl() = default;

    // Starts or queues the task's transfer; the handle returned belongs to the task. Never calls
    // back before it returns.
    virtual IDownloadTask* createPlatformTask(const std::shared_ptr<const DownloadTask>& task) = 0;

    ProgressFunction onProgress;
    FinishFunction onFinish;
};

// Downloads into memory (data tasks) or into files (file tasks) in the background. Not reference
// counted: the creator owns it. Main thread only; every callback runs on the main thread, never
// inside a create call except the error of a rejected task, and never after destruction. Do not
// delete a downloader from inside one of its callbacks: defer it to a later pass of the main loop.
//
// Result codes of onTaskError: -1 invalid parameters ("URL or is empty." / "URL or storage path is
// empty."), -2 the file could not be put at its storage path (system error code and text), -3 the
// transfer failed (library error code and text, or a file task answered with status 400 or more:
// "Downloader: Failed to download %s with status code (%d)", credentials left out of the URL).
//
// A file task cut short (the downloader destroyed, or a transfer failure) keeps what it received in
// the file named by its storage path followed by the hints' suffix, when the server gave a validator
// (ETag or Last-Modified) to resume against; the next file task for that storage path continues from
// it and the file becomes the storage path's file on success.
class Downloader final {
public:
    using DataTaskSuccess = std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)>;
    using FileTaskSuccess = std::function<void(const DownloadTask& task)>;
    using TaskProgress = std::function<void(const DownloadTask& task, int64_t bytesReceived,
                                            int64_t totalBytesReceived, int64_t totalBytesExpected)>;
    using TaskError = std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                                         const std::string& errorStr)>;

    // 6 tasks, 45 seconds, ".tmp".
    static const DownloaderHints& defaultHints();
    // With the default hints.
    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    // Stops the running transfers (file tasks keep their resume data); no callback follows.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Empty when the URL is empty (reported to onTaskError before returning).
    std::shared_ptr<const DownloadTask> createDownloadDataTask(const std::string& srcUrl,
                                                               const std::string& identifier = "");
    // Empty when the URL or the storage path is empty (reported to onTaskError before returning).
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl, const std::string& storagePath,
                                                               const std::string& identifier = "");

    // An empty function removes the callback.
    void setOnFileTaskSuccess(const FileTaskSuccess& callback) { onFileTaskSuccess = callback; }
    void setOnTaskProgress(const TaskProgress& callback) { onTaskProgress = callback; }
    void setOnTaskError(const TaskError& callback) { onTaskError = callback; }

    // For a file task bytesReceived is what was written since the last report; for a data task it is
    // everything received so far. totalBytesExpected is -1 while the size is unknown.
    DataTaskSuccess onDataTaskSuccess;
    FileTaskSuccess onFileTaskSuccess;
    TaskProgress onTaskProgress;
    TaskError onTaskError;
    // Once for every task a create call returned, after its success or error callback: for an
    // owner that keeps the downloader while tasks are under way. A rejected task never ends here.
    std::function<void(const DownloadTask& task)> onTaskEnded;

private:
    std::shared_ptr<const DownloadTask> createTask(const std::string& srcUrl, const std::string& storagePath,
                                                   const std::string& identifier, bool isFileTask);

    std::unique_ptr<IDownloaderImpl> _impl;
};

} // namespace network
} // namespace qf
