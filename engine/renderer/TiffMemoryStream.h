#pragma once

#include <tiffio.h>

#include <cstdint>

namespace qf {

// Bytes in memory read by libtiff through client procedures. The bytes are not owned and must
// outlive the TIFF handle. One thread at a time.
struct TiffMemoryStream {
    const unsigned char* bytes;
    uint64_t size;
    uint64_t offset;
};

// Opens the stream read-only; the library's errors go to the log, its warnings nowhere. Null on
// failure; close the result with TIFFClose.
TIFF* openTiffMemoryStream(TiffMemoryStream* stream);

// The stream's read and seek procedures. A read past the end reads nothing (0); a seek outside
// [0, size] fails with (toff_t)-1 and leaves the offset unchanged.
tmsize_t readTiffMemoryStream(thandle_t stream, void* buffer, tmsize_t length);
toff_t seekTiffMemoryStream(thandle_t stream, toff_t offset, int whence);

} // namespace qf
