/*
 * Takes a snapshot of the file a path names with a single stat call, and compares two snapshots
 * field by field. A changed file shows as inequality with a snapshot kept earlier.
 */
#include "audio/SoundFileIdentity.h"

#include <sys/stat.h>

namespace qf::experimental {

SoundFileIdentity SoundFileIdentity::of(const std::string& fullPath)
{
    SoundFileIdentity identity;
    identity.fullPath = fullPath;
    struct stat status {};
    // On failure the path is kept and the rest stays at its defaults, so two missing files are
    // equal only under the same path.
    if (fullPath.empty() || stat(fullPath.c_str(), &status) != 0) {
        return identity;
    }
    identity.exists = true;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.inode = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<uint64_t>(status.st_size);
    // Joins both parts into one count: 2 s and 5 ns give 2000000005.
    identity.modifiedNanoseconds =
        static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(status.st_mtim.tv_nsec);
    return identity;
}

bool SoundFileIdentity::operator==(const SoundFileIdentity& other) const
{
    return fullPath == other.fullPath && exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modifiedNanoseconds == other.modifiedNanoseconds;
}

} // namespace qf::experimental
