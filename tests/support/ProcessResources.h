#pragma once

// What a process holds of the system, read from /proc: its threads, its open descriptors and its
// resident size. pid 0 is this process.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace qf::test {

inline std::string procPath(pid_t pid, const char* entry)
{
    return (pid == 0 ? std::string("/proc/self/") : "/proc/" + std::to_string(pid) + "/") + entry;
}

// Entries of a /proc folder of the process; -1 when it cannot be read (the process is gone).
inline int procEntries(pid_t pid, const char* folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(procPath(pid, folder), error);
    if (error) {
        return -1;
    }
    int count = 0;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            return -1;
        }
        ++count;
    }
    return count;
}

inline int threadCount(pid_t pid = 0)
{
    return procEntries(pid, "task");
}

inline int descriptorCount(pid_t pid = 0)
{
    return procEntries(pid, "fd");
}

// What each open descriptor refers to ("/path/of/file", "pipe:[…]", "socket:[…]", …).
inline std::vector<std::string> openDescriptors(pid_t pid = 0)
{
    std::vector<std::string> targets;
    std::error_code error;
    std::filesystem::directory_iterator entries(procPath(pid, "fd"), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entries->path(), error);
        if (!error) {
            targets.push_back(target.string());
        }
        // A descriptor closed since the folder was read.
        error.clear();
    }
    return targets;
}

// VmRSS in MB; 0 when it cannot be read.
inline double residentMegabytes(pid_t pid = 0)
{
    std::ifstream status(procPath(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

} // namespace qf::test
