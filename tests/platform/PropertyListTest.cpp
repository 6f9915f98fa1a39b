/*
 * Feeds property lists in XML and binary form to the parser, and value trees to the writer, and
 * checks the resulting values, the log and the files on disk. XML input is assembled as text;
 * binary input is built object by object, with a trailer whose fields a test can falsify. Both go
 * through one parse helper, which captures standard output so that a rejected input can be held to
 * a single log line. The writing tests read their files back with the same parser or compare them
 * byte for byte, and look at the folder for leftovers.
 */
#include "platform/ios/PropertyList.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qf::Value;
using qf::ValueMap;
using qf::ValueMapIntKey;
using qf::ValueVector;
using Type = qf::Value::Type;

// What one parse call left behind: its return value, the root it filled in and all it printed to
// standard output.
struct ParseResult {
    bool ok;
    Value root;
    std::string log;
};

ParseResult parse(const std::string& bytes)
{
    ParseResult result;
    // A marker value that a failing parse has to replace: the rejection tests expect the type
    // NONE, which a root left untouched would not have.
    result.root = Value("not cleared");
    testing::internal::CaptureStdout();
    // The length is passed along with the pointer, so binary input may hold zero bytes.
    result.ok = qf::PropertyList::parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                        &result.root);
    result.log = testing::internal::GetCapturedStdout();
    return result;
}

