/*
 * Does file operations inside one folder without being led out of it by links. An operation on a
 * relative path first has openParent walk down from the folder's own descriptor, one component at
 * a time, and then acts on the last name with an *at call relative to the descriptor it got.
 * Working from descriptors rather than full paths means that a folder swapped for a link halfway
 * through cannot redirect the operation. ParentFolder closes the descriptor at the end of each
 * method and keeps errno, which callers read to learn why something failed.
 */
#include "assets-update/ConfinedFolder.h"

#include "assets-update/PathConfinement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qf {
namespace extension {

namespace {

// With O_NOFOLLOW and O_DIRECTORY, opening a link or a plain file fails with ELOOP or ENOTDIR, the
// two codes that removeTreeAt and openParent test for.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor openParent handed out, unless it is the folder's own; keeps errno.
class ParentFolder {
public:
    ParentFolder(int fd, int rootFd) : _fd(fd), _rootFd(rootFd) {}
    ~ParentFolder()
    {
        // For a path of one component openParent returns the ConfinedFolder's own descriptor;
        // closing that here would break every later call on the object.
        if (_fd >= 0 && _fd != _rootFd) {
            const int saved = errno;
            close(_fd);
            errno = saved;
        }
    }
    ParentFolder(const ParentFolder&) = delete;
    ParentFolder& operator=(const ParentFolder&) = delete;

