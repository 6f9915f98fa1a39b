/*
 * Runs xxtea_decrypt on ciphertexts and compares the result pointer, plain text, length and
 * printed text with what is expected. The ciphertexts are either fixed hex strings or come from
 * the encryptor below, which takes raw words so that a test can choose the last one, where the
 * plain length sits. Each decryption goes through one wrapper that captures standard output and
 * frees the returned buffer.
 */
#include "core/base/Xxtea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    // Two digits make one byte, and an odd digit at the end is dropped: "abc" gives the single
    // byte 0xab.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

struct Decrypted {
    bool ok;
    unsigned int length;
    std::string plain;
    std::string log;
};

Decrypted decrypt(const std::string& data, const std::string& key)
{
    testing::internal::CaptureStdout();
    // A value no test expects, so a decoder that left the length alone on failure would not pass
    // for one that set it to 0.
    unsigned int length = 12345;
    unsigned char* plain = xxtea_decrypt(reinterpret_cast<const unsigned char*>(data.data()),
                                         static_cast<unsigned int>(data.size()),
                                         reinterpret_cast<const unsigned char*>(key.data()),
                                         static_cast<unsigned int>(key.size()), &length);
    Decrypted result{plain != nullptr, length, std::string(), testing::internal::GetCapturedStdout()};
    if (plain) {
        result.plain.assign(reinterpret_cast<char*>(plain), length);
        // The decoder puts a zero byte after the plain text, so its buffer holds at least length +
        // 1 bytes. It is released with std::free and must therefore come from malloc.
        EXPECT_EQ(plain[length], '\0');
        std::free(plain);
    }
    return result;
}

// Encrypts with the length word appended, the way the data files are produced, so the decoder's
// checks can be driven with chosen length words.
std::string encryptWords(std::vector<uint32_t> words, const std::string& key)
{
    uint32_t k[4] = {};
    for (size_t i = 0; i < key.size() && i < 16; ++i) {
        // Key bytes fill each word from the low end, so "abcd" becomes 0x64636261. Missing bytes
        // stay zero and those after the sixteenth are not read.
        k[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(key[i])) << (8 * (i % 4));
    }
    const size_t n = words.size();
    const uint32_t delta = 0x9E3779B9;
    uint32_t sum = 0;
    // The words form a ring, so the word before the first one is the last. At least one word is
    // needed here and for the division below.
    uint32_t z = words[n - 1];
    // Shorter data gets more rounds: two words give 6 + 26 = 32, three give 6 + 17 = 23.
    for (size_t rounds = 6 + 52 / n; rounds > 0; --rounds) {
        sum += delta;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            const uint32_t y = words[(p + 1) % n];
            // Words change in place and the new value becomes z for the next one, so the order
            // matters: the last word is mixed with a first word already changed in this round.
            z = words[p] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
        }
    }
    std::string bytes;
    for (uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>(word >> shift);
        }
    }
    return bytes;
}

TEST(Xxtea, DecryptsKnownCiphertexts)
{
    // Produced by an independent XXTEA implementation that appends the length word.
    struct Case {
        std::string key;
        std::string cipherHex;
        std::string plain;
    };
    std::string hundred;
    for (int i = 0; i < 100; ++i) {
        // The sum is cut to a byte, so i = 7 gives 270 and is kept as 14. Values above 127 occur
        // too, which catches sign mistakes.
        hundred += static_cast<char>((i * 37 + 11) & 255);
    }
    const Case cases[] = {
        {"1234567890", "427701d42d2b1d0a19d5e4623cce1db19b518bda4dae9eecaaf5fbe9c157bebac81d72fa",
         "Hello World! \xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\xad\xe5\x9b\xbd\xef\xbc\x81"},
        {"0123456789abcdefXYZW", "a568ef932839c67a", "abc"},
        {"sixteen byte key", "3b543e302e1d6a995d015f5e", "12345678"},
        {"sixteen byte key", "b035ac85cca3051404d0a134", "12345"},
        {"k",
         "133c1cdf509f1f5784599ede59e7fc32896ebdb85f50159d96aa03b44308ad70d611d1ef8d0603cdd6bd6a4f158dc0d1e77e78da"
         "1853f763af6e2f90efc440956ee93f2b0617618a03e10266d535281391a0380c917cca57fe1e4695f4af11a73f655ce3c2228a7c",
         hundred},
    };
    for (const Case& c : cases) {
        const Decrypted decrypted = decrypt(fromHex(c.cipherHex), c.key);
        ASSERT_TRUE(decrypted.ok) << c.key;
        EXPECT_EQ(decrypted.plain, c.plain);
        EXPECT_EQ(decrypted.length, c.plain.size());
        EXPECT_EQ(decrypted.log, "");
    }
}

