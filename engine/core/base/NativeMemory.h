#pragma once

#include <atomic>
#include <cstddef>

namespace qf {

// What the script machine's collector cannot see: the memory native objects allocate behind the
// script objects that keep them (pixels of textures and images, quads of atlases, tiles of maps,
// particles, physics worlds and bodies, skeletons, audio buffers). Where such memory is allocated
// it is counted here; the script engine hands the count to its collector, so that allocating it
// brings collections as allocating script objects does. Counted, never subtracted: the collector
// weighs allocation since its last collection, not what is alive. Any thread; a relaxed atomic add.
class NativeMemory {
public:
    static void didAllocate(size_t bytes);
    // Whether the bytes counted since the last take reach atLeast: a plain load, cheap enough for
    // every call from script.
    static bool hasAllocated(size_t atLeast) { return s_allocated.load(std::memory_order_relaxed) >= atLeast; }
    // The bytes counted since the last take, when they reach atLeast (else 0 and they stay counted).
    static size_t takeAllocated(size_t atLeast);

private:
    static std::atomic<size_t> s_allocated;
};

} // namespace qf
