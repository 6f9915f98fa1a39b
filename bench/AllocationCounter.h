#pragma once

// Counts the program's C++ allocations: replaces the global operator new and delete. Include it in the
// one source file of a benchmark program that reports allocations.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<int64_t> g_allocationCount{0};

inline int64_t allocationCount()
{
    return g_allocationCount.load(std::memory_order_relaxed);
}

// Out of line, so that the compiler does not pair a new it has inlined with the free below.
__attribute__((noinline)) void* operator new(size_t size)
{
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* block) noexcept
{
    std::free(block);
}

__attribute__((noinline)) void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
