#pragma once

#include "core/base/Data.h"
#include "core/base/Value.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {

// Destination of a whole-file read.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    // Returns false (buffer unchanged) when the storage cannot grow to size bytes.
    virtual bool resize(size_t size) = 0;
    virtual void* buffer() const = 0;
};

template <typename T>
class ResizableBufferAdapter;

// Fills a string (not owned); new characters are NUL.
template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* string) : _string(string) {}
    bool resize(size_t size) override;
    void* buffer() const override { return _string->empty() ? nullptr : &_string->front(); }

private:
    std::string* _string;
};

// Fills a Data (not owned), reallocating its malloc'd buffer in place.
template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* data) : _data(data) {}
    bool resize(size_t size) override;
    void* buffer() const override { return _data->getBytes(); }

private:
    Data* _data;
};

// The process-wide file service: turns short relative names into full paths through the search
// paths, resolution directories, the filename lookup dictionary and a cache, and reads, writes and
// manages files. Failures never throw: reads give empty results, writes give false.
//
// Threading: main thread, except that other threads (the texture loader) may resolve names and
// read files (fullPathForFilename, isFileExist, isDirectoryExist, getContents and the read helpers)
// while the main thread changes the search paths, resolution orders or lookup dictionary: these
// and the full-path cache are locked together. The list getters hand out the lists themselves,
// for the main thread only.
//
// Relative paths given to the operations that change the file system (writes, removals, renames,
// directory creation) are taken inside the writable path and must stay under it; absolute paths
// are used as given.
class FileUtils {
public:
    enum class Status {
        OK = 0,
        NotExists = 1,  // empty name, or it resolves to no full path
        OpenFailed = 2, // cannot be opened for reading
        ReadFailed = 3, // size unknown, too large, or fewer bytes read than the size
    };

    // The singleton, created and initialised on first use by the platform layer; null only when
    // its init fails. Owned by FileUtils (destroyInstance/setDelegate report it gone, then free it:
    // core/base/InstanceWatch.h).
    static FileUtils* getInstance();
    static void destroyInstance();
    // Deletes the current singleton and installs delegate (may be null) without calling init.
    // Takes ownership; delegate must not be the current singleton.
    static void setDelegate(FileUtils* delegate);

    virtual ~FileUtils();

    virtual void purgeCachedEntries();

    virtual std::string getStringFromFile(const std::string& filename);
    virtual Data getDataFromFile(const std::string& filename);
    virtual Status getContents(const std::string& filename, ResizableBuffer* buffer);
    // A malloc'd buffer of the whole file that the caller frees; null (and *size 0) on failure.
    // mode is not used.
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);
    // A malloc'd copy of one entry of a zip file on disk that the caller frees; null on failure.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath,
                                              const std::string& filename, ssize_t* size);

    // The full path of an existing file, the name itself when absolute, or "" when not found.
    virtual std::string fullPathForFilename(const std::string& filename) const;
    // The full path of the first of filenames found, with its index through foundIndex: each place
    // (search path, then resolution directory) is tried for every name before the next place, so the
    // first place holding any of them decides, and within it the earlier name. An absolute name must
    // exist; absolute names are tried first. "" when none is found. Not cached.
    std::string fullPathForFirstFound(const std::vector<std::string>& filenames, size_t* foundIndex = nullptr) const;
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename,
                                                 const std::string& relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual const std::vector<std::string>& getSearchPaths() const;

    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    // Every write replaces the file whole, or leaves the old one (WholeFileWrite.h).
    // Property-list writers; a map's NONE entries are dropped from the caller's map first.
    virtual bool writeToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    virtual bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath);

    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    virtual bool isFileExist(const std::string& filename) const;
    // From the last "." of the path, lower-cased; "" without a ".".
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    // Full paths of the entries (directories end with "/"), in the file system's order.
    virtual std::vector<std::string> listFiles(const std::string& dirPath) const;
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const;
    virtual bool createDirectory(const std::string& dirPath);
    virtual bool removeDirectory(const std::string& dirPath);
    virtual bool removeFile(const std::string& filepath);
    // Renames path + oldname to path + newname (joined as given, so path should end with "/").
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    // 0 when a relative name resolves to nothing, -1 when the path cannot be examined.
    virtual int32_t getFileSize(const std::string& filepath);

    void setDefaultResourceRootPath(const std::string& path);
    void addSearchPath(const std::string& path, bool front = false);

    // The path a file-system change acts on: an absolute path as given; a relative one inside the
    // writable path, or "" when it would leave it (or names the writable path itself).
    std::string pathForChange(const std::string& path) const;

protected:
    FileUtils();

    virtual bool init();
    virtual std::string getNewFilename(const std::string& filename) const;
    virtual bool isFileExistInternal(const std::string& filePath) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    virtual std::string getPathForFilename(const std::string& filename,
                                           const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const;
    virtual void dropNullValues(ValueMap& dict);
    virtual void dropNullValues(ValueVector& vector);

    // Removes the tree at path depth first without following links; stops at the first entry that
    // cannot be removed, after passing its path to reportFailure.
    static bool removeTree(const std::string& path, void (*reportFailure)(const char* path));

    static FileUtils* s_sharedFileUtils;

    // The lookup dictionary, both lists, the cache and its generation are guarded by _searchMutex.
    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrderArray;
    std::vector<std::string> _searchPathArray;
    std::string _defaultResRootPath; // main thread only
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    // Counts the changes that empty the cache, so that a lookup which ran across one does not
    // store an answer found under the old configuration.
    mutable uint64_t _cacheGeneration = 0;
    mutable std::mutex _searchMutex;
    std::string _writablePath;

private:
    // Copies of the lists to search without holding the lock, and the cache generation they
    // belong to.
    struct SearchOrder {
        std::vector<std::string> searchPaths;
        std::vector<std::string> resolutionOrders;
        uint64_t cacheGeneration;
    };

    SearchOrder currentSearchOrder() const;
    // The first place of order holding one of filenames (renamed already; empty ones are skipped).
    std::string findInSearchOrder(const std::vector<std::string>& filenames, const SearchOrder& order,
                                  size_t* foundIndex) const;
    bool lookUpCachedPath(const std::string& name, std::string* fullPath) const;
    // Stores the answer unless the cache was emptied since order was taken; returns the answer
    // that stands (an earlier one wins).
    std::string cachePath(const std::string& name, const std::string& fullPath, const SearchOrder& order) const;
    // Empties the cache; the caller holds _searchMutex.
    void clearCacheLocked();
};

} // namespace qf
