/*
 * Takes a stat snapshot of a store's three files and compares two snapshots field by field, so a
 * change is noticed without opening a file.
 */
#include "scripting/js-bindings/manual/LocalStorageFiles.h"

#include <iterator>

namespace {

const char* const kSuffixes[] = {"", "-wal", "-shm"};

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

LocalStorageFiles LocalStorageFiles::of(const std::string& path)
{
    LocalStorageFiles files;
    files._taken = true;
    for (size_t index = 0; index < std::size(kSuffixes); ++index) {
        File& file = files._files[index];
        file.exists = ::stat((path + kSuffixes[index]).c_str(), &file.info) == 0;
    }
    return files;
}

bool LocalStorageFiles::operator==(const LocalStorageFiles& other) const
{
    // A default-constructed snapshot equals nothing, not even itself, so comparing with one
    // reports a change.
    if (!_taken || !other._taken) {
        return false;
    }
    for (size_t index = 0; index < std::size(kSuffixes); ++index) {
        const File& a = _files[index];
        const File& b = other._files[index];
        // The info field means something only after a successful stat, so two absent files count
        // as equal without a look at it.
        if (a.exists != b.exists) {
            return false;
        }
        if (a.exists
            && (a.info.st_dev != b.info.st_dev || a.info.st_ino != b.info.st_ino || a.info.st_size != b.info.st_size
                || !sameTime(a.info.st_mtim, b.info.st_mtim) || !sameTime(a.info.st_ctim, b.info.st_ctim))) {
            return false;
        }
    }
    return true;
}
