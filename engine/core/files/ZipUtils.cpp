/*
 * Inflates zlib and gzip streams and unpacks QFZ containers in memory, both through the growing
 * buffer of inflateInSteps. The inflateMemory calls pass defaults down to inflateMemoryWithLimit,
 * which applies the lower of the caller's limit and the shared one. inflateQFZBuffer checks the
 * header, unscrambles a keyed body and only then reads the announced size, which becomes the limit
 * for its contents. The shared limit is atomic, and the key stream is built once and then only
 * read.
 */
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

// ZipFile also checks entries against this value. inflateInSteps receives its limit by value, so a
// change does not affect an inflation already in its loop.
std::atomic<size_t> maxInflatedSize{ZipUtils::kDefaultMaxInflatedSize};

// Window bits 15 plus 32: zlib and gzip headers are both recognised.
constexpr int kAutoDetectWindowBits = 15 + 32;
// Without the added 32 only a zlib header is accepted, so a gzip stream inside a container is
// refused as damaged.
constexpr int kZlibWindowBits = 15;

// The mark takes bytes 0 to 3, the compression type 4 and 5, the version 6 and 7, and the
// announced size 12 to 15. The zlib stream follows.
constexpr size_t kQFZHeaderSize = 16;
// Scrambling begins at the announced size, four bytes before the stream, so that the type and
// version can be checked while the body is still scrambled.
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
    // Widened to unsigned before shifting, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The keyed container's key. Nothing in the engine sets it, so it stays all zero.
constexpr std::array<uint32_t, 4> kContainerKey{0, 0, 0, 0};
constexpr size_t kKeyStreamWords = 1024;

// Each step can be reversed (a shifted xor or a multiplication by an odd number), so different
// inputs give different outputs.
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
        // Each word depends on the one before it, on a key word and on its index; word 5, for
        // example, takes key word 1. Changing a constant or the order changes the stream, and
        // containers scrambled with the old one no longer unpack.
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

// inflateQFZBuffer recognises this failure by comparing pointers, so it must be reported through
// this constant and not through another string with the same text.
constexpr const char* kBeyondLimit = "output exceeds the inflation limit";

// On failure bytes stays null and the buffer is already freed; on success whoever receives the
// result owns bytes.
struct Inflation {
    unsigned char* bytes = nullptr; // malloc'd, at least one byte, when failure is null
    size_t length = 0;
    const char* failure = nullptr;
};

// Inflates one stream into a buffer that starts at firstCapacity bytes and doubles as output
// arrives, so that memory follows what the stream really holds. Output beyond limit fails; the
// buffer may grow one byte past it, so that output of exactly the limit can still reach its end
// mark while anything longer is caught.
Inflation inflateInSteps(const unsigned char* in, size_t inLength, size_t firstCapacity, size_t limit, int windowBits)
{
    Inflation result;
    // The sum cannot wrap: both callers pass a limit no higher than the shared one, which
    // setMaxInflatedSize keeps below SSIZE_MAX.
    const size_t bufferLimit = limit + 1;
    size_t capacity = std::max<size_t>(1, std::min(firstCapacity, bufferLimit));
    auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    if (!buffer) {
        result.failure = "out of memory";
        return result;
    }

    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        std::free(buffer);
        result.failure = "cannot start the inflater";
        return result;
    }

    const unsigned char* pendingInput = in;
    size_t pendingLength = inLength;
    size_t produced = 0;
    for (;;) {
        // zlib counts input in an unsigned int, so longer input is fed in chunks of at most
        // UINT_MAX bytes, the next one only when the last is used up.
        if (stream.avail_in == 0 && pendingLength > 0) {
            const size_t chunk = std::min<size_t>(pendingLength, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(pendingInput);
            stream.avail_in = static_cast<uInt>(chunk);
            pendingInput += chunk;
            pendingLength -= chunk;
        }
        // Set again on each round, because growing the buffer may have moved it.
        stream.next_out = buffer + produced;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(capacity - produced, UINT_MAX));
        const int status = inflate(&stream, Z_NO_FLUSH);
        produced = static_cast<size_t>(stream.next_out - buffer);
        if (status == Z_STREAM_END) {
            // With a limit of 10 the buffer may reach 11 bytes: a stream of 10 passes, and one
            // that ends at 11 is caught here.
            if (produced > limit) {
                result.failure = kBeyondLimit;
            }
            break;
        }
        // Z_BUF_ERROR is left out on purpose of these checks: it only means that no progress was
        // possible, and the tests below tell whether input or room ran out.
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR) {
            result.failure = "damaged or unsupported stream";
            break;
        }
        if (status == Z_MEM_ERROR) {
            result.failure = "out of memory";
            break;
        }
        if (produced < capacity) {
            // Room was left, so the inflater stopped for want of input.
            if (stream.avail_in == 0 && pendingLength == 0) {
                result.failure = "stream ends before its end mark";
                break;
            }
            continue;
        }
        if (capacity >= bufferLimit) {
            result.failure = kBeyondLimit;
            break;
        }
        // Comparing with half the limit avoids an overflow in the doubling. With a bufferLimit of
        // 1001, a capacity of 256 grows to 512 and then straight to 1001.
        const size_t grown = capacity > bufferLimit / 2 ? bufferLimit : capacity * 2;
        auto* larger = static_cast<unsigned char*>(std::realloc(buffer, grown));
        if (!larger) {
            result.failure = "out of memory";
            // A failed realloc leaves the old buffer allocated; the failure path after the loop
            // frees it.
            break;
        }
        buffer = larger;
        capacity = grown;
    }
    inflateEnd(&stream);

    if (result.failure) {
        std::free(buffer);
        return result;
    }
    result.bytes = buffer;
    result.length = produced;
    return result;
}

} // namespace

