#include "assets-update/UnzipPackage.h"

#include "assets-update/PathConfinement.h"
#include "core/base/Log.h"
#include "core/files/ZipUtils.h"
#include "network/FileDescriptorIO.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace qf {
namespace extension {

namespace {

constexpr size_t kNameBufferSize = 512;
constexpr size_t kBufferSize = 8192;
constexpr int kUnixHost = 3;
// Left free on the volume whatever an archive holds: the game and the update still have to write.
constexpr uint64_t kFreeSpaceReserve = 64u * 1024 * 1024;

std::atomic<uint64_t> maxUnpackedPackageSize{kDefaultMaxUnpackedPackageSize};

// The bytes an archive unpacked into folder may take: the limit, and the volume's free space less the
// reserve.
uint64_t unpackBudget(const std::string& folder)
{
    uint64_t budget = getMaxUnpackedPackageSize();
    struct statvfs volume;
    if (statvfs(folder.c_str(), &volume) == 0) {
        const uint64_t available = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
        budget = std::min(budget, available > kFreeSpaceReserve ? available - kFreeSpaceReserve : 0);
    }
    return budget;
}

bool isSymbolicLink(const unz_file_info64& entry)
{
    return (entry.version >> 8) == kUnixHost && S_ISLNK(static_cast<mode_t>(entry.external_fa >> 16));
}

// Creates root + each of the first count parts as a folder, adding those it made to made; false when
// one cannot be made or is anything but a real folder (a link included).
bool makeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count,
                 std::vector<std::string>* made)
{
    std::string path = root;
    for (size_t index = 0; index < count; ++index) {
        path += parts[index];
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT || mkdir(path.c_str(), 0755) != 0 || lstat(path.c_str(), &status) != 0) {
                return false;
            }
            made->push_back(path);
        }
        if (!S_ISDIR(status.st_mode)) {
            return false;
        }
        path += '/';
    }
    return true;
}

// Streams the open entry into path, counting its bytes into unpacked; false on a read or write
// failure, beyond the entry size limit or beyond budget for the whole archive.
bool extractCurrentEntry(unzFile zip, const std::string& path, uint64_t budget, uint64_t* unpacked)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const uint64_t limit = std::min<uint64_t>(ZipUtils::getMaxInflatedSize(), budget - std::min(budget, *unpacked));
    uint64_t total = 0;
    char buffer[kBufferSize];
    bool good = true;
    for (;;) {
        const int got = unzReadCurrentFile(zip, buffer, sizeof(buffer));
        if (got == 0) {
            break;
        }
        total += got > 0 ? static_cast<uint64_t>(got) : 0;
        if (got < 0 || total > limit || !network::writeFully(fd, buffer, static_cast<size_t>(got))) {
            good = false;
            break;
        }
    }
    *unpacked += total;
    good = close(fd) == 0 && good;
    if (!good) {
        unlink(path.c_str());
    }
    return good;
}

class Unpacker {
public:
    Unpacker(const std::string& archivePath, const std::string& root, uint64_t budget)
        : _archivePath(archivePath), _root(root), _budget(budget)
    {
    }
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // Removes what was unpacked, newest first.
    void removeUnpacked() const
    {
        for (auto path = _made.rbegin(); path != _made.rend(); ++path) {
            remove(path->c_str());
        }
    }

    // Refuses an archive whose entries announce more bytes than the budget, before anything is written.
    bool checkAnnouncedSize(uint64_t announced) const
    {
        if (announced <= _budget) {
            return true;
        }
        log("unzipPackage: %s expands to %llu bytes, more than the %llu bytes it may take (the package limit, "
            "or the free space less %llu MiB); archive refused",
            _archivePath.c_str(), static_cast<unsigned long long>(announced), static_cast<unsigned long long>(_budget),
            static_cast<unsigned long long>(kFreeSpaceReserve / (1024 * 1024)));
        return false;
    }

    bool refuse(const std::string& name, const char* reason) const
    {
        log("unzipPackage: %s: entry \"%s\" %s; archive refused", _archivePath.c_str(), name.c_str(), reason);
        return false;
    }

