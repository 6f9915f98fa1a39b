// Opening arbitrary bytes as a zip archive in memory and reading every entry it lists.
#include "core/files/MemoryZipStream.h"
#include "core/files/ZipFile.h"
#include "core/files/ZipUtils.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxNamesListed = 64;

// The names, listed through minizip directly so that every entry the reader keeps gets read.
std::vector<std::string> listNames(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    qf::MemoryZipSource source{data, size};
    zlib_filefunc64_def functions;
    qf::fillMemoryZipFileFunctions(&functions, &source);
    unzFile archive = unzOpen2_64(&source, &functions);
    if (!archive) {
        return names;
    }
    char name[257];
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK && names.size() < kMaxNamesListed;
         status = unzGoToNextFile(archive)) {
        name[256] = '\0';
        if (unzGetCurrentFileInfo64(archive, nullptr, name, 256, nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        names.emplace_back(name);
    }
    unzClose(archive);
    return names;
}

} // namespace

// A lower inflation limit keeps hostile size fields cheap under the sanitizers; the limit's checks
// run all the same.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    qf::ZipUtils::setMaxInflatedSize(16 * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qf::ZipFile* zip = qf::ZipFile::createWithBuffer(data, size);
    if (!zip) {
        return 0;
    }
    std::vector<std::string> names = listNames(data, size);
    names.emplace_back("encrypt.js");
    for (const std::string& name : names) {
        ssize_t length = -1;
        unsigned char* bytes = zip->getFileData(name, &length);
        if (!bytes && length != 0) {
            std::abort();
        }
        std::free(bytes);
    }
    if (!names.empty()) {
        zip->setFilter(names.front().substr(0, 1));
    }
    delete zip;
    return 0;
}
