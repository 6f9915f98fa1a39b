#pragma once

// Error routes of libpng and libjpeg shared by the image decoders and encoders; not part of the
// public interface. Both libraries report fatal errors by jumping back to a recovery point.

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace qf::image_codec {

// The structure's error pointer names the operation: pass pngErrorContext("decoding").
inline png_voidp pngErrorContext(const char* operation)
{
    return const_cast<char*>(operation);
}

inline void reportPngError(png_structp png, png_const_charp message)
{
    reportAssetProblem("Image", "PNG %s failed: %s", static_cast<const char*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

// Warnings (unknown chunks, odd colour profiles) do not affect the pixels.
inline void ignorePngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
};

inline void exitOnJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->recovery, 1);
}

// Warnings about damaged data would go to the standard error stream; the library carries on.
inline void ignoreJpegMessage(j_common_ptr /*info*/, int /*level*/) {}

// Installs the routes above on a fresh error manager and returns it for the `err` field.
inline jpeg_error_mgr* initJpegErrors(JpegErrorManager* errors)
{
    jpeg_error_mgr* manager = jpeg_std_error(&errors->base);
    manager->error_exit = exitOnJpegError;
    manager->emit_message = ignoreJpegMessage;
    errors->message[0] = '\0';
    return manager;
}

} // namespace qf::image_codec
