/*
 * Converts bytes to base64 text and back. _base64Decode looks each character up in a table built
 * at compile time from the alphabet, gathers four 6-bit digits into 24 bits and writes three
 * bytes; base64Decode adds a size check and a heap buffer around it. Encoding splits three bytes
 * into four digits and pads the last group.
 */
#include "core/base/Base64.h"

#include "core/base/Log.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qf {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Cannot clash with a digit, whose values end at 63.
constexpr unsigned char kNotADigit = 0xFF;
constexpr unsigned char kPadding = '=';

constexpr std::array<unsigned char, 256> makeDigitValues()
{
    std::array<unsigned char, 256> values{};
    for (auto& value : values) {
        value = kNotADigit;
    }
    // Inverts the alphabet: "B" stands at index 1, so its entry becomes 1. The bound of 64 leaves
    // out the string's closing null.
    for (unsigned char digit = 0; digit < 64; ++digit) {
        values[static_cast<unsigned char>(kAlphabet[digit])] = digit;
    }
    return values;
}

constexpr std::array<unsigned char, 256> kDigitValues = makeDigitValues();

size_t decodedCapacity(unsigned int inLength)
{
    // Three bytes for each whole group of four, plus one. The extra byte is needed when a lone "="
    // ends a short group: "QQ=" has no whole group but decodes to one byte. It also keeps malloc
    // from being asked for 0 bytes.
    return static_cast<size_t>(inLength) / 4 * 3 + 1;
}

} // namespace

int _base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out, unsigned int* outLength)
{
    uint32_t accumulator = 0;
    int digitsInGroup = 0;
    unsigned int written = 0;
    bool paddingSeen = false;

    for (unsigned int index = 0; index < inLength; ++index) {
        if (in[index] == kPadding) {
            paddingSeen = true;
            break;
        }
        const unsigned char value = kDigitValues[in[index]];
        if (value == kNotADigit) {
            continue;
        }
        // The shift after the previous digit left the low six bits free. "TWFu" has digits 19, 22,
        // 5 and 46, which add up to 0x4D616E and give the bytes 77, 97 and 110.
        accumulator += value;
        ++digitsInGroup;
        if (digitsInGroup == 4) {
            out[written++] = static_cast<unsigned char>(accumulator >> 16);
            out[written++] = static_cast<unsigned char>(accumulator >> 8);
            out[written++] = static_cast<unsigned char>(accumulator);
            accumulator = 0;
            digitsInGroup = 0;
        } else {
            accumulator <<= 6;
        }
    }

    // Without "=" the digits of an unfinished last group are dropped.
    int result = 0;
    if (paddingSeen) {
        switch (digitsInGroup) {
        case 1:
            log("base64Decode: encoding incomplete: at least 2 bits missing");
            result = 1;
            break;
        case 2:
            // Two digits, each followed by a shift, leave 18 bits with the byte on top: "TQ=="
            // gives 78848, and 78848 >> 10 is 77.
            out[written++] = static_cast<unsigned char>(accumulator >> 10);
            break;
        case 3:
            // Three digits and three shifts line the bits up as in a full group, but only the
            // upper two bytes hold data: "TWE=" gives 77 and 97.
            out[written++] = static_cast<unsigned char>(accumulator >> 16);
            out[written++] = static_cast<unsigned char>(accumulator >> 8);
            break;
        default:
            break;
        }
    }
    *outLength = written;
    return result;
}

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    // The count is returned as an int: larger outputs cannot be reported.
    if (decodedCapacity(inLength) - 1 > static_cast<size_t>(INT_MAX)) {
        log("base64Decode: input of %u bytes is too large", inLength);
        *out = nullptr;
        return 0;
    }
    *out = static_cast<unsigned char*>(std::malloc(decodedCapacity(inLength)));
    if (!*out) {
        return 0;
    }
    unsigned int outLength = 0;
    if (_base64Decode(in, inLength, *out, &outLength) != 0) {
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return static_cast<int>(outLength);
}

std::string base64Encode(const unsigned char* bytes, size_t length)
{
    std::string encoded;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    encoded.reserve((length + 2) / 3 * 4);
    for (size_t index = 0; index < length; index += 3) {
        // The last group may have one or two bytes, with the missing bits left zero. A lone 77
        // makes 0x4D0000, digits 19 and 16, and so "TQ==".
        const size_t groupSize = length - index < 3 ? length - index : 3;
        uint32_t group = static_cast<uint32_t>(bytes[index]) << 16;
        if (groupSize > 1) {
            group |= static_cast<uint32_t>(bytes[index + 1]) << 8;
        }
        if (groupSize > 2) {
            group |= bytes[index + 2];
        }
        encoded += kAlphabet[(group >> 18) & 63];
        encoded += kAlphabet[(group >> 12) & 63];
        encoded += groupSize > 1 ? kAlphabet[(group >> 6) & 63] : static_cast<char>(kPadding);
        encoded += groupSize > 2 ? kAlphabet[group & 63] : static_cast<char>(kPadding);
    }
    return encoded;
}

} // namespace qf