// Wraps the body in the header and plist element of a complete document. An empty body gives a
// plist element with no object in it, which is one of the rejected cases.
std::string xmlPlist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// Repeats open depth times, then inner, then close as often: with "<array>", "</array>", 2 and "x"
// it gives <array><array>x</array></array>. For dicts, open carries the key as well, so that each
// level is a complete entry.
std::string nested(const std::string& open, const std::string& close, int depth, const std::string& inner)
{
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

// ---- Binary fixtures ------------------------------------------------------------------------

std::string bigEndian(uint64_t value, int width)
{
    std::string bytes;
    // Highest byte first: 0x1234 at width 2 gives 12 34. Bytes that do not fit the width are
    // dropped, and width 0 gives nothing. The width must not pass 8, since the shift would then
    // reach the 64 bits of the value.
    for (int i = width - 1; i >= 0; --i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The byte that starts an object has its type in the upper four bits and its count in the lower
// four. A count of 15 or more does not fit there, as 15 itself says that the count follows as an
// integer object: type 5 with count 1 is 51, with count 40 it is 5F 13 and then 40 in eight bytes.
std::string marker(int type, uint64_t count)
{
    if (count < 15) {
        return std::string(1, static_cast<char>((type << 4) | static_cast<int>(count)));
    }
    return std::string(1, static_cast<char>((type << 4) | 0xF)) + "\x13" + bigEndian(count, 8);
}

std::string asciiObject(const std::string& text)
{
    return marker(0x5, text.size()) + text;
}

// The count is in 16-bit units and not in bytes, so three characters of one unit each give the
// marker 63 and six bytes.
std::string utf16Object(const std::u16string& text)
{
    std::string bytes = marker(0x6, text.size());
    for (const char16_t unit : text) {
        bytes += bigEndian(unit, 2);
    }
    return bytes;
}

// The width is stored as a power of two: codes 0 to 4 stand for 1, 2, 4, 8 and 16 bytes.
std::string integerObject(uint64_t value, int widthCode)
{
    const int width = 1 << widthCode;
    std::string bytes(1, static_cast<char>(0x10 | widthCode));
    // bigEndian stops at eight bytes, so the upper half is written separately. It is filled with
    // FF to show that the reader takes its result from the lower half: the value 7 has to come
    // back as 7.
    if (width == 16) {
        return bytes + std::string(8, '\xFF') + bigEndian(value, 8);
    }
    return bytes + bigEndian(value, width);
}

std::string floatObject(float number)
{
    uint32_t bits;
    // Copies the bit pattern, which a cast to an integer would not do, as that converts the
    // number. The marker 22 means a real of 2^2 = 4 bytes; doubleObject uses 23 for 2^3 = 8.
    std::memcpy(&bits, &number, sizeof(bits));
    return "\x22" + bigEndian(bits, 4);
}

std::string doubleObject(double number)
{
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof(bits));
    return "\x23" + bigEndian(bits, 8);
}

// References are positions in the object list given to binaryPlist, not byte offsets. refSize must
// match the objectRefSize in the trailer for the file to be readable.
std::string refs(const std::vector<uint64_t>& objects, int refSize = 1)
{
    std::string bytes;
    for (const uint64_t object : objects) {
        bytes += bigEndian(object, refSize);
    }
    return bytes;
}

std::string arrayObject(const std::vector<uint64_t>& elements, int refSize = 1)
{
    return marker(0xA, elements.size()) + refs(elements, refSize);
}

// All key references come first and then all value references, while the count is that of the
// pairs: key 1 with value 2 gives D1 01 02. Both lists need the same length.
std::string dictObject(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& values, int refSize = 1)
{
    return marker(0xD, keys.size()) + refs(keys, refSize) + refs(values, refSize);
}

// The trailer's fields, with defaults that describe a small correct file. A test overrides one to
// make the trailer disagree with the bytes before it.
struct Trailer {
    // Also the width at which binaryPlist writes the offset table, so with 1 every object has to
    // start below byte 256.
    int offsetIntSize = 1;
    // Only written into the trailer; the containers get their reference width from the refSize
    // they were built with.
    int objectRefSize = 1;
    std::optional<uint64_t> objectCount;   // default: the number of objects given
    uint64_t topObject = 0;
    std::optional<uint64_t> offsetTableOffset; // default: where the table is written
};

// Lays out the eight-byte header, the objects, the table of their offsets and a 32-byte trailer.
// For the single object 51 61 that is 8 + 2 + 1 + 32 = 43 bytes, with the object at offset 8 and
// the table at 10.
std::string binaryPlist(const std::vector<std::string>& objects, Trailer trailer = {})
{
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    const uint64_t tableOffset = bytes.size();
    for (const uint64_t offset : offsets) {
        bytes += bigEndian(offset, trailer.offsetIntSize);
    }
    // Six zero bytes, two sizes and three eight-byte numbers make up the 32 bytes of the trailer.
    // Readers find it by counting back from the end, so nothing may follow it.
    bytes += std::string(6, '\0');
    bytes += static_cast<char>(trailer.offsetIntSize);
    bytes += static_cast<char>(trailer.objectRefSize);
    bytes += bigEndian(trailer.objectCount.value_or(objects.size()), 8);
    bytes += bigEndian(trailer.topObject, 8);
    bytes += bigEndian(trailer.offsetTableOffset.value_or(tableOffset), 8);
    return bytes;
}

// ---- XML reading ----------------------------------------------------------------------------

TEST(PropertyList, ReadsEveryXmlKind)
{
    // The leading and trailing blanks in the first string matter: text has to keep them, while the
    // spaced integer has to be read without them.
    const ParseResult result = parse(xmlPlist(R"(<dict>
	<key>string</key><string>  two words &amp; &lt;more&gt; &#x263A;  </string>
	<key>empty</key><string/>
	<key>integer</key><integer>-42</integer>
	<key>spaced</key><integer> 7 </integer>
	<key>hex</key><integer>0x10</integer>
	<key>wide</key><integer>4294967297</integer>
	<key>real</key><real>2.5</real>
	<key>exponent</key><real>-1.5e3</real>
	<key>infinity</key><real>+infinity</real>
	<key>yes</key><true/>
	<key>no</key><false/>
	<key>date</key><date>2020-01-01T00:00:00Z</date>
	<key>data</key><data>AAEC</data>
	<key>list</key><array><integer>1</integer><string>b</string><array/></array>
	<key>inner</key><dict><key>k</key><string>v</string></dict>
</dict>)"));
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.log, "");
    ASSERT_EQ(result.root.getType(), Type::MAP);
    const ValueMap& map = result.root.asValueMap();
    EXPECT_EQ(map.size(), 15u);

    EXPECT_EQ(map.at("string").getType(), Type::STRING);
    // The character reference &#x263A; comes back as its three UTF-8 bytes.
    EXPECT_EQ(map.at("string").asString(), "  two words & <more> \xE2\x98\xBA  ");
    EXPECT_EQ(map.at("empty").getType(), Type::STRING);
    EXPECT_EQ(map.at("empty").asString(), "");

    // Integers keep their low 32 bits: 4294967297 is 2^32 + 1 and so reads as 1. The prefix 0x
    // selects base 16, so 0x10 is 16.
    const std::pair<const char*, int> integers[] = {{"integer", -42}, {"spaced", 7}, {"hex", 16}, {"wide", 1}};
    for (const auto& [key, expected] : integers) {
        EXPECT_EQ(map.at(key).getType(), Type::INTEGER) << key;
        EXPECT_EQ(map.at(key).asInt(), expected) << key;
    }

    EXPECT_EQ(map.at("real").getType(), Type::DOUBLE);
    EXPECT_EQ(map.at("real").asDouble(), 2.5);
    EXPECT_EQ(map.at("exponent").asDouble(), -1500.0);
    EXPECT_EQ(map.at("infinity").asDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(map.at("yes").getType(), Type::BOOLEAN);
    EXPECT_TRUE(map.at("yes").asBool());
    EXPECT_EQ(map.at("no").getType(), Type::BOOLEAN);
    EXPECT_FALSE(map.at("no").asBool());
    // Dates and data have no value type to go to. Their keys stay in the map with NONE, and so
    // they count among the 15 entries.
    EXPECT_EQ(map.at("date").getType(), Type::NONE);
    EXPECT_EQ(map.at("data").getType(), Type::NONE);

    ASSERT_EQ(map.at("list").getType(), Type::VECTOR);
    const ValueVector& list = map.at("list").asValueVector();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].asInt(), 1);
    EXPECT_EQ(list[1].asString(), "b");
    EXPECT_EQ(list[2].getType(), Type::VECTOR);
    EXPECT_TRUE(list[2].asValueVector().empty());

    ASSERT_EQ(map.at("inner").getType(), Type::MAP);
    EXPECT_EQ(map.at("inner").asValueMap().at("k").asString(), "v");
}

TEST(PropertyList, ReadsArrayRootsAndBareObjects)
{
    const ParseResult arrayRoot = parse(xmlPlist("<array><true/></array>"));
    ASSERT_TRUE(arrayRoot.ok);
    ASSERT_EQ(arrayRoot.root.getType(), Type::VECTOR);
    EXPECT_TRUE(arrayRoot.root.asValueVector()[0].asBool());

    // A byte order mark in front, and neither an XML declaration nor a plist element around the
    // dict: still a valid input.
    const ParseResult bare = parse("\xEF\xBB\xBF<dict><key>a</key><integer>1</integer></dict>");
    ASSERT_TRUE(bare.ok) << bare.log;
    EXPECT_EQ(bare.root.asValueMap().at("a").asInt(), 1);
}

TEST(PropertyList, LaterDuplicateKeyWins)
{
    const ParseResult result =
        parse(xmlPlist("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>"));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.root.asValueMap().at("a").asInt(), 2);
}

