#pragma once

#include <cstdint>
#include <string>

namespace qf::experimental {

// Which file a path named when a sound was read from it: its full path, and the device, inode, size
// and modification time found there. A file an update replaced (moved into place, rewritten, or
// found first on a new search path) is another identity, even at the same size within the same
// second. A path that names no file has the identity of none. Any thread.
struct SoundFileIdentity {
    std::string fullPath;
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNanoseconds = 0;

    static SoundFileIdentity of(const std::string& fullPath);
    bool operator==(const SoundFileIdentity& other) const;
    bool operator!=(const SoundFileIdentity& other) const { return !(*this == other); }
};

} // namespace qf::experimental
