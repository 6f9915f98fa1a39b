// Unpacking arbitrary bytes as a downloaded zip package must fail cleanly and never write anything
// outside the package's folder.
#include "FuzzScratch.h"
#include "assets-update/UnzipPackage.h"
#include "core/files/ZipUtils.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string s_base;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Hostile size fields stay cheap; the limit's checks run all the same.
    qf::ZipUtils::setMaxInflatedSize(1024 * 1024);
    s_base = makeScratchFolder("unzip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string package = s_base + "pkg/";
    fs::create_directories(package);
    const std::string archive = package + "pack.zip";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    qf::extension::unzipPackage(archive);
    for (const auto& entry : fs::directory_iterator(s_base)) {
        require(entry.path().filename() == "pkg");
    }
    for (const auto& entry : fs::recursive_directory_iterator(package)) {
        require(!entry.is_symlink());
    }
    fs::remove_all(package);
    return 0;
}