TEST(PropertyList, RejectsMalformedXmlWithOneLogLine)
{
    // The two integers lie one step outside the 64-bit ranges: 18446744073709551616 is 2^64, and
    // -9223372036854775809 is one below -2^63. The nested cases have 65 levels, one more than
    // AcceptsTheDeepestAllowedNesting reads.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty input", ""},
        {"not XML", "just some text"},
        {"unclosed", "<plist><dict><key>a</key>"},
        {"no object", xmlPlist("")},
        {"key without value", xmlPlist("<dict><key>a</key></dict>")},
        {"value without key", xmlPlist("<dict><string>a</string></dict>")},
        {"unknown element", xmlPlist("<set/>")},
        {"element inside string", xmlPlist("<string>a<b/></string>")},
        {"element inside key", xmlPlist("<dict><key>a<b/></key><true/></dict>")},
        {"bad integer", xmlPlist("<integer>12x</integer>")},
        {"empty integer", xmlPlist("<integer/>")},
        {"integer beyond 64 bits", xmlPlist("<integer>18446744073709551616</integer>")},
        {"negative integer beyond 64 bits", xmlPlist("<integer>-9223372036854775809</integer>")},
        {"bad real", xmlPlist("<real>1.5.2</real>")},
        {"empty real", xmlPlist("<real></real>")},
        {"containers too deep", xmlPlist(nested("<array>", "</array>", 65, ""))},
        {"dicts too deep", xmlPlist(nested("<dict><key>k</key>", "</dict>", 65, "<true/>"))},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ParseResult result = parse(testCase.bytes);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.root.getType(), Type::NONE);
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix. With the count of line ends below, it pins the log to one line.
        EXPECT_EQ(result.log.rfind("PropertyList: ", 0), 0u) << result.log;
        EXPECT_EQ(std::count(result.log.begin(), result.log.end(), '\n'), 1) << result.log;
    }
}

