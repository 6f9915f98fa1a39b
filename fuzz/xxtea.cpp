/*
 * Splits the input into key and ciphertext, decrypts it, and aborts when the reported length or
 * the terminating NUL does not fit the result.
 */
#include "core/base/Xxtea.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The first byte chooses how much of the input is key; the rest is ciphertext.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // At most 23 bytes, cut to what is left: a first byte of 30 asks for 6, but a four-byte input
    // gives 3.
    const size_t keyLength = data[0] % 24 < size - 1 ? data[0] % 24 : size - 1;
    const uint8_t* key = data + 1;
    const uint8_t* cipher = key + keyLength;
    const size_t cipherLength = size - 1 - keyLength;

    // Not zero, so that a refusal has to write the zero itself.
    unsigned int plainLength = 12345;
    unsigned char* plain = xxtea_decrypt(cipher, static_cast<unsigned int>(cipherLength), key,
                                         static_cast<unsigned int>(keyLength), &plainLength);
    if (!plain) {
        if (plainLength != 0) {
            std::abort();
        }
        return 0;
    }
    // One four-byte word of the padded ciphertext is not text: 10 bytes round up to 12, leaving at
    // most 8.
    if (plainLength + 4 > (cipherLength + 3) / 4 * 4 || plain[plainLength] != '\0') {
        std::abort();
    }
    std::free(plain);
    return 0;
}
