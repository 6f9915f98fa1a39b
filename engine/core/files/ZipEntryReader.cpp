/*
 * Fills a malloc'd buffer from the entry minizip already has open, using the declared size only as
 * an upper bound on growth and reading.
 */
#include "core/files/ZipEntryReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qf {

unsigned char* readCurrentZipEntry(unzFile zip, uint64_t declaredSize, size_t* filled)
{
    constexpr uint64_t kFirstChunk = 64 * 1024;
    *filled = 0;
    if (declaredSize > SIZE_MAX - 1) {
        return nullptr;
    }
    const size_t total = static_cast<size_t>(declaredSize);
    size_t capacity = std::max<size_t>(1, std::min<uint64_t>(declaredSize, kFirstChunk));
    auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    while (buffer && *filled < total) {
        if (*filled == capacity) {
            // A declared 150 KiB grows from 64 to 128 and then to 150 KiB, so capacity never
            // passes the declared size.
            capacity = std::min(total, capacity * 2);
            auto* grown = static_cast<unsigned char*>(std::realloc(buffer, capacity));
            if (!grown) {
                std::free(buffer);
                return nullptr;
            }
            buffer = grown;
        }
        const size_t wanted = std::min<size_t>(capacity - *filled, INT_MAX);
        const int read = unzReadCurrentFile(zip, buffer + *filled, static_cast<unsigned>(wanted));
        // Zero means the entry ended and a negative value an error; both keep the bytes so far.
        if (read <= 0) {
            break;
        }
        *filled += static_cast<size_t>(read);
    }
    return buffer;
}

} // namespace qf
