#include "core/files/ZipUtils.h"

#include "core/base/Log.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qf {

namespace {

std::atomic<size_t> maxInflatedSize{ZipUtils::kDefaultMaxInflatedSize};

// Window bits 15 plus 32: zlib and gzip headers are both recognised.
constexpr int kAutoDetectWindowBits = 15 + 32;

constexpr size_t kQFZHeaderSize = 16;
constexpr size_t kQFZScrambledOffset = 12;
constexpr uint16_t kQFZCompressionZlib = 0;
constexpr uint16_t kQFZMaxPlainVersion = 2;
constexpr uint16_t kQFZKeyedVersion = 0;

uint16_t readBigEndian16(const unsigned char* bytes)
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

uint32_t readBigEndian32(const unsigned char* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The keyed container's key. Nothing in the engine sets it, so it stays all zero.
constexpr std::array<uint32_t, 4> kContainerKey{0, 0, 0, 0};
constexpr size_t kKeyStreamWords = 1024;

uint32_t mix32(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x85EBCA6Bu;
    value ^= value >> 13;
    value *= 0xC2B2AE35u;
    value ^= value >> 16;
    return value;
}

std::array<uint32_t, kKeyStreamWords> buildKeyStream()
{
    std::array<uint32_t, kKeyStreamWords> stream{};
    uint32_t previous = 0x9E3779B9u;
    for (size_t i = 0; i < kKeyStreamWords; ++i) {
        previous = mix32(previous ^ kContainerKey[i % kContainerKey.size()] ^ static_cast<uint32_t>(i));
        stream[i] = previous;
    }
    return stream;
}

// The contents of a keyed container from offset 12 on, unscrambled in whole words; the words may
// lie at any alignment in the caller's buffer.
void unscrambleContainerBody(unsigned char* body, size_t wordCount)
{
    std::vector<uint32_t> words(wordCount);
    std::memcpy(words.data(), body, wordCount * sizeof(uint32_t));
    ZipUtils::decodeEncodedPvr(words.data(), static_cast<ssize_t>(wordCount));
    std::memcpy(body, words.data(), wordCount * sizeof(uint32_t));
}

} // namespace

void ZipUtils::setMaxInflatedSize(size_t bytes)
{
    // One byte of headroom is kept above the limit (see inflateMemoryWithHint).
    maxInflatedSize = std::min<size_t>(bytes, SSIZE_MAX - 1);
}

size_t ZipUtils::getMaxInflatedSize()
{
    return maxInflatedSize;
}

ssize_t ZipUtils::inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out)
{
    return inflateMemoryWithHint(in, inLength, out, kDefaultInflateHint);
}

