/*
 * Decrypts an XXTEA buffer into a newly allocated, NUL-terminated byte block. Data and key are
 * first packed into little-endian 32-bit words, the data words are then decrypted in place, and
 * the last one is read as the plain length. That length is checked against the word count before
 * it sizes the output or bounds the copy. Nothing is shared between calls, and each failure path
 * logs and returns null.
 */
#include "core/base/Xxtea.h"

#include "core/base/Log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr size_t kKeyBytes = 16;

uint32_t mix(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t key[4])
{
    // Both p & 3 and e lie in 0..3, so their XOR always picks one of the four key words.
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

// Corrected Block TEA decryption of n >= 2 words in place.
void decryptWords(std::vector<uint32_t>& words, const uint32_t key[4])
{
    const size_t last = words.size() - 1;
    // Short data gets more rounds: 2 words give 6 + 26 = 32, while 53 or more give 6. The division
    // needs a non-empty vector.
    const auto rounds = static_cast<uint32_t>(6 + 52 / words.size());
    uint32_t sum = rounds * kDelta;
    uint32_t y = words[0];
    for (uint32_t round = 0; round < rounds; ++round) {
        const uint32_t e = (sum >> 2) & 3;
        // Decryption walks from the last word to the first, so words[p - 1] still holds its value
        // from before this round and y is the word just decrypted.
        size_t p = last;
        for (; p > 0; --p) {
            const uint32_t z = words[p - 1];
            y = words[p] -= mix(sum, y, z, p, e, key);
        }
        // The block is circular: word 0 takes the last word, already updated in this round, as its
        // left neighbour.
        const uint32_t z = words[last];
        y = words[0] -= mix(sum, y, z, p, e, key);
        sum -= kDelta;
    }
}

// Little-endian words of bytes; a trailing partial word is completed with zero bytes.
std::vector<uint32_t> toWords(const unsigned char* bytes, size_t length)
{
    std::vector<uint32_t> words((length + 3) / 4, 0);
    for (size_t i = 0; i < length; ++i) {
        words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
    }
    return words;
}

unsigned char* decryptWithLengthWord(const unsigned char* data, unsigned int dataLength, const unsigned char* key,
                                     unsigned int keyLength, unsigned int* retLength)
{
    unsigned char keyBlock[kKeyBytes] = {};
    // With a zero length the copy is skipped, so key is not read and may be null.
    if (keyLength > 0) {
        std::memcpy(keyBlock, key, keyLength < kKeyBytes ? keyLength : kKeyBytes);
    }
    const std::vector<uint32_t> keyWords = toWords(keyBlock, kKeyBytes);

    std::vector<uint32_t> words = toWords(data, dataLength);
    if (words.size() < 2) {
        qf::log("xxtea_decrypt: %u bytes are too short to be encrypted data", dataLength);
        return nullptr;
    }
    decryptWords(words, keyWords.data());

    // The plain bytes must end inside the last word but one.
    const uint64_t plainLength = words.back();
    const uint64_t wordBytes = 4 * static_cast<uint64_t>(words.size());
    // With 3 words (12 bytes) only lengths 5 to 8 pass; with 2 words, 1 to 4. The 64-bit sums keep
    // a huge bogus length from wrapping round into the accepted range.
    if (plainLength + 7 < wordBytes || plainLength + 4 > wordBytes) {
        qf::log("xxtea_decrypt: wrong key or corrupt data");
        return nullptr;
    }
    auto* plain = static_cast<unsigned char*>(std::malloc(plainLength + 1));
    if (!plain) {
        qf::log("xxtea_decrypt: cannot allocate %llu bytes", static_cast<unsigned long long>(plainLength + 1));
        return nullptr;
    }
    for (size_t i = 0; i < plainLength; ++i) {
        plain[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    }
    plain[plainLength] = '\0';
    *retLength = static_cast<unsigned int>(plainLength);
    return plain;
}

} // namespace

unsigned char* xxtea_decrypt(const unsigned char* data, unsigned int dataLength, const unsigned char* key,
                             unsigned int keyLength, unsigned int* retLength)
{
    *retLength = 0;
    // The word vectors report exhausted memory by throwing; this turns it into the same null
    // result as a failed malloc.
    try {
        return decryptWithLengthWord(data, dataLength, key, keyLength, retLength);
    } catch (const std::bad_alloc&) {
        qf::log("xxtea_decrypt: out of memory for %u bytes", dataLength);
        return nullptr;
    }
}
