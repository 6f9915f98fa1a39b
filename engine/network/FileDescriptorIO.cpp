/*
 * Moves whole buffers through a file descriptor by repeating single system calls until nothing is
 * left. Both functions share one loop and differ only in the call they supply, which picks the
 * positioned variant for offsets of 0 or more.
 */
#include "network/FileDescriptorIO.h"

#include <unistd.h>

#include <cerrno>

namespace qf {
namespace network {

namespace {

// Runs step (one read or write at the current offset) until length bytes moved.
template <typename Bytes, typename Step>
bool moveFully(Bytes* bytes, size_t length, off_t offset, Step step)
{
    while (length > 0) {
        const ssize_t moved = step(bytes, length, offset);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the end of the file for a read; going on would loop forever. Bytes moved
        // before a failure stay moved.
        if (moved <= 0) {
            return false;
        }
        bytes += moved;
        length -= static_cast<size_t>(moved);
        // A negative offset must stay negative to keep selecting the descriptor's own position.
        // Otherwise 30 bytes moved at 100 continue at 130.
        offset = offset < 0 ? offset : offset + moved;
    }
    return true;
}

} // namespace

bool readFully(int fd, void* buffer, size_t length, off_t offset)
{
    return moveFully(static_cast<unsigned char*>(buffer), length, offset,
                     [fd](unsigned char* bytes, size_t count, off_t at) {
                         return at < 0 ? read(fd, bytes, count) : pread(fd, bytes, count, at);
                     });
}

bool writeFully(int fd, const void* bytes, size_t length, off_t offset)
{
    return moveFully(static_cast<const unsigned char*>(bytes), length, offset,
                     [fd](const unsigned char* data, size_t count, off_t at) {
                         return at < 0 ? write(fd, data, count) : pwrite(fd, data, count, at);
                     });
}

} // namespace network
} // namespace qf
