#pragma once

#include "network/Downloader.h"

#include <memory>

namespace qf {
namespace network {

class DownloaderAppleImpl;

// The handle of one task's transfer in the URL session: the session task of a data task or of a
// file task (0 for the other kind). Nothing uses it after creation.
class DownloadTaskApple : public IDownloadTask {
public:
    uint64_t dataTask = 0;
    uint64_t downloadTask = 0;
};

// The downloader's platform implementation over the URL session (UrlSession). Main thread only.
class DownloaderApple : public IDownloaderImpl {
public:
    explicit DownloaderApple(const DownloaderHints& hints);
    // Stops every transfer (file tasks keep their resume data); no notification follows.
    ~DownloaderApple() override;

    IDownloadTask* createPlatformTask(const std::shared_ptr<const DownloadTask>& task) override;

private:
    std::unique_ptr<DownloaderAppleImpl> _appleImpl;
};

} // namespace network
} // namespace qf
