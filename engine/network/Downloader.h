#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

} // namespace network
} // namespace qf
