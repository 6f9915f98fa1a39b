#pragma once

#include <sys/types.h>

#include <cstddef>

namespace qf {
namespace network {

// Whole reads and writes on a file descriptor, going on after interruptions and short transfers.
// An offset of -1 uses (and moves) the descriptor's position; any other reads or writes there.
// False when the system fails or the file ends first. Any thread.
bool readFully(int fd, void* buffer, size_t length, off_t offset = -1);
bool writeFully(int fd, const void* bytes, size_t length, off_t offset = -1);

} // namespace network
} // namespace qf
