// Decoding arbitrary bytes as a sound file must fail cleanly at open, or give a decoder whose
// properties stay in range and whose reads and seeks, as the cache and the refill threads make
// them, neither overrun the buffers nor hand out more than was asked.
#include "audio/AudioDecoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qf::experimental::AudioDecoder;

constexpr uint32_t kChunkFrames = 4410;
// Enough for every path the engine takes; bounds the time one input may take.
constexpr uint64_t kMaxFramesRead = 1u << 20;

// The input as a file: the decoder opens paths. An in-memory file keeps the disk out of it.
const std::string& inputPath(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("fuzz-audio", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    return path;
}

// Reads chunks with a guard area after them that must stay untouched.
uint64_t readChunks(AudioDecoder& decoder, uint64_t limit)
{
    const size_t chunkBytes = size_t{kChunkFrames} * decoder.bytesPerFrame();
    std::vector<char> buffer(chunkBytes + 64, 0x5A);
    uint64_t total = 0;
    while (total < limit) {
        const uint32_t count = decoder.readFrames(kChunkFrames, buffer.data());
        if (count > kChunkFrames) {
            std::abort();
        }
        for (size_t at = chunkBytes; at < buffer.size(); ++at) {
            if (buffer[at] != 0x5A) {
                std::abort();
            }
        }
        if (count == 0) {
            break;
        }
        total += count;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioDecoder decoder;
    if (!decoder.open(inputPath(data, size).c_str())) {
        return 0;
    }
    const uint32_t channels = decoder.channelCount();
    if (channels < 1 || channels > 2 || decoder.bytesPerFrame() != 2 * channels ||
        decoder.sampleRate() < AudioDecoder::MIN_SAMPLE_RATE || decoder.sampleRate() > AudioDecoder::MAX_SAMPLE_RATE ||
        decoder.totalFrames() == 0 || decoder.totalFrames() == AudioDecoder::INVALID_FRAME_INDEX) {
        std::abort();
    }
    // As the cache does: past the announced end, back to the start, then the first chunks; as a
    // refill thread does: from a frame in the middle.
    const uint32_t total = decoder.totalFrames();
    if (decoder.seek(total)) {
        readChunks(decoder, kMaxFramesRead);
    }
    if (decoder.seek(0)) {
        readChunks(decoder, kMaxFramesRead);
    }
    const uint32_t middle = size > 0 ? static_cast<uint32_t>(uint64_t{total} * data[size - 1] / 255) : 0;
    if (decoder.seek(middle)) {
        readChunks(decoder, 3 * kChunkFrames);
    }
    decoder.close();
    return 0;
}