TEST(PropertyList, AcceptsTheDeepestAllowedNesting)
{
    // 64 containers are the limit. The boolean inside the innermost one does not count as a
    // further level.
    const ParseResult result = parse(xmlPlist(nested("<array>", "</array>", 64, "<true/>")));
    ASSERT_TRUE(result.ok) << result.log;
    const Value* level = &result.root;
    // Steps down through all 64 arrays and ends on the boolean.
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(level->getType(), Type::VECTOR);
        level = &level->asValueVector()[0];
    }
    EXPECT_TRUE(level->asBool());
}

// ---- Binary reading -------------------------------------------------------------------------

TEST(PropertyList, ReadsEveryBinaryKind)
{
    // Keys are objects 1..16, values 17..32.
    const std::vector<std::string> keyNames = {"one", "two", "four", "eight", "sixteen", "float", "double",
                                               "yes", "no", "null", "date", "data", "uid", "text", "list"};
    // Object 0 is the root dict. Its place is held empty here and filled once the positions of
    // keys and values are known.
    std::vector<std::string> objects(1);
    std::vector<uint64_t> keys;
    std::vector<uint64_t> values;
    for (const std::string& name : keyNames) {
        // The size before the push is the position the new object gets.
        keys.push_back(objects.size());
        objects.push_back(asciiObject(name));
    }
    keys.push_back(objects.size());
    objects.push_back(utf16Object(u"cl\u00e9"));
    // In the order of the keys, one value for each, the UTF-16 key last. With one-byte offsets the
    // objects must all start below byte 256, and the last one starts at 213, so there is little
    // room for more. The zero byte is built by length because a literal would end at it, and
    // "\x43" stands apart from "abc" because the escape would take in those letters too. The date
    // is a double with its marker changed to 33.
    const std::vector<std::string> valueObjects = {
        integerObject(200, 0),
        integerObject(60000, 1),
        integerObject(4000000000u, 2),
        integerObject(0x100000005ull, 3),
        integerObject(7, 4),
        floatObject(0.1f),
        doubleObject(0.1),
        "\x09",
        "\x08",
        std::string(1, '\0'),
        doubleObject(1.0).replace(0, 1, "\x33"),
        "\x43" "abc",
        "\x80\x05",
        utf16Object(u"a\U0001F600\xD800z"),
        arrayObject({}),
        asciiObject("nested"),
    };
    for (const std::string& object : valueObjects) {
        values.push_back(objects.size());
        objects.push_back(object);
    }
    // Sixteen pairs are too many for the four count bits, so the root also exercises the long
    // count.
    objects[0] = dictObject(keys, values);

    const ParseResult result = parse(binaryPlist(objects));
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.log, "");
    ASSERT_EQ(result.root.getType(), Type::MAP);
    const ValueMap& map = result.root.asValueMap();
    ASSERT_EQ(map.size(), 16u);

    // The one- and two-byte integers are read as unsigned: 200 stays 200 instead of turning into
    // -56. Wider ones keep their low 32 bits, so 0x100000005 gives 5 and 4000000000 gives the
    // negative int with the same bits.
    const std::pair<const char*, int> integers[] = {
        {"one", 200}, {"two", 60000}, {"four", static_cast<int>(4000000000u)}, {"eight", 5}, {"sixteen", 7}};
    for (const auto& [key, expected] : integers) {
        EXPECT_EQ(map.at(key).getType(), Type::INTEGER) << key;
        EXPECT_EQ(map.at(key).asInt(), expected) << key;
    }
    // A four-byte real stays a FLOAT here, whereas a real in XML is read as a DOUBLE.
    EXPECT_EQ(map.at("float").getType(), Type::FLOAT);
    EXPECT_EQ(map.at("float").asFloat(), 0.1f);
    EXPECT_EQ(map.at("double").getType(), Type::DOUBLE);
    EXPECT_EQ(map.at("double").asDouble(), 0.1);
    EXPECT_EQ(map.at("yes").getType(), Type::BOOLEAN);
    EXPECT_TRUE(map.at("yes").asBool());
    EXPECT_EQ(map.at("no").getType(), Type::BOOLEAN);
    EXPECT_FALSE(map.at("no").asBool());
    for (const char* key : {"null", "date", "data", "uid"}) {
        EXPECT_EQ(map.at(key).getType(), Type::NONE) << key;
    }
    // The surrogate pair becomes one character of four UTF-8 bytes. The lone D800 after it becomes
    // the replacement character EF BF BD and does not make the parse fail.
    EXPECT_EQ(map.at("text").asString(), "a\xF0\x9F\x98\x80\xEF\xBF\xBDz");
    EXPECT_EQ(map.at("list").getType(), Type::VECTOR);
    EXPECT_EQ(map.at("cl\xC3\xA9").asString(), "nested");
}

