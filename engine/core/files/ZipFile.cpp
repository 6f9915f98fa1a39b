/*
 * Opens a zip archive from memory or disk through minizip, indexes its entries by name and hands
 * out single entries uncompressed. Both ways of opening end in finishOpening, which builds the
 * index through setFilter. getFileData looks the name up in that index, jumps to the stored
 * position and reads through readCurrentZipEntry. The handle and the index are shared state in
 * ZipFilePrivate, so an entry left out by the current filter cannot be read until the filter
 * changes.
 */
#include "core/files/ZipFile.h"

#include "core/base/Log.h"
#include "core/files/MemoryZipStream.h"
#include "core/files/ZipEntryReader.h"
#include "core/files/ZipUtils.h"

#include <minizip/unzip.h>

#include <cstdlib>
#include <new>
#include <unordered_map>

namespace qf {

namespace {

constexpr size_t kMaxEntryNameLength = 256;

struct ZipEntryInfo {
    unz64_file_pos position;
    uint64_t uncompressedSize;
};

} // namespace

struct ZipFilePrivate {
    unzFile archive = nullptr;
    std::unordered_map<std::string, ZipEntryInfo> entries;
    // What the memory file functions read; minizip keeps a pointer to it while the archive is open.
    MemoryZipSource memory;

    // The stored positions mean something only for the archive they came from, so the index goes
    // with the handle. Calling it again is harmless, as the handle is null by then.
    void close()
    {
        if (archive) {
            unzClose(archive);
            archive = nullptr;
        }
        entries.clear();
    }
};

ZipFile* ZipFile::createWithBuffer(const void* buffer, unsigned long size)
{
    auto* zip = new (std::nothrow) ZipFile();
    if (zip && !zip->initWithBuffer(buffer, size)) {
        delete zip;
        return nullptr;
    }
    return zip;
}

ZipFile* ZipFile::createWithBufferIfArchive(const void* buffer, unsigned long size)
{
    auto* zip = new (std::nothrow) ZipFile();
    if (zip && !zip->openBuffer(buffer, size, true)) {
        delete zip;
        return nullptr;
    }
    return zip;
}

ZipFile* ZipFile::createWithFile(const std::string& path)
{
    auto* zip = new (std::nothrow) ZipFile();
    if (zip && !zip->initWithFile(path)) {
        delete zip;
        return nullptr;
    }
    return zip;
}

ZipFile::ZipFile() : _data(new ZipFilePrivate) {}

ZipFile::~ZipFile()
{
    _data->close();
}

bool ZipFile::initWithBuffer(const void* buffer, unsigned long size)
{
    return openBuffer(buffer, size, false);
}

bool ZipFile::openBuffer(const void* buffer, unsigned long size, bool quietly)
{
    // An archive opened earlier through this object must be closed before the memory source it
    // reads from is overwritten below.
    _data->close();
    if (!buffer || size == 0) {
        if (!quietly) {
            log("ZipFile: no archive bytes to open");
        }
        return false;
    }
    _data->memory.bytes = static_cast<const unsigned char*>(buffer);
    _data->memory.size = size;
    zlib_filefunc64_def functions;
    fillMemoryZipFileFunctions(&functions, &_data->memory);
    // The first argument takes the place of a path: minizip hands it to the open function in the
    // table, so it is the source's address here.
    _data->archive = unzOpen2_64(&_data->memory, &functions);
    return finishOpening("the buffer", quietly);
}

bool ZipFile::initWithFile(const std::string& path)
{
    _data->close();
    if (path.empty()) {
        log("ZipFile: no archive path to open");
        return false;
    }
    _data->archive = unzOpen64(path.c_str());
    return finishOpening(path.c_str(), false);
}

bool ZipFile::finishOpening(const char* what, bool quietly)
{
    if (!_data->archive) {
        if (!quietly) {
            log("ZipFile: %s is not a readable zip archive", what);
        }
        return false;
    }
    // The empty prefix indexes the whole archive. An archive without entries still counts as
    // opened.
    return setFilter("");
}

bool ZipFile::setFilter(const std::string& prefix)
{
    if (!_data->archive) {
        return false;
    }
    _data->entries.clear();
    char name[kMaxEntryNameLength + 1];
    unz_file_info64 info;
    for (int status = unzGoToFirstFile(_data->archive); status == UNZ_OK;
         status = unzGoToNextFile(_data->archive)) {
        // minizip adds a terminator only when the name is shorter than the size it is given. A
        // name of 256 bytes or more fills that space, so this last byte ends the string, and a
        // longer name is indexed under its first 256 bytes.
        name[kMaxEntryNameLength] = '\0';
        if (unzGetCurrentFileInfo64(_data->archive, &info, name, kMaxEntryNameLength, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            // The entries gathered so far stay usable, and the result is still true.
            break;
        }
        unz64_file_pos position;
        if (unzGetFilePos64(_data->archive, &position) != UNZ_OK) {
            continue;
        }
        const std::string entryName(name);
        if (prefix.empty() || entryName.compare(0, prefix.size(), prefix) == 0) {
            // When two entries share a name, the later one in the archive's directory replaces the
            // earlier.
            _data->entries[entryName] = ZipEntryInfo{position, info.uncompressed_size};
        }
    }
    return true;
}

unsigned char* ZipFile::getFileData(const std::string& entryName, ssize_t* size)
{
    if (size) {
        *size = 0;
    }
    if (!_data->archive || entryName.empty()) {
        return nullptr;
    }
    const auto found = _data->entries.find(entryName);
    if (found == _data->entries.end()) {
        return nullptr;
    }
    const ZipEntryInfo& entry = found->second;
    // Checked before the entry is opened, so an oversized announcement costs no reading or memory.
    if (entry.uncompressedSize > ZipUtils::getMaxInflatedSize()) {
        log("ZipFile: entry %s announces %llu bytes, more than the inflation limit", entryName.c_str(),
            static_cast<unsigned long long>(entry.uncompressedSize));
        return nullptr;
    }
    if (unzGoToFilePos64(_data->archive, &entry.position) != UNZ_OK ||
        unzOpenCurrentFile(_data->archive) != UNZ_OK) {
        log("ZipFile: cannot open entry %s", entryName.c_str());
        return nullptr;
    }

    size_t total = 0;
    unsigned char* bytes = readCurrentZipEntry(_data->archive, entry.uncompressedSize, &total);
    // minizip compares the checksum on closing, and only when the entry was read to its end. That
    // is why the length is judged before this status below. The entry is closed even when reading
    // failed, so that the archive is ready for the next one.
    const int closeStatus = unzCloseCurrentFile(_data->archive);

    const char* failure = nullptr;
    if (!bytes) {
        failure = "out of memory";
    } else if (total != entry.uncompressedSize) {
        failure = "shorter than its header says or damaged";
    } else if (closeStatus != UNZ_OK) {
        failure = "fails its checksum";
    }
    if (failure) {
        std::free(bytes);
        log("ZipFile: entry %s %s", entryName.c_str(), failure);
        return nullptr;
    }
    if (size) {
        *size = static_cast<ssize_t>(total);
    }
    return bytes;
}

} // namespace qf
