#include "assets-update/StorageMove.h"

#include "assets-update/ConfinedFolder.h"
#include "assets-update/DurableFiles.h"
#include "core/base/Log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace qf {
namespace extension {

namespace {

namespace fs = std::filesystem;

const char* const kManifestFileName = "project.manifest";
// Written before the move first changes the storage folder, removed once the manifest is moved: the
// files the move installs, each followed by a NUL (no path holds one).
const char* const kMoveBegunFileName = "project.manifest.moving";
// Written before the move's first attempt: the files the new version must find in the storage folder
// itself, each followed by a NUL.
const char* const kNeededFileName = "project.manifest.needed";

const char* const kMoveStops = "the update's move stops here, and is completed by a retry or the next start";
const char* const kRemovalStops = "the rest is removed at the next start";
const char* const kAbandonStops = "the storage folder keeps the rest";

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
                   relative.rfind(kMoveBegunFileName, 0) != 0 && // the records, or their parts written when cut
                   relative.rfind(kNeededFileName, 0) != 0) {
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

// The paths a record of the move names; false when it cannot be read.
bool readRecord(const std::string& path, std::vector<std::string>* files)
{
    std::ifstream record(path, std::ios::binary);
    for (std::string file; std::getline(record, file, '\0');) {
        files->push_back(file);
    }
    return !record.bad();
}

bool readMoveRecord(const std::string& tempFolder, std::vector<std::string>* installs)
{
    return readRecord(tempFolder + kMoveBegunFileName, installs);
}

std::string recordOf(const std::vector<std::string>& files)
{
    std::string record;
    for (const std::string& file : files) {
        record += file;
        record += '\0';
    }
    return record;
}

// The files the move installs: as the first attempt found them in the temporary folder (a later one
// finds only those not moved yet), recorded before it changed anything.
bool recordMoveBegun(const std::string& tempFolder, const std::vector<std::string>& files,
                     std::vector<std::string>* installs)
{
    const std::string path = tempFolder + kMoveBegunFileName;
    if (exists(path)) {
        const bool read = readMoveRecord(tempFolder, installs);
        installs->insert(installs->end(), files.begin(), files.end());
        return read;
    }
    *installs = files;
    return replaceFile(path, recordOf(files), true);
}

// The folder holding a relative path; "" for the top.
std::string folderOf(const std::string& relative)
{
    const size_t separator = relative.rfind('/');
    return separator == std::string::npos ? std::string() : relative.substr(0, separator);
}

struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator<(const FileIdentity& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// Changes to the storage folder, made through what truly lies in it; each failure is logged.
class StorageChanges {
public:
    // consequence: what a failure leaves, for its log line.
    StorageChanges(const std::string& storageFolder, const char* consequence)
        : _storage(storageFolder), _consequence(consequence)
    {
    }

    const ConfinedFolder& storage() const { return _storage; }

    // Removes what stands at relative when it is not of the kind the move puts there.
    bool clearTheWay(const std::string& relative, bool folderGoesThere) const
    {
        const fs::file_type type = _storage.typeOf(relative);
        if (type == fs::file_type::not_found || (type == fs::file_type::directory) == folderGoesThere) {
            return true;
        }
        if (interrupted(relative)) {
            return fail("stopped before clearing the way for " + _storage.path() + relative, EINTR);
        }
        return _storage.removeAll(relative) || fail("cannot clear the way for " + _storage.path() + relative, errno);
    }

    // Removes the files of files that keepFile does not keep, and the folders that leaves empty
    // (unless foldersKept holds them); a file removed before (by a move cut short) has its emptied
    // folders removed too. Folders listed stay.
    bool removeFiles(const std::vector<std::string>& files, const std::function<bool(const std::string&)>& keepFile,
                     const std::unordered_set<std::string>& foldersKept)
    {
        for (const std::string& relative : files) {
            const fs::file_type type = _storage.typeOf(relative);
            if (type == fs::file_type::directory || keepFile(relative)) {
                continue;
            }
            if (type != fs::file_type::not_found) {
                if (interrupted(relative)) {
                    return fail("stopped before removing " + _storage.path() + relative, EINTR);
                }
                if (!_storage.removeFile(relative)) {
                    return fail("cannot remove " + _storage.path() + relative, errno);
                }
                _changedFolders.insert(folderOf(relative));
            }
            if (!removeEmptiedFolders(relative, foldersKept)) {
                return false;
            }
        }
        for (const std::string& folder : _changedFolders) {
            _storage.syncToDisk(folder);
        }
        _changedFolders.clear();
        return true;
    }

    bool removeManifest() const
    {
        if (interrupted(kManifestFileName)) {
            return fail("stopped before removing " + _storage.path() + kManifestFileName, EINTR);
        }
        if (!_storage.removeFile(kManifestFileName) || !_storage.syncToDisk("")) {
            return fail("cannot remove " + _storage.path() + kManifestFileName, errno);
        }
        return true;
    }

    bool fail(const std::string& what, int error) const
    {
        log("AssetsManagerEx: %s (%s); %s", what.c_str(), std::strerror(error), _consequence);
        return false;
    }

private:
    // Removes the folders above a removed file that are empty, up to the storage folder.
    bool removeEmptiedFolders(const std::string& removedFile, const std::unordered_set<std::string>& foldersKept)
    {
        for (std::string folder = folderOf(removedFile); !folder.empty() && foldersKept.count(folder) == 0;
             folder = folderOf(folder)) {
            if (!_storage.isEmptyFolder(folder)) {
                return true;
            }
            if (interrupted(folder + "/")) {
                return fail("stopped before removing the emptied folder " + _storage.path() + folder, EINTR);
            }
            if (!_storage.removeEmptyFolder(folder)) {
                return fail("cannot remove the emptied folder " + _storage.path() + folder, errno);
            }
            _changedFolders.insert(folderOf(folder));
        }
        return true;
    }

    ConfinedFolder _storage;
    const char* _consequence;
    std::set<std::string> _changedFolders;
};

// One move of the temporary folder into the storage folder.
class Move {
public:
    Move(const std::string& tempFolder, const std::string& storageFolder)
        : _temp(tempFolder), _changes(storageFolder, kMoveStops)
    {
    }

    bool isOpen() const { return _temp.isOpen() && _changes.storage().isOpen(); }

    bool placeFolders(const std::vector<std::string>& folders) const
    {
        for (const std::string& folder : folders) {
            const std::string relative = folder.substr(0, folder.size() - 1);
            if (!_changes.clearTheWay(relative, true)) {
                return false;
            }
            if (!_changes.storage().makeFolder(relative)) {
                return _changes.fail("cannot make the folder " + _changes.storage().path() + relative, errno);
            }
        }
        return true;
    }

    bool moveFiles(const std::vector<std::string>& files) const
    {
        for (const std::string& relative : files) {
            if (!_changes.clearTheWay(relative, false)) {
                return false;
            }
            if (interrupted(relative)) {
                return _changes.fail("stopped before moving " + _temp.path() + relative, EINTR);
            }
            // Renamed, a file keeps what it holds: it must be on disk before the manifest names it.
            if (!_temp.syncToDisk(relative) || !_changes.storage().moveFrom(_temp, relative)) {
                return _changes.fail("cannot move " + _temp.path() + relative + " to " + _changes.storage().path() +
                                         relative,
                                     errno);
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
        // What the kept paths name on disk: another spelling of one (a name differing in letter case
        // on a volume that ignores case) is the same file.
        std::set<FileIdentity> keptFiles;
        for (const std::string& path : kept) {
            FileIdentity identity;
            if (_changes.storage().identityOf(path, &identity.device, &identity.inode)) {
                keptFiles.insert(identity);
            }
        }
        std::unordered_set<std::string> foldersKept;
        for (const std::string& folder : updateFolders) {
            foldersKept.insert(folder.substr(0, folder.size() - 1));
        }
        const auto keepFile = [&](const std::string& relative) {
            FileIdentity identity;
            return kept.count(relative) != 0 ||
                   (_changes.storage().identityOf(relative, &identity.device, &identity.inode) &&
                    keptFiles.count(identity) != 0);
        };
        return _changes.removeFiles(oldFiles, keepFile, foldersKept);
    }

    // Whether every needed file stands in the storage folder as the new version has it.
    bool neededFilesInPlace(const std::vector<std::string>& needed) const
    {
        for (const std::string& relative : needed) {
            std::string place;
            const fs::file_type type = _changes.storage().firstOutOfPlace(relative, &place);
            if (type != fs::file_type::none) {
                log("AssetsManagerEx: %s%s is %s, where the update needs %s (%s); the update is not committed, and "
                    "a retry fetches it again",
                    _changes.storage().path().c_str(), place.c_str(), describeFileType(type),
                    place == relative ? "a file it keeps" : "a folder of a file it keeps", relative.c_str());
                return false;
            }
        }
        return true;
    }

    bool commit(const std::vector<std::string>& folders) const
    {
        const ConfinedFolder& storage = _changes.storage();
        for (const std::string& folder : folders) {
            storage.syncToDisk(folder);
        }
        storage.syncToDisk("");
        if (interrupted(kManifestFileName)) {
            return _changes.fail("stopped before moving the new manifest", EINTR);
        }
        if (!storage.moveFrom(_temp, kManifestFileName) || !storage.syncToDisk("") || !_temp.syncToDisk("")) {
            return _changes.fail("cannot move the new manifest into " + storage.path(), errno);
        }
        _temp.removeFile(kMoveBegunFileName);
        return true;
    }

private:
    ConfinedFolder _temp;
    StorageChanges _changes;
};

const auto keepNothing = [](const std::string&) { return false; };

} // namespace

void setStorageMoveInterruption(std::function<bool(const std::string& relativePath)> hook)
{
    interruption() = std::move(hook);
}

bool recordNeededFiles(const std::string& tempFolder, const std::vector<std::string>& files)
{
    return replaceFile(tempFolder + kNeededFileName, recordOf(files), true);
}

std::vector<std::string> neededFilesNotAtHand(const std::string& tempFolder, const std::string& storageFolder)
{
    std::vector<std::string> needed;
    std::vector<std::string> notAtHand;
    const ConfinedFolder storage(storageFolder);
    const ConfinedFolder temp(tempFolder);
    if (!readRecord(tempFolder + kNeededFileName, &needed) || !storage.isOpen() || !temp.isOpen()) {
        return notAtHand;
    }
    for (const std::string& relative : needed) {
        std::string place;
        if (storage.firstOutOfPlace(relative, &place) != fs::file_type::none &&
            temp.firstOutOfPlace(relative, &place) != fs::file_type::none) {
            notAtHand.push_back(relative);
        }
    }
    return notAtHand;
}

bool storageHoldsPartOfMove(const std::string& tempFolder)
{
    return exists(tempFolder + kMoveBegunFileName) && exists(tempFolder + kManifestFileName);
}

StorageMoveResult moveUpdateIntoStorage(const std::string& tempFolder, const std::string& storageFolder,
                                        const std::vector<std::string>& oldFiles,
                                        const std::vector<std::string>& newFiles, std::vector<std::string>* installed)
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> installs;
    std::vector<std::string> needed;
    readRecord(tempFolder + kNeededFileName, &needed); // none recorded: nothing to check
    // A needed file neither here nor in place refuses the move before it changes anything (and moves
    // no partial download of it).
    const std::vector<std::string> notAtHand = neededFilesNotAtHand(tempFolder, storageFolder);
    if (!notAtHand.empty()) {
        log("AssetsManagerEx: %s%s is not in place, and the update does not hold it; the update is not moved "
            "into place, and a retry fetches it again",
            storageFolder.c_str(), notAtHand.front().c_str());
        return storageHoldsPartOfMove(tempFolder) ? StorageMoveResult::CUT_SHORT : StorageMoveResult::NOT_STARTED;
    }
    Move move(tempFolder, storageFolder);
    if (!move.isOpen() || !listTree(tempFolder, &files, &folders) || !recordMoveBegun(tempFolder, files, &installs)) {
        log("AssetsManagerEx: cannot open %s, list %s or record its move (%s); the update is not moved into place",
            storageFolder.c_str(), tempFolder.c_str(), std::strerror(errno));
        return storageHoldsPartOfMove(tempFolder) ? StorageMoveResult::CUT_SHORT : StorageMoveResult::NOT_STARTED;
    }
    const bool moved = move.placeFolders(folders) && move.moveFiles(files) &&
                       move.removeDropped(oldFiles, newFiles, installs, folders) &&
                       move.neededFilesInPlace(needed) && move.commit(folders);
    if (moved && installed) {
        *installed = std::move(installs);
    }
    return moved ? StorageMoveResult::MOVED : StorageMoveResult::CUT_SHORT;
}

bool abandonMove(const std::string& tempFolder, const std::string& storageFolder,
                 const std::vector<std::string>& oldFiles)
{
    StorageChanges changes(storageFolder, kAbandonStops);
    const ConfinedFolder temp(tempFolder);
    std::vector<std::string> files;
    if (!readMoveRecord(tempFolder, &files) || !changes.removeManifest()) {
        return false;
    }
    if (!temp.removeFile(kManifestFileName) || !temp.syncToDisk("")) {
        return changes.fail("cannot remove " + tempFolder + kManifestFileName, errno);
    }
    files.insert(files.end(), oldFiles.begin(), oldFiles.end());
    return changes.removeFiles(files, keepNothing, {});
}

bool removeInstalledVersion(const std::string& storageFolder, const std::vector<std::string>& files)
{
    StorageChanges changes(storageFolder, kRemovalStops);
    return changes.storage().isOpen() && changes.removeFiles(files, keepNothing, {}) && changes.removeManifest();
}

} // namespace extension
} // namespace qf
