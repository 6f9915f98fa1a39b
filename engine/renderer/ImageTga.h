#pragma once

#include <cstdint>

namespace qf {

// The outcome of parsing a TGA file (TgaImage::status).
enum TgaStatus : int32_t {
    kTgaOk = 0,
    kTgaReadingError = 2,      // fewer pixel bytes than the header describes
    kTgaIndexedColor = 3,      // colour-mapped images are not supported
    kTgaMemoryOrHeaderError = 4,
    kTgaUnsupportedType = 5,
};

// A parsed TGA file. pixels (malloc'd, width × height × pixelDepth / 8 bytes, null until
// allocated, in the layout of the texture format the depth maps to) belongs to the record until
// an Image takes it over. Its rows run bottom-up, whatever order the file stores them in; an
// Image made from it turns them top-down.
struct TgaImage {
    int32_t status = kTgaOk;
    uint8_t type = 0;
    uint8_t pixelDepth = 0;
    int16_t width = 0;
    int16_t height = 0;
    unsigned char* pixels = nullptr;
    int32_t flipped = 0; // 1 while the rows still have to be reversed
};

// Parses a TGA file held in memory (types 2, 3 and run-length 10; pixels after the image ID and
// any colour map, BGR turned into RGB and 16-bit A1R5G5B5 into R5G5B5A1, opaque unless the
// descriptor gives pixels an alpha bit). Null only for a null buffer; free the record with
// tgaDestroy. Any thread.
TgaImage* tgaLoadBuffer(const unsigned char* buffer, long size);
// Reads the whole file through the file service first; null when it cannot be read.
TgaImage* tgaLoad(const char* fileName);
// Frees the pixels and the record; a null record does nothing.
void tgaDestroy(TgaImage* image);
// Logs why an image cannot be made of a record whose status is not OK (or of no record): what
// the file is when it is a TGA kind that is not read, otherwise that the format is unknown.
void logTgaRefusal(const TgaImage* image);
// Reverses the row order; leaves flipped at 1 and sets the memory status when it cannot.
void tgaFlipImage(TgaImage* image);

} // namespace qf
