/*
 * Turns a binary property list held in memory into a Value tree. The reader starts at the
 * fixed-size trailer, which gives the integer widths, the object count, the top object and the
 * place of the offset table. It then descends recursively from the top object: a reference is
 * looked up in the offset table, the byte found there names the object's type, and containers
 * resolve their own references the same way. Two pieces of state span the descent: the containers
 * open on the current path, which expose cycles, and a shrinking output budget. The first problem
 * is reported and ends the read with false.
 */
#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "platform/ios/PropertyListFormats.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qf::PropertyList {

namespace {

constexpr size_t kHeaderSize = 8; // "bplist00"
constexpr size_t kTrailerSize = 32;

// Objects may be referenced from several containers, and each reference becomes its own deep
// copy in the Value tree; the output is therefore charged for and capped relative to the input,
// so that shared containers cannot blow up into an unbounded tree.
constexpr uint64_t kValueCost = 32;
// A 1000-byte list gets 256 * 1000 + 4096 = 260096 units, which covers 8128 values at 32 each
// before any string bytes are charged.
constexpr uint64_t kOutputBudgetPerInputByte = 256;
constexpr uint64_t kMinimumOutputBudget = 4096;

// The high four bits of an object's first byte. The low four bits hold a size code, a count or,
// for simple objects, the value itself.
enum Marker : uint8_t {
    kMarkerSimple = 0x0,
    kMarkerInteger = 0x1,
    kMarkerReal = 0x2,
    kMarkerDate = 0x3,
    kMarkerData = 0x4,
    kMarkerAsciiString = 0x5,
    kMarkerUtf16String = 0x6,
    kMarkerUid = 0x8,
    kMarkerArray = 0xA,
    kMarkerOrderedSet = 0xB,
    kMarkerSet = 0xC,
    kMarkerDict = 0xD,
};

enum SimpleKind : uint8_t {
    kSimpleNull = 0x0,
    kSimpleFalse = 0x8,
    kSimpleTrue = 0x9,
    kSimpleFill = 0xF,
};

constexpr uint8_t kExtendedCount = 0xF;

// Shifts the earlier bytes up as each new one arrives, so 01 2C gives 0x012C = 300. Width must be
// at most 8, since more bytes would push the first ones out of the 64-bit result.
uint64_t readBigEndian(const unsigned char* bytes, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Picks one to four bytes by the size of the code point; U+20AC becomes E2 82 AC. Surrogates are
// not checked here, so the caller replaces them beforehand.
void appendUtf8(uint32_t codePoint, std::string* out)
{
    if (codePoint < 0x80) {
        out->push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Big-endian UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16BigEndianToUtf8(const unsigned char* units, uint64_t count)
{
    constexpr uint32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t unit = static_cast<uint32_t>(readBigEndian(units + 2 * i, 2));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            const uint32_t next = static_cast<uint32_t>(readBigEndian(units + 2 * (i + 1), 2));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra increment
                // skips the low half, which is already used.
                appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), &out);
                ++i;
                continue;
            }
        }
        // Reached by ordinary units and by unpaired halves, including a high half at the very end;
        // only one unit is consumed, so the next is examined on its own.
        appendUtf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit, &out);
    }
    return out;
}

// Reads one "bplist00" document. Every offset, count and reference comes from the input and is
// checked against the object area before use.
class BinaryReader {
public:
    BinaryReader(const unsigned char* bytes, size_t size)
        : _bytes(bytes)
        , _size(size)
    {
    }

    bool read(Value* root)
    {
        if (!readTrailer()) {
            return false;
        }
        _onPath.assign(_objectCount, false);
        _outputBudget = kOutputBudgetPerInputByte * _size + kMinimumOutputBudget;
        return readObject(_topObject, 0, root);
    }

private:
    bool fail(const char* problem)
    {
        reportAssetProblem("PropertyList", "bad binary list: %s", problem);
        return false;
    }

