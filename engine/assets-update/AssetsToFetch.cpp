#include "assets-update/AssetsToFetch.h"

#include "assets-update/ConfinedFolder.h"
#include "core/base/Log.h"

#include <filesystem>
#include <map>

namespace qf {
namespace extension {

namespace {

using FileType = std::filesystem::file_type;

// The assets remote adds or changes (by md5), and those whose file moves to another path.
AssetDiffMap changedAssets(const Manifest& local, const Manifest& remote)
{
    AssetDiffMap diff = local.diffAgainst(&remote);
    const Manifest::AssetTable& installed = local.getAssetTable();
    for (const auto& [key, asset] : remote.getAssetTable()) {
        const auto before = installed.find(key);
        if (before != installed.end() && before->second.md5 == asset.md5 && before->second.path != asset.path) {
            diff.emplace(key, AssetDiffEntry{asset, AssetDiffKind::MODIFIED});
        }
    }
    return diff;
}

// A place in the storage folder that stands in the way of a kept file's lookup.
struct InTheWay {
    std::string place; // relative to the storage folder; "" when the way is clear
    FileType kind = FileType::none;
    bool whereAFolderGoes = false;
};

// What, on the way to an asset's file, the storage folder holds that the file's lookup cannot use: a
// link, a file or anything else in place of one of its folders, or anything but a regular file at its
// own place (not looked at for a package, which is unpacked and never kept). The way is clear when
// the file is there, or nothing is and the bundle holds the file (the lookup goes on to it).
InTheWay whatStandsInTheWay(const ConfinedFolder& storage, const ManifestAsset& asset, bool bundled)
{
    std::string place;
    const FileType type = asset.compressed ? FileType::none : storage.firstOutOfPlace(asset.path, &place);
    if (type == FileType::none || (type == FileType::not_found && bundled)) {
        return {};
    }
    return {place, type, place != asset.path};
}

} // namespace

AssetDiffMap keptFilesOutOfPlace(const Manifest& manifest, const std::string& storagePath,
                                 const std::function<bool(const std::string& key)>& isFetched,
                                 const IsBundled& isBundled)
{
    AssetDiffMap outOfPlace;
    const ConfinedFolder storage(storagePath);
    if (!storage.isOpen()) {
        return outOfPlace;
    }
    // By place in the way, what stands there and how many kept files it hides.
    std::map<std::string, std::pair<InTheWay, int>> places;
    for (const auto& [key, asset] : manifest.getAssetTable()) {
        if (isFetched(key)) {
            continue;
        }
        const InTheWay inTheWay = whatStandsInTheWay(storage, asset, isBundled(key, asset));
        if (!inTheWay.place.empty()) {
            outOfPlace.emplace(key, AssetDiffEntry{asset, AssetDiffKind::ADDED});
            ++places.emplace(inTheWay.place, std::make_pair(inTheWay, 0)).first->second.second;
        }
    }
    for (const auto& [place, found] : places) {
        const auto& [inTheWay, hidden] = found;
        if (inTheWay.whereAFolderGoes) {
            log("AssetsManagerEx: %s%s is %s, where the version has a folder; the %d unchanged files of the version "
                "under it are fetched again",
                storagePath.c_str(), place.c_str(), describeFileType(inTheWay.kind), hidden);
        } else {
            log("AssetsManagerEx: %s%s is %s, where the version has a file; that unchanged file is fetched again",
                storagePath.c_str(), place.c_str(), describeFileType(inTheWay.kind));
        }
    }
    return outOfPlace;
}

// The paths of the files a manifest lists.
std::vector<std::string> listedFiles(const Manifest& manifest)
{
    std::vector<std::string> paths;
    for (const auto& [key, asset] : manifest.getAssetTable()) {
        paths.push_back(asset.path);
    }
    return paths;
}

std::vector<std::string> filesNeededInStorage(const Manifest& manifest, const IsBundled& isBundled)
{
    std::vector<std::string> paths;
    for (const auto& [key, asset] : manifest.getAssetTable()) {
        if (!asset.compressed && !isBundled(key, asset)) {
            paths.push_back(asset.path);
        }
    }
    return paths;
}

AssetDiffMap assetsToFetch(const Manifest& local, const Manifest& remote, const std::string& storagePath,
                           const IsBundled& isBundled)
{
    AssetDiffMap diff = changedAssets(local, remote);
    const AssetDiffMap kept = keptFilesOutOfPlace(
        remote, storagePath, [&diff](const std::string& key) { return diff.count(key) != 0; }, isBundled);
    diff.insert(kept.begin(), kept.end());
    return diff;
}

} // namespace extension
} // namespace qf
