#include "core/base/Base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Decodes arbitrary text and checks the reported size against the allocated bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<unsigned int>(size);
    unsigned char* out = nullptr;
    const int decoded = qf::base64Decode(data, length, &out);
    if (decoded < 0 || static_cast<size_t>(decoded) > size / 4 * 3 + 1 || (decoded > 0 && !out)) {
        std::abort();
    }
    if (out) {
        // Touch every byte so the sanitizers see reads of the whole reported range.
        volatile unsigned char sink = 0;
        for (int i = 0; i < decoded; ++i) {
            sink = sink ^ out[i];
        }
        std::free(out);
    }
    return 0;
}