    bool readTrailer()
    {
        if (_size < kHeaderSize + 1 + kTrailerSize) {
            return fail("too short");
        }
        const unsigned char* trailer = _bytes + _size - kTrailerSize;
        _offsetIntSize = trailer[6];
        _objectRefSize = trailer[7];
        _objectCount = readBigEndian(trailer + 8, 8);
        _topObject = readBigEndian(trailer + 16, 8);
        _offsetTableOffset = readBigEndian(trailer + 24, 8);
        // Widths above 8 would overflow readBigEndian's result, and a width of 0 would divide by
        // zero in the count checks.
        if (_offsetIntSize < 1 || _offsetIntSize > 8 || _objectRefSize < 1 || _objectRefSize > 8) {
            return fail("integer sizes out of range");
        }
        const uint64_t tableEnd = _size - kTrailerSize;
        if (_offsetTableOffset <= kHeaderSize || _offsetTableOffset >= tableEnd) {
            return fail("offset table out of range");
        }
        if (_objectCount == 0) {
            return fail("no objects");
        }
        // Dividing avoids the overflow that count times width could give. A 20-byte table of
        // 2-byte entries takes at most 10 objects, and objectOffset relies on this when it indexes
        // the table.
        if (_objectCount > (tableEnd - _offsetTableOffset) / _offsetIntSize) {
            return fail("object count does not fit the offset table");
        }
        if (_topObject >= _objectCount) {
            return fail("top object out of range");
        }
        _objectsEnd = static_cast<size_t>(_offsetTableOffset);
        return true;
    }

    // Whether length bytes from cursor stay inside the object area.
    bool fits(size_t cursor, uint64_t length) const
    {
        // Compares against what is left instead of adding, so a huge length from the input cannot
        // wrap around.
        return cursor <= _objectsEnd && length <= _objectsEnd - cursor;
    }

    // Maps an object number to its position through the offset table. Success means that the
    // object's marker byte can be read; anything after that byte still needs fits.
    bool objectOffset(uint64_t ref, size_t* offset)
    {
        if (ref >= _objectCount) {
            return fail("object reference out of range");
        }
        const uint64_t entry = readBigEndian(_bytes + _offsetTableOffset + ref * _offsetIntSize, _offsetIntSize);
        if (entry < kHeaderSize || entry >= _objectsEnd) {
            return fail("object offset out of range");
        }
        *offset = static_cast<size_t>(entry);
        return true;
    }

    // The element count of a marker; counts of 15 and more follow the marker as an integer
    // object. Moves cursor past the count.
    bool readCount(uint8_t lowNibble, size_t* cursor, uint64_t* count)
    {
        if (lowNibble != kExtendedCount) {
            *count = lowNibble;
            return true;
        }
        if (!fits(*cursor, 1)) {
            return fail("count out of range");
        }
        const uint8_t marker = _bytes[*cursor];
        const uint8_t widthCode = marker & 0xF;
        if ((marker >> 4) != kMarkerInteger || widthCode > 3) {
            return fail("bad count");
        }
        // Codes 0 to 3 mean 1, 2, 4 or 8 bytes. For 5F 11 01 2C the cursor arrives at the 11, the
        // width is 2, the count is 300, and the cursor ends 3 bytes further on.
        const size_t width = size_t(1) << widthCode;
        if (!fits(*cursor + 1, width)) {
            return fail("count out of range");
        }
        *count = readBigEndian(_bytes + *cursor + 1, width);
        *cursor += 1 + width;
        return true;
    }

    bool charge(uint64_t cost)
    {
        if (cost > _outputBudget) {
            return fail("shared objects expand too far");
        }
        _outputBudget -= cost;
        return true;
    }

