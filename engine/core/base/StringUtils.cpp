/*
 * Converts text between UTF-8, UTF-16 and UTF-32, checks and repairs UTF-8, and edits it by
 * character. The string functions wrap pointer-based converters that advance the caller's source
 * and target and report why they stopped. All the UTF-8 reading rests on two steps: the lead byte
 * gives the sequence length, then isLegalUTF8 judges that many bytes. The length must be compared
 * with the bytes left before the legality test, which reads the whole sequence.
 */
#include "core/base/StringUtils.h"

#include "core/base/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qf {

namespace {

// Counts the terminating null, so format returns at most 102399 bytes and cuts off the rest.
constexpr size_t kFormatBufferSize = 100 * 1024;

constexpr UTF32 kReplacementCharacter = 0xFFFD;
constexpr UTF32 kMaxBmp = 0xFFFF;
constexpr UTF32 kMaxLegalUtf32 = 0x10FFFF;
constexpr UTF32 kSurrogateHighStart = 0xD800;
constexpr UTF32 kSurrogateLowStart = 0xDC00;
constexpr UTF32 kSurrogateLowEnd = 0xDFFF;
// A surrogate pair carries 20 bits, ten in each half, of the value less kHalfBase.
constexpr int kHalfShift = 10;
constexpr UTF32 kHalfBase = 0x10000;
constexpr UTF32 kHalfMask = 0x3FF;

// Trailing bytes announced by each lead byte: 0x00-0xBF none, 0xC0-0xDF one, 0xE0-0xEF two,
// 0xF0-0xF7 three, 0xF8-0xFB four, 0xFC-0xFF five.
int trailingBytesForUTF8(UTF8 lead)
{
    if (lead < 0xC0) {
        return 0;
    }
    if (lead < 0xE0) {
        return 1;
    }
    if (lead < 0xF0) {
        return 2;
    }
    if (lead < 0xF8) {
        return 3;
    }
    return lead < 0xFC ? 4 : 5;
}

// Removes the lead-byte marks and continuation bits that accumulating a sequence of 1 to 6 bytes
// leaves in the value.
constexpr UTF32 kOffsetsFromUTF8[6] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080, 0xFA082080, 0x82082080};

// Lead-byte marks for 1 to 4 output bytes (indexed by the byte count).
constexpr UTF8 kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// One comparison pair is enough because the low surrogates follow directly on the high ones.
bool isSurrogate(UTF32 value)
{
    return value >= kSurrogateHighStart && value <= kSurrogateLowEnd;
}

// Reads the next UTF-8 character at *source: conversionOK with the value and *source moved past it,
// or the reason to stop with *source unmoved. The legality test leaves only Unicode scalar values.
ConversionResult readUTF8Character(const UTF8** source, const UTF8* sourceEnd, UTF32* value)
{
    const int extraBytes = trailingBytesForUTF8(**source);
    // The lead byte itself counts among the bytes left, hence >=: a lead announcing two more bytes
    // with only two left in total is incomplete. This must come before the legality test, which
    // would read past the end.
    if (extraBytes >= sourceEnd - *source) {
        return sourceExhausted;
    }
    if (!isLegalUTF8(*source, extraBytes + 1)) {
        return sourceIllegal;
    }
    // The bytes are summed with their marks still in place, and one subtraction then removes them
    // all. For C3 A9: 0xC3 << 6 is 0x30C0, plus 0xA9 is 0x3169, less 0x3080 is 0xE9. Legal
    // sequences have at most four bytes, so the sum fits in 32 bits.
    UTF32 accumulated = 0;
    for (int i = 0; i <= extraBytes; ++i) {
        accumulated = (accumulated << 6) + *(*source)++;
    }
    *value = accumulated - kOffsetsFromUTF8[extraBytes];
    return conversionOK;
}

// The whole-string conversion shared by the three public ones: the worst-case output is allocated
// once (4 bytes of output room per input unit), so the converter never runs out of target.
template <class From, class To, class Converter>
bool convertWholeString(const std::basic_string<From>& from, std::basic_string<To>& to, Converter converter)
{
    if (from.empty()) {
        to.clear();
        return true;
    }
    // Three UTF-8 bytes get room for 6 UTF-16 or 3 UTF-32 units, and three UTF-32 units get 12
    // bytes. As from is not empty, there is at least one unit, and taking the address of the first
    // is valid.
    std::basic_string<To> working(from.length() * 4 / sizeof(To), To(0));
    const auto* source = reinterpret_cast<const typename Converter::SourceUnit*>(from.data());
    const auto* sourceEnd = source + from.length();
    auto* targetBegin = reinterpret_cast<typename Converter::TargetUnit*>(&working[0]);
    auto* target = targetBegin;
    const ConversionResult result =
        converter(&source, sourceEnd, &target, targetBegin + working.length(), strictConversion);
    // Leaves to as it was: the partial output exists only in working. This also drops a UTF-32
    // conversion that ran to its end but met a value above 0x10FFFF.
    if (result != conversionOK) {
        return false;
    }
    working.resize(static_cast<size_t>(target - targetBegin));
    to = std::move(working);
    return true;
}