TEST(PropertyList, ReadsWideReferencesLongCountsAndSharedObjects)
{
    const std::string longText(40, 'x');
    // Array of 20 references, all to the same string; 2-byte references and offsets.
    const std::vector<uint64_t> elements(20, 1);
    // Two-byte offsets and two-byte references; the array below is built with the same reference
    // size.
    const Trailer trailer{2, 2, std::nullopt, 0, std::nullopt};
    const ParseResult result =
        parse(binaryPlist({arrayObject(elements, 2), asciiObject(longText)}, trailer));
    ASSERT_TRUE(result.ok) << result.log;
    const ValueVector& vector = result.root.asValueVector();
    ASSERT_EQ(vector.size(), 20u);
    // An object referred to twenty times is allowed: sharing is not a cycle, and each element gets
    // the whole text.
    for (const Value& element : vector) {
        EXPECT_EQ(element.asString(), longText);
    }
}

TEST(PropertyList, RejectsMalformedBinaryWithOneLogLine)
{
    const std::string text = asciiObject("a");
    // An array whose 2^60 references would reach far past the input.
    const std::string hugeArray = std::string("\xAF\x13", 2) + bigEndian(uint64_t(1) << 60, 8) + refs({1});
    // Each array holds the next one twice: 2^40 elements once expanded.
    std::vector<std::string> doubling;
    // Forty levels are well within the nesting limit, so depth cannot be the reason for refusing
    // this input; the parser has to bound the expanded size as well.
    for (uint64_t i = 0; i < 40; ++i) {
        doubling.push_back(arrayObject({i + 1, i + 1}));
    }
    doubling.push_back(text);
    std::vector<std::string> tooDeep;
    // Object i refers to object i + 1, which makes 65 nested arrays around the text, one more than
    // allowed.
    for (uint64_t i = 0; i < 65; ++i) {
        tooDeep.push_back(arrayObject({i + 1}));
    }
    tooDeep.push_back(text);
    // The second object's offset points at the offset table itself.
    std::string offsetIntoTable = binaryPlist({arrayObject({1}), text});
    // Counted back from the end: the 32-byte trailer and two one-byte offsets. The array and the
    // text take two bytes each, so the table starts at 8 + 2 + 2 = 12.
    const size_t tableOffset = offsetIntoTable.size() - 32 - 2;
    // The second entry of the table belongs to the text object, which now seems to start at byte
    // 12, past the last object.
    offsetIntoTable[tableOffset + 1] = static_cast<char>(tableOffset);

    // Trailer values stand in the order offset size, reference size, object count, top object,
    // table offset; nullopt keeps the correct one. Bytes that include a zero are given with a
    // length. Three UTF-16 units need six bytes, but only three come before the offset table: the
    // rest would be read from the table and the trailer, and that has to fail too. In the case of
    // arrays containing each other, the cycle runs through an array and a dict.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header only", "bplist00"},
        {"cut trailer", binaryPlist({text}).substr(0, 30)},
        {"no objects", binaryPlist({text}, {1, 1, 0, 0, std::nullopt})},
        {"offset size zero", binaryPlist({text}, {0, 1, std::nullopt, 0, std::nullopt})},
        {"reference size nine", binaryPlist({text}, {1, 9, std::nullopt, 0, std::nullopt})},
        {"object count past table", binaryPlist({text}, {1, 1, 1000, 0, std::nullopt})},
        {"top object out of range", binaryPlist({text}, {1, 1, std::nullopt, 1, std::nullopt})},
        {"table offset inside header", binaryPlist({text}, {1, 1, std::nullopt, 0, 3})},
        {"table offset past end", binaryPlist({text}, {1, 1, std::nullopt, 0, 1u << 20})},
        {"object offset into table", offsetIntoTable},
        {"reference out of range", binaryPlist({arrayObject({5})})},
        {"array contains itself", binaryPlist({arrayObject({0})})},
        {"arrays contain each other", binaryPlist({arrayObject({1}), dictObject({2}, {0}), text})},
        {"huge count", binaryPlist({hugeArray, text})},
        {"string past end", binaryPlist({marker(0x5, 200) + "abc"})},
        {"utf-16 string past end", binaryPlist({marker(0x6, 3) + "abc"})},
        {"count not an integer", binaryPlist({std::string("\x5F\x21", 2) + "abc"})},
        {"count too wide", binaryPlist({std::string("\x5F\x14", 2) + std::string(16, '\0')})},
        {"count cut", binaryPlist({std::string("\x5F\x13\x00", 3)})},
        {"unknown marker", binaryPlist({"\x70"})},
        {"unknown simple", binaryPlist({"\x03"})},
        {"bad integer size", binaryPlist({std::string("\x15", 1) + std::string(32, '\0')})},
        {"integer cut", binaryPlist({std::string("\x13\x00\x00", 3)})},
        {"bad real size", binaryPlist({std::string("\x21\x00\x00", 3)})},
        {"real cut", binaryPlist({std::string("\x23\x00\x00\x00", 4)})},
        {"key not a string", binaryPlist({dictObject({1}, {1}), integerObject(1, 0)})},
        {"non-ASCII ASCII string", binaryPlist({marker(0x5, 2) + "a\xC3"})},
        {"nested too deep", binaryPlist(tooDeep)},
        {"shared arrays expand too far", binaryPlist(doubling)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ParseResult result = parse(testCase.bytes);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.root.getType(), Type::NONE);
        EXPECT_EQ(result.log.rfind("PropertyList: ", 0), 0u) << result.log;
        EXPECT_EQ(std::count(result.log.begin(), result.log.end(), '\n'), 1) << result.log;
    }
}

