/*
 * Checks conversion between UTF-8, UTF-16 and UTF-32, along with formatting, legality checks,
 * character classes, the per-character string StringUTF8 and the mapping from a byte offset to a
 * line. Inputs are largely spelled as raw bytes, so that malformed sequences can be written down
 * and do not depend on the source file's encoding. The string converters are expected to succeed
 * fully or leave their output untouched, while the pointer-based converters show through their
 * cursors how far they got.
 */
#include "core/base/StringUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qf::StringUtils::StringUTF8;

std::string bytes(std::initializer_list<unsigned char> values)
{
    return std::string(values.begin(), values.end());
}

TEST(StringUtilsFormat, FormatsAndCutsAtTheBufferLimit)
{
    EXPECT_EQ(qf::StringUtils::format("<%s | %d>", "Tag", 7), "<Tag | 7>");
    EXPECT_EQ(qf::StringUtils::format("%s", ""), "");

    // The limit is 102400 bytes with the terminating zero, so 102399 characters pass whole and
    // 102450 are cut to 102399.
    const std::string fits(102399, 'x');
    EXPECT_EQ(qf::StringUtils::format("%s", fits.c_str()), fits);
    const std::string tooLong(102400 + 50, 'y');
    EXPECT_EQ(qf::StringUtils::format("%s", tooLong.c_str()), std::string(102399, 'y'));
}

TEST(StringUtilsConversion, UTF8ToUTF16)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // A code point above U+FFFF becomes a surrogate pair. F0 9F 98 80 is U+1F600; less 0x10000
    // that leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200 give DE00. The
    // last two rows are the highest code point of all and the highest that fits one unit.
    const Case cases[] = {
        {"abc", u"abc"},
        {"a", u"a"}, // shorter than what the output held
        {bytes({0xC3, 0xA9}), u"\u00E9"},
        {bytes({0xE4, 0xB8, 0xAD}), u"\u4E2D"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}},
        {bytes({0xEF, 0xBF, 0xBF}), std::u16string{char16_t(0xFFFF)}},
    };
    for (const Case& c : cases) {
        std::u16string out = u"old";
        EXPECT_TRUE(qf::StringUtils::UTF8ToUTF16(c.utf8, out));
        EXPECT_EQ(out, c.utf16);
    }
    std::u16string out = u"old";
    EXPECT_TRUE(qf::StringUtils::UTF8ToUTF16("", out));
    EXPECT_TRUE(out.empty());
}

