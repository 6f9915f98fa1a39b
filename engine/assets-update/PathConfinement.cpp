#include "assets-update/PathConfinement.h"

#include <filesystem>
#include <system_error>

namespace qf {
namespace extension {

bool staysInsideFolder(const std::string& relativePath)
{
    if (relativePath.find('\0') != std::string::npos || (!relativePath.empty() && relativePath.front() == '/')) {
        return false;
    }
    int depth = 0;
    size_t start = 0;
    while (start <= relativePath.size()) {
        size_t end = relativePath.find('/', start);
        if (end == std::string::npos) {
            end = relativePath.size();
        }
        const size_t length = end - start;
        if (length == 2 && relativePath.compare(start, 2, "..") == 0) {
            if (--depth < 0) {
                return false;
            }
        } else if (length > 0 && !(length == 1 && relativePath[start] == '.')) {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

std::vector<std::string> pathComponents(const std::string& relativePath)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relativePath.size()) {
        size_t end = relativePath.find('/', start);
        if (end == std::string::npos) {
            end = relativePath.size();
        }
        const std::string part = relativePath.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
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
    const std::filesystem::path relative = resolvedPath.lexically_relative(resolvedFolder);
    const std::string text = relative.generic_string();
    return !text.empty() && text != "." && text != "./" && staysInsideFolder(text);
}

} // namespace extension
} // namespace qf
