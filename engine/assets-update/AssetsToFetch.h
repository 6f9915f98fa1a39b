#pragma once

#include "assets-update/Manifest.h"

#include <string>
#include <vector>

namespace qf {
namespace extension {

// The paths of the files a manifest lists. Any thread.
std::vector<std::string> listedFiles(const Manifest& manifest);

// What an update from local to remote fetches: the assets remote adds or changes (by md5); those
// whose file moves to another path, fetched there (the move removes the old one); and those it keeps
// that the storage folder holds behind a link (or a file) standing where the update places a folder,
// which the move replaces by a real folder, never writing through a link (logged). Main thread.
AssetDiffMap assetsToFetch(const Manifest& local, const Manifest& remote, const std::string& storagePath);

} // namespace extension
} // namespace qf
