#pragma once

#include "audio/Mp3Stream.h"

#include <cstdint>
#include <memory>
#include <string>

struct sf_private_tag;

namespace qf::experimental {

// Decodes one sound file (WAV, FLAC, Ogg Vorbis, Opus, MP3, ...) into signed 16-bit little-endian
// PCM at the file's own rate, mono or stereo channels interleaved, by frames, with frame-exact
// seeking. MP3 files are read through Mp3Stream, which measures their true length (libsndfile
// announces an estimate for a variable-bitrate file without a Xing header, and reads no further).
// Failures print one line and give false or 0. A decoder belongs to one thread at a time.
class AudioDecoder {
public:
    // A frame count or frame index that is always refused.
    static constexpr uint32_t INVALID_FRAME_INDEX = 0xFFFFFFFFu;
    // Rates outside this range are refused at open: they are no sound, and the buffers sized from
    // the rate must stay small.
    static constexpr uint32_t MIN_SAMPLE_RATE = 1000;
    static constexpr uint32_t MAX_SAMPLE_RATE = 384000;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // path is UTF-8. Refuses files with no or more than two channels, rates outside the range above
    // and lengths that are not between 1 and INVALID_FRAME_INDEX - 1 frames.
    bool open(const char* path);
    bool isOpened() const { return _opened; }
    // Why the last open failed, in words for a log line; empty after one that succeeded.
    const std::string& openFailure() const { return _openFailure; }
    void close();

    // One read of the library: up to framesToRead frames into pcmBuf (framesToRead × bytesPerFrame()
    // bytes); fewer only at the end of the file, 0 at its end or on an error.
    uint32_t read(uint32_t framesToRead, char* pcmBuf);
    // Reads until framesToRead frames are in or the file ends; the rest of the span is zeroed.
    // Returns the frames actually read.
    uint32_t readFrames(uint32_t framesToRead, char* pcmBuf);
    bool seek(uint32_t frameOffset);
    // The frame the next read starts at.
    uint32_t position() const { return _position; }

    // The length the file announces; an MP3's as measured by a scan of its frames.
    uint32_t totalFrames() const { return _totalFrames; }
    uint32_t bytesPerFrame() const { return _bytesPerFrame; }
    uint32_t sampleRate() const { return _sampleRate; }
    uint32_t channelCount() const { return _channelCount; }

private:
    bool _opened = false;
    sf_private_tag* _file = nullptr;
    // Reads MP3 files in place of _file.
    std::unique_ptr<Mp3Stream> _mp3;
    uint32_t _totalFrames = 0;
    uint32_t _bytesPerFrame = 0;
    uint32_t _sampleRate = 0;
    uint32_t _channelCount = 0;
    uint32_t _position = 0;
    std::string _openFailure;
};

} // namespace qf::experimental
