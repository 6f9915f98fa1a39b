/*
 * Reads and writes property lists as value trees, finds resources, and creates or removes
 * directories. File reads share one helper that loads, parses and checks the root type, after
 * which the map or vector is moved out of the root. Changes on disk first pass their path through
 * pathForChange; for writes and new directories an empty result refuses the change. Relative names
 * are looked up in the bundle taken at construction, absolute ones directly in the file system.
 */
#include "platform/ios/FileUtilsApple.h"

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "platform/ios/PropertyList.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <utility>
#include <vector>

namespace qf {

namespace {

// Holds for directories as well as files. stat follows symbolic links, so a link whose target is
// gone counts as missing.
bool pathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Removes each ".." component after the first together with the component before it; a leading
// ".." stays (the bundle lookup then refuses the name).
std::string foldParentComponents(const std::string& directory)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= directory.size()) {
        // Without a further slash the component ends at the end of the string. Empty components,
        // from doubled or trailing slashes, are dropped by the test below.
        const size_t slash = std::min(directory.find('/', start), directory.size());
        if (slash > start) {
            components.push_back(directory.substr(start, slash - start));
        }
        start = slash + 1;
    }
    for (size_t i = 1; i < components.size();) {
        if (components[i] == "..") {
            components.erase(components.begin() + static_cast<std::ptrdiff_t>(i - 1),
                             components.begin() + static_cast<std::ptrdiff_t>(i + 1));
            // The erase can bring another ".." next to an earlier component, so the scan starts
            // again: "a/b/../../c/" becomes a, .., c and then "c/".
            i = 1;
        } else {
            ++i;
        }
    }
    std::string folded;
    for (const auto& component : components) {
        folded += component + "/";
    }
    return folded;
}

// Moves the map out, so the root must not be used for its contents afterwards. A root of another
// type, including the empty root of a failed load, gives an empty map.
ValueMap takeMap(Value& root)
{
    return root.getType() == Value::Type::MAP ? std::move(root.asValueMap()) : ValueMap();
}

ValueVector takeVector(Value& root)
{
    return root.getType() == Value::Type::VECTOR ? std::move(root.asValueVector()) : ValueVector();
}

// The root object of the property list in the file; a load of it that fails when the file cannot be
// read or parsed, or its root is not of the type wanted (holdsNo says so), logs why.
Value readPropertyListFile(FileUtils* reader, const std::string& filename, Value::Type wanted, const char* holdsNo)
{
    AssetLoad load("Property list", filename);
    const Data data = reader->getDataFromFile(filename);
    Value root;
    if (data.isNull()) {
        load.failReading();
    } else if (!PropertyList::parse(data.getBytes(), static_cast<size_t>(data.getSize()), &root)) {
        load.failDecoding("");
    } else if (root.getType() != wanted) {
        load.failDecoding(holdsNo);
    }
    // A root of the wrong type is still returned; takeMap and takeVector test the type again and
    // turn it into an empty container.
    return root;
}

void logRemovalFailure(const char* path)
{
    log("Fail to remove: %s ", path);
}

} // namespace

// Created at the first call. If the allocation or init fails the result is null and the pointer
// stays null, so the next call tries again.
FileUtils* FileUtils::getInstance()
{
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = new (std::nothrow) FileUtilsApple();
        if (s_sharedFileUtils && !s_sharedFileUtils->init()) {
            delete s_sharedFileUtils;
            s_sharedFileUtils = nullptr;
        }
    }
    return s_sharedFileUtils;
}

bool FileUtils::writeValueMapToFile(ValueMap& dict, const std::string& fullPath)
{
    // Works on the caller's own map: its null values are gone afterwards, even when the path is
    // then refused.
    dropNullValues(dict);
    const std::string target = pathForChange(fullPath);
    if (target.empty()) {
        return false;
    }
    // The map moves into the root for the write and back out, so no copy is made.
    Value root(std::move(dict));
    const bool written = PropertyList::writeToFile(root, target);
    // Runs whether or not the write succeeded, so the caller has its map back after a failure too.
    dict = std::move(root.asValueMap());
    return written;
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath)
{
    const std::string target = pathForChange(fullPath);
    return !target.empty() && PropertyList::writeToFile(Value(vecData), target);
}

FileUtilsApple::FileUtilsApple() : _bundle(MainBundle::mainBundle())
{
}

FileUtilsApple::~FileUtilsApple() = default;