TEST(PropertyList, AcceptsTheDeepestAllowedBinaryNesting)
{
    std::vector<std::string> objects;
    // Each array holds the next and the last holds the boolean added below, 64 levels like the
    // deepest XML input.
    for (uint64_t i = 0; i < 64; ++i) {
        objects.push_back(arrayObject({i + 1}));
    }
    objects.push_back("\x09");
    const ParseResult result = parse(binaryPlist(objects));
    ASSERT_TRUE(result.ok) << result.log;
}

// ---- Writing --------------------------------------------------------------------------------

std::string readFile(const std::string& path)
{
    // Binary mode keeps line ends as they are on disk, which the exact comparisons need. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The names directly inside the folder, without their paths. They are sorted because a directory
// iterator has no fixed order and the tests compare whole lists.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Value readBack(const std::string& path)
{
    const std::string bytes = readFile(path);
    Value root;
    // A failed parse is reported here but does not stop the caller, which goes on with whatever
    // root holds.
    EXPECT_TRUE(qf::PropertyList::parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &root));
    return root;
}

TEST(PropertyList, WritesAppleStyleXmlWithSortedKeys)
{
    const qf::test::TempDir folder;
    const std::string path = folder.path() + "out.plist";
    // The keys are out of order on purpose, since the file must list them sorted. The two empty
    // containers are there for their short forms, <dict/> and <array/>.
    const Value root(ValueMap{
        {"b", Value(ValueVector{Value(1), Value(true)})},
        {"a", Value("x<&>y")},
        {"c", Value(ValueMap{})},
        {"d", Value(ValueVector{})},
    });
    ASSERT_TRUE(qf::PropertyList::writeToFile(root, path));
    EXPECT_EQ(readFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n"
                              "<dict>\n"
                              "\t<key>a</key>\n"
                              "\t<string>x&lt;&amp;&gt;y</string>\n"
                              "\t<key>b</key>\n"
                              "\t<array>\n"
                              "\t\t<integer>1</integer>\n"
                              "\t\t<true/>\n"
                              "\t</array>\n"
                              "\t<key>c</key>\n"
                              "\t<dict/>\n"
                              "\t<key>d</key>\n"
                              "\t<array/>\n"
                              "</dict>\n"
                              "</plist>\n");
}

