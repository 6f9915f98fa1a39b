// Reading arbitrary text as an asset-update manifest must fail cleanly; whatever it reads must keep
// its paths inside the manifest's folder, survive every comparison, and write out as JSON that reads
// back to the same manifest.
#include "FuzzScratch.h"
#include "assets-update/Manifest.h"
#include "assets-update/PathConfinement.h"

#include <cstdint>
#include <string>

namespace {

using qf::extension::Manifest;

// Each input becomes one manifest that is checked, compared with a fixed reference, altered,
// written to a scratch file and read back. The order matters: the version and asset count are
// recorded before the alterations, and the reread copy is measured against them. The initializer
// must have set the scratch path first.
const std::string kRoot = "/root/";
std::string s_writtenPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    s_writtenPath = makeScratchFolder("manifest") + "written.manifest";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* manifest = new Manifest(text, kRoot);
    auto* reference = new Manifest(R"({"version": "1.0.2", "groupVersions": {"g": "1"},
        "assets": {"a": {"md5": "0123456789abcdef0123456789abcdef"}, "b": {"downloadState": 0}}})",
                                   kRoot);

    for (const auto& [key, asset] : manifest->getAssetTable()) {
        require(!asset.path.empty() && qf::extension::staysInsideFolder(asset.path));
    }
    if (manifest->isLoaded()) {
        for (const std::string& path : manifest->getSearchPaths()) {
            // A path shorter than the root fails the prefix comparison, so substr() runs only on
            // paths at least that long; "/root/res/" leaves "res/" to check.
            require(path.compare(0, kRoot.size(), kRoot) == 0 &&
                    qf::extension::staysInsideFolder(path.substr(kRoot.size())));
        }
    }
    // The results are dropped: these calls only have to survive, with the input on either side of
    // the comparison.
    manifest->versionAtLeast(reference, nullptr);
    reference->versionAtLeast(manifest, nullptr);
    manifest->sameVersionAs(reference);
    manifest->diffAgainst(reference);
    reference->diffAgainst(manifest);
    qf::extension::AssetDownloadUnits units;
    manifest->collectResumeUnits(&units);

    const bool loaded = manifest->isLoaded();
    const std::string version = manifest->getVersion();
    const size_t assetCount = manifest->getAssetTable().size();
    if (!manifest->getAssetTable().empty()) {
        manifest->markAssetState(manifest->getAssetTable().begin()->first, qf::extension::FETCHED);
    }
    manifest->setUpdating(true);
    manifest->writeToFile(s_writtenPath);
    auto* reread = new Manifest(s_writtenPath);
    // The write and the reread run for every input, but only a manifest that loaded owes a
    // matching copy, with the updating flag set above.
    if (loaded) {
        require(reread->isLoaded() && reread->isUpdating());
        require(reread->getVersion() == version && reread->getAssetTable().size() == assetCount);
    }
    reread->readVersionFile(s_writtenPath);

    reread->release();
    reference->release();
    manifest->release();
    return 0;
}
