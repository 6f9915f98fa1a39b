#include "platform/ios/MainBundle.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace qf {

namespace {

namespace fs = std::filesystem;

std::mutex s_pathsMutex;
std::string s_bundlePath;
std::string s_documentsPath;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Absolute and lexically normal, without a final "/" (except for the root itself).
std::string cleanDirectory(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        absolute = path;
    }
    std::string clean = absolute.lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') {
        clean.pop_back();
    }
    return clean;
}

std::string defaultBundlePath()
{
    const std::string fromEnvironment = environment("QF_BUNDLE_PATH");
    if (!fromEnvironment.empty()) {
        return fromEnvironment;
    }
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? "Resources" : (executable.parent_path() / "Resources").string();
}

std::string homeDirectory()
{
    const std::string home = environment("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// Enough of a bundle's folder name to recognise it by, with the hash beside it well inside a file
// name's limit.
constexpr size_t kMaxReadableNameLength = 64;
// Hexadecimal digits of the bundle path's hash in its folder name.
constexpr size_t kHashDigits = 12;

// The name of a bundle's own folder in the user's data: the bundle folder's name (letters, digits,
// ".", "-" and "_"; anything else becomes "_") and a hash of its canonical path. Two bundles never
// share it, and the same bundle, however its path is written, finds it again at every run.
std::string bundleFolderName(const std::string& bundlePath)
{
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(bundlePath, error);
    if (error) {
        canonical = bundlePath;
    }
    std::string name;
    for (const char c : canonical.filename().string()) {
        if (name.size() == kMaxReadableNameLength) {
            break;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    name.erase(0, name.find_first_not_of('.')); // not a hidden folder
    if (name.empty()) {
        name = "bundle";
    }
    const std::string path = canonical.string();
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(path.data()),
                                                path.size());
    name += "-" + std::string(digest, kHashDigits);
    g_free(digest);
    return name;
}

std::string defaultDocumentsPath(const std::string& bundlePath)
{
    const std::string fromEnvironment = environment("QF_DOCUMENTS_PATH");
    if (!fromEnvironment.empty()) {
        return fromEnvironment;
    }
    // A relative data home is invalid by the base-directory convention and is ignored.
    std::string dataHome = environment("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome[0] != '/') {
        const std::string home = homeDirectory();
        if (home.empty()) {
            return "";
        }
        dataHome = home + "/.local/share";
    }
    return dataHome + "/Quillfen/" + bundleFolderName(bundlePath) + "/Documents";
}

// Callers hold s_pathsMutex.
std::string currentBundlePath()
{
    return cleanDirectory(s_bundlePath.empty() ? defaultBundlePath() : s_bundlePath);
}

} // namespace

std::string MainBundle::bundlePath()
{
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    return currentBundlePath();
}

void MainBundle::setBundlePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    s_bundlePath = path;
}

std::string MainBundle::documentsPath()
{
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    const std::string chosen = s_documentsPath.empty() ? defaultDocumentsPath(currentBundlePath()) : s_documentsPath;
    if (chosen.empty()) {
        return "";
    }
    const std::string path = cleanDirectory(chosen);
    std::error_code ignored;
    fs::create_directories(path, ignored);
    return path;
}

void MainBundle::setDocumentsPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    s_documentsPath = path;
}

MainBundle MainBundle::mainBundle()
{
    return MainBundle(bundlePath());
}

MainBundle::MainBundle(const std::string& path) : _path(cleanDirectory(path))
{
}

std::string MainBundle::pathForResource(const std::string& name, const std::string& directory) const
{
    if (name.empty() || (!directory.empty() && directory[0] == '/')) {
        return "";
    }
    const std::string relative = directory.empty() || directory.back() == '/' ? directory + name
                                                                              : directory + "/" + name;
    std::string inside = fs::path(relative).lexically_normal().string();
    while (!inside.empty() && inside.back() == '/') {
        inside.pop_back();
    }
    // Resources live inside the bundle: anything that folds to the bundle itself or above it
    // is not one.
    if (inside.empty() || inside == "." || inside == ".." || inside.compare(0, 3, "../") == 0) {
        return "";
    }
    const std::string fullPath = _path == "/" ? "/" + inside : _path + "/" + inside;
    std::error_code error;
    return fs::exists(fullPath, error) ? fullPath : "";
}

} // namespace qf
