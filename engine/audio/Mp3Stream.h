#pragma once

#include <cstdint>
#include <string>

struct mpg123_handle_struct;

namespace qf::experimental {

// An MP3 file decoded by libmpg123 to signed 16-bit interleaved PCM at a given rate and channel
// count. Unlike a length estimated from the first frame's bitrate (all a variable-bitrate file
// without a Xing header offers), its length comes from a scan of every frame header at open, so
// reads and seeks reach the true end. One thread at a time.
class Mp3Stream {
public:
    Mp3Stream() = default;
    ~Mp3Stream();
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    struct Format {
        uint32_t sampleRate = 0;
        uint32_t channels = 0;
    };
    // The format of the file's first MPEG audio frame; false, with the reason in words, when the
    // file holds none. Quiet: libmpg123 writes none of its notes on a broken file.
    static bool probe(const char* path, Format* format, std::string* failure);

    // false when libmpg123 cannot open the file at that rate and channel count (1 or 2), or finds
    // no frame in it.
    bool open(const char* path, uint32_t sampleRate, uint32_t channels);
    void close();
    // Frames in the whole file; 0 before open.
    uint64_t frames() const { return _frames; }
    // Up to frameCount frames into pcm; fewer only at the end of the file, 0 there or on an error.
    uint32_t read(uint32_t frameCount, int16_t* pcm);
    bool seek(uint64_t frame);

private:
    mpg123_handle_struct* _handle = nullptr;
    uint32_t _bytesPerFrame = 0;
    uint64_t _frames = 0;
};

} // namespace qf::experimental