    // Reads the object numbered ref and, for containers, everything beneath it. The charge is per
    // reference, so an object shared by ten containers pays ten times. On failure out keeps its
    // earlier content, as it is written only once a value is complete.
    bool readObject(uint64_t ref, int depth, Value* out)
    {
        size_t offset = 0;
        if (!charge(kValueCost) || !objectOffset(ref, &offset)) {
            return false;
        }
        const uint8_t marker = _bytes[offset];
        const uint8_t lowNibble = marker & 0xF;
        switch (marker >> 4) {
        case kMarkerSimple:
            return readSimple(lowNibble, out);
        case kMarkerInteger:
            return readInteger(offset, lowNibble, out);
        case kMarkerReal:
            return readReal(offset, lowNibble, out);
        case kMarkerAsciiString:
        case kMarkerUtf16String: {
            std::string text;
            if (!readString(offset, &text)) {
                return false;
            }
            *out = text;
            return true;
        }
        case kMarkerArray:
            return readArray(ref, offset, depth, out);
        case kMarkerDict:
            return readDict(ref, offset, depth, out);
        // These types are accepted but their contents are not read; the value is left empty, so a
        // list that holds a date still loads.
        case kMarkerDate:
        case kMarkerData:
        case kMarkerUid:
        case kMarkerOrderedSet:
        case kMarkerSet:
            out->clear();
            return true;
        default:
            return fail("unknown object marker");
        }
    }

    bool readSimple(uint8_t kind, Value* out)
    {
        switch (kind) {
        case kSimpleFalse:
            *out = false;
            return true;
        case kSimpleTrue:
            *out = true;
            return true;
        case kSimpleNull:
        case kSimpleFill:
            out->clear();
            return true;
        default:
            return fail("unknown object marker");
        }
    }

    // 1, 2 and 4 bytes unsigned, 8 bytes signed, 16 bytes of which the low 8 count; the value
    // keeps its low 32 bits.
    bool readInteger(size_t offset, uint8_t widthCode, Value* out)
    {
        if (widthCode > 4) {
            return fail("bad integer size");
        }
        const size_t width = size_t(1) << widthCode;
        if (!fits(offset + 1, width)) {
            return fail("integer out of range");
        }
        const size_t significant = width > 8 ? 8 : width;
        // For 16 bytes, width - significant is 8, which skips the high half.
        const uint64_t bits = readBigEndian(_bytes + offset + 1 + (width - significant), significant);
        *out = static_cast<int>(static_cast<uint32_t>(bits));
        return true;
    }

    bool readReal(size_t offset, uint8_t widthCode, Value* out)
    {
        // The width code is an exponent of two: 2 means a 4-byte float, 3 an 8-byte double. Other
        // widths and truncated numbers end in the same failure.
        if (widthCode == 2 && fits(offset + 1, 4)) {
            const uint32_t bits = static_cast<uint32_t>(readBigEndian(_bytes + offset + 1, 4));
            float number;
            std::memcpy(&number, &bits, sizeof(number));
            *out = number;
            return true;
        }
        if (widthCode == 3 && fits(offset + 1, 8)) {
            const uint64_t bits = readBigEndian(_bytes + offset + 1, 8);
            double number;
            std::memcpy(&number, &bits, sizeof(number));
            *out = number;
            return true;
        }
        return fail("bad real");
    }

    bool readString(size_t offset, std::string* out)
    {
        const uint8_t marker = _bytes[offset];
        size_t cursor = offset + 1;
        uint64_t count = 0;
        if (!readCount(marker & 0xF, &cursor, &count)) {
            return false;
        }
        const bool ascii = (marker >> 4) == kMarkerAsciiString;
        // Without this, doubling the count could wrap to a small length that passes fits.
        if (!ascii && count > UINT64_MAX / 2) {
            return fail("string out of range");
        }
        const uint64_t length = ascii ? count : count * 2;
        if (!fits(cursor, length)) {
            return fail("string out of range");
        }
        // Charged before copying, in input bytes, so a long string referenced many times uses up
        // the budget each time.
        if (!charge(length)) {
            return false;
        }
        const unsigned char* characters = _bytes + cursor;
        if (!ascii) {
            *out = utf16BigEndianToUtf8(characters, count);
            return true;
        }
        for (uint64_t i = 0; i < count; ++i) {
            if (characters[i] >= 0x80) {
                return fail("ASCII string holds a non-ASCII byte");
            }
        }
        out->assign(reinterpret_cast<const char*>(characters), static_cast<size_t>(count));
        return true;
    }