ssize_t ZipUtils::inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                        ssize_t outLengthHint)
{
    if (!out) {
        log("ZipUtils: inflating needs an output pointer");
        return 0;
    }
    *out = nullptr;
    if (!in || inLength <= 0) {
        log("ZipUtils: nothing to inflate");
        return 0;
    }

    // The buffer may grow one byte beyond the limit, so that output of exactly the limit can still
    // reach its end mark while anything longer is caught.
    const size_t limit = getMaxInflatedSize();
    const size_t bufferLimit = limit + 1;
    size_t capacity = outLengthHint > 0 ? static_cast<size_t>(outLengthHint) : kDefaultInflateHint;
    capacity = std::min(capacity, bufferLimit);
    auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    if (!buffer) {
        log("ZipUtils: cannot allocate %zu bytes for inflating", capacity);
        return 0;
    }

    z_stream stream{};
    if (inflateInit2(&stream, kAutoDetectWindowBits) != Z_OK) {
        std::free(buffer);
        log("ZipUtils: cannot start the inflater");
        return 0;
    }

    const unsigned char* pendingInput = in;
    size_t pendingLength = static_cast<size_t>(inLength);
    size_t produced = 0;
    const char* failure = nullptr;
    for (;;) {
        if (stream.avail_in == 0 && pendingLength > 0) {
            const size_t chunk = std::min<size_t>(pendingLength, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(pendingInput);
            stream.avail_in = static_cast<uInt>(chunk);
            pendingInput += chunk;
            pendingLength -= chunk;
        }
        stream.next_out = buffer + produced;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(capacity - produced, UINT_MAX));
        const int status = inflate(&stream, Z_NO_FLUSH);
        produced = static_cast<size_t>(stream.next_out - buffer);
        if (status == Z_STREAM_END) {
            if (produced > limit) {
                failure = "output exceeds the inflation limit";
            }
            break;
        }
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR) {
            failure = "damaged or unsupported stream";
            break;
        }
        if (status == Z_MEM_ERROR) {
            failure = "out of memory";
            break;
        }
        if (produced < capacity) {
            // Room was left, so the inflater stopped for want of input.
            if (stream.avail_in == 0 && pendingLength == 0) {
                failure = "stream ends before its end mark";
                break;
            }
            continue;
        }
        if (capacity >= bufferLimit) {
            failure = "output exceeds the inflation limit";
            break;
        }
        const size_t grown = capacity > bufferLimit / 2 ? bufferLimit : capacity * 2;
        auto* larger = static_cast<unsigned char*>(std::realloc(buffer, grown));
        if (!larger) {
            failure = "out of memory";
            break;
        }
        buffer = larger;
        capacity = grown;
    }
    inflateEnd(&stream);

    if (failure) {
        std::free(buffer);
        log("ZipUtils: inflating failed: %s", failure);
        return 0;
    }
    if (produced == 0) {
        // An empty result is indistinguishable from a failure for callers; hand out nothing.
        std::free(buffer);
        return 0;
    }
    *out = buffer;
    return static_cast<ssize_t>(produced);
}

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, ssize_t length)
{
    return buffer && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isQFZBuffer(const unsigned char* buffer, ssize_t length)
{
    return buffer && length >= static_cast<ssize_t>(kQFZHeaderSize) && std::memcmp(buffer, "QFZ", 3) == 0 &&
           (buffer[3] == '!' || buffer[3] == 'p');
}

ssize_t ZipUtils::inflateQFZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out)
{
    if (!out) {
        log("ZipUtils: unpacking a container needs an output pointer");
        return -1;
    }
    *out = nullptr;
    if (!isQFZBuffer(buffer, length)) {
        log("ZipUtils: not a QFZ container");
        return -1;
    }
    const uint16_t compressionType = readBigEndian16(buffer + 4);
    const uint16_t version = readBigEndian16(buffer + 6);
    if (compressionType != kQFZCompressionZlib) {
        log("ZipUtils: QFZ container has unsupported compression type %u", compressionType);
        return -1;
    }
    if (buffer[3] == '!') {
        if (version > kQFZMaxPlainVersion) {
            log("ZipUtils: QFZ container has unsupported version %u", version);
            return -1;
        }
    } else {
        if (version != kQFZKeyedVersion) {
            log("ZipUtils: keyed QFZ container has unsupported version %u", version);
            return -1;
        }
        const size_t wordCount = (static_cast<size_t>(length) - kQFZScrambledOffset) / sizeof(uint32_t);
        unscrambleContainerBody(buffer + kQFZScrambledOffset, wordCount);
    }

    const uint32_t announced = readBigEndian32(buffer + 12);
    if (announced > getMaxInflatedSize()) {
        log("ZipUtils: QFZ container announces %u bytes, more than the inflation limit", announced);
        return -1;
    }
    // One spare byte keeps the allocation non-empty for a container of empty contents.
    auto* contents = static_cast<unsigned char*>(std::malloc(size_t{announced} + 1));
    if (!contents) {
        log("ZipUtils: cannot allocate %u bytes for a QFZ container", announced);
        return -1;
    }
    uLongf inflatedLength = announced;
    const int status = uncompress(contents, &inflatedLength, buffer + kQFZHeaderSize,
                                  static_cast<uLong>(length) - kQFZHeaderSize);
    if (status != Z_OK || inflatedLength != announced) {
        std::free(contents);
        if (status == Z_OK) {
            log("ZipUtils: QFZ container holds %lu bytes, its header announces %u", inflatedLength, announced);
        } else {
            log("ZipUtils: QFZ container is damaged (zlib error %d)", status);
        }
        return -1;
    }
    *out = contents;
    return static_cast<ssize_t>(announced);
}

void ZipUtils::decodeEncodedPvr(uint32_t* words, ssize_t wordCount)
{
    // Built once, on first use; a function-local static is initialised under the runtime's guard.
    static const std::array<uint32_t, kKeyStreamWords> keyStream = buildKeyStream();
    if (!words) {
        return;
    }
    for (ssize_t i = 0; i < wordCount; ++i) {
        words[i] ^= keyStream[static_cast<size_t>(i) % kKeyStreamWords];
    }
}

} // namespace qf
