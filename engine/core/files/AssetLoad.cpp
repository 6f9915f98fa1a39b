/*
 * Keeps a per-thread chain of the loads in progress and turns a failure into a single log line.
 * The constructor puts a load on top of the chain; the destructor takes it off and either hands
 * its failure to the load around it or logs it. The fail functions and reportAssetProblem fill in
 * the reason, and the first one written stays. When a read failed, diagnoseRead looks at the file
 * again to learn why, and wordsOf puts the result into words.
 */
#include "core/files/AssetLoad.h"

#include "core/base/Log.h"
#include "core/files/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qf {

namespace {

// The innermost load in progress on this thread.
thread_local AssetLoad* t_current = nullptr;

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string wordsOf(AssetProblem problem, const std::string& path, const std::string& detail)
{
    switch (problem) {
    case AssetProblem::NOT_FOUND:
        return isAbsolute(path) ? "not found" : "not found in the search paths";
    case AssetProblem::UNREADABLE:
        return "unreadable (" + detail + ")";
    case AssetProblem::NOT_DECODABLE:
        break;
    }
    return detail.empty() ? "not decodable" : "not decodable (" + detail + ")";
}

// What went wrong reading the file at fullPath, which the search found (or which was absolute).
AssetProblem readProblem(const std::string& fullPath, std::string* detail)
{
    const int file = open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        // Saved first, because strerror may itself change errno.
        const int error = errno;
        *detail = std::strerror(error);
        // An absolute path comes here without a check that it exists, so the file may still be
        // missing.
        return error == ENOENT || error == ENOTDIR ? AssetProblem::NOT_FOUND : AssetProblem::UNREADABLE;
    }
    struct stat info {};
    // Reading one byte brings out an I/O error that open and fstat do not show.
    char byte = 0;
    AssetProblem problem = AssetProblem::UNREADABLE;
    if (fstat(file, &info) != 0) {
        *detail = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        *detail = "it is a folder";
    } else if (info.st_size == 0) {
        *detail = "the file is empty";
        // An empty file can be read; it just holds nothing to decode.
        problem = AssetProblem::NOT_DECODABLE;
    } else if (read(file, &byte, 1) < 0) {
        *detail = std::strerror(errno);
    } else {
        *detail = "it could not be read whole";
    }
    close(file);
    return problem;
}

// Whether an inner load read the very file of its outer one (a sprite sheet's property list), by
// the full path it was given or by the same name.
bool isSameFile(const std::string& innerPath, const std::string& outerPath)
{
    if (innerPath == outerPath) {
        return true;
    }
    FileUtils* files = FileUtils::getInstance();
    // The outer load may have "a.plist" while the inner one got "/res/a.plist"; resolving the
    // outer name shows that they match.
    return files && isAbsolute(innerPath) && files->fullPathForFilename(outerPath) == innerPath;
}

// Why reading the file named path gave no bytes.
AssetProblem diagnoseRead(const std::string& path, std::string* detail)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files ? files->fullPathForFilename(path) : path;
    return fullPath.empty() ? AssetProblem::NOT_FOUND : readProblem(fullPath, detail);
}

std::string formatted(const char* format, va_list args)
{
    va_list measuring;
    va_copy(measuring, args);
    // Measuring uses up its va_list, so it works on a copy and args stays fresh for the second
    // call.
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) {
        return std::string();
    }
    // vsnprintf also writes a NUL: "abc" measures 3, needs 4 characters and is cut back to 3.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

AssetLoad::AssetLoad(const char* kind, std::string path) : _kind(kind), _path(std::move(path)), _outer(t_current)
{
    t_current = this;
}

AssetLoad::~AssetLoad()
{
    // Loads must end in the reverse order of their start, as stack objects do; otherwise this
    // would restore the wrong load.
    t_current = _outer;
    if (!_failed) {
        return;
    }
    if (_outer) {
        _outer->adopt(*this);
    } else if (!_reported) {
        log("%s: cannot load \"%s\": %s", _kind, _path.c_str(), _reason.c_str());
    }
}

bool AssetLoad::failReading()
{
    std::string detail;
    const AssetProblem problem = diagnoseRead(_path, &detail);
    return fail(problem, detail);
}

bool AssetLoad::failDecoding(const std::string& detail)
{
    return fail(AssetProblem::NOT_DECODABLE, detail);
}

bool AssetLoad::fail(AssetProblem problem, const std::string& detail)
{
    _failed = true;
    if (_reason.empty()) {
        _reason = wordsOf(problem, _path, detail);
    }
    return false;
}

bool AssetLoad::failLogged()
{
    _failed = true;
    _reported = true;
    return false;
}

std::string AssetLoad::takeReason()
{
    _reported = true;
    return _reason;
}

// Does not mark this load failed: if it recovers, its destructor returns early and the adopted
// reason is dropped.
void AssetLoad::adopt(const AssetLoad& inner)
{
    if (!_reason.empty()) {
        return;
    }
    // An inner load that printed a line of its own explained this failure too.
    _reported = _reported || inner._reported;
    if (isSameFile(inner._path, _path)) {
        // For the same file the prefix would only name the path twice.
        _reason = inner._reason;
        return;
    }
    std::string kind = inner._kind;
    // "Image" becomes "image" inside the sentence. The cast is needed because tolower is undefined
    // for negative char values.
    kind[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(kind[0])));
    _reason = "its " + kind + " \"" + inner._path + "\": " + inner._reason;
}

void reportAssetProblem(const char* component, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    if (!t_current) {
        log("%s: %s", component, text.c_str());
    } else if (t_current->_reason.empty()) {
        t_current->_reason = wordsOf(AssetProblem::NOT_DECODABLE, t_current->_path, text);
    }
}

std::string describeReadFailure(const std::string& path)
{
    std::string detail;
    const AssetProblem problem = diagnoseRead(path, &detail);
    return wordsOf(problem, path, detail);
}

} // namespace qf