void ZipUtils::setMaxInflatedSize(size_t bytes)
{
    // One byte of headroom is kept above the limit (see inflateInSteps).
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
    return inflateMemoryWithLimit(in, inLength, out, outLengthHint, getMaxInflatedSize());
}

ssize_t ZipUtils::inflateMemoryWithLimit(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                         ssize_t outLengthHint, size_t maxLength)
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

    // A hint of zero or less falls back to the default; a hint above the limit is cut down in
    // inflateInSteps.
    const size_t firstCapacity = outLengthHint > 0 ? static_cast<size_t>(outLengthHint) : kDefaultInflateHint;
    const Inflation inflated = inflateInSteps(in, static_cast<size_t>(inLength), firstCapacity,
                                              std::min(maxLength, getMaxInflatedSize()), kAutoDetectWindowBits);
    if (inflated.failure) {
        log("ZipUtils: inflating failed: %s", inflated.failure);
        return 0;
    }
    if (inflated.length == 0) {
        // An empty result is indistinguishable from a failure for callers; hand out nothing.
        std::free(inflated.bytes);
        return 0;
    }
    *out = inflated.bytes;
    return static_cast<ssize_t>(inflated.length);
}

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, ssize_t length)
{
    return buffer && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isQFZBuffer(const unsigned char* buffer, ssize_t length)
{
    // The length is tested first, so the mark is compared only when a full header is there.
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
        // Bytes after the last whole word are left as they are: a 30-byte container has 18 bytes
        // from offset 12, giving 4 words and 2 untouched bytes. The mark is not changed, so
        // unpacking the same buffer a second time would scramble the body again.
        const size_t wordCount = (static_cast<size_t>(length) - kQFZScrambledOffset) / sizeof(uint32_t);
        unscrambleContainerBody(buffer + kQFZScrambledOffset, wordCount);
    }

    // Must come after the unscrambling, as this is the first scrambled word of a keyed container.
    const uint32_t announced = readBigEndian32(buffer + 12);
    if (announced > getMaxInflatedSize()) {
        log("ZipUtils: QFZ container announces %u bytes, more than the inflation limit", announced);
        return -1;
    }
    // Inflated in steps: the buffer follows the contents, not what the header claims.
    const Inflation contents = inflateInSteps(buffer + kQFZHeaderSize, static_cast<size_t>(length) - kQFZHeaderSize,
                                              std::min<size_t>(announced, kDefaultInflateHint), announced,
                                              kZlibWindowBits);
    // Only contents that are too short arrive here, since the announced size was also the limit.
    if (contents.failure == nullptr && contents.length != announced) {
        std::free(contents.bytes);
        log("ZipUtils: QFZ container holds %zu bytes, its header announces %u", contents.length, announced);
        return -1;
    }
    if (contents.failure == kBeyondLimit) {
        log("ZipUtils: QFZ container holds more than the %u bytes its header announces", announced);
        return -1;
    }
    if (contents.failure) {
        log("ZipUtils: QFZ container is damaged (%s)", contents.failure);
        return -1;
    }
    *out = contents.bytes;
    // A container announcing 0 bytes succeeds with 0 and a buffer that still has to be freed,
    // unlike inflateMemory, where 0 means failure.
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
        // The stream repeats every 1024 words, so word 1025 uses stream word 1. The index counts
        // from the pointer passed in, so a body must be decoded from its beginning.
        words[i] ^= keyStream[static_cast<size_t>(i) % kKeyStreamWords];
    }
}

} // namespace qf
