/*
 * Decodes MP3 files to 16-bit PCM through libmpg123, with one decoder handle per open stream.
 * probe works on a temporary handle of its own, while open fixes the output format on the member
 * handle that read and seek then use. After open returns, a non-null handle stands for an opened
 * and scanned file with a nonzero frame size; close goes back to the empty state.
 */
#include "audio/Mp3Stream.h"

#include <mpg123.h>

#include <cstdio>

namespace qf::experimental {

Mp3Stream::~Mp3Stream()
{
    close();
}

namespace {

// Broken files are reported by the decoder's own lines, not by notes on standard error.
mpg123_handle* newQuietHandle()
{
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle != nullptr) {
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    }
    return handle;
}

} // namespace

bool Mp3Stream::probe(const char* path, Format* format, std::string* failure)
{
    mpg123_handle* handle = newQuietHandle();
    if (handle == nullptr) {
        *failure = "libmpg123 cannot start a decoder";
        return false;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    bool found = false;
    if (mpg123_open(handle, path) != MPG123_OK) {
        *failure = std::string("libmpg123 cannot open it: ") + mpg123_strerror(handle);
    } else if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1) {
        *failure = "it holds no MPEG audio frame";
    } else {
        format->sampleRate = static_cast<uint32_t>(rate);
        format->channels = static_cast<uint32_t>(channels);
        found = true;
    }
    // Reached on every outcome, a failed open included. The error text was copied into failure
    // before the handle it came from is deleted.
    mpg123_close(handle);
    mpg123_delete(handle);
    return found;
}

bool Mp3Stream::open(const char* path, uint32_t sampleRate, uint32_t channels)
{
    // Drops the former file first, so a failed open leaves the stream closed and not on the old
    // file.
    close();
    if (channels < 1 || channels > 2) {
        return false;
    }
    _handle = newQuietHandle();
    if (_handle == nullptr) {
        return false;
    }
    // Clearing all formats leaves the one set next as the only output allowed, which the frame
    // size used by read relies on.
    mpg123_format_none(_handle);
    const long rate = static_cast<long>(sampleRate);
    const bool opened =
        mpg123_format(_handle, rate, channels == 2 ? MPG123_STEREO : MPG123_MONO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
        mpg123_open(_handle, path) == MPG123_OK && mpg123_scan(_handle) == MPG123_OK;
    // MPG123_ERR is negative, so a failed step, an unknown length and an empty file share the one
    // failure path below.
    const off_t length = opened ? mpg123_length(_handle) : MPG123_ERR;
    if (length <= 0) {
        close();
        return false;
    }
    _frames = static_cast<uint64_t>(length);
    // Two bytes a sample: 2 for mono, 4 for stereo.
    _bytesPerFrame = 2 * channels;
    return true;
}

void Mp3Stream::close()
{
    if (_handle != nullptr) {
        mpg123_close(_handle);
        mpg123_delete(_handle);
        _handle = nullptr;
    }
    _frames = 0;
    _bytesPerFrame = 0;
}

uint32_t Mp3Stream::read(uint32_t frameCount, int16_t* pcm)
{
    if (_handle == nullptr) {
        return 0;
    }
    auto* out = reinterpret_cast<unsigned char*>(pcm);
    const size_t wanted = static_cast<size_t>(frameCount) * _bytesPerFrame;
    size_t filled = 0;
    // One mpg123_read may deliver less than asked, so the loop goes on behind what is already
    // filled.
    while (filled < wanted) {
        size_t done = 0;
        const int status = mpg123_read(_handle, out + filled, wanted - filled, &done);
        filled += done;
        // MPG123_NEW_FORMAT only announces the format, perhaps with no bytes yet, so reading goes
        // on. The end of the file or an error stops it, and bytes delivered with that status are
        // already counted.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
            break;
        }
        // A successful call that brings nothing would otherwise repeat forever.
        if (done == 0 && status == MPG123_OK) {
            break;
        }
    }
    // Counts whole frames only: 4098 bytes of stereo are 1024 frames.
    return static_cast<uint32_t>(filled / _bytesPerFrame);
}

bool Mp3Stream::seek(uint64_t frame)
{
    return _handle != nullptr && mpg123_seek(_handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
}

} // namespace qf::experimental