    int fd() const { return _fd; }

private:
    int _fd;
    int _rootFd;
};

// Removes the folder name in parent with everything in it, following no link.
bool removeTreeAt(int parent, const char* name)
{
    const int fd = openat(parent, name, kFolderFlags);
    if (fd < 0) {
        // ENOTDIR or ELOOP means a file or a link, which is unlinked itself. A name that is
        // already gone counts as removed; any other error is a failure.
        return (errno == ENOTDIR || errno == ELOOP) ? unlinkat(parent, name, 0) == 0 : errno == ENOENT;
    }
    // From here the stream owns fd and closedir closes it; only when fdopendir fails must fd be
    // closed by hand.
    DIR* folder = fdopendir(fd);
    if (!folder) {
        close(fd);
        return false;
    }
    // The names are gathered before anything is removed, because readdir gives no firm promise
    // about entries when the folder changes during the listing.
    std::vector<std::string> entries;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            entries.emplace_back(entry->d_name);
        }
    }
    bool removed = true;
    for (const std::string& entry : entries) {
        struct stat status;
        if (fstatat(fd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone meanwhile
        }
        // The removal stands to the left of && so that it runs even after an earlier failure: if
        // the first of three entries cannot be removed, the other two still go, and only the
        // folder itself is kept.
        removed = (S_ISDIR(status.st_mode) ? removeTreeAt(fd, entry.c_str()) : unlinkat(fd, entry.c_str(), 0) == 0) &&
                  removed;
    }
    const int saved = errno;
    closedir(folder);
    errno = saved;
    return removed && unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

const char* describeFileType(std::filesystem::file_type type)
{
    switch (type) {
    case std::filesystem::file_type::not_found:
        return "missing";
    case std::filesystem::file_type::symlink:
        return "a link";
    case std::filesystem::file_type::regular:
        return "a file";
    case std::filesystem::file_type::directory:
        return "a folder";
    default:
        return "neither a file nor a folder";
    }
}

// O_NOFOLLOW is left out for this one open, so the folder itself may be reached through a link. If
// it fails, _fd is -1 and openParent makes the operations fail with EBADF.
ConfinedFolder::ConfinedFolder(const std::string& path)
    : _path(path), _fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

ConfinedFolder::~ConfinedFolder()
{
    if (_fd >= 0) {
        close(_fd);
    }
}

// For "a/b/c" this opens a, then b from a, closes a, and returns b with the name "c"; for "c"
// alone it returns _fd itself. The caller must close the result unless it is _fd, which is what
// ParentFolder is for.
int ConfinedFolder::openParent(const std::string& relative, std::string* name) const
{
    // Paths here are normalised: one that climbs out is refused, not resolved.
    std::vector<std::string> parts = staysInsideFolder(relative) ? pathComponents(relative) : std::vector<std::string>();
    if (_fd < 0 || parts.empty()) {
        // Neither code is ENOENT, so removeFile and removeAll report a refused path as a failure,
        // not as something already gone.
        errno = _fd < 0 ? EBADF : EINVAL;
        return -1;
    }
    *name = parts.back();
    parts.pop_back();
    int folder = _fd;
    for (const std::string& part : parts) {
        const int next = openat(folder, part.c_str(), kFolderFlags);
        // The folder one step up is no longer needed, whether or not the next one opened; errno is
        // kept for the test below.
        if (folder != _fd) {
            const int saved = errno;
            close(folder);
            errno = saved;
        }
        if (next < 0) {
            // A link where a folder should be: nothing lies behind it here.
            if (errno == ELOOP || errno == ENOTDIR) {
                // As ENOENT, this lets removeFile and removeAll return true: behind a link there
                // is nothing of this folder's to remove.
                errno = ENOENT;
            }
            return -1;
        }
        folder = next;
    }
    return folder;
}

std::filesystem::file_type ConfinedFolder::firstOutOfPlace(const std::string& relative, std::string* place) const
{
    using FileType = std::filesystem::file_type;
    // For "a/b/c.png" the loop checks "a", then "a/b"; the file itself is checked after it. If "a"
    // is a link, the answer is symlink with place "a", and nothing deeper is looked at.
    for (size_t separator = relative.find('/'); separator != std::string::npos;
         separator = relative.find('/', separator + 1)) {
        const std::string folder = relative.substr(0, separator);
        const FileType type = typeOf(folder);
        if (type != FileType::directory) {
            *place = folder;
            return type;
        }
    }
    const FileType type = typeOf(relative);
    if (type == FileType::regular) {
        return FileType::none;
    }
    *place = relative;
    return type;
}

std::filesystem::file_type ConfinedFolder::typeOf(const std::string& relative) const
{
    namespace fs = std::filesystem;
    std::string name;
    const ParentFolder parent(openParent(relative, &name), _fd);
    struct stat status;
    // A failure of any kind, not just a missing entry, is reported as not_found.
    if (parent.fd() < 0 || fstatat(parent.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return fs::file_type::not_found;
    }
    if (S_ISDIR(status.st_mode)) {
        return fs::file_type::directory;
    }
    if (S_ISLNK(status.st_mode)) {
        return fs::file_type::symlink;
    }
    return S_ISREG(status.st_mode) ? fs::file_type::regular : fs::file_type::unknown;
}

bool ConfinedFolder::isEmptyFolder(const std::string& relative) const
{
    std::string name;
    const ParentFolder parent(openParent(relative, &name), _fd);
    const int fd = parent.fd() < 0 ? -1 : openat(parent.fd(), name.c_str(), kFolderFlags);
    DIR* folder = fd < 0 ? nullptr : fdopendir(fd);
    if (!folder) {
        // openat may have worked where fdopendir did not; fd then has no stream to close it.
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    bool empty = true;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(folder);
    return empty;
}

bool ConfinedFolder::identityOf(const std::string& relative, dev_t* device, ino_t* inode) const
{
    std::string name;
    const ParentFolder parent(openParent(relative, &name), _fd);
    struct stat status;
    // On false, device and inode are left unwritten.
    if (parent.fd() < 0 || fstatat(parent.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    *device = status.st_dev;
    *inode = status.st_ino;
    return true;
}

bool ConfinedFolder::makeFolder(const std::string& relative) const
{
    std::string name;
    const ParentFolder parent(openParent(relative, &name), _fd);
    if (parent.fd() < 0) {
        return false;
    }
    if (mkdirat(parent.fd(), name.c_str(), 0755) == 0) {
        return true;
    }
    struct stat status;
    // Something already at this name is fine only if it is a real folder. A link to a folder is
    // not followed here, so it is refused with EEXIST.
    if (errno != EEXIST || fstatat(parent.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    errno = S_ISDIR(status.st_mode) ? 0 : EEXIST;
    return S_ISDIR(status.st_mode);
}

bool ConfinedFolder::removeFile(const std::string& relative) const
{
    std::string name;
    const ParentFolder parent(openParent(relative, &name), _fd);
    if (parent.fd() < 0) {
        return errno == ENOENT;
    }
    // Without AT_REMOVEDIR a folder is not removed, so the call fails on one.
    return unlinkat(parent.fd(), name.c_str(), 0) == 0 || errno == ENOENT;
}

bool ConfinedFolder::removeEmptyFolder(const std::string& relative) const
{
    std::string name;
    const ParentFolder parent(openParent(relative, &name), _fd);
    return parent.fd() >= 0 && unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool ConfinedFolder::removeAll(const std::string& relative) const
{
    std::string name;
    const ParentFolder parent(openParent(relative, &name), _fd);
    if (parent.fd() < 0) {
        return errno == ENOENT;
    }
    return removeTreeAt(parent.fd(), name.c_str());
}

bool ConfinedFolder::moveFrom(const ConfinedFolder& source, const std::string& relative, const std::string& target) const
{
    std::string fromName;
    std::string toName;
    // Each ParentFolder is given the root descriptor of the object its path was opened from; with
    // the wrong one, that object's own descriptor would be closed.
    const ParentFolder from(source.openParent(relative, &fromName), source._fd);
    if (from.fd() < 0) {
        return false;
    }
    const ParentFolder to(openParent(target.empty() ? relative : target, &toName), _fd);
    // A file or link already at the target is replaced in one step. The folders leading to it must
    // exist, as none are made here, and a rename cannot cross file systems.
    return to.fd() >= 0 && renameat(from.fd(), fromName.c_str(), to.fd(), toName.c_str()) == 0;
}

bool ConfinedFolder::syncToDisk(const std::string& relative) const
{
    if (relative.empty()) {
        return _fd >= 0 && fsync(_fd) == 0;
    }
    std::string name;
    const ParentFolder parent(openParent(relative, &name), _fd);
    if (parent.fd() < 0) {
        return false;
    }
    // O_NONBLOCK keeps the open from waiting if a pipe stands there, and O_NOFOLLOW makes it fail
    // on a link. O_DIRECTORY is left out since files are flushed here too.
    const int fd = openat(parent.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace extension
} // namespace qf