    // Checks a container's reference list and marks the container as being read, so that a
    // reference back to it is caught as a cycle.
    bool enterContainer(uint64_t ref, size_t offset, int depth, uint64_t listsOfRefs, size_t* cursor,
                        uint64_t* count)
    {
        if (depth >= kMaxNestingDepth) {
            return fail("containers nested too deep");
        }
        // ref is a valid index because readObject has already put it through objectOffset. Only
        // containers still open count, so the same array may appear twice side by side.
        if (_onPath[ref]) {
            return fail("container contains itself");
        }
        *cursor = offset + 1;
        if (!readCount(_bytes[offset] & 0xF, cursor, count)) {
            return false;
        }
        // With 10 bytes left, 2-byte references and a dictionary's two lists, 10 / 2 / 2 allows 2
        // entries. Passing this keeps later refAt calls inside the object area and bounds the
        // array's reserve.
        if (*count > (_objectsEnd - *cursor) / _objectRefSize / listsOfRefs) {
            return fail("container references out of range");
        }
        _onPath[ref] = true;
        return true;
    }

    uint64_t refAt(size_t cursor, uint64_t index) const
    {
        return readBigEndian(_bytes + cursor + index * _objectRefSize, _objectRefSize);
    }

    bool readArray(uint64_t ref, size_t offset, int depth, Value* out)
    {
        size_t cursor = 0;
        uint64_t count = 0;
        if (!enterContainer(ref, offset, depth, 1, &cursor, &count)) {
            return false;
        }
        ValueVector elements;
        elements.reserve(static_cast<size_t>(count));
        bool ok = true;
        for (uint64_t i = 0; ok && i < count; ++i) {
            elements.emplace_back();
            ok = readObject(refAt(cursor, i), depth + 1, &elements.back());
        }
        // Cleared on success and failure alike, because a sibling may refer to this array again.
        _onPath[ref] = false;
        if (ok) {
            *out = std::move(elements);
        }
        return ok;
    }

    // Keys are read directly as strings rather than through readObject, so a container cannot
    // serve as a key; they are charged like values.
    bool readKey(uint64_t ref, std::string* key)
    {
        size_t offset = 0;
        if (!charge(kValueCost) || !objectOffset(ref, &offset)) {
            return false;
        }
        const uint8_t type = _bytes[offset] >> 4;
        if (type != kMarkerAsciiString && type != kMarkerUtf16String) {
            return fail("dictionary key is not a string");
        }
        return readString(offset, key);
    }

    // Keys' references come first, then the values' in the same order.
    bool readDict(uint64_t ref, size_t offset, int depth, Value* out)
    {
        size_t cursor = 0;
        uint64_t count = 0;
        if (!enterContainer(ref, offset, depth, 2, &cursor, &count)) {
            return false;
        }
        ValueMap entries;
        bool ok = true;
        for (uint64_t i = 0; ok && i < count; ++i) {
            std::string key;
            Value value;
            // With two entries the references run key 0, key 1, value 0, value 1, so the value of
            // entry i is at count + i.
            ok = readKey(refAt(cursor, i), &key) && readObject(refAt(cursor, count + i), depth + 1, &value);
            if (ok) {
                // A repeated key keeps the last value.
                entries[key] = std::move(value);
            }
        }
        _onPath[ref] = false;
        if (ok) {
            *out = std::move(entries);
        }
        return ok;
    }

    const unsigned char* _bytes;
    size_t _size;
    size_t _offsetIntSize = 0;
    size_t _objectRefSize = 0;
    uint64_t _objectCount = 0;
    uint64_t _topObject = 0;
    uint64_t _offsetTableOffset = 0;
    size_t _objectsEnd = 0;
    std::vector<bool> _onPath;
    uint64_t _outputBudget = 0;
};

} // namespace

bool parseBinary(const unsigned char* bytes, size_t size, Value* root)
{
    return BinaryReader(bytes, size).read(root);
}

} // namespace qf::PropertyList