// A path set explicitly wins. Otherwise the Documents folder is asked for at each call, and when
// there is none the result is empty rather than "/", which would name the file system's root.
std::string FileUtilsApple::getWritablePath() const
{
    if (!_writablePath.empty()) {
        return _writablePath;
    }
    const std::string documents = MainBundle::documentsPath();
    return documents.empty() ? "" : documents + "/";
}

ValueMap FileUtilsApple::getValueMapFromFile(const std::string& filename)
{
    FileUtils* shared = getInstance();
    Value root = readPropertyListFile(shared ? shared : this, filename, Value::Type::MAP, "it holds no dictionary");
    return takeMap(root);
}

ValueMap FileUtilsApple::getValueMapFromData(const char* filedata, int filesize)
{
    // A negative size has to be stopped before the cast to size_t, which would turn it into a huge
    // length.
    if (!filedata || filesize <= 0) {
        return ValueMap();
    }
    Value root;
    if (!PropertyList::parse(reinterpret_cast<const unsigned char*>(filedata), static_cast<size_t>(filesize),
                             &root)) {
        return ValueMap();
    }
    return takeMap(root);
}

bool FileUtilsApple::writeToFile(ValueMap& dict, const std::string& fullPath)
{
    return writeValueMapToFile(dict, fullPath);
}

ValueVector FileUtilsApple::getValueVectorFromFile(const std::string& filename)
{
    Value root = readPropertyListFile(this, filename, Value::Type::VECTOR, "it holds no array");
    return takeVector(root);
}

bool FileUtilsApple::createDirectory(const std::string& dirPath)
{
    const std::string target = pathForChange(dirPath);
    if (target.empty()) {
        return false;
    }
    // A directory that is already there counts as success.
    if (isDirectoryExist(target)) {
        return true;
    }
    std::error_code error;
    // Makes missing parents as well. The overload with an error code reports file system failures
    // there instead of throwing.
    std::filesystem::create_directories(target, error);
    return !error && isDirectoryExistInternal(target);
}

bool FileUtilsApple::removeDirectory(const std::string& dirPath)
{
    return removeTree(pathForChange(dirPath), logRemovalFailure);
}

bool FileUtilsApple::isFileExistInternal(const std::string& filePath) const
{
    if (filePath.empty()) {
        return false;
    }
    if (filePath[0] == '/') {
        return pathExists(filePath);
    }
    const size_t slash = filePath.find_last_of('/');
    // The directory keeps its trailing slash: "img/ui/a.png" splits into "img/ui/" and "a.png",
    // while plain "a.png" gets an empty directory.
    const std::string directory = slash == std::string::npos ? "" : filePath.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    return !_bundle.pathForResource(file, directory).empty();
}

std::string FileUtilsApple::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const
{
    if (!directory.empty() && directory[0] == '/') {
        const std::string path = directory.back() == '/' ? directory + filename : directory + "/" + filename;
        return pathExists(path) ? path : "";
    }
    // The search begins at the second character, so "../a/" goes to the bundle unfolded, while
    // "a/../b/" is folded to "b/". A name that merely contains two dots, such as "a..b/", is
    // folded too but comes out unchanged.
    const bool hasInnerParent = directory.find("..", 1) != std::string::npos;
    return _bundle.pathForResource(filename, hasInnerParent ? foldParentComponents(directory) : directory);
}

void FileUtilsApple::dropNullValues(ValueMap& dict)
{
    for (auto it = dict.begin(); it != dict.end();) {
        Value& value = it->second;
        if (value.getType() == Value::Type::NONE) {
            // erase returns the entry that follows, so the step at the end of the loop must be
            // skipped. A nested map that loses all its entries stays as an empty map.
            it = dict.erase(it);
            continue;
        }
        if (value.getType() == Value::Type::MAP) {
            dropNullValues(value.asValueMap());
        } else if (value.getType() == Value::Type::VECTOR) {
            dropNullValues(value.asValueVector());
        }
        ++it;
    }
}

void FileUtilsApple::dropNullValues(ValueVector& vector)
{
    // The order of the rest is kept but positions shift: 1, null, 2 becomes 1, 2.
    vector.erase(std::remove_if(vector.begin(), vector.end(),
                                [](const Value& value) { return value.getType() == Value::Type::NONE; }),
                 vector.end());
    for (Value& value : vector) {
        if (value.getType() == Value::Type::MAP) {
            dropNullValues(value.asValueMap());
        } else if (value.getType() == Value::Type::VECTOR) {
            dropNullValues(value.asValueVector());
        }
    }
}

} // namespace qf
