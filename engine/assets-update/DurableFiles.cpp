/*
 * Replaces and renames files so that a reader finds either the old contents or the new, never half
 * of them. replaceFile writes a neighbouring ".part" file and renames it over the target; when
 * asked to flush, the bytes reach the disk before the rename, and renameDurably then flushes the
 * folders.
 */
#include "assets-update/DurableFiles.h"

#include "network/FileDescriptorIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qf {
namespace extension {

namespace {

const char* const kPartSuffix = ".part";

} // namespace

std::string parentFolder(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(0, separator);
}

bool syncToDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool replaceFile(const std::string& path, const std::string& bytes, bool flushToDisk)
{
    const std::string part = path + kPartSuffix;
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool written = network::writeFully(fd, bytes.data(), bytes.size()) && (!flushToDisk || fsync(fd) == 0);
    // close stands first so that the descriptor is closed even after a failed write, and its own
    // error counts as well.
    written = close(fd) == 0 && written;
    const bool renamed = written && (flushToDisk ? renameDurably(part, path) : std::rename(part.c_str(), path.c_str()) == 0);
    if (!renamed) {
        unlink(part.c_str());
        return false;
    }
    return true;
}

bool renameDurably(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    const std::string folder = parentFolder(to);
    // A rename changes folder entries, so both folders are flushed, once if they are the same.
    return syncToDisk(folder) && (parentFolder(from) == folder || syncToDisk(parentFolder(from)));
}

} // namespace extension
} // namespace qf