TEST(StringUtilsConversion, UTF8RoundTripsThroughUTF32)
{
    // One character of each length from one to four bytes: ten bytes in, four code points out. C3
    // A9, for example, yields 0x03 << 6 | 0x29 = 0xE9.
    const std::string text = bytes({'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80});
    std::u32string utf32;
    ASSERT_TRUE(qf::StringUtils::UTF8ToUTF32(text, utf32));
    EXPECT_EQ(utf32, (std::u32string{U'a', 0xE9, 0x4E2D, 0x1F600}));
    std::string back;
    ASSERT_TRUE(qf::StringUtils::UTF32ToUTF8(utf32, back));
    EXPECT_EQ(back, text);

    std::string emptied = "old";
    EXPECT_TRUE(qf::StringUtils::UTF32ToUTF8(U"", emptied));
    EXPECT_TRUE(emptied.empty());
}

TEST(StringUtilsConversion, MalformedUTF8FailsAndLeavesOutputAlone)
{
    // Overlong means more bytes than the value needs: C0 80 would spell 0 in two. ED A0 80 would
    // decode to 0xD800 and F4 90 80 80 to 0x110000, just past the limit.
    const std::string malformed[] = {
        bytes({'a', 0xC3}),                   // ends inside a sequence
        bytes({0xC0, 0x80}),                  // overlong
        bytes({0xC1, 0xBF}),                  // overlong
        bytes({0xE0, 0x80, 0x80}),            // overlong
        bytes({0xED, 0xA0, 0x80}),            // encoded surrogate
        bytes({0xF4, 0x90, 0x80, 0x80}),      // above U+10FFFF
        bytes({0xF5, 0x80, 0x80, 0x80}),      // lead byte above 0xF4
        bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), // five-byte form
        bytes({0x80}),                        // stray continuation byte
        bytes({0xE4, 0x41, 0xAD}),            // trailing byte out of range
    };
    for (const std::string& text : malformed) {
        std::u16string utf16 = u"kept";
        EXPECT_FALSE(qf::StringUtils::UTF8ToUTF16(text, utf16));
        EXPECT_EQ(utf16, u"kept");
        std::u32string utf32 = U"kept";
        EXPECT_FALSE(qf::StringUtils::UTF8ToUTF32(text, utf32));
        EXPECT_EQ(utf32, U"kept");
    }
}

TEST(StringUtilsConversion, UTF32OutOfRangeFails)
{
    // The bad value sits last, alone and first in turn; in the first string "a" is valid and
    // precedes the failure, and that part must not reach the output.
    for (const std::u32string& text : {std::u32string{U'a', char32_t(0xD800)}, std::u32string{char32_t(0x110000)},
                                       std::u32string{char32_t(0xDFFF), U'b'}}) {
        std::string out = "kept";
        EXPECT_FALSE(qf::StringUtils::UTF32ToUTF8(text, out));
        EXPECT_EQ(out, "kept");
    }
}

TEST(StringUtilsConversion, LowLevelConvertersStopAtTheOffendingCharacter)
{
    // Target exhausted: a surrogate pair needs two free units.
    const std::string source = bytes({'a', 0xF0, 0x9F, 0x98, 0x80});
    const auto* begin = reinterpret_cast<const qf::UTF8*>(source.data());
    const qf::UTF8* cursor = begin;
    char16_t target[2] = {};
    char16_t* out = target;
    EXPECT_EQ(qf::ConvertUTF8toUTF16(&cursor, begin + source.size(), &out, target + 2, qf::strictConversion),
              qf::targetExhausted);
    // "a" has taken one of the two units, and the pair does not fit in the one left, so neither
    // cursor moves past that character's start.
    EXPECT_EQ(cursor, begin + 1);
    EXPECT_EQ(out, target + 1);

    // Source exhausted and source illegal both leave the position on the character's start.
    const std::string truncated = bytes({'a', 'b', 0xE4, 0xB8});
    const auto* truncatedBegin = reinterpret_cast<const qf::UTF8*>(truncated.data());
    cursor = truncatedBegin;
    char32_t wide[8] = {};
    char32_t* wideOut = wide;
    EXPECT_EQ(qf::ConvertUTF8toUTF32(&cursor, truncatedBegin + truncated.size(), &wideOut, wide + 8,
                                     qf::strictConversion),
              qf::sourceExhausted);
    EXPECT_EQ(cursor, truncatedBegin + 2);
    EXPECT_EQ(wideOut, wide + 2);

    // Beyond U+10FFFF: U+FFFD is written, the rest converted, and the result reports the fault.
    const char32_t values[] = {char32_t(0x110000), U'z'};
    const char32_t* valueCursor = values;
    qf::UTF8 narrow[8] = {};
    qf::UTF8* narrowOut = narrow;
    EXPECT_EQ(qf::ConvertUTF32toUTF8(&valueCursor, values + 2, &narrowOut, narrow + 8, qf::strictConversion),
              qf::sourceIllegal);
    // The length comes from the output cursor, not from a terminator: three bytes for U+FFFD and
    // one for "z".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow), static_cast<size_t>(narrowOut - narrow)),
              bytes({0xEF, 0xBF, 0xBD, 'z'}));

    // Lenient mode writes a surrogate value as three bytes.
    const char32_t surrogate[] = {char32_t(0xD800)};
    valueCursor = surrogate;
    narrowOut = narrow;
    EXPECT_EQ(qf::ConvertUTF32toUTF8(&valueCursor, surrogate + 1, &narrowOut, narrow + 8, qf::lenientConversion),
              qf::conversionOK);
    EXPECT_EQ(narrowOut - narrow, 3);
}

