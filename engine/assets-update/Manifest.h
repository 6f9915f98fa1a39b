#pragma once

#include "core/base/Ref.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {
namespace extension {

// One file of an asset-update manifest. Plain value.
struct ManifestAsset {
    std::string md5;
    std::string path;
    bool compressed = false; // a zip archive to unpack after download
    double size = 0.0;       // expected size in bytes, 0 when not given
    int downloadState = 0;   // an AssetDownloadState; other values are downloaded again
};

enum AssetDownloadState : int {
    NOT_STARTED = 0,
    IN_PROGRESS = 1,
    FETCHED = 2,
    UNTRACKED = 3, // the file gives no state
};

enum class AssetDiffKind : int {
    ADDED = 0,    // only in the other manifest
    DELETED = 1,  // only in this manifest
    MODIFIED = 2, // in both, with different md5
};

struct AssetDiffEntry {
    ManifestAsset asset;
    AssetDiffKind kind = AssetDiffKind::ADDED;
};
using AssetDiffMap = std::unordered_map<std::string, AssetDiffEntry>;

// One file to download.
struct AssetDownloadUnit {
    std::string sourceUrl;
    std::string storagePath; // the local destination file
    std::string assetId;     // the asset key
    double size = 0.0;       // expected size, or 0
};
using AssetDownloadUnits = std::unordered_map<std::string, AssetDownloadUnit>;

// An asset-update manifest: the version file ("version.manifest": version keys only) or the project
// manifest (adds the package URL, the asset table and the search paths), read from JSON, compared,
// changed and written back with the members it did not understand kept. Main thread only.
//
// Asset paths and search paths are relative to the manifest root, "/" or "\\" separating folders: an
// asset whose path (its key when it has none) is absolute, empty, climbs out of the root or ends in a
// separator (a folder), and such a search path, are left out with a log line, as is an asset naming
// the file of an earlier one with another md5. Both are read in one spelling ("./res//a/../p.txt"
// is "res/p.txt"), so that two manifests name one file alike; the JSON keeps them as written. A name
// written twice in one object (an asset key, a group, a key of the manifest) is read at its first
// place only (a group is listed at each), and each later one is named in a log line.
// Invalid JSON is logged and leaves the manifest as described at parseFile.
class Manifest : public Ref {
public:
    // Returns the comparison of version a with version b: below 0, 0 or above 0.
    using VersionCompareHandle = std::function<int(const std::string& versionA, const std::string& versionB)>;
    using AssetTable = std::unordered_map<std::string, ManifestAsset>;

    // Parses the file when the URL is not empty.
    explicit Manifest(const std::string& manifestUrl = "");
    // Parses the text with the given root when the text is not empty.
    Manifest(const std::string& content, const std::string& rootFolder);
    ~Manifest() override;

    // Clears what was read, then reads a project manifest file; the root becomes the URL's folder.
    // A missing, empty or unparsable file leaves the manifest unloaded.
    void parseFile(const std::string& manifestUrl);
    // Reads a project manifest from text, adding to what was read before.
    void parseJSONString(const std::string& content, const std::string& rootFolder);
    // Clears what was read, then reads only the version keys of a file; when the file is missing,
    // empty or unparsable, they are read from the JSON of an earlier successful parse, if any.
    void readVersionFile(const std::string& versionUrl);

    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }
    bool isUpdating() const { return _updating; }

    const std::string& getVersion() const { return _version; }
    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string& getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string& getManifestRoot() const { return _rootFolder; }
    const std::string& getEngineVersion() const { return _engineVersion; }
    const std::vector<std::string>& getGroups() const { return _groups; }
    void setRootFolder(const std::string& root) { _rootFolder = root; }
    const AssetTable& getAssetTable() const { return _assets; }

    // Set in the JSON and in the field; only for a loaded manifest.
    void setUpdating(bool updating);
    // Records an asset's state in the table and in the JSON; unknown keys change nothing.
    void markAssetState(const std::string& key, AssetDownloadState state);
    // The JSON (pretty, four-space indentation) followed by a newline.
    std::string toJSON() const;
    // Replaces the file with toJSON() whole, so that a kill leaves the old file or the new one;
    // false, after a log line, when it cannot.
    bool writeToFile(const std::string& path) const;

    // The root, then root + each search path from the last to the first.
    std::vector<std::string> getSearchPaths() const;
    // Puts the root and root + each search path in front of the file service's search paths.
    void applySearchPaths() const;

    // Equal versions and group versions: an update interrupted under other may be resumed under this.
    bool sameVersionAs(const Manifest* other) const;
    // Whether this version is the other's or newer, by handle when it is set.
    bool versionAtLeast(const Manifest* other, const VersionCompareHandle& handle) const;
    // What other adds, deletes or modifies (by md5) compared with this manifest.
    AssetDiffMap diffAgainst(const Manifest* other) const;
    // Adds a unit for each asset that is neither fetched nor untracked, unless units holds its key.
    void collectResumeUnits(AssetDownloadUnits* units) const;

    // The default comparison: "%d.%d.%d.%d" numbers in order, or the texts byte by byte when either
    // version does not start with a number. Negative, 0 or positive.
    static int compareVersions(const std::string& versionA, const std::string& versionB);

private:
    struct Document;

    void clear();
    // Replaces the JSON when the text parses; otherwise remembers the failure and keeps it.
    void parse(const std::string& content, const std::string& source);
    bool readFileIntoDocument(const std::string& url);
    void readVersionKeys();
    void readManifestKeys();
    void readAssets();
    void readSearchPaths();
    std::string searchPathUnderRoot(const std::string& entry) const;

    bool _versionLoaded = false;
    bool _loaded = false;
    bool _updating = false;
    std::string _rootFolder;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVersions;
    std::string _engineVersion;
    AssetTable _assets;
    std::vector<std::string> _searchPaths;
    std::unique_ptr<Document> _document;
};

} // namespace extension
} // namespace qf
