/*
 * Reads, lists, creates, renames and removes files and folders, mostly through POSIX and C library
 * calls. Reads resolve a name through fullPathForFilename and load it into a ResizableBuffer,
 * which lets one routine serve strings, Data objects and raw blocks. Writing, creating, renaming
 * and removing first pass the path through pathForChange, which places relative paths under the
 * writable folder and answers an empty string for a refusal, so callers test for that before they
 * touch the disk. Directory listings share forEachEntry, and whole trees are removed by an nftw
 * walk.
 */
#include "core/files/FileUtils.h"

#include "core/files/WholeFileWrite.h"
#include "core/files/ZipEntryReader.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unzip.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace qf {

namespace {

constexpr size_t kMaxDirectoryPathLength = 4096;
constexpr size_t kMaxEntryNameLength = 256;
// The limit of folders nftw holds open at once. Deeper trees are still walked, by closing and
// reopening folders, only more slowly.
constexpr int kMaxOpenDirectories = 64;

// Reads, writes and path conversions go through the singleton whatever object they are called
// on, so that a delegate installed by the game sees every access.
const FileUtils* service(const FileUtils* fallback)
{
    const FileUtils* shared = FileUtils::getInstance();
    return shared ? shared : fallback;
}

struct DirectoryEntry {
    std::string path;
    const char* name;
    bool isDirectory;
    bool isLink;
};

// Calls visit for each entry of the directory, in the file system's order, until an entry
// exceeds the length limits or cannot be examined.
void forEachEntry(const std::string& directory, const std::function<void(const DirectoryEntry&)>& visit)
{
    if (directory.empty() || directory.size() >= kMaxDirectoryPathLength) {
        return;
    }
    std::string base = directory;
    // Strips final separators so that joining adds just one: "a/b//" becomes "a/b" and its entry
    // "c" gets the path "a/b/c". A lone "/" is kept, since stripping it would leave a relative
    // path.
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) {
        base.pop_back();
    }
    DIR* dir = opendir(directory.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        // A write under way, or one a kill cut short, is no file of the game's.
        if (isUnfinishedWriteName(entry->d_name)) {
            continue;
        }
        const size_t nameLength = std::strlen(entry->d_name);
        // The joined path must stay below the limit: with a base of 4000 bytes, a name of 94 gives
        // 4095 and passes, while one of 95 gives 4096 and ends the listing.
        if (nameLength >= kMaxEntryNameLength ||
            base.size() + 1 + nameLength >= kMaxDirectoryPathLength) {
            break;
        }
        DirectoryEntry item{base + "/" + entry->d_name, entry->d_name, false, false};
        struct stat info;
        // stat follows links, so isDirectory describes what a link leads to, and a link to a
        // folder counts as a folder. The lstat below looks at the link itself.
        if (stat(item.path.c_str(), &info) != 0) {
            break;
        }
        struct stat linkInfo;
        item.isDirectory = S_ISDIR(info.st_mode);
        item.isLink = lstat(item.path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
        visit(item);
    }
    closedir(dir);
}

// nftw passes no argument of the caller's to its callback, so removeTree leaves the reporter here.
// Being per thread, it keeps removals on different threads from mixing up their reporters.
thread_local void (*t_reportRemovalFailure)(const char*) = nullptr;

int removeVisitedEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // A non-zero return stops the walk and becomes the result of nftw, so the first failure ends
    // the removal. What was removed before it stays removed.
    if (std::remove(path) != 0) {
        t_reportRemovalFailure(path);
        return 1;
    }
    return 0;
}

void printRemovalError(const char* path)
{
    std::perror(path);
}

} // namespace

