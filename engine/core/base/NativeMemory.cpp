/*
 * Tallies natively allocated bytes across threads; the exchange that empties the tally also
 * returns bytes added after the check.
 */
#include "core/base/NativeMemory.h"

namespace qf {

std::atomic<size_t> NativeMemory::s_allocated{0};

void NativeMemory::didAllocate(size_t bytes)
{
    s_allocated.fetch_add(bytes, std::memory_order_relaxed);
}

size_t NativeMemory::takeAllocated(size_t atLeast)
{
    if (!hasAllocated(atLeast)) {
        return 0;
    }
    return s_allocated.exchange(0, std::memory_order_relaxed);
}

} // namespace qf
