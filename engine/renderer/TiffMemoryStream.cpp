/*
 * Lets libtiff decode an image held in memory by standing in for its file access.
 * openTiffMemoryStream registers these procedures, and libtiff hands the stream back to them as an
 * opaque handle. Seeks and reads share the stream's offset, which has to start within [0, size];
 * both then keep it there.
 */
#include "renderer/TiffMemoryStream.h"

#include "core/base/Log.h"
#include "renderer/ImageCodecUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qf {

namespace {

TiffMemoryStream* streamOf(thandle_t handle)
{
    return static_cast<TiffMemoryStream*>(handle);
}

tmsize_t writeNothing(thandle_t /*stream*/, void* /*buffer*/, tmsize_t /*length*/)
{
    return 0;
}

int closeNothing(thandle_t /*stream*/)
{
    return 0;
}

toff_t sizeOfStream(thandle_t stream)
{
    return streamOf(stream)->size;
}

int mapNothing(thandle_t /*stream*/, void** /*base*/, toff_t* /*size*/)
{
    // Returning 0 tells libtiff that nothing is mapped, so it fetches data through the read
    // procedure.
    return 0;
}

void unmapNothing(thandle_t /*stream*/, void* /*base*/, toff_t /*size*/) {}

int logTiffError(TIFF* /*tiff*/, void* /*userData*/, const char* module, const char* format, va_list arguments)
{
    char message[512];
    std::vsnprintf(message, sizeof(message), format, arguments);
    log("Image: TIFF decoding failed: %s: %s", module ? module : "", message);
    // Nonzero marks the message as handled, which keeps libtiff from passing it on to its global
    // handler.
    return 1;
}

int ignoreTiffWarning(TIFF* /*tiff*/, void* /*userData*/, const char* /*module*/, const char* /*format*/,
                      va_list /*arguments*/)
{
    return 1;
}

} // namespace

tmsize_t readTiffMemoryStream(thandle_t handle, void* buffer, tmsize_t length)
{
    TiffMemoryStream* stream = streamOf(handle);
    // All or nothing: with 10 bytes left, a request for 11 returns 0 and moves nothing.
    // Subtracting, rather than adding length to the offset, cannot overflow while offset <= size.
    if (length <= 0 || static_cast<uint64_t>(length) > stream->size - stream->offset) {
        return 0;
    }
    std::memcpy(buffer, stream->bytes + stream->offset, static_cast<size_t>(length));
    stream->offset += static_cast<uint64_t>(length);
    return length;
}

// The offset arrives unsigned but is signed for SEEK_CUR and SEEK_END.
toff_t seekTiffMemoryStream(thandle_t handle, toff_t offset, int whence)
{
    TiffMemoryStream* stream = streamOf(handle);
    int64_t target = 0;
    bool valid = false;
    if (whence == SEEK_CUR || whence == SEEK_END) {
        const auto base = static_cast<int64_t>(whence == SEEK_CUR ? stream->offset : stream->size);
        // With size 100, SEEK_END and -10 arrive as 2^64 - 10; the cast restores -10 and the
        // target is 90.
        valid = !__builtin_add_overflow(base, static_cast<int64_t>(offset), &target) && target >= 0 &&
                static_cast<uint64_t>(target) <= stream->size;
    } else {
        valid = offset <= stream->size;
        target = static_cast<int64_t>(offset);
    }
    if (!valid) {
        return static_cast<toff_t>(-1);
    }
    stream->offset = static_cast<uint64_t>(target);
    return stream->offset;
}

TIFF* openTiffMemoryStream(TiffMemoryStream* stream)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(image_codec::maxDecodedBytes()));
    TIFFOpenOptionsSetErrorHandlerExtR(options, logTiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, nullptr);
    TIFF* tiff = TIFFClientOpenExt("file.tif", "r", stream, readTiffMemoryStream, writeNothing,
                                   seekTiffMemoryStream, closeNothing, sizeOfStream, mapNothing, unmapNothing,
                                   options);
    // libtiff copies the settings while opening, so the options are freed whether or not that
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

} // namespace qf
