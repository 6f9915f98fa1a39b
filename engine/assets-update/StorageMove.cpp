#include "assets-update/StorageMove.h"

#include "assets-update/DurableFiles.h"
#include "assets-update/PathConfinement.h"
#include "core/base/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace qf {
namespace extension {

namespace {

namespace fs = std::filesystem;

const char* const kManifestFileName = "project.manifest";
// Written before the move first changes the storage folder, removed once the manifest is moved: the
// files the move installs, each followed by a NUL (no path holds one).
const char* const kMoveBegunFileName = "project.manifest.moving";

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
// listed: an update makes none), without the move's own files; false when the folder cannot be read
// whole.
bool listTree(const std::string& folder, std::vector<std::string>* files, std::vector<std::string>* folders)
{
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::file_type type = entry->symlink_status(error).type();
        const std::string relative = entry->path().lexically_relative(folder).generic_string();
        if (type == fs::file_type::directory) {
            folders->push_back(relative + "/");
        } else if (type == fs::file_type::regular && relative != kManifestFileName &&
                   relative.rfind(kMoveBegunFileName, 0) != 0) { // the record, or its part written when cut
            files->push_back(relative);
        }
    }
    return !error;
}

bool exists(const std::string& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool isFolder(const std::string& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

std::string foldedCase(const std::string& path)
{
    std::string folded = path;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return folded;
}

bool sameFile(const std::string& first, const std::string& second)
{
    struct stat firstInfo;
    struct stat secondInfo;
    return lstat(first.c_str(), &firstInfo) == 0 && lstat(second.c_str(), &secondInfo) == 0 &&
           firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino;
}

// The files the move installs: as the first attempt found them in the temporary folder (a later one
// finds only those not moved yet), recorded before it changed anything.
bool recordMoveBegun(const std::string& tempFolder, const std::vector<std::string>& files,
                     std::vector<std::string>* installs)
{
    const std::string path = tempFolder + kMoveBegunFileName;
    if (exists(path)) {
        std::ifstream record(path, std::ios::binary);
        for (std::string file; std::getline(record, file, '\0');) {
            installs->push_back(file);
        }
        installs->insert(installs->end(), files.begin(), files.end());
        return !record.bad();
    }
    std::string record;
    for (const std::string& file : files) {
        record += file;
        record += '\0';
    }
    *installs = files;
    return replaceFile(path, record, true);
}

// Removes what stands at storageFolder + relative when it is not of the kind the move puts there.
bool clearTheWay(const std::string& storageFolder, const std::string& relative, bool folderGoesThere)
{
    const std::string path = storageFolder + relative;
    std::error_code error;
    const fs::file_type type = fs::symlink_status(path, error).type();
    if (type == fs::file_type::not_found || (type == fs::file_type::directory) == folderGoesThere) {
        return true;
    }
    if (interrupted(relative)) {
        errno = EINTR;
        return false;
    }
    fs::remove_all(path, error);
    errno = error.value();
    return !error;
}

// One move of the temporary folder into the storage folder; each step logs why it failed.
class Move {
public:
    Move(const std::string& tempFolder, const std::string& storageFolder) : _temp(tempFolder), _storage(storageFolder)
    {
    }

    bool placeFolders(const std::vector<std::string>& folders)
    {
        for (const std::string& folder : folders) {
            const std::string relative = folder.substr(0, folder.size() - 1);
            std::error_code error;
            if (!clearTheWay(_storage, relative, true)) {
                return fail("cannot clear the way for the folder " + _storage + relative, errno);
            }
            fs::create_directory(_storage + relative, error);
            if (error) {
                return fail("cannot make the folder " + _storage + relative, error.value());
            }
        }
        return true;
    }

    bool moveFiles(const std::vector<std::string>& files)
    {
        for (const std::string& relative : files) {
            if (!clearTheWay(_storage, relative, false)) {
                return fail("cannot clear the way for " + _storage + relative, errno);
            }
            if (interrupted(relative)) {
                return fail("stopped before moving " + _temp + relative, EINTR);
            }
            const std::string from = _temp + relative;
            const std::string to = _storage + relative;
            // Renamed, a file keeps what it holds: it must be on disk before the manifest names it.
            if (!syncToDisk(from) || std::rename(from.c_str(), to.c_str()) != 0) {
                return fail("cannot move " + from + " to " + to, errno);
            }
        }
        return true;
    }

    // Removes the old files that the new version neither lists nor installs, and the folders that
    // leaves empty (unless the update makes them).
    bool removeDropped(const std::vector<std::string>& oldFiles, const std::vector<std::string>& newFiles,
                       const std::vector<std::string>& installs, const std::vector<std::string>& updateFolders)
    {
        std::unordered_set<std::string> kept(newFiles.begin(), newFiles.end());
        kept.insert(installs.begin(), installs.end());
        std::unordered_map<std::string, std::vector<std::string>> keptByFoldedCase;
        for (const std::string& path : kept) {
            keptByFoldedCase[foldedCase(path)].push_back(path);
        }
        std::unordered_set<std::string> foldersKept;
        for (const std::string& folder : updateFolders) {
            foldersKept.insert(folder.substr(0, folder.size() - 1));
        }
        std::unordered_set<std::string> changedFolders;
        for (const std::string& relative : oldFiles) {
            const std::string path = _storage + relative;
            if (kept.count(relative) != 0 || !staysInsideFolder(relative) || !exists(path) || isFolder(path) ||
                isSameAsKept(relative, keptByFoldedCase)) {
                continue;
            }
            if (interrupted(relative)) {
                return fail("stopped before removing " + path, EINTR);
            }
            if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
                return fail("cannot remove " + path + ", which the new version drops", errno);
            }
            changedFolders.insert(removeEmptiedFolders(relative, foldersKept));
        }
        for (const std::string& folder : changedFolders) {
            syncToDisk(folder);
        }
        return true;
    }

    bool commit(const std::vector<std::string>& folders)
    {
        for (const std::string& folder : folders) {
            syncToDisk(_storage + folder);
        }
        syncToDisk(_storage);
        if (interrupted(kManifestFileName)) {
            return fail("stopped before moving the new manifest", EINTR);
        }
        if (!renameDurably(_temp + kManifestFileName, _storage + kManifestFileName)) {
            return fail("cannot move the new manifest into " + _storage, errno);
        }
        std::remove((_temp + kMoveBegunFileName).c_str());
        return true;
    }

private:
    bool isSameAsKept(const std::string& relative,
                      const std::unordered_map<std::string, std::vector<std::string>>& keptByFoldedCase) const
    {
        const auto twins = keptByFoldedCase.find(foldedCase(relative));
        return twins != keptByFoldedCase.end() &&
               std::any_of(twins->second.begin(), twins->second.end(), [&](const std::string& twin) {
                   return sameFile(_storage + relative, _storage + twin);
               });
    }

    // Removes the folders of a removed file that it left empty, up to the storage folder; returns the
    // folder whose entries changed last.
    std::string removeEmptiedFolders(const std::string& removedFile, const std::unordered_set<std::string>& foldersKept)
    {
        std::string folder = removedFile;
        for (;;) {
            const std::string above = parentFolder(folder);
            if (above == folder) {
                return _storage;
            }
            folder = above;
            if (foldersKept.count(folder) != 0 || rmdir((_storage + folder).c_str()) != 0) {
                return _storage + folder;
            }
        }
    }

    bool fail(const std::string& what, int error)
    {
        log("AssetsManagerEx: %s (%s); the update's move stops here, and is completed by a retry or the next start",
            what.c_str(), std::strerror(error));
        return false;
    }

    std::string _temp;
    std::string _storage;
};

} // namespace

void setStorageMoveInterruption(std::function<bool(const std::string& relativePath)> hook)
{
    interruption() = std::move(hook);
}

bool storageHoldsPartOfMove(const std::string& tempFolder)
{
    return exists(tempFolder + kMoveBegunFileName) && exists(tempFolder + kManifestFileName);
}

StorageMoveResult moveUpdateIntoStorage(const std::string& tempFolder, const std::string& storageFolder,
                                        const std::vector<std::string>& oldFiles,
                                        const std::vector<std::string>& newFiles)
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> installs;
    if (!listTree(tempFolder, &files, &folders) || !recordMoveBegun(tempFolder, files, &installs)) {
        log("AssetsManagerEx: cannot list %s or record its move (%s); the update is not moved into place",
            tempFolder.c_str(), std::strerror(errno));
        return storageHoldsPartOfMove(tempFolder) ? StorageMoveResult::CUT_SHORT : StorageMoveResult::NOT_STARTED;
    }
    Move move(tempFolder, storageFolder);
    const bool moved = move.placeFolders(folders) && move.moveFiles(files) &&
                       move.removeDropped(oldFiles, newFiles, installs, folders) && move.commit(folders);
    return moved ? StorageMoveResult::MOVED : StorageMoveResult::CUT_SHORT;
}

} // namespace extension
} // namespace qf