bool ResizableBufferAdapter<std::string>::resize(size_t size)
{
    // A string throws when it cannot grow. The exception is turned into false here because
    // getContents expects a result, which it reports as ReadFailed.
    try {
        _string->resize(size);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool ResizableBufferAdapter<Data>::resize(size_t size)
{
    if (static_cast<size_t>(_data->getSize()) == size) {
        return true;
    }
    // Size zero is kept away from realloc, which may free the block and return null for it, and
    // that would look like a failed allocation.
    if (size == 0) {
        _data->clear();
        return true;
    }
    if (size > static_cast<size_t>(SSIZE_MAX)) {
        return false;
    }
    // When realloc fails, the old block is left intact and _data still points to it. When it
    // succeeds, the old pointer may be dead, so _data must get the new one before anything else
    // uses it.
    void* grown = std::realloc(_data->getBytes(), size);
    if (!grown) {
        return false;
    }
    _data->fastSet(static_cast<unsigned char*>(grown), static_cast<ssize_t>(size));
    return true;
}

// Finds the file, sizes the buffer to it and fills it in one read. A failure before the resize
// leaves the buffer as the caller passed it, so the status is what tells a missing file from an
// empty one.
FileUtils::Status FileUtils::getContents(const std::string& filename, ResizableBuffer* buffer)
{
    if (filename.empty()) {
        return Status::NotExists;
    }
    const FileUtils* files = service(this);
    const std::string fullPath = files->fullPathForFilename(filename);
    if (fullPath.empty()) {
        return Status::NotExists;
    }
    FILE* file = std::fopen(files->getSuitableFOpen(fullPath).c_str(), "rb");
    if (!file) {
        return Status::OpenFailed;
    }
    struct stat info;
    // The size is taken from the open handle, not the path, so it belongs to the very file being
    // read even if another is renamed over the path meanwhile. Files above INT32_MAX bytes are
    // refused.
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0 || info.st_size > INT32_MAX ||
        !buffer->resize(static_cast<size_t>(info.st_size))) {
        std::fclose(file);
        return Status::ReadFailed;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    const size_t read = size > 0 ? std::fread(buffer->buffer(), 1, size, file) : 0;
    std::fclose(file);
    if (read < size) {
        // Cuts the buffer to what really arrived: if 100 bytes were announced and 60 read, it
        // holds 60 and no filler. getStringFromFile and getDataFromFile do not look at the status,
        // so they return those 60 bytes.
        buffer->resize(read);
        return Status::ReadFailed;
    }
    return Status::OK;
}

std::string FileUtils::getStringFromFile(const std::string& filename)
{
    std::string text;
    ResizableBufferAdapter<std::string> buffer(&text);
    getContents(filename, &buffer);
    return text;
}

Data FileUtils::getDataFromFile(const std::string& filename)
{
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    getContents(filename, &buffer);
    return data;
}

// The mode argument is ignored, as getContents reads in binary. On a failure the size is set to 0
// and bytes already read are dropped with the local Data.
unsigned char* FileUtils::getFileData(const std::string& filename, const char*, ssize_t* size)
{
    ssize_t ignored = 0;
    ssize_t* sizeOut = size ? size : &ignored;
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    if (getContents(filename, &buffer) != Status::OK) {
        *sizeOut = 0;
        return nullptr;
    }
    return data.takeBuffer(sizeOut);
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             ssize_t* size)
{
    ssize_t ignored = 0;
    ssize_t* sizeOut = size ? size : &ignored;
    *sizeOut = 0;
    if (zipFilePath.empty()) {
        return nullptr;
    }
    unzFile zip = unzOpen(service(this)->getSuitableFOpen(zipFilePath).c_str());
    if (!zip) {
        return nullptr;
    }
    unsigned char* result = nullptr;
    unz_file_info info;
    // The chain stops at the first failure, so the entry is closed below only if it was opened.
    // The 1 asks minizip for a case-sensitive match of the name.
    if (unzLocateFile(zip, filename.c_str(), 1) == UNZ_OK &&
        unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size <= INT32_MAX && unzOpenCurrentFile(zip) == UNZ_OK) {
        size_t filled = 0;
        unsigned char* buffer = readCurrentZipEntry(zip, info.uncompressed_size, &filled);
        // The checksum is verified at close, once the whole declared size was read.
        const bool complete = buffer && filled == info.uncompressed_size;
        // The close comes first in the condition so that it runs even for an incomplete entry. A
        // checksum mismatch makes it return an error, and the buffer is then freed instead of
        // returned.
        if (unzCloseCurrentFile(zip) == UNZ_OK && complete) {
            result = buffer;
            *sizeOut = static_cast<ssize_t>(filled);
        } else {
            std::free(buffer);
        }
    }
    unzClose(zip);
    return result;
}

std::string FileUtils::pathForChange(const std::string& path) const
{
    // Absolute paths are returned as given, without normalising them or tying them to the writable
    // folder.
    if (path.empty() || isAbsolutePath(path)) {
        return path;
    }
    const std::string writablePath = getWritablePath();
    if (writablePath.empty()) {
        return "";
    }
    // Normalising first brings hidden climbs to the front: "a/../../b" becomes "../b" and is
    // refused, while "a/../b" becomes "b" and lands in the writable folder. A name such as "..b"
    // passes, because only ".." alone or followed by a slash climbs.
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal.empty() || normal == "." || normal == "./" || normal == ".." ||
        normal.compare(0, 3, "../") == 0) {
        return "";
    }
    return writablePath.back() == '/' ? writablePath + normal : writablePath + "/" + normal;
}

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath)
{
    Data data;
    data.copy(reinterpret_cast<const unsigned char*>(dataStr.data()), static_cast<ssize_t>(dataStr.size()));
    // A copy that came out shorter than the string is caught here, before the write could replace
    // the file with truncated contents.
    if (data.getSize() != static_cast<ssize_t>(dataStr.size())) {
        return false;
    }
    return writeDataToFile(data, fullPath);
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath)
{
    const std::string target = pathForChange(fullPath);
    // An empty or negative size counts as zero, and the callback then succeeds without calling
    // fwrite, which produces an empty file.
    const size_t size = data.getSize() > 0 ? static_cast<size_t>(data.getSize()) : 0;
    return !target.empty() && writeFileWhole(service(this)->getSuitableFOpen(target), [&data, size](FILE* file) {
        return size == 0 || std::fwrite(data.getBytes(), 1, size, file) == size;
    });
}

