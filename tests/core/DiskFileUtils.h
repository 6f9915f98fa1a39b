#pragma once

#include "core/files/FileUtils.h"

#include <sys/stat.h>

#include <atomic>
#include <string>

namespace qf::test {

// A platform-free file service for tests: every name is looked up in the file system (relative
// ones from the working folder), and the writable path is whatever the test sets.
class DiskFileUtils : public FileUtils {
public:
    // Installs a fresh, initialised instance (of Files, a kind of DiskFileUtils) as the singleton;
    // the test must call FileUtils::destroyInstance when done.
    template <class Files = DiskFileUtils>
    static Files* install(const std::string& resourceRoot = "")
    {
        auto* files = new Files();
        files->setDefaultResourceRootPath(resourceRoot);
        files->init();
        FileUtils::setDelegate(files);
        return files;
    }

    std::string getWritablePath() const override { return _writablePath; }

    // Lets a test send one path's reads elsewhere (to provoke open failures).
    std::string getSuitableFOpen(const std::string& path) const override
    {
        return path == redirectedPath ? redirectTarget : path;
    }

    using FileUtils::getNewFilename;
    using FileUtils::isDirectoryExistInternal;

    std::string redirectedPath;
    std::string redirectTarget;
    mutable std::atomic<int> existenceChecks{0};

protected:
    bool isFileExistInternal(const std::string& path) const override
    {
        ++existenceChecks;
        struct stat info;
        return !path.empty() && stat(path.c_str(), &info) == 0;
    }
};

} // namespace qf::test
