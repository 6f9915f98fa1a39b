/*
 * Checks and normalises "/"-separated paths held to a folder. One walk over the components serves
 * both the yes/no check, which stops at the first climb above the top, and the listing, which
 * ignores such a climb. The on-disk check resolves both paths first, then puts the route from
 * folder to path through the same textual check.
 */
#include "assets-update/PathConfinement.h"

#include <filesystem>
#include <system_error>

namespace qf {
namespace extension {

namespace {

// Walks the components of a path: each ".." climbs out of the one before it (false when there is
// none, unless climbing above the top is allowed), "." and empty ones count for nothing.
bool walkComponents(const std::string& relativePath, bool mayClimbAboveTop, std::vector<std::string>* parts)
{
    size_t depth = 0;
    size_t start = 0;
    // The bound is inclusive, so an empty path still gets one pass; end + 1 then exceeds the size
    // and ends the loop.
    while (start <= relativePath.size()) {
        size_t end = relativePath.find('/', start);
        if (end == std::string::npos) {
            end = relativePath.size();
        }
        const std::string part = relativePath.substr(start, end - start);
        if (part == "..") {
            if (depth == 0 && !mayClimbAboveTop) {
                return false;
            }
            // At depth 0 nothing is subtracted, as the unsigned count would wrap round to a huge
            // value.
            depth -= depth > 0;
            if (parts && !parts->empty()) {
                parts->pop_back();
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
            if (parts) {
                parts->push_back(part);
            }
        }
        start = end + 1;
    }
    return true;
}

} // namespace

bool staysInsideFolder(const std::string& relativePath)
{
    // A leading "/" needs its own test: the walk drops the empty component before it and would
    // take "/a" for "a".
    return relativePath.find('\0') == std::string::npos && (relativePath.empty() || relativePath.front() != '/') &&
           walkComponents(relativePath, false, nullptr);
}

std::vector<std::string> pathComponents(const std::string& relativePath)
{
    std::vector<std::string> parts;
    walkComponents(relativePath, true, &parts);
    return parts;
}

std::string normalisedPath(const std::string& relativePath)
{
    std::string joined;
    for (const std::string& part : pathComponents(relativePath)) {
        joined += joined.empty() ? part : "/" + part;
    }
    return joined;
}

bool isStrictlyInsideFolder(const std::string& path, const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path resolvedPath = std::filesystem::weakly_canonical(path, error);
    if (error) {
        return false;
    }
    const std::filesystem::path resolvedFolder = std::filesystem::weakly_canonical(folder, error);
    if (error || resolvedFolder.empty()) {
        return false;
    }
    // Compares whole components, not a text prefix: /data/ab against /data/a gives "../ab", which
    // staysInsideFolder refuses.
    const std::filesystem::path relative = resolvedPath.lexically_relative(resolvedFolder);
    const std::string text = relative.generic_string();
    return !text.empty() && text != "." && text != "./" && staysInsideFolder(text);
}

} // namespace extension
} // namespace qf
