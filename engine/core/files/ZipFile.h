#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace qf {

struct ZipFilePrivate;

// Reads single entries of a zip archive, either lying in a memory buffer or in a file on disk.
// The caller owns the object and deletes it. A memory archive is read in place: the buffer must
// stay alive and unchanged while the object exists. One thread at a time: reading moves the
// archive's current entry.
class ZipFile {
public:
    // Null when the buffer does not hold a readable zip archive.
    static ZipFile* createWithBuffer(const void* buffer, unsigned long size);
    // The same, without a line when the buffer holds no archive: for bytes that may be an archive or
    // something else (the plain text of an encrypted script).
    static ZipFile* createWithBufferIfArchive(const void* buffer, unsigned long size);
    // Null when the file cannot be opened as a zip archive.
    static ZipFile* createWithFile(const std::string& path);

    ZipFile();
    virtual ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    bool initWithBuffer(const void* buffer, unsigned long size);
    bool initWithFile(const std::string& path);

    // Rebuilds the entry list, keeping the entries whose names begin with prefix (every entry for
    // an empty prefix). False only when no archive is open.
    bool setFilter(const std::string& prefix);

    // The entry's uncompressed bytes in a buffer from malloc that the caller frees, its size stored
    // through size when given; null (size 0) when the entry is missing, cannot be read whole, or
    // fails its checksum. Names match exactly, case included.
    unsigned char* getFileData(const std::string& entryName, ssize_t* size);

private:
    // A buffer that is no archive is said so in a line unless quietly.
    bool openBuffer(const void* buffer, unsigned long size, bool quietly);
    bool finishOpening(const char* what, bool quietly);

    std::unique_ptr<ZipFilePrivate> _data;
};

} // namespace qf
