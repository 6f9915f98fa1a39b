#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace qf::test {

// AddressSanitizer reserves its shadow memory up front, so a cap on the address space says
// nothing under it: tests that use one skip themselves there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCapWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceCapWorks = false;
#else
constexpr bool kAddressSpaceCapWorks = true;
#endif
#else
constexpr bool kAddressSpaceCapWorks = true;
#endif

// Lets the process's address space grow by at most spare bytes from now on; for the child process
// of a death test, since the cap stays for the rest of the process. False when it cannot be set.
inline bool capAddressSpaceGrowth(uint64_t spare)
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    if (!(statm >> pages)) {
        return false;
    }
    const uint64_t limit = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + spare;
    const rlimit cap{limit, limit};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}

} // namespace qf::test
