#pragma once

#include "assets-update/Manifest.h"

#include <functional>
#include <string>
#include <vector>

namespace qf {
namespace extension {

// Whether the bundle holds the asset as the version has it (the built-in manifest lists it alike), so
// that its lookup may find it there when the storage folder does not hold it.
using IsBundled = std::function<bool(const std::string& key, const ManifestAsset& asset)>;

// The paths of the files a manifest lists. Any thread.
std::vector<std::string> listedFiles(const Manifest& manifest);
// The paths of the files a version must find in the storage folder itself: those it lists that the
// bundle does not hold as it has them (packages left out: they are unpacked, never kept). Any thread.
std::vector<std::string> filesNeededInStorage(const Manifest& manifest, const IsBundled& isBundled);

// What an update from local to remote fetches: the assets remote adds or changes (by md5); those
// whose file moves to another path, fetched there (the move removes the old one); and those it keeps
// whose lookup the storage folder leads astray (keptFilesOutOfPlace). Main thread.
AssetDiffMap assetsToFetch(const Manifest& local, const Manifest& remote, const std::string& storagePath,
                           const IsBundled& isBundled);

// The assets of manifest that isFetched leaves out (those the update keeps) whose place the storage
// folder holds in a shape their lookup cannot use: a link (dangling, or pointing anywhere), a file or
// anything else standing where one of their folders goes, or anything but a regular file where the
// file goes; or nothing at all, for a file the bundle does not hold as the version has it (one an
// earlier update installed, removed or lost since). A link is never followed: what stands behind one
// is not the version's, and the move replaces it by a real folder or file, so these are fetched
// again, each place logged. A bundled file that is missing is left to the lookup. Main thread.
AssetDiffMap keptFilesOutOfPlace(const Manifest& manifest, const std::string& storagePath,
                                 const std::function<bool(const std::string& key)>& isFetched,
                                 const IsBundled& isBundled);

} // namespace extension
} // namespace qf