TEST(Xxtea, ShortKeysArePaddedWithZerosAndLongKeysCut)
{
    const std::string cipher = encryptWords({0x64636261, 4}, std::string("abcde") + std::string(11, '\0'));
    EXPECT_EQ(decrypt(cipher, "abcde").plain, "abcd");
    // The length word is the only thing in the format that can betray a wrong key, so one changed
    // key byte must make it implausible.
    EXPECT_FALSE(decrypt(cipher, "abcdf").ok);

    const std::string longKey = "0123456789abcdefGHIJ";
    const std::string cipherLong = encryptWords({0x64636261, 4}, longKey.substr(0, 16));
    EXPECT_EQ(decrypt(cipherLong, longKey).plain, "abcd");
    EXPECT_EQ(decrypt(cipherLong, longKey.substr(0, 16) + "other").plain, "abcd");

    const std::string cipherEmptyKey = encryptWords({0x64636261, 4}, "");
    EXPECT_EQ(decrypt(cipherEmptyKey, "").plain, "abcd");
}

TEST(Xxtea, LengthWordMustEndInsideTheLastWordButOne)
{
    const std::string key = "sixteen byte key";
    // Three words: the plain length may be 5 to 8.
    struct Case {
        uint32_t lengthWord;
        bool ok;
    };
    // Three words leave eight bytes for text. A length of 4 would have needed only two words in
    // all, and 9 does not fit. Rounding the largest value up to whole words would wrap in 32 bits.
    const Case cases[] = {{4, false}, {5, true}, {8, true}, {9, false}, {0xFFFFFFFF, false}};
    for (const Case& c : cases) {
        const Decrypted decrypted = decrypt(encryptWords({0x64636261, 0x68676665, c.lengthWord}, key), key);
        EXPECT_EQ(decrypted.ok, c.ok) << c.lengthWord;
        if (c.ok) {
            EXPECT_EQ(decrypted.plain, std::string("abcdefgh").substr(0, c.lengthWord));
        } else {
            EXPECT_EQ(decrypted.length, 0u);
            EXPECT_EQ(decrypted.log, "xxtea_decrypt: wrong key or corrupt data\n");
        }
    }
}

TEST(Xxtea, FewerThanTwoWordsFail)
{
    // Zero, one and four bytes make at most one word, which cannot hold both text and length.
    for (const std::string& data : {std::string(), std::string("a"), std::string("abcd")}) {
        const Decrypted decrypted = decrypt(data, "key");
        EXPECT_FALSE(decrypted.ok);
        EXPECT_EQ(decrypted.length, 0u);
        EXPECT_NE(decrypted.log, "");
    }
}

TEST(Xxtea, PartialLastWordIsPaddedWithZeros)
{
    // Find a ciphertext whose last byte is zero: without that byte the data must decrypt the same.
    const std::string key = "sixteen byte key";
    std::string cipher;
    // The empty check makes the first pass run and keeps back() off an empty string. About one
    // ciphertext in 256 ends in a zero byte.
    for (uint32_t first = 0; cipher.empty() || cipher.back() != '\0'; ++first) {
        cipher = encryptWords({first, 4}, key);
    }
    const Decrypted whole = decrypt(cipher, key);
    // Seven of the eight bytes remain, so the decoder has to round up to two words and fill the
    // gap with zero.
    const Decrypted cut = decrypt(cipher.substr(0, cipher.size() - 1), key);
    ASSERT_TRUE(whole.ok);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.plain, whole.plain);
}

} // namespace
