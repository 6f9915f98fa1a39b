#pragma once

#include <string>
#include <vector>

namespace qf {
namespace extension {

// Whether a path read relative to a folder names that folder or something inside it: it is not
// absolute, holds no NUL byte and no ".." component climbs above the folder ("a/../b" stays inside,
// "a/../../b" does not). Only "/" separates components. Any thread.
bool staysInsideFolder(const std::string& relativePath);

// The components of a path staysInsideFolder accepts, with "." and empty ones dropped and each ".."
// taking away the one before it. Any thread.
std::vector<std::string> pathComponents(const std::string& relativePath);
// Those components joined by "/": one spelling for each place ("./res//a/../p.txt" is
// "res/p.txt"); empty for the folder itself. Any thread.
std::string normalisedPath(const std::string& relativePath);

// Whether path names something strictly inside folder once both are resolved on disk (links
// followed, "." and ".." removed; parts that do not exist yet are taken as written). Any thread.
bool isStrictlyInsideFolder(const std::string& path, const std::string& folder);

} // namespace extension
} // namespace qf
