#pragma once

#include <cstdlib>
#include <string>

// Ends the run at once, which libFuzzer reports with the input, when a property does not hold.
inline void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A new folder under /tmp for the files of one fuzz target, ending with "/".
inline std::string makeScratchFolder(const std::string& name)
{
    std::string pattern = "/tmp/fuzz-" + name + "-XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr);
    return pattern + "/";
}
