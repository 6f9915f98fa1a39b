// Writes the Spine binary skeleton format field by field (tests and benchmarks build skeletons
// with it).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace spine_test {

// Writes the binary skeleton format field by field.
class BinaryWriter {
public:
    BinaryWriter& byte(int value) {
        bytes.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    BinaryWriter& boolean(bool value) { return byte(value ? 1 : 0); }
    BinaryWriter& int32(uint32_t value) {
        // Most significant byte first, whatever the host's byte order: 0x01020304 is appended as
        // 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8) byte(static_cast<int>((value >> shift) & 0xFF));
        return *this;
    }
    BinaryWriter& int16(int value) { return byte((value >> 8) & 0xFF).byte(value & 0xFF); }
    BinaryWriter& f32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return int32(bits);
    }
    BinaryWriter& varint(int value, bool optimizePositive = true) {
        // With optimizePositive off, zigzag folds the sign into bit 0 so small negatives stay
        // short: -3 becomes 5, one byte. With it on, a negative value keeps its high bits and
        // takes five bytes.
        uint32_t bits = optimizePositive ? static_cast<uint32_t>(value)
                                         : (static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(value >> 31);
        do {
            uint8_t b = bits & 0x7F;
            bits >>= 7;
            // The high bit says another group follows, low groups first: 300 becomes AC 02. The do
            // loop still writes one byte for zero.
            if (bits) b |= 0x80;
            byte(b);
        } while (bits);
        return *this;
    }
    BinaryWriter& string(const char* text) {
        if (!text) return varint(0);
        // Length plus one, so 0 is left to mean null and an empty string is written as 1.
        varint(static_cast<int>(std::strlen(text)) + 1);
        for (const char* c = text; *c; ++c) byte(static_cast<uint8_t>(*c));
        return *this;
    }
    BinaryWriter& color(uint32_t rgba) { return int32(rgba); }
    std::vector<uint8_t> bytes;
};

}  // namespace spine_test