bool FileUtils::isFileExist(const std::string& filename) const
{
    if (isAbsolutePath(filename)) {
        return isFileExistInternal(filename);
    }
    return !fullPathForFilename(filename).empty();
}

// Returns the last dot and what follows it in lower case: "Hero.PNG" gives ".png" and "a.tar.gz"
// gives ".gz".
std::string FileUtils::getFileExtension(const std::string& filePath) const
{
    const size_t dot = filePath.find_last_of('.');
    if (dot == std::string::npos) {
        return "";
    }
    std::string extension = filePath.substr(dot);
    for (char& c : extension) {
        // The cast to unsigned char matters for bytes above 127, as in UTF-8 names: where char is
        // signed they are negative, and tolower is undefined for them.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const
{
    struct stat info;
    return stat(dirPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const
{
    if (isAbsolutePath(dirPath)) {
        return isDirectoryExistInternal(dirPath);
    }
    std::string cached;
    // A cached path is checked on disk again, because the folder may have gone since. If it has,
    // the answer is false without a new search.
    if (lookUpCachedPath(dirPath, &cached)) {
        return isDirectoryExistInternal(cached);
    }
    const SearchOrder order = currentSearchOrder();
    for (const auto& searchPath : order.searchPaths) {
        for (const auto& resolution : order.resolutionOrders) {
            // A resolution directory is a folder below the path, and the candidate names the
            // directory itself, without a final separator, so that it can be found as a resource.
            std::string name = searchPath + dirPath;
            // With the search path "res/", the folder "maps" and the resolution "hd/", the name
            // grows to "res/maps/hd/" and is then trimmed to "res/maps/hd".
            if (!resolution.empty() && !name.empty() && name.back() != '/') {
                name += '/';
            }
            name += resolution;
            while (name.size() > 1 && name.back() == '/') {
                name.pop_back();
            }
            const std::string candidate = fullPathForFilename(name);
            if (!candidate.empty() && isDirectoryExistInternal(candidate)) {
                cachePath(dirPath, candidate, order);
                return true;
            }
        }
    }
    return false;
}

// Returns 0 when a relative name leads to no file, which looks the same as an empty file, and -1
// when stat fails or the size does not fit in 32 bits.
int32_t FileUtils::getFileSize(const std::string& filepath)
{
    std::string path = filepath;
    if (!isAbsolutePath(path)) {
        path = fullPathForFilename(path);
        if (path.empty()) {
            return 0;
        }
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || info.st_size > INT32_MAX) {
        return -1;
    }
    return static_cast<int32_t>(info.st_size);
}

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) const
{
    std::vector<std::string> files;
    const std::string fullPath = fullPathForFilename(dirPath);
    if (!isDirectoryExist(fullPath)) {
        return files;
    }
    // Folders are marked by a final slash. Nothing is filtered here, so "." and ".." are listed
    // too where readdir reports them.
    forEachEntry(fullPath, [&files](const DirectoryEntry& entry) {
        files.push_back(entry.isDirectory ? entry.path + "/" : entry.path);
    });
    return files;
}

void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const
{
    const std::string fullPath = fullPathForFilename(dirPath);
    if (!files || !isDirectoryExist(fullPath)) {
        return;
    }
    forEachEntry(fullPath, [this, files](const DirectoryEntry& entry) {
        // Skips "." and "..", which would send the recursion round in circles or up to the parent,
        // and with them all other names that start with a dot.
        if (entry.name[0] == '.') {
            return;
        }
        if (!entry.isDirectory) {
            files->push_back(entry.path);
            return;
        }
        const std::string directory = entry.path + "/";
        // The folder is added before its contents, so a parent precedes its children in the list.
        // Results are appended to whatever the caller's vector already held.
        files->push_back(directory);
        // A linked directory is listed but not entered, so that link cycles cannot recurse.
        if (!entry.isLink) {
            listFilesRecursively(directory, files);
        }
    });
}

bool FileUtils::createDirectory(const std::string& dirPath)
{
    const std::string target = pathForChange(dirPath);
    if (target.empty()) {
        return false;
    }
    if (isDirectoryExist(target)) {
        return true;
    }
    std::string partial;
    size_t start = 0;
    // Makes the path one level at a time, since mkdir needs an existing parent: "/data/a/b" is
    // tried as "/", "/data/", "/data/a/" and "/data/a/b".
    while (start < target.size()) {
        const size_t separator = target.find_first_of("/\\", start);
        const size_t end = separator == std::string::npos ? target.size() : separator + 1;
        partial.append(target, start, end - start);
        start = end;
        if (DIR* dir = opendir(partial.c_str())) {
            closedir(dir);
            continue;
        }
        // EEXIST is accepted if a folder is there now: another thread or process may have made it
        // since the check, or it exists but may not be opened for reading. After a failure, the
        // levels already made remain.
        if (mkdir(partial.c_str(), 0777) != 0 && (errno != EEXIST || !isDirectoryExistInternal(partial))) {
            return false;
        }
    }
    return true;
}

// reportFailure must not be null, because removeVisitedEntry calls it without a check.
bool FileUtils::removeTree(const std::string& path, void (*reportFailure)(const char* path))
{
    if (path.empty()) {
        return false;
    }
    t_reportRemovalFailure = reportFailure;
    // FTW_DEPTH visits contents before their folder, which remove needs because it deletes only
    // empty folders. FTW_PHYS keeps the walk from following links, so a link is removed and its
    // target stays.
    const int result = nftw(path.c_str(), removeVisitedEntry, kMaxOpenDirectories, FTW_DEPTH | FTW_PHYS);
    t_reportRemovalFailure = nullptr;
    return result == 0;
}

bool FileUtils::removeDirectory(const std::string& dirPath)
{
    // A path refused by pathForChange arrives as an empty string, which removeTree turns down.
    return removeTree(pathForChange(dirPath), printRemovalError);
}

bool FileUtils::removeFile(const std::string& filepath)
{
    const std::string target = pathForChange(filepath);
    // On POSIX, remove also deletes an empty folder, so this is not limited to regular files.
    return !target.empty() && std::remove(target.c_str()) == 0;
}

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name)
{
    // The parts are joined as they are, so path has to bring its own final separator: "saves/" and
    // "a.txt".
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath)
{
    const std::string from = pathForChange(oldfullpath);
    const std::string to = pathForChange(newfullpath);
    // On POSIX, rename replaces an existing file at the new path in one step, and fails when the
    // two paths lie on different file systems.
    return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace qf
