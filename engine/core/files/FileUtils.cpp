/*
 * Resolves short names to full paths and keeps the configuration that decides the answer.
 * fullPathForFilename tries the cache, then copies the search lists, renames the name through the
 * dictionary and probes one place after another, with no lock held while it searches. A change to
 * the search lists or the dictionary is made under _searchMutex and empties the cache in the same
 * step, which also raises the generation, so a lookup that overlaps a change still returns its
 * answer but does not store it. The property-list readers and the writer at the end give only
 * empty results or false.
 */
#include "core/files/FileUtils.h"

#include "core/base/InstanceWatch.h"

namespace qf {

FileUtils* FileUtils::s_sharedFileUtils = nullptr;

namespace {

// Shared by every FileUtils object, so it survives setDelegate.
bool s_popupNotify = true;

bool endsWithSlash(const std::string& path)
{
    return !path.empty() && path.back() == '/';
}

// Appends "/" to a non-empty path that lacks it.
std::string withTrailingSlash(const std::string& path)
{
    return path.empty() || endsWithSlash(path) ? path : path + "/";
}

} // namespace

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

void FileUtils::destroyInstance()
{
    setDelegate(nullptr);
}

void FileUtils::setDelegate(FileUtils* delegate)
{
    reportInstanceGone(s_sharedFileUtils);
    delete s_sharedFileUtils;
    s_sharedFileUtils = delegate;
}

bool FileUtils::init()
{
    // The root is copied, so it must be set before init to be in the first list. The empty
    // resolution entry stands for the search path itself; with no entry at all findInSearchOrder
    // would probe nothing.
    _searchPathArray.push_back(_defaultResRootPath);
    _searchResolutionsOrderArray.emplace_back();
    return true;
}

void FileUtils::purgeCachedEntries()
{
    std::lock_guard<std::mutex> lock(_searchMutex);
    clearCacheLocked();
}

FileUtils::SearchOrder FileUtils::currentSearchOrder() const
{
    // One lock covers all three copies, so the lists and the generation belong to the same
    // configuration.
    std::lock_guard<std::mutex> lock(_searchMutex);
    return SearchOrder{_searchPathArray, _searchResolutionsOrderArray, _cacheGeneration};
}

bool FileUtils::lookUpCachedPath(const std::string& name, std::string* fullPath) const
{
    std::lock_guard<std::mutex> lock(_searchMutex);
    const auto found = _fullPathCache.find(name);
    if (found == _fullPathCache.end()) {
        return false;
    }
    *fullPath = found->second;
    return true;
}

std::string FileUtils::cachePath(const std::string& name, const std::string& fullPath,
                                 const SearchOrder& order) const
{
    std::lock_guard<std::mutex> lock(_searchMutex);
    // An order taken at generation 4 is stale once setSearchPaths makes it 5: the caller gets its
    // path, but the next lookup searches again.
    if (order.cacheGeneration != _cacheGeneration) {
        return fullPath;
    }
    // An entry keeps its first answer, even when another thread found one meanwhile.
    return _fullPathCache.emplace(name, fullPath).first->second;
}

void FileUtils::clearCacheLocked()
{
    _fullPathCache.clear();
    ++_cacheGeneration;
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    if (filename.empty()) {
        return "";
    }
    if (isAbsolutePath(filename)) {
        return filename;
    }
    std::string cached;
    // The cache is keyed by the name as asked for, not by the renamed one.
    if (lookUpCachedPath(filename, &cached)) {
        return cached;
    }
    // Taken before the name is renamed: a dictionary change after this point empties the cache,
    // and the answer is then not stored.
    const SearchOrder order = currentSearchOrder();
    const std::string fullPath = findInSearchOrder({getNewFilename(filename)}, order, nullptr);
    // A miss is not stored, so a file that appears later can still be found.
    return fullPath.empty() ? fullPath : cachePath(filename, fullPath, order);
}

std::string FileUtils::fullPathForFirstFound(const std::vector<std::string>& filenames, size_t* foundIndex) const
{
    for (size_t index = 0; index < filenames.size(); ++index) {
        if (isAbsolutePath(filenames[index]) && isFileExistInternal(filenames[index])) {
            if (foundIndex) {
                *foundIndex = index;
            }
            return filenames[index];
        }
    }
    const SearchOrder order = currentSearchOrder();
    std::vector<std::string> newFilenames;
    // Skipped names leave an empty string behind to keep positions equal to those in filenames,
    // which foundIndex refers to.
    for (const std::string& filename : filenames) {
        // An absolute name was tried above; an empty one names nothing.
        newFilenames.push_back(filename.empty() || isAbsolutePath(filename) ? "" : getNewFilename(filename));
    }
    return findInSearchOrder(newFilenames, order, foundIndex);
}

std::string FileUtils::findInSearchOrder(const std::vector<std::string>& filenames, const SearchOrder& order,
                                         size_t* foundIndex) const
{
    // With search paths "a/" and "b/" and resolutions "hd/" and "", the places for a plain file
    // name are "a/hd/", "a/", "b/hd/" and "b/", in that order.
    for (const auto& searchPath : order.searchPaths) {
        for (const auto& resolution : order.resolutionOrders) {
            for (size_t index = 0; index < filenames.size(); ++index) {
                if (filenames[index].empty()) {
                    continue;
                }
                const std::string fullPath = getPathForFilename(filenames[index], resolution, searchPath);
                if (!fullPath.empty()) {
                    if (foundIndex) {
                        *foundIndex = index;
                    }
                    return fullPath;
                }
            }
        }
    }
    return "";
}

std::string FileUtils::getNewFilename(const std::string& filename) const
{
    // The mutex is not recursive, so a caller must not hold it when calling this.
    std::lock_guard<std::mutex> lock(_searchMutex);
    const auto found = _filenameLookupDict.find(filename);
    return found == _filenameLookupDict.end() ? filename : found->second.asString();
}

std::string FileUtils::getPathForFilename(const std::string& filename,
                                          const std::string& resolutionDirectory,
                                          const std::string& searchPath) const
{
    // The resolution directory goes between the folder and the file: "ui/a.png" with "hd/" under
    // "res/" becomes "res/ui/hd/a.png".
    const size_t slash = filename.find_last_of('/');
    const std::string directoryPart = slash == std::string::npos ? "" : filename.substr(0, slash + 1);
    const std::string filePart = slash == std::string::npos ? filename : filename.substr(slash + 1);
    return getFullPathForDirectoryAndFilename(searchPath + directoryPart + resolutionDirectory, filePart);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const
{
    // An empty directory gets no slash, which would otherwise turn a relative name into an
    // absolute one.
    const std::string path = withTrailingSlash(directory) + filename;
    return isFileExistInternal(path) ? path : "";
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict)
{
    std::lock_guard<std::mutex> lock(_searchMutex);
    clearCacheLocked();
    if (&filenameLookupDict != &_filenameLookupDict) {
        _filenameLookupDict = filenameLookupDict;
    }
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename)
{
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return;
    }
    // The installed instance does the reading, since this class's own getValueMapFromFile gives an
    // empty map; this object is the fallback when there is none.
    FileUtils* reader = getInstance();
    const ValueMap dict = (reader ? reader : this)->getValueMapFromFile(fullPath);
    const auto metadata = dict.find("metadata");
    const auto filenames = dict.find("filenames");
    // Files without both dictionaries are ignored like files of another version.
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP ||
        filenames == dict.end() || filenames->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& metadataMap = metadata->second.asValueMap();
    const auto version = metadataMap.find("version");
    if (version != metadataMap.end() && version->second.asInt() == 1) {
        setFilenameLookupDictionary(filenames->second.asValueMap());
    }
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename,
                                                const std::string& relativeFile)
{
    // Only builds the path, without checking that the file exists: "a.png", if not renamed, beside
    // "ui/menu.plist" gives "ui/a.png".
    const size_t slash = relativeFile.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : relativeFile.substr(0, slash + 1);
    return directory + getNewFilename(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder)
{
    // Built before locking and then swapped in, so lookups on other threads wait only briefly. The
    // old list is freed after the mutex is released, because lock is destroyed before orders.
    std::vector<std::string> orders;
    bool hasEmpty = false;
    for (const auto& order : searchResolutionsOrder) {
        hasEmpty = hasEmpty || order.empty();
        orders.push_back(withTrailingSlash(order));
    }
    // "hd" alone becomes "hd/" followed by "", so files lying directly in a search path are still
    // found. An empty order given by the caller keeps its own position.
    if (!hasEmpty) {
        orders.emplace_back();
    }
    std::lock_guard<std::mutex> lock(_searchMutex);
    clearCacheLocked();
    _searchResolutionsOrderArray.swap(orders);
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front)
{
    const std::string entry = withTrailingSlash(order);
    std::lock_guard<std::mutex> lock(_searchMutex);
    // Names looked up before may be found in the new entry: every name is looked up again.
    clearCacheLocked();
    // Earlier entries win, so front gives the new directory precedence over the existing ones.
    if (front) {
        _searchResolutionsOrderArray.insert(_searchResolutionsOrderArray.begin(), entry);
    } else {
        _searchResolutionsOrderArray.push_back(entry);
    }
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() const
{
    return _searchResolutionsOrderArray;
}

// Entries already in the search path list keep the old root; call this before setSearchPaths or
// addSearchPath.
void FileUtils::setDefaultResourceRootPath(const std::string& path)
{
    // Stored with its separator so that relative search paths join below it, not beside it.
    _defaultResRootPath = withTrailingSlash(path);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    std::vector<std::string> entries;
    bool hasRoot = false;
    for (const auto& path : searchPaths) {
        // Under the root "assets/", "ui" becomes "assets/ui/", "/sd" becomes "/sd/", and an empty
        // path becomes the root itself.
        const std::string entry = withTrailingSlash(isAbsolutePath(path) ? path : _defaultResRootPath + path);
        hasRoot = hasRoot || entry == _defaultResRootPath;
        entries.push_back(entry);
    }
    // The root goes last so that the caller's folders win over it; a list that names it keeps it
    // where it stands.
    if (!hasRoot) {
        entries.push_back(_defaultResRootPath);
    }
    std::lock_guard<std::mutex> lock(_searchMutex);
    clearCacheLocked();
    _searchPathArray.swap(entries);
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    const std::string entry = withTrailingSlash(isAbsolutePath(path) ? path : _defaultResRootPath + path);
    std::lock_guard<std::mutex> lock(_searchMutex);
    // Names looked up before may be found in the new folder: every name is looked up again.
    clearCacheLocked();
    if (front) {
        _searchPathArray.insert(_searchPathArray.begin(), entry);
    } else {
        _searchPathArray.push_back(entry);
    }
}

const std::vector<std::string>& FileUtils::getSearchPaths() const
{
    return _searchPathArray;
}

void FileUtils::setWritablePath(const std::string& writablePath)
{
    _writablePath = writablePath;
}

void FileUtils::setPopupNotify(bool notify)
{
    s_popupNotify = notify;
}

bool FileUtils::isPopupNotify() const
{
    return s_popupNotify;
}

bool FileUtils::isAbsolutePath(const std::string& path) const
{
    return !path.empty() && path[0] == '/';
}

// With this empty map loadFilenameLookupDictionaryFromFile finds no metadata and leaves the
// dictionary alone.
ValueMap FileUtils::getValueMapFromFile(const std::string&)
{
    return ValueMap();
}

ValueMap FileUtils::getValueMapFromData(const char*, int)
{
    return ValueMap();
}

ValueVector FileUtils::getValueVectorFromFile(const std::string&)
{
    return ValueVector();
}

// Gives the same answer as a failed write and leaves the map as it was.
bool FileUtils::writeToFile(ValueMap&, const std::string&)
{
    return false;
}

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const
{
    return filenameUtf8;
}

void FileUtils::dropNullValues(ValueMap&)
{
}

void FileUtils::dropNullValues(ValueVector&)
{
}

} // namespace qf
