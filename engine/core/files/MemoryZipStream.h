#pragma once

#include <minizip/ioapi.h>

#include <cstdint>

namespace qf {

// A zip archive lying in memory, read in place: the bytes are not copied.
struct MemoryZipSource {
    const unsigned char* bytes = nullptr;
    uint64_t size = 0;
};

// Fills minizip's file functions so that unzOpen2_64 reads the archive from source, read-only.
// The source (and its bytes) must outlive the archive handle opened with these functions.
void fillMemoryZipFileFunctions(zlib_filefunc64_def* functions, const MemoryZipSource* source);

} // namespace qf
