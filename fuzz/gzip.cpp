// Inflation of arbitrary bytes as a zlib or gzip stream, from a tiny starting buffer (so that the
// growth path runs) and from the default one.
#include "core/files/ZipUtils.h"

#include <cstdint>
#include <cstdlib>

// A lower inflation limit keeps hostile size fields cheap under the sanitizers; the limit's checks
// run all the same.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    qf::ZipUtils::setMaxInflatedSize(16 * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<ssize_t>(size);
    unsigned char* out = nullptr;
    const ssize_t smallHint = size > 0 ? 1 + data[0] % 64 : 1;
    if (qf::ZipUtils::inflateMemoryWithHint(data, length, &out, smallHint) > 0 && !out) {
        std::abort();
    }
    std::free(out);
    out = nullptr;
    if (qf::ZipUtils::inflateMemory(data, length, &out) == 0 && out) {
        std::abort();
    }
    std::free(out);
    return 0;
}