    bool unpackEntry(unzFile zip, const unz_file_info64& entry, const std::string& name)
    {
        if (name.empty() || name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) {
            return refuse(name, "has an empty name, a NUL or a backslash");
        }
        if (!staysInsideFolder(name)) {
            return refuse(name, "lies outside the archive's folder");
        }
        if (isSymbolicLink(entry)) {
            return refuse(name, "is a symbolic link");
        }
        const std::vector<std::string> parts = pathComponents(name);
        if (name.back() == '/') {
            return makeFolders(_root, parts, parts.size(), &_made) || refuse(name, "cannot be made as a folder");
        }
        std::string path = _root;
        for (size_t index = 0; index < parts.size(); ++index) {
            path += (index ? "/" : "") + parts[index];
        }
        if (parts.empty() || path == _archivePath) {
            return refuse(name, "names the folder or the archive itself");
        }
        if (!makeFolders(_root, parts, parts.size() - 1, &_made)) {
            return refuse(name, "needs a folder that cannot be made");
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            return refuse(name, "cannot be opened");
        }
        _made.push_back(path);
        const bool extracted = extractCurrentEntry(zip, path, _budget, &_unpacked);
        // Closing after the whole entry was read checks its CRC.
        const bool checked = unzCloseCurrentFile(zip) == UNZ_OK;
        if (!extracted || !checked) {
            return refuse(name, extracted ? "fails its CRC" : "cannot be read or written whole, or is over a size limit");
        }
        return true;
    }

private:
    const std::string& _archivePath;
    const std::string& _root;
    const uint64_t _budget;
    uint64_t _unpacked = 0;
    std::vector<std::string> _made; // files and folders, in the order they were made
};

// The sum of the uncompressed sizes the entries announce; false when the directory cannot be read.
bool announcedSize(unzFile zip, uint64_t* total)
{
    *total = 0;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 entry;
        if (unzGetCurrentFileInfo64(zip, &entry, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return false;
        }
        *total += entry.uncompressed_size;
    }
    return unzGoToFirstFile(zip) == UNZ_OK;
}

} // namespace

bool unzipPackage(const std::string& archivePath)
{
    const size_t separator = archivePath.find_last_of("/\\");
    if (separator == std::string::npos) {
        return false;
    }
    const std::string root = archivePath.substr(0, separator + 1);
    unzFile zip = unzOpen64(archivePath.c_str());
    if (!zip) {
        log("unzipPackage: %s is not a readable zip archive", archivePath.c_str());
        return false;
    }
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(zip, &info) != UNZ_OK) {
        log("unzipPackage: %s: the archive's directory cannot be read", archivePath.c_str());
        unzClose(zip);
        return false;
    }
    Unpacker unpacker(archivePath, root, unpackBudget(root));
    uint64_t announced = 0;
    if (info.number_entry > 0 && !announcedSize(zip, &announced)) {
        log("unzipPackage: %s: the archive's directory cannot be read", archivePath.c_str());
        unzClose(zip);
        return false;
    }
    bool good = unpacker.checkAnnouncedSize(announced);
    for (ZPOS64_T index = 0; good && index < info.number_entry; ++index) {
        unz_file_info64 entry;
        char name[kNameBufferSize];
        if (unzGetCurrentFileInfo64(zip, &entry, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
            log("unzipPackage: %s: entry %llu cannot be read", archivePath.c_str(), static_cast<unsigned long long>(index));
            good = false;
            break;
        }
        if (entry.size_filename >= sizeof(name)) {
            // A name cut to the buffer could collide with another entry's.
            good = unpacker.refuse(std::string(name, sizeof(name) - 1), "has a name too long to unpack");
            break;
        }
        good = unpacker.unpackEntry(zip, entry, std::string(name, entry.size_filename));
        if (good && index + 1 < info.number_entry && unzGoToNextFile(zip) != UNZ_OK) {
            log("unzipPackage: %s: the archive ends before its last entry", archivePath.c_str());
            good = false;
        }
    }
    unzClose(zip);
    if (!good) {
        unpacker.removeUnpacked();
    }
    return good;
}

void setMaxUnpackedPackageSize(uint64_t bytes)
{
    maxUnpackedPackageSize = bytes;
}

uint64_t getMaxUnpackedPackageSize()
{
    return maxUnpackedPackageSize;
}

} // namespace extension
} // namespace qf
