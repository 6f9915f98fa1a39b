#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qf {

// Text is held as UTF-8 in std::string, UTF-16 in std::u16string and UTF-32 in std::u32string.
// Nothing here keeps shared state: every function may be called from any thread on distinct objects.

namespace StringUtils {

// printf-style formatting into an owned string of at most 102,399 characters (longer text is cut).
std::string format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Whole-string conversions: true on success; on malformed, truncated or out-of-range input false,
// with the output left as it was. An empty input empties the output.
bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16);
bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32);
bool UTF32ToUTF8(const std::u32string& utf32, std::string& outUtf8);

// Replaces, in place, every byte that is not part of a well-formed UTF-8 character by U+FFFD; returns
// the offset of the first such byte, or std::string::npos when the text was UTF-8 already.
std::size_t replaceInvalidUTF8(std::string& text);
// The same for a text file a script reads, with one line naming the file and the line and byte of the
// first byte replaced: a stray Latin-1 letter costs a character, not the text.
void replaceInvalidUTF8InFile(std::string& text, const std::string& fileName);

// Where the byte at offset lies in text, counted as a script machine counts lines: a line ends at LF,
// CR, CR LF (one end), U+2028 or U+2029. Both counts start at 1; byte counts bytes from the line's
// start. An offset past the end counts to the end.
struct TextPosition {
    std::size_t line;
    std::size_t byte;
};
TextPosition positionInText(std::string_view text, std::size_t offset);

// Where a label may break a line.
bool isUnicodeSpace(char16_t unit);
bool isCJKUnicode(char16_t unit);

// A UTF-8 text held as a list of characters (each its own 1- to 4-byte string), edited by position.
class StringUTF8 {
public:
    StringUTF8() = default;
    explicit StringUTF8(const std::string& text);

    // Takes the characters of text up to its first NUL; text that is not legal UTF-8 leaves this empty.
    void replace(const std::string& text);
    std::size_t length() const;
    std::string getAsCharSequence() const;
    const std::vector<std::string>& getCharacters() const;

    // False, and nothing changes, when position is not below length().
    bool deleteChar(std::size_t position);
    // Inserts before the character at position (length() appends); false when position > length().
    bool insert(std::size_t position, const std::string& text);
    bool insert(std::size_t position, const StringUTF8& other);

private:
    std::vector<std::string> _characters;
};

} // namespace StringUtils

// Low-level converters between encodings. They walk [*sourceStart, sourceEnd) and write to
// [*targetStart, targetEnd), leaving both positions at the start of the character that stopped them.
enum ConversionResult {
    conversionOK = 0,
    sourceExhausted = 1, // the input ends inside a sequence
    targetExhausted = 2, // no room for the next character
    sourceIllegal = 3,
};

enum ConversionFlags {
    strictConversion = 0,
    lenientConversion,
};

using UTF8 = unsigned char;
using UTF16 = char16_t;
using UTF32 = char32_t;

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);

// Whether the length bytes at source form one well-formed UTF-8 character (lengths 1 to 4).
bool isLegalUTF8(const UTF8* source, int length);
// The number of characters of a NUL-terminated text when all of it is legal UTF-8, else 0.
int isLegalUTF8String(const char* text);
// 1 plus the number of trailing bytes that lead announces (1 to 6).
int getNumBytesForUTF8(UTF8 lead);

} // namespace qf