// The converter types name the unit types that convertWholeString casts its string data to, and
// forward to the matching pointer-based function.
struct UTF8ToUTF16Converter {
    using SourceUnit = UTF8;
    using TargetUnit = UTF16;
    ConversionResult operator()(const UTF8** s, const UTF8* se, UTF16** t, UTF16* te, ConversionFlags f) const
    {
        return ConvertUTF8toUTF16(s, se, t, te, f);
    }
};

struct UTF8ToUTF32Converter {
    using SourceUnit = UTF8;
    using TargetUnit = UTF32;
    ConversionResult operator()(const UTF8** s, const UTF8* se, UTF32** t, UTF32* te, ConversionFlags f) const
    {
        return ConvertUTF8toUTF32(s, se, t, te, f);
    }
};

struct UTF32ToUTF8Converter {
    using SourceUnit = UTF32;
    using TargetUnit = UTF8;
    ConversionResult operator()(const UTF32** s, const UTF32* se, UTF8** t, UTF8* te, ConversionFlags f) const
    {
        return ConvertUTF32toUTF8(s, se, t, te, f);
    }
};

// Both ends belong to the range, so a single unit is written with first equal to last.
struct CodeUnitRange {
    char16_t first;
    char16_t last;
};

constexpr CodeUnitRange kUnicodeSpaces[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

constexpr CodeUnitRange kCJKRanges[] = {
    {0x2E80, 0x2FDF}, {0x2FF0, 0x9FBF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
};

// Taking the array by reference lets the compiler deduce its length, so a table can grow without a
// count to update. The scan does not depend on the order of the ranges.
template <size_t N>
bool inRanges(const CodeUnitRange (&ranges)[N], char16_t unit)
{
    for (const CodeUnitRange& range : ranges) {
        if (unit >= range.first && unit <= range.last) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace StringUtils {

std::string format(const char* format, ...)
{
    // The buffer is too large to put on the stack without concern for small thread stacks;
    // unique_ptr frees it on every return.
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::malloc(kFormatBufferSize)),
                                                       &std::free);
    if (!buffer) {
        return std::string();
    }
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer.get(), kFormatBufferSize, format, args);
    va_end(args);
    // A formatter error leaves the buffer's contents undefined.
    if (written < 0) {
        return std::string();
    }
    // Copies up to the first null, so a null character written through %c ends the result early.
    return std::string(buffer.get());
}

bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16)
{
    // ASCII, most of what games write, is one unit for one byte, written into the output's own
    // storage: a label whose text changes every frame converts it every frame.
    if (std::all_of(utf8.begin(), utf8.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
        // Empty text comes this way too and empties the output. Resizing reuses the string's
        // storage when its capacity suffices.
        outUtf16.resize(utf8.size());
        std::copy(utf8.begin(), utf8.end(), outUtf16.begin());
        return true;
    }
    return convertWholeString(utf8, outUtf16, UTF8ToUTF16Converter());
}

bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32)
{
    return convertWholeString(utf8, outUtf32, UTF8ToUTF32Converter());
}

bool UTF32ToUTF8(const std::u32string& utf32, std::string& outUtf8)
{
    return convertWholeString(utf32, outUtf8, UTF32ToUTF8Converter());
}

// Replaces each byte that starts no legal sequence with U+FFFD, and returns the offset of the
// first such byte, or npos when text was valid and stays untouched. Bytes are judged one at a time
// after a failure: a cut-off E2 82 at the end becomes two replacement characters, because 82 alone
// is illegal as well.
std::size_t replaceInvalidUTF8(std::string& text)
{
    const auto* bytes = reinterpret_cast<const UTF8*>(text.data());
    std::size_t first = std::string::npos;
    std::string valid;
    for (std::size_t at = 0; at < text.size();) {
        const auto length = static_cast<std::size_t>(getNumBytesForUTF8(bytes[at]));
        if (length <= text.size() - at && isLegalUTF8(bytes + at, static_cast<int>(length))) {
            // Until the first bad byte nothing is copied, so valid text costs only the scan.
            if (first != std::string::npos) {
                valid.append(text, at, length);
            }
            at += length;
            continue;
        }
        if (first == std::string::npos) {
            first = at;
            // One replacement turns one byte into three, so two extra bytes cover the case of a
            // single bad byte; more of them let the string grow.
            valid.reserve(text.size() + 2);
            valid.assign(text, 0, at);
        }
        valid += "\xEF\xBF\xBD";
        // Steps one byte, not the announced length, so that a legal character right after a bad
        // lead byte is kept.
        ++at;
    }
    if (first != std::string::npos) {
        // The swap has to wait until the scan is over, since bytes points into text's own storage.
        text.swap(valid);
    }
    return first;
}

void replaceInvalidUTF8InFile(std::string& text, const std::string& fileName)
{
    const std::size_t first = replaceInvalidUTF8(text);
    if (first == std::string::npos) {
        return;
    }
    // The offset was found in the original text but still fits the repaired one, as everything
    // before the first bad byte is unchanged.
    const TextPosition position = positionInText(text, first);
    log("File: \"%s\" is not UTF-8 at line %zu, byte %zu; what is not reads as U+FFFD", fileName.c_str(),
        position.line, position.byte);
}

// Turns a byte offset into a line and a byte within that line, both counted from 1. Line ends are
// LF, CR, CR LF as one, and the separators U+2028 and U+2029. An offset past the end is taken as
// the end.
TextPosition positionInText(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    TextPosition position{1, 1};
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at < offset;) {
        std::size_t end = 0; // bytes of the line end starting here
        if (text[at] == '\n') {
            end = 1;
        } else if (text[at] == '\r') {
            // CR LF is taken as a unit, otherwise it would count as two lines.
            end = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        } else if (text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0) {
            end = 3;
        }
        if (end == 0) {
            ++at;
            continue;
        }
        at += end;
        if (at <= offset) {
            ++position.line;
            lineStart = at;
        }
    }
    position.byte = offset - lineStart + 1;
    return position;
}

