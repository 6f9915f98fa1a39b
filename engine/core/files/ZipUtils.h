#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace qf {

// Inflation of zlib and gzip streams and of the engine's "QFZ" container, all in memory.
// Every buffer handed out comes from malloc and is freed by the caller with free. Failures log
// one line and give 0 or -1 with a null buffer. All calls may run on any thread.
class ZipUtils {
public:
    static constexpr ssize_t kDefaultInflateHint = 256 * 1024;
    // No inflation produces more than this many bytes unless setMaxInflatedSize says otherwise:
    // a small hostile stream must not be able to take all the memory.
    static constexpr size_t kDefaultMaxInflatedSize = 512u * 1024 * 1024;

    // Inflates a zlib or gzip stream (the header is detected), starting from a 256 KiB buffer.
    static ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out);
    // As inflateMemory, starting from a buffer of outLengthHint bytes that doubles as needed.
    // Returns the inflated length; 0 with *out null on any failure.
    static ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                         ssize_t outLengthHint);
    // As inflateMemoryWithHint, but a stream that would produce more than maxLength bytes (or more
    // than the global limit, whichever is lower) fails: for callers that know the size to expect.
    static ssize_t inflateMemoryWithLimit(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                          ssize_t outLengthHint, size_t maxLength);

    // At least 2 bytes, beginning 0x1F 0x8B.
    static bool isGZipBuffer(const unsigned char* buffer, ssize_t length);
    // At least the 16 header bytes, beginning "QFZ!" (plain) or "QFZp" (keyed).
    static bool isQFZBuffer(const unsigned char* buffer, ssize_t length);
    // Unpacks a QFZ container and returns the size its header announces; -1 with *out null on
    // failure, including contents that inflate to more or fewer bytes than announced. The buffer
    // grows with the contents as they inflate, never beyond the announced size. A keyed container
    // is unscrambled in place in the caller's bytes.
    static ssize_t inflateQFZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out);
    // The keyed container's unscrambling of whole 32-bit words, in place; applying it twice
    // restores the words.
    static void decodeEncodedPvr(uint32_t* words, ssize_t wordCount);

    // The limit on the bytes one inflation (or one zip entry) may produce.
    static void setMaxInflatedSize(size_t bytes);
    static size_t getMaxInflatedSize();
};

} // namespace qf
