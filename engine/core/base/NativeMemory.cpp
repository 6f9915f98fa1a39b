#include "core/base/NativeMemory.h"

#include <atomic>

namespace qf {

namespace {

std::atomic<size_t> s_allocated{0};

} // namespace

void NativeMemory::didAllocate(size_t bytes)
{
    s_allocated.fetch_add(bytes, std::memory_order_relaxed);
}

size_t NativeMemory::takeAllocated(size_t atLeast)
{
    // A plain load first: most calls find too little and must stay cheap.
    if (s_allocated.load(std::memory_order_relaxed) < atLeast) {
        return 0;
    }
    return s_allocated.exchange(0, std::memory_order_relaxed);
}

} // namespace qf
