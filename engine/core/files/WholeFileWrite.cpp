#include "core/files/WholeFileWrite.h"

#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace qf {

namespace {

// Hidden, and followed by the writer's process id and a number of its own.
constexpr char kUnfinishedPrefix[] = ".qf-unfinished-";
constexpr size_t kUnfinishedPrefixLength = sizeof(kUnfinishedPrefix) - 1;
constexpr int kNameAttempts = 16;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The writer of an unfinished file is gone when no process has its id. This process has written
// nothing into a folder before its first sweep, so a file bearing its own id there is a dead
// writer's whose id came round again.
bool writerIsGone(const char* name)
{
    char* end = nullptr;
    const long pid = std::strtol(name + kUnfinishedPrefixLength, &end, 10);
    if (end == name + kUnfinishedPrefixLength || pid <= 0 || pid == static_cast<long>(::getpid())) {
        return true;
    }
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::mutex s_sweepLock;

// Removes, the first time this process writes into the folder, the unfinished files whose writers
// were killed. Held while writing into a folder swept for the first time, so that no file of this
// process's own can be there yet.
void sweepFolderOnce(const std::string& folder)
{
    static auto* swept = new std::unordered_set<std::string>();
    if (!swept->insert(folder).second) {
        return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (isUnfinishedWriteName(entry->d_name) && writerIsGone(entry->d_name)) {
            ::unlink((folder + "/" + entry->d_name).c_str());
        }
    }
    ::closedir(dir);
}

// A new file beside the target, under a name no other writer uses; -1 when none can be made.
int createUnfinished(const std::string& folder, std::string* name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        *name = folder + "/" + kUnfinishedPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// The rename itself reaches the disk; the file is whole whether or not this succeeds.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writeInPlace(const std::string& path, const std::function<bool(std::FILE*)>& write)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = write(file);
    return std::fclose(file) == 0 && written;
}

// What a write through a link replaces: the file the link leads to (a dangling link is replaced).
std::string replacedPath(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        return path;
    }
    std::string target = resolved;
    std::free(resolved);
    return target;
}

bool replaceWhole(const std::string& target, const struct stat* old, const std::function<bool(std::FILE*)>& write)
{
    const std::string folder = folderOf(target);
    std::string unfinished;
    int fd = -1;
    {
        const std::lock_guard<std::mutex> lock(s_sweepLock);
        sweepFolderOnce(folder);
        fd = createUnfinished(folder, &unfinished);
    }
    if (fd < 0) {
        return false;
    }
    if (old) {
        ::fchmod(fd, old->st_mode & 07777);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(unfinished.c_str());
        return false;
    }
    bool written = write(file) && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    written = std::fclose(file) == 0 && written;
    written = written && std::rename(unfinished.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(unfinished.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

void tellCachesOfWrite(const std::string& path, const std::string& target, bool isNew)
{
    if (isNew) {
        if (FileUtils* files = FileUtils::getInstance()) {
            files->purgeCachedEntries();
        }
    }
    notifyFilesReplaced(path == target ? std::unordered_set<std::string>{path}
                                       : std::unordered_set<std::string>{path, target});
}

} // namespace

bool isUnfinishedWriteName(const char* name)
{
    return std::strncmp(name, kUnfinishedPrefix, kUnfinishedPrefixLength) == 0;
}

bool writeFileWhole(const std::string& path, const std::function<bool(std::FILE* file)>& write)
{
    if (path.empty()) {
        return false;
    }
    const std::string target = replacedPath(path);
    struct stat info;
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        return writeInPlace(target, write);
    }
    if (!replaceWhole(target, exists ? &info : nullptr, write)) {
        return false;
    }
    tellCachesOfWrite(path, target, !exists);
    return true;
}

} // namespace qf
