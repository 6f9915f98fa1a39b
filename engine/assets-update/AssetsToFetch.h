#pragma once

#include "assets-update/Manifest.h"

#include <functional>
#include <string>
#include <vector>

namespace qf {
namespace extension {

// The paths of the files a manifest lists. Any thread.
std::vector<std::string> listedFiles(const Manifest& manifest);

// What an update from local to remote fetches: the assets remote adds or changes (by md5); those
// whose file moves to another path, fetched there (the move removes the old one); and those it keeps
// whose lookup the storage folder leads astray (keptFilesOutOfPlace). Main thread.
AssetDiffMap assetsToFetch(const Manifest& local, const Manifest& remote, const std::string& storagePath);

// The assets of manifest that isFetched leaves out (those the update keeps) whose place the storage
// folder holds in a shape their lookup cannot use: a link (dangling, or pointing anywhere), a file or
// anything else standing where one of their folders goes, or anything but a regular file where the
// file goes. A link is never followed: what stands behind one is not the version's, and the move
// replaces it by a real folder or file, so these are fetched again, each place logged. A file that
// is simply missing is left to the lookup (the bundle holds a file an update never fetched). Main
// thread.
AssetDiffMap keptFilesOutOfPlace(const Manifest& manifest, const std::string& storagePath,
                                 const std::function<bool(const std::string& key)>& isFetched);

} // namespace extension
} // namespace qf
