#pragma once

#include <string>

namespace qf {
namespace extension {

// Whether a path read relative to a folder names that folder or something inside it: it is not
// absolute, holds no NUL byte and no ".." component climbs above the folder ("a/../b" stays inside,
// "a/../../b" does not). Only "/" separates components. Any thread.
bool staysInsideFolder(const std::string& relativePath);

// Whether path names something strictly inside folder once both are resolved on disk (links
// followed, "." and ".." removed; parts that do not exist yet are taken as written). Any thread.
bool isStrictlyInsideFolder(const std::string& path, const std::string& folder);

} // namespace extension
} // namespace qf
