#include "platform/ios/MainBundle.h"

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

std::string defaultDocumentsPath()
{
    const std::string fromEnvironment = environment("QF_DOCUMENTS_PATH");
    if (!fromEnvironment.empty()) {
        return fromEnvironment;
    }
    // A relative data home is invalid by the base-directory convention and is ignored.
    const std::string dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome[0] == '/') {
        return dataHome + "/Quillfen/Documents";
    }
    const std::string home = homeDirectory();
    return home.empty() ? "" : home + "/.local/share/Quillfen/Documents";
}

} // namespace

std::string MainBundle::bundlePath()
{
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    return cleanDirectory(s_bundlePath.empty() ? defaultBundlePath() : s_bundlePath);
}

void MainBundle::setBundlePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    s_bundlePath = path;
}

std::string MainBundle::documentsPath()
{
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    const std::string chosen = s_documentsPath.empty() ? defaultDocumentsPath() : s_documentsPath;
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
