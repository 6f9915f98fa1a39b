// Unpacking of arbitrary bytes as a QFZ container; the call may rewrite its input, so it works on
// a copy.
#include "core/files/ZipUtils.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// A lower inflation limit keeps hostile size fields cheap under the sanitizers; the limit's checks
// run all the same.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    qf::ZipUtils::setMaxInflatedSize(16 * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    const auto length = static_cast<ssize_t>(bytes.size());
    if (!qf::ZipUtils::isQFZBuffer(bytes.data(), length)) {
        return 0;
    }
    unsigned char* out = nullptr;
    const ssize_t unpacked = qf::ZipUtils::inflateQFZBuffer(bytes.data(), length, &out);
    if ((unpacked < 0) != (out == nullptr)) {
        std::abort();
    }
    std::free(out);
    return 0;
}