TEST(PropertyList, WrittenValuesReadBackByTheReadingRules)
{
    const qf::test::TempDir folder;
    const std::string path = folder.path() + "round.plist";
    // Values that text can easily spoil: a byte-sized number, an unsigned one above the int range,
    // infinity and NaN, blanks at the ends of a string, and strings or keys of nothing but white
    // space. Carriage returns are included because XML line-end handling turns a literal one into
    // a line feed.
    const Value root(ValueVector{
        Value(static_cast<unsigned char>(200)),
        Value(-7),
        Value(4000000000u),
        Value(0.1f),
        Value(0.1),
        Value(-std::numeric_limits<double>::infinity()),
        Value(std::numeric_limits<double>::quiet_NaN()),
        Value(false),
        Value("  spaced \xE2\x98\xBA "),
        Value(ValueMap{{"k&", Value(ValueVector{Value(1.25)})}, {" \t", Value("")}}),
        Value("line\r\nbreaks\r"),
        Value(" \t\n\v\f"),
    });
    ASSERT_TRUE(qf::PropertyList::writeToFile(root, path));
    const Value back = readBack(path);
    ASSERT_EQ(back.getType(), Type::VECTOR);
    const ValueVector& items = back.asValueVector();
    ASSERT_EQ(items.size(), 12u);

    EXPECT_EQ(items[0].getType(), Type::INTEGER);
    EXPECT_EQ(items[0].asInt(), 200);
    EXPECT_EQ(items[1].asInt(), -7);
    EXPECT_EQ(items[2].getType(), Type::INTEGER);
    EXPECT_EQ(items[2].asUnsignedInt(), 4000000000u);
    // A float is written in its shortest form and comes back as that double.
    EXPECT_EQ(items[3].getType(), Type::DOUBLE);
    // 0.1f widened to double is about 0.10000000149, so this holds only if the text was made from
    // the float's own shortest form, 0.1.
    EXPECT_EQ(items[3].asDouble(), 0.1);
    EXPECT_EQ(items[4].asDouble(), 0.1);
    EXPECT_EQ(items[5].asDouble(), -std::numeric_limits<double>::infinity());
    // NaN is unequal to itself, so a comparison could not pass.
    EXPECT_TRUE(std::isnan(items[6].asDouble()));
    EXPECT_EQ(items[7].getType(), Type::BOOLEAN);
    EXPECT_FALSE(items[7].asBool());
    EXPECT_EQ(items[8].asString(), "  spaced \xE2\x98\xBA ");
    EXPECT_EQ(items[9].asValueMap().at("k&").asValueVector()[0].asDouble(), 1.25);
    EXPECT_EQ(items[9].asValueMap().at(" \t").asString(), "");
    EXPECT_EQ(items[10].asString(), "line\r\nbreaks\r");
    EXPECT_EQ(items[11].asString(), " \t\n\v\f");
}

