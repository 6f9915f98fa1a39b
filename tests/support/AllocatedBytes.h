#pragma once

// Bytes the program has allocated and not freed, for tests that check that something leaves nothing
// behind: the sanitizer's count under AddressSanitizer (which replaces malloc), else glibc's. Under
// AddressSanitizer, freed blocks wait in its quarantine, where they may still count (they do when the
// GL driver's threads free them), so the count drains it first.

#include <malloc.h>

#include <cstddef>
#include <cstdint>

#ifdef __SANITIZE_ADDRESS__
// The runtime's own count (GCC ships no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_purge_allocator();
#endif

namespace qf::test {

inline int64_t allocatedBytes()
{
#ifdef __SANITIZE_ADDRESS__
    __sanitizer_purge_allocator();
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

} // namespace qf::test
