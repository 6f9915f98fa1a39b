#include "assets-update/UnzipPackage.h"

#include "assets-update/PathConfinement.h"
#include "core/base/Log.h"
#include "core/files/ZipUtils.h"
#include "network/FileDescriptorIO.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace qf {
namespace extension {

namespace {

constexpr size_t kNameBufferSize = 512;
constexpr size_t kBufferSize = 8192;
constexpr int kUnixHost = 3;

// The components of a name that staysInsideFolder accepted, with "." and ".." resolved.
std::vector<std::string> components(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

bool isSymbolicLink(const unz_file_info64& entry)
{
    return (entry.version >> 8) == kUnixHost && S_ISLNK(static_cast<mode_t>(entry.external_fa >> 16));
}

// Creates root + each of the first count parts as a folder; false when one cannot be made or is
// anything but a real folder (a link included).
bool makeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count)
{
    std::string path = root;
    for (size_t index = 0; index < count; ++index) {
        path += parts[index];
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT || (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) ||
                lstat(path.c_str(), &status) != 0) {
                return false;
            }
        }
        if (!S_ISDIR(status.st_mode)) {
            return false;
        }
        path += '/';
    }
    return true;
}

// Streams the open entry into path; false on a read or write failure or beyond the size limit.
bool extractCurrentEntry(unzFile zip, const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const uint64_t limit = ZipUtils::getMaxInflatedSize();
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
    good = close(fd) == 0 && good;
    if (!good) {
        unlink(path.c_str());
    }
    return good;
}

class Unpacker {
public:
    Unpacker(const std::string& archivePath, const std::string& root) : _archivePath(archivePath), _root(root) {}

    bool refuse(const std::string& name, const char* reason) const
    {
        log("unzipPackage: %s: entry \"%s\" %s; archive refused", _archivePath.c_str(), name.c_str(), reason);
        return false;
    }

    bool unpackEntry(unzFile zip, const unz_file_info64& entry, const std::string& name) const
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
        const std::vector<std::string> parts = components(name);
        if (name.back() == '/') {
            return makeFolders(_root, parts, parts.size()) || refuse(name, "cannot be made as a folder");
        }
        std::string path = _root;
        for (size_t index = 0; index < parts.size(); ++index) {
            path += (index ? "/" : "") + parts[index];
        }
        if (parts.empty() || path == _archivePath) {
            return refuse(name, "names the folder or the archive itself");
        }
        if (!makeFolders(_root, parts, parts.size() - 1)) {
            return refuse(name, "needs a folder that cannot be made");
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            return refuse(name, "cannot be opened");
        }
        const bool extracted = extractCurrentEntry(zip, path);
        // Closing after the whole entry was read checks its CRC.
        const bool checked = unzCloseCurrentFile(zip) == UNZ_OK;
        if (!extracted || !checked) {
            unlink(path.c_str());
            return refuse(name, extracted ? "fails its CRC" : "cannot be read or written whole");
        }
        return true;
    }

private:
    const std::string& _archivePath;
    const std::string& _root;
};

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
    const Unpacker unpacker(archivePath, root);
    bool good = true;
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
    return good;
}

} // namespace extension
} // namespace qf
