#pragma once

#include <string>

namespace qf {
namespace extension {

// One file of an asset-update manifest. Plain value.
struct ManifestAsset {
    std::string md5;
    std::string path;
    bool compressed = false; // a zip archive to unpack after download
    float size = 0.0f;       // expected size in bytes
    int downloadState = 0;   // 0 not started, 1 in progress, 2 fetched, 3 untracked
};

} // namespace extension
} // namespace qf
