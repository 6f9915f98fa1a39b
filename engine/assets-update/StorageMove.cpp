#include "assets-update/StorageMove.h"

#include "assets-update/DurableFiles.h"
#include "core/base/Log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qf {
namespace extension {

namespace {

const char* const kManifestFileName = "project.manifest";

std::function<bool(const std::string&)>& interruption()
{
    static std::function<bool(const std::string&)> hook;
    return hook;
}

bool interrupted(const std::string& relativePath)
{
    return interruption() && !interruption()(relativePath);
}

// The regular files and the folders under folder, relative to it (links are not followed, nor
// listed: an update makes none); false when the folder cannot be read whole.
bool listTree(const std::string& folder, std::vector<std::string>* files, std::vector<std::string>* folders)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::file_type type = entry->symlink_status(error).type();
        const std::string relative = entry->path().lexically_relative(folder).generic_string();
        if (type == fs::file_type::directory) {
            folders->push_back(relative + "/");
        } else if (type == fs::file_type::regular) {
            files->push_back(relative);
        }
    }
    return !error;
}

} // namespace

void setStorageMoveInterruption(std::function<bool(const std::string& relativePath)> hook)
{
    interruption() = std::move(hook);
}

bool moveUpdateIntoStorage(const std::string& tempFolder, const std::string& storageFolder)
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
    if (!listTree(tempFolder, &files, &folders)) {
        log("AssetsManagerEx: cannot list %s; the update is not moved into place", tempFolder.c_str());
        return false;
    }
    std::error_code error;
    for (const std::string& folder : folders) {
        std::filesystem::create_directories(storageFolder + folder, error);
    }
    for (const std::string& relative : files) {
        if (relative == kManifestFileName) {
            continue;
        }
        if (interrupted(relative)) {
            return false;
        }
        const std::string from = tempFolder + relative;
        const std::string to = storageFolder + relative;
        // Renamed, a file keeps what it holds: it must be on disk before the manifest names it.
        if (!syncToDisk(from) || std::rename(from.c_str(), to.c_str()) != 0) {
            log("AssetsManagerEx: cannot move %s to %s (%s); the update is finished at the next start",
                from.c_str(), to.c_str(), std::strerror(errno));
            return false;
        }
    }
    for (const std::string& folder : folders) {
        syncToDisk(storageFolder + folder);
    }
    syncToDisk(storageFolder);
    if (interrupted(kManifestFileName)) {
        return false;
    }
    if (!renameDurably(tempFolder + kManifestFileName, storageFolder + kManifestFileName)) {
        log("AssetsManagerEx: cannot move the new manifest into %s (%s); the update is finished at the next start",
            storageFolder.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace extension
} // namespace qf
