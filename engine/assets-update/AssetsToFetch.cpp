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

// The folders above a relative path, from the top: "a/b/c.txt" gives "a" and "a/b".
std::vector<std::string> foldersAbove(const std::string& path)
{
    std::vector<std::string> folders;
    for (size_t separator = path.find('/'); separator != std::string::npos; separator = path.find('/', separator + 1)) {
        folders.push_back(path.substr(0, separator));
    }
    return folders;
}

const char* kindOf(FileType type)
{
    switch (type) {
    case FileType::symlink:
        return "a link";
    case FileType::regular:
        return "a file";
    case FileType::directory:
        return "a folder";
    default:
        return "neither a file nor a folder";
    }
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
// the file is there, or nothing is (the lookup goes on to the bundle).
InTheWay whatStandsInTheWay(const ConfinedFolder& storage, const ManifestAsset& asset)
{
    for (const std::string& folder : foldersAbove(asset.path)) {
        const FileType type = storage.typeOf(folder);
        if (type == FileType::not_found) {
            return {};
        }
        if (type != FileType::directory) {
            return {folder, type, true};
        }
    }
    const FileType type = asset.compressed ? FileType::not_found : storage.typeOf(asset.path);
    if (type == FileType::regular || type == FileType::not_found) {
        return {};
    }
    return {asset.path, type, false};
}

} // namespace

AssetDiffMap keptFilesOutOfPlace(const Manifest& manifest, const std::string& storagePath,
                                 const std::function<bool(const std::string& key)>& isFetched)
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
        const InTheWay inTheWay = whatStandsInTheWay(storage, asset);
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
                storagePath.c_str(), place.c_str(), kindOf(inTheWay.kind), hidden);
        } else {
            log("AssetsManagerEx: %s%s is %s, where the version has a file; that unchanged file is fetched again",
                storagePath.c_str(), place.c_str(), kindOf(inTheWay.kind));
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

AssetDiffMap assetsToFetch(const Manifest& local, const Manifest& remote, const std::string& storagePath)
{
    AssetDiffMap diff = changedAssets(local, remote);
    const AssetDiffMap kept =
        keptFilesOutOfPlace(remote, storagePath, [&diff](const std::string& key) { return diff.count(key) != 0; });
    diff.insert(kept.begin(), kept.end());
    return diff;
}

} // namespace extension
} // namespace qf
