/*
 * Duplicates a store's main file and its log into a fresh folder. The folder's name is recorded
 * before the copying starts, so remove() can clear up a half-made copy as well as a finished one.
 */
#include "scripting/js-bindings/manual/LocalStorageCopy.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Where the system keeps temporary files: $TMPDIR when it names a folder by its full path.
std::string temporaryFolder()
{
    const char* configured = std::getenv("TMPDIR");
    return configured && configured[0] == '/' ? configured : "/tmp";
}

} // namespace

bool LocalStorageCopy::make(const std::string& store, std::string* reason)
{
    remove();
    std::string pattern = temporaryFolder() + "/qf-store-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    // mkdtemp makes the folder with mode 0700.
    if (!mkdtemp(folder.data())) {
        *reason = "no private temporary folder in " + temporaryFolder();
        return false;
    }
    _folder = folder.data();
    const std::string copy = _folder + "/" + std::filesystem::path(store).filename().string();
    // SQLite finds a log by its database's name plus "-wal", so the suffix goes on both sides:
    // a.db and a.db-wal keep those names in the new folder.
    for (const char* suffix : {"", "-wal"}) {
        std::error_code failed;
        std::filesystem::copy_file(store + suffix, copy + suffix, failed);
        if (failed) {
            *reason = "cannot copy \"" + store + suffix + "\": " + failed.message();
            remove();
            return false;
        }
    }
    // Set only after both files are copied, so a non-empty path() means a complete copy.
    _path = copy;
    return true;
}

void LocalStorageCopy::remove()
{
    if (!_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }
    _folder.clear();
    _path.clear();
}