TEST(StringUtilsLegality, SequencesAndStrings)
{
    struct Case {
        std::string sequence;
        bool legal;
    };
    // Cases sit on both sides of the second-byte limits that depend on the lead byte: E0 needs at
    // least A0, ED at most 9F, F0 at least 90 and F4 at most 8F.
    const Case cases[] = {
        {bytes({0x41}), true},
        {bytes({0xC2, 0x80}), true},
        {bytes({0xC1, 0x80}), false},
        {bytes({0xE0, 0xA0, 0x80}), true},
        {bytes({0xE0, 0x9F, 0x80}), false},
        {bytes({0xED, 0x9F, 0xBF}), true},
        {bytes({0xED, 0xA0, 0x80}), false},
        {bytes({0xF0, 0x90, 0x80, 0x80}), true},
        {bytes({0xF0, 0x8F, 0x80, 0x80}), false},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
        {bytes({0xF4, 0x90, 0x80, 0x80}), false},
        {bytes({0xE4, 0xB8, 0xC0}), false},
        {bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qf::isLegalUTF8(reinterpret_cast<const qf::UTF8*>(c.sequence.data()),
                                  static_cast<int>(c.sequence.size())),
                  c.legal)
            << testing::PrintToString(c.sequence);
    }

    // The result is a character count, not a flag: six bytes holding three characters give 3.
    // Illegal text gives 0, and so does an empty string, so 0 alone does not prove a fault.
    EXPECT_EQ(qf::isLegalUTF8String(""), 0);
    EXPECT_EQ(qf::isLegalUTF8String(bytes({'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD}).c_str()), 3);
    EXPECT_EQ(qf::isLegalUTF8String(bytes({'a', 0xE4, 0xB8}).c_str()), 0);
    EXPECT_EQ(qf::isLegalUTF8String(bytes({'a', 0xC0, 0x80}).c_str()), 0);

    // The length is read off the one byte given, without judging it: the continuation byte BF
    // gives 1, and FB and FF give 5 and 6 though no legal sequence is that long.
    EXPECT_EQ(qf::getNumBytesForUTF8(0x41), 1);
    EXPECT_EQ(qf::getNumBytesForUTF8(0xBF), 1);
    EXPECT_EQ(qf::getNumBytesForUTF8(0xC0), 2);
    EXPECT_EQ(qf::getNumBytesForUTF8(0xEF), 3);
    EXPECT_EQ(qf::getNumBytesForUTF8(0xF7), 4);
    EXPECT_EQ(qf::getNumBytesForUTF8(0xFB), 5);
    EXPECT_EQ(qf::getNumBytesForUTF8(0xFF), 6);
}

TEST(StringUtilsClassification, SpacesAndCJK)
{
    const char16_t spaces[] = {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                               0x202F, 0x205F, 0x3000};
    for (char16_t unit : spaces) {
        EXPECT_TRUE(qf::StringUtils::isUnicodeSpace(unit)) << unit;
    }
    // Several of these are direct neighbours of accepted values, such as 0x08 before 0x09, 0x0E
    // after 0x0D and 0x200B after 0x200A.
    for (char16_t unit : {char16_t(0x08), char16_t(0x0E), char16_t(0x1F), char16_t('a'), char16_t(0x200B),
                          char16_t(0x2027), char16_t(0xFEFF)}) {
        EXPECT_FALSE(qf::StringUtils::isUnicodeSpace(unit)) << unit;
    }

    for (char16_t unit : {char16_t(0x2E80), char16_t(0x2FDF), char16_t(0x2FF0), char16_t(0x3042), char16_t(0x4E2D),
                          char16_t(0x9FBF), char16_t(0xAC00), char16_t(0xD7AF), char16_t(0xF900), char16_t(0xFAFF),
                          char16_t(0xFE30), char16_t(0xFE4F)}) {
        EXPECT_TRUE(qf::StringUtils::isCJKUnicode(unit)) << unit;
    }
    for (char16_t unit : {char16_t('a'), char16_t(0x2E7F), char16_t(0x2FE0), char16_t(0x9FC0), char16_t(0xD7B0),
                          char16_t(0xFE50), char16_t(0xFF01)}) {
        EXPECT_FALSE(qf::StringUtils::isCJKUnicode(unit)) << unit;
    }
}

TEST(StringUTF8, SplitsIntoCharacters)
{
    const std::string text = bytes({0x61, 0xC3, 0xA9, 0xE4, 0xB8, 0xAD});
    StringUTF8 string(text);
    EXPECT_EQ(string.length(), 3u);
    EXPECT_EQ(string.getCharacters(),
              (std::vector<std::string>{"a", bytes({0xC3, 0xA9}), bytes({0xE4, 0xB8, 0xAD})}));
    EXPECT_EQ(string.getAsCharSequence(), text);

    EXPECT_EQ(StringUTF8().length(), 0u);
    // The explicit length 5 puts the zero byte into the source string, yet the text ends in front
    // of it.
    EXPECT_EQ(StringUTF8(std::string("ab\0cd", 5)).getAsCharSequence(), "ab");
}

TEST(StringUTF8, IllegalTextLeavesItEmpty)
{
    StringUTF8 string("abc");
    string.replace(bytes({'x', 0xC0, 0x80}));
    EXPECT_EQ(string.length(), 0u);
    string.replace("xyz");
    string.replace("");
    EXPECT_EQ(string.length(), 0u);
}

TEST(StringUTF8, InsertAndDeleteByPosition)
{
    StringUTF8 string(bytes({'a', 0xC3, 0xA9}));
    // Positions count characters, not bytes: 2 is the end of this text though it is three bytes
    // long. Inserting at the length appends; a position beyond it, like 5 at length 4 further
    // down, is refused.
    EXPECT_TRUE(string.insert(2, "z"));
    EXPECT_EQ(string.getAsCharSequence(), bytes({'a', 0xC3, 0xA9, 'z'}));
    EXPECT_TRUE(string.insert(0, StringUTF8(bytes({0xE4, 0xB8, 0xAD}))));
    EXPECT_EQ(string.length(), 4u);
    EXPECT_FALSE(string.insert(5, "q"));
    EXPECT_EQ(string.length(), 4u);
    // Illegal text inserts nothing but still counts as done when the position is valid.
    EXPECT_TRUE(string.insert(1, bytes({0xFF})));
    EXPECT_EQ(string.length(), 4u);
    // Source and destination are the same object, so the source must be read as it was before the
    // change: four characters go in after the first, which makes eight.
    EXPECT_TRUE(string.insert(1, string));
    EXPECT_EQ(string.length(), 8u);

    EXPECT_FALSE(string.deleteChar(8));
    EXPECT_TRUE(string.deleteChar(0));
    EXPECT_EQ(string.getAsCharSequence(), bytes({0xE4, 0xB8, 0xAD, 'a', 0xC3, 0xA9, 'z', 'a', 0xC3, 0xA9, 'z'}));
}

} // namespace

// Lines counted as the script machine counts them: LF, CR, CR LF (one end), U+2028 and U+2029.
TEST(StringUtilsTextPosition, CountsLinesAsTheScriptMachineDoes)
{
    // Offsets start at 0, while line and byte start at 1, and byte counts bytes since the line's
    // start, not characters.
    struct Case {
        const char* what;
        std::string text;
        std::size_t offset;
        std::size_t line;
        std::size_t byte;
    };
    const Case cases[] = {
        {"the first byte", "abc", 0, 1, 1},
        {"within the first line", "abc", 2, 1, 3},
        {"after LF", "a\nbc", 3, 2, 2},
        {"after lone CR", "a\rb\rcd", 5, 3, 2},
        {"CR LF is one end", "a\r\nb\r\nc", 6, 3, 1},
        {"LF CR is two", "a\n\rb", 3, 3, 1},
        {"U+2028 and U+2029", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "cd", 9, 3, 2},
        {"at a line end", "ab\ncd", 2, 1, 3},
        {"between the CR and LF of one end", "a\r\nb", 2, 1, 3},
        {"past the end", "a\rb", 10, 2, 2},
        {"an empty text", "", 0, 1, 1},
    };
    for (const Case& c : cases) {
        const qf::StringUtils::TextPosition position = qf::StringUtils::positionInText(c.text, c.offset);
        EXPECT_EQ(position.line, c.line) << c.what;
        EXPECT_EQ(position.byte, c.byte) << c.what;
    }
}
