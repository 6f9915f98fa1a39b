#include "assets-update/AssetsToFetch.h"

#include "assets-update/ConfinedFolder.h"
#include "core/base/Log.h"

#include <filesystem>
#include <map>
#include <unordered_set>

namespace qf {
namespace extension {

namespace {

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

// Adds to what an update fetches the files it keeps that the storage folder holds behind a link (or
// a file) standing where the update places a folder: they would be missing from the real folder.
void addFilesBehindReplacedLinks(const std::string& storagePath, const Manifest& remote, AssetDiffMap* diff)
{
    std::unordered_set<std::string> placed;
    for (const auto& [key, entry] : *diff) {
        if (entry.kind != AssetDiffKind::DELETED) {
            const std::vector<std::string> folders = foldersAbove(entry.asset.path);
            placed.insert(folders.begin(), folders.end());
        }
    }
    const ConfinedFolder storage(storagePath);
    if (placed.empty() || !storage.isOpen()) {
        return;
    }
    std::map<std::string, int> fetchedBehind;
    for (const auto& [key, asset] : remote.getAssetTable()) {
        if (diff->count(key) != 0) {
            continue;
        }
        for (const std::string& folder : foldersAbove(asset.path)) {
            const std::filesystem::file_type type = storage.typeOf(folder);
            if (type == std::filesystem::file_type::directory) {
                continue;
            }
            if (type != std::filesystem::file_type::not_found && placed.count(folder) != 0) {
                diff->emplace(key, AssetDiffEntry{asset, AssetDiffKind::ADDED});
                ++fetchedBehind[folder];
            }
            break; // what lies behind it is reached through the link, or is not in the folder
        }
    }
    for (const auto& [folder, count] : fetchedBehind) {
        log("AssetsManagerEx: %s%s is not a folder, and the update puts one there; the %d unchanged files of the "
            "version under it are fetched too",
            storagePath.c_str(), folder.c_str(), count);
    }
}

} // namespace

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
    addFilesBehindReplacedLinks(storagePath, remote, &diff);
    return diff;
}

} // namespace extension
} // namespace qf