bool isUnicodeSpace(char16_t unit)
{
    return inRanges(kUnicodeSpaces, unit);
}

// Works on one UTF-16 unit. Surrogates lie outside the table's ranges, so a character that needs a
// pair answers false for both halves.
bool isCJKUnicode(char16_t unit)
{
    return inRanges(kCJKRanges, unit);
}

StringUTF8::StringUTF8(const std::string& text)
{
    replace(text);
}

// Splits text into one string per character. Text with any illegal sequence leaves the list empty
// rather than partly filled, and an embedded null ends the text, as both the check and the loop
// work on the C string.
void StringUTF8::replace(const std::string& text)
{
    _characters.clear();
    if (text.empty() || isLegalUTF8String(text.c_str()) == 0) {
        return;
    }
    const char* cursor = text.c_str();
    // The check above lets the loop rely on each lead byte: no sequence is cut off, so the cursor
    // lands exactly on the terminating null and cannot step over it.
    while (*cursor != '\0') {
        const int byteCount = getNumBytesForUTF8(static_cast<UTF8>(*cursor));
        _characters.emplace_back(cursor, static_cast<size_t>(byteCount));
        cursor += byteCount;
    }
}

std::size_t StringUTF8::length() const
{
    return _characters.size();
}

std::string StringUTF8::getAsCharSequence() const
{
    std::string joined;
    for (const std::string& character : _characters) {
        joined += character;
    }
    return joined;
}

// Refers to the live list, so later edits to this object show through and may invalidate iterators
// and element references taken from it.
const std::vector<std::string>& StringUTF8::getCharacters() const
{
    return _characters;
}

// The position counts characters, not bytes, so a multi-byte character goes as a whole.
bool StringUTF8::deleteChar(std::size_t position)
{
    if (position >= _characters.size()) {
        return false;
    }
    _characters.erase(_characters.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
}

bool StringUTF8::insert(std::size_t position, const std::string& text)
{
    // Illegal or empty text parses to no characters; the call then inserts nothing but still
    // returns true for a position in range.
    return insert(position, StringUTF8(text));
}

bool StringUTF8::insert(std::size_t position, const StringUTF8& other)
{
    // A position equal to the length is allowed and appends.
    if (position > _characters.size()) {
        return false;
    }
    // Copy first: other may be this object.
    const std::vector<std::string> inserted = other._characters;
    _characters.insert(_characters.begin() + static_cast<std::ptrdiff_t>(position), inserted.begin(),
                       inserted.end());
    return true;
}

} // namespace StringUtils

