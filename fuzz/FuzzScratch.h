#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Ends the run at once, which libFuzzer reports with the input, when a property does not hold.
inline void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A new folder under /tmp for the files of one fuzz target, ending with "/". It goes at a normal
// exit; a crash leaves it, beside the input that caused it.
inline std::string makeScratchFolder(const std::string& name)
{
    static std::vector<std::string> folders;
    std::string pattern = "/tmp/fuzz-" + name + "-XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr);
    if (folders.empty()) {
        std::atexit([] {
            for (const std::string& folder : folders) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        });
    }
    folders.push_back(pattern);
    return pattern + "/";
}