TEST(PropertyList, ReplacesAnExistingFileAndLeavesNothingElse)
{
    const qf::test::TempDir folder;
    const std::string path = folder.write("settings.plist", "old contents");
    ASSERT_TRUE(qf::PropertyList::writeToFile(Value(ValueMap{{"v", Value(2)}}), path));
    EXPECT_EQ(readBack(path).asValueMap().at("v").asInt(), 2);
    // The single entry shows both that the old file was replaced under its own name and that no
    // temporary file stayed beside it.
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"settings.plist"});
}

TEST(PropertyList, FailedWritesKeepTheOldFileAndLeaveNoTemporary)
{
    const qf::test::TempDir folder;
    const std::string path = folder.write("keep.plist", "old contents");
    // Each root contains something the writer must refuse: a NONE value, a map with integer keys,
    // a NUL character, a root that is no container, or too many levels. Strings with a NUL are
    // given with their length, as they would otherwise end at it.
    const struct {
        const char* name;
        Value root;
    } unwritable[] = {
        {"none in a vector", Value(ValueVector{Value(1), Value()})},
        {"none in a map", Value(ValueMap{{"n", Value()}})},
        {"integer-keyed map", Value(ValueMap{{"m", Value(ValueMapIntKey{{1, Value(1)}})}})},
        {"NUL in a string", Value(ValueVector{Value(std::string("a\0b", 3))})},
        {"NUL in a key", Value(ValueMap{{std::string("\0", 1), Value(1)}})},
        {"scalar root", Value(3)},
        {"none root", Value()},
        {"too deep", [] {
             Value value(ValueVector{});
             // The innermost empty vector is a level already, so 64 wrappings make 65.
             for (int i = 0; i < 64; ++i) {
                 value = Value(ValueVector{value});
             }
             return value;
         }()},
    };
    for (const auto& testCase : unwritable) {
        SCOPED_TRACE(testCase.name);
        EXPECT_FALSE(qf::PropertyList::writeToFile(testCase.root, path));
        // The old text must survive every refusal, so a failing root may not cost the file its
        // contents. The cases share one path, and damage done by one would show in those after it.
        EXPECT_EQ(readFile(path), "old contents");
        EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"keep.plist"});
    }
}

TEST(PropertyList, WriteFailsForPathsThatCannotBeWritten)
{
    const qf::test::TempDir folder;
    // Creates a folder with a file in it, so that the third write below aims at a directory that
    // is not empty.
    folder.write("folder/inside", "x");
    const Value root(ValueMap{{"a", Value(1)}});
    EXPECT_FALSE(qf::PropertyList::writeToFile(root, ""));
    // The parent folder does not exist, and the listing below shows that the writer does not
    // create it.
    EXPECT_FALSE(qf::PropertyList::writeToFile(root, folder.path() + "missing/out.plist"));
    EXPECT_FALSE(qf::PropertyList::writeToFile(root, folder.path() + "folder"));
    // Neither the parent nor the target directory may hold anything new after the three failed
    // writes.
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"folder"});
    EXPECT_EQ(entriesOf(folder.path() + "folder"), std::vector<std::string>{"inside"});
}

TEST(PropertyList, TheDeepestWritableNestingReadsBack)
{
    const qf::test::TempDir folder;
    const std::string path = folder.path() + "deep.plist";
    Value value(ValueVector{Value(true)});
    // Starts at 1 because the vector around the boolean is the first level: 63 wrappings bring it
    // to 64, one less than the depth refused above. Writer and parser thus share the same limit.
    for (int i = 1; i < 64; ++i) {
        value = Value(ValueVector{value});
    }
    ASSERT_TRUE(qf::PropertyList::writeToFile(value, path));
    EXPECT_EQ(readBack(path).getType(), Type::VECTOR);
}

} // namespace