// In the two decoders from UTF-8 the strictness flag changes nothing: the legality test already
// rejects every surrogate and out-of-range value that lenient mode would replace.
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd) {
        // Kept because reading moves source before it is known whether the target has room.
        const UTF8* characterStart = source;
        UTF32 value = 0;
        result = readUTF8Character(&source, sourceEnd, &value);
        if (result != conversionOK) {
            break;
        }
        const int unitsNeeded = value <= kMaxBmp ? 1 : 2;
        if (targetEnd - target < unitsNeeded) {
            // Goes back to the character that did not fit, so that the caller gets a source
            // position to resume from with a new target. A pair is never split: both units fit or
            // neither is written.
            source = characterStart;
            result = targetExhausted;
            break;
        }
        if (unitsNeeded == 1) {
            *target++ = static_cast<UTF16>(value);
        } else {
            // For U+1F600 this leaves 0xF600; its upper bits 0x3D give the high surrogate 0xD83D
            // and its lower ten bits 0x200 give the low one, 0xDE00.
            value -= kHalfBase;
            *target++ = static_cast<UTF16>((value >> kHalfShift) + kSurrogateHighStart);
            *target++ = static_cast<UTF16>((value & kHalfMask) + kSurrogateLowStart);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd) {
        const UTF8* characterStart = source;
        UTF32 value = 0;
        result = readUTF8Character(&source, sourceEnd, &value);
        if (result != conversionOK) {
            break;
        }
        // One unit holds any character here, so a single free place is enough.
        if (target >= targetEnd) {
            source = characterStart;
            result = targetExhausted;
            break;
        }
        *target++ = value;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Encodes each value in the shortest form that holds it. A surrogate stops the conversion in
// strict mode, with source left on it; otherwise it is encoded in three bytes like its neighbours.
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF32* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 value = *source;
        if (flags == strictConversion && isSurrogate(value)) {
            result = sourceIllegal;
            break;
        }
        int byteCount = 0;
        if (value < 0x80) {
            byteCount = 1;
        } else if (value < 0x800) {
            byteCount = 2;
        } else if (value < 0x10000) {
            byteCount = 3;
        } else if (value <= kMaxLegalUtf32) {
            byteCount = 4;
        } else {
            // Written as U+FFFD; the conversion goes on but reports the illegal value at the end.
            byteCount = 3;
            value = kReplacementCharacter;
            result = sourceIllegal;
        }
        // Source has not moved yet, so no step back is needed. Running out of room here replaces
        // an illegal-value result noted earlier.
        if (targetEnd - target < byteCount) {
            result = targetExhausted;
            break;
        }
        // Fills the sequence from its last byte, six bits at a time, leaving the top bits for the
        // lead. U+20AC gives AC, then 82, and the remaining 2 joins the mark E0 as E2.
        for (int i = byteCount - 1; i > 0; --i) {
            target[i] = static_cast<UTF8>((value & 0x3F) | 0x80);
            value >>= 6;
        }
        target[0] = static_cast<UTF8>(value | kFirstByteMark[byteCount]);
        target += byteCount;
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Judges one sequence whose length must come from its lead byte, with that many bytes readable.
// The length is not checked against the lead: a lone C3 passed with length 1 would be accepted.
bool isLegalUTF8(const UTF8* source, int length)
{
    if (length < 1 || length > 4) {
        return false;
    }
    for (int i = 1; i < length; ++i) {
        if (source[i] < 0x80 || source[i] > 0xBF) {
            return false;
        }
    }
    const UTF8 lead = source[0];
    if (length >= 2) {
        const UTF8 second = source[1];
        // For these four leads the second byte has a narrower range. It rules out overlong forms
        // after E0 and F0, surrogates after ED (ED A0 80 would be U+D800) and values above
        // U+10FFFF after F4.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
    }
    // Rejects a continuation byte in lead position, C0 and C1, which could only start overlong
    // forms, and leads from F5 up, which exceed U+10FFFF.
    return !(lead >= 0x80 && lead < 0xC2) && lead <= 0xF4;
}

// Returns the number of characters, or 0 at the first illegal or cut-off sequence. Empty text
// gives 0 too, so a caller that must tell the two apart has to test for emptiness itself.
int isLegalUTF8String(const char* text)
{
    const auto* cursor = reinterpret_cast<const UTF8*>(text);
    const UTF8* end = cursor + std::strlen(text);
    int count = 0;
    while (cursor < end) {
        const int length = getNumBytesForUTF8(*cursor);
        if (length > end - cursor || !isLegalUTF8(cursor, length)) {
            return 0;
        }
        cursor += length;
        ++count;
    }
    return count;
}

// Gives 1 to 6 from the lead byte alone and does not judge legality: a stray continuation byte
// yields 1, and the lengths 5 and 6 are later refused by isLegalUTF8. The result is never 0, so
// loops that advance by it always move on.
int getNumBytesForUTF8(UTF8 lead)
{
    return trailingBytesForUTF8(lead) + 1;
}

} // namespace qf
