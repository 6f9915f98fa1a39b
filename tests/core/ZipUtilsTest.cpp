/*
 * Builds compressed input in memory with zlib and checks what ZipUtils makes of it, both the bytes
 * and the log lines. Text from sampleText goes through deflateWith, may be wrapped by qfzContainer
 * and scrambled by keyedContainer, and is unpacked through inflateInto or unpackInto, which
 * capture standard output. Plain streams report failure as length 0, QFZ containers as -1, and the
 * expectations depend on that difference. The inflation limit is global to ZipUtils, so tests
 * lower it through InflationLimit, which puts the old value back at the end of its scope.
 */
#include "core/files/ZipUtils.h"
#include "core/AddressSpaceLimit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Compressible but not trivial contents of the given length.
std::string sampleText(size_t length)
{
    // A linear congruential generator with a fixed seed, so a given length gives the same text on
    // each run and a shorter text is a prefix of a longer one. The shift by 16 skips the low bits,
    // which repeat after short periods. Seven letters carry under 3 bits each, so the result
    // shrinks to well under half.
    std::string text;
    text.reserve(length);
    unsigned state = 12345;
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        text += static_cast<char>('a' + (state >> 16) % 7);
    }
    return text;
}

// windowBits: 15 zlib, 31 gzip, -15 raw deflate.
Bytes deflateWith(const std::string& text, int windowBits)
{
    // The braces zero the allocator fields, which makes zlib use its own default allocation.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is asked after deflateInit2 so that it knows the settings in use. The buffer
    // has to hold the whole output, because the single deflate call below reaches Z_STREAM_END
    // only if it never runs out of room.
    Bytes out(deflateBound(&stream, text.size()) + 32);
    // next_in is a pointer to non-const in zlib's default interface, though deflate only reads
    // through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Trimming to the real size matters to the tests that cut bytes off the end: they must hit the
    // checksum, not unused room.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes zlibOf(const std::string& text) { return deflateWith(text, 15); }
Bytes gzipOf(const std::string& text) { return deflateWith(text, 31); }

// Holds the outcome of one unpacking and owns its buffer, which is released with free. Pass it by
// reference, as a copy would free the same buffer twice, and use a new one for each call, since
// the helpers do not free an earlier buffer.
struct Inflated {
    ssize_t length = 0;
    unsigned char* bytes = nullptr;
    std::string logged;

    ~Inflated() { std::free(bytes); }
    // A failed container leaves length at -1 with bytes null, so length may be used only after
    // bytes has been tested.
    std::string text() const { return bytes ? std::string(reinterpret_cast<char*>(bytes), length) : std::string(); }
};

void inflateInto(Inflated& result, const Bytes& input, ssize_t hint = qf::ZipUtils::kDefaultInflateHint)
{
    // GoogleTest allows one capture of stdout at a time, so callers must not have one open when
    // they call this.
    testing::internal::CaptureStdout();
    result.length = qf::ZipUtils::inflateMemoryWithHint(input.data(), static_cast<ssize_t>(input.size()),
                                                        &result.bytes, hint);
    result.logged = testing::internal::GetCapturedStdout();
}

// Takes the container by value because inflateQFZBuffer may unscramble its input in place; the
// caller's bytes stay as they were.
void unpackInto(Inflated& result, Bytes container)
{
    testing::internal::CaptureStdout();
    result.length = qf::ZipUtils::inflateQFZBuffer(container.data(), static_cast<ssize_t>(container.size()),
                                                   &result.bytes);
    result.logged = testing::internal::GetCapturedStdout();
}

// Sets the global limit for the length of a scope. It must be a named variable: an unnamed
// temporary would restore the old limit at the end of its own statement.
class InflationLimit {
public:
    // The old limit is read in the initialiser list, before the body overwrites it.
    explicit InflationLimit(size_t bytes) : _saved(qf::ZipUtils::getMaxInflatedSize())
    {
        qf::ZipUtils::setMaxInflatedSize(bytes);
    }
    ~InflationLimit() { qf::ZipUtils::setMaxInflatedSize(_saved); }

private:
    size_t _saved;
};

TEST(ZipUtilsInflate, ZlibAndGzipGiveTheSameBytesWhateverTheHint)
{
    struct Case {
        size_t length;
        ssize_t hint;
    };
    // The hint is only a starting size and must not change the result. Doubling from 16, for
    // example, first covers 100000 bytes after 13 steps, at 131072.
    const Case cases[] = {
        {0, qf::ZipUtils::kDefaultInflateHint}, // nothing to hand out: no buffer
        {1, qf::ZipUtils::kDefaultInflateHint},
        {1000, 1000},                      // exactly the hint
        {1001, 1000},                      // one byte over
        {100000, 16},                      // many doublings
        {1024 * 1024 + 7, qf::ZipUtils::kDefaultInflateHint}, // four times the default hint
        {5000, 0},                         // a useless hint falls back to the default
    };
    for (const Case& c : cases) {
        const std::string text = sampleText(c.length);
        for (const Bytes& stream : {zlibOf(text), gzipOf(text)}) {
            Inflated result;
            inflateInto(result, stream, c.hint);
            ASSERT_EQ(result.length, static_cast<ssize_t>(c.length)) << "length " << c.length << " hint " << c.hint;
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing texts of up to a
            // megabyte.
            EXPECT_TRUE(result.text() == text) << "length " << c.length;
            EXPECT_EQ(result.logged, "");
        }
    }
}

TEST(ZipUtilsInflate, DefaultEntryPointInflates)
{
    const std::string text = sampleText(300 * 1024);
    const Bytes stream = gzipOf(text);
    unsigned char* out = nullptr;
    const ssize_t length = qf::ZipUtils::inflateMemory(stream.data(), static_cast<ssize_t>(stream.size()), &out);
    // Has to be an ASSERT, since memcmp below may not read from a buffer that was never handed
    // out.
    ASSERT_EQ(length, static_cast<ssize_t>(text.size()));
    EXPECT_EQ(std::memcmp(out, text.data(), text.size()), 0);
    std::free(out);
}

TEST(ZipUtilsInflate, BadStreamsFailWithNullOutputAndALogLine)
{
    const std::string text = sampleText(4000);
    const Bytes zlib = zlibOf(text);
    const Bytes gzip = gzipOf(text);
    Bytes damaged = zlib;
    // Starting at 2 keeps the two-byte zlib header intact, so the damage lies in the compressed
    // data and the checksum rather than in the header.
    for (size_t i = 2; i < damaged.size(); i += 3) {
        damaged[i] ^= 0x5A;
    }
    Bytes badChecksum = zlib;
    // A zlib stream ends in a four-byte Adler-32 value. Changing its last byte leaves the deflate
    // data valid, so only the comparison of checksums can catch it.
    badChecksum.back() ^= 1;
    // Several of these streams hold all their text yet must fail. Cutting 4 bytes removes just the
    // zlib checksum, and cutting 8 removes just the gzip CRC and length. A gzip header without
    // optional fields is 10 bytes long, so that case has no data at all.
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"raw deflate without header", deflateWith(text, -15)},
        {"zlib cut in the middle", Bytes(zlib.begin(), zlib.begin() + zlib.size() / 2)},
        {"zlib without its checksum", Bytes(zlib.begin(), zlib.end() - 4)},
        {"gzip without its trailer", Bytes(gzip.begin(), gzip.end() - 8)},
        {"gzip header only", Bytes(gzip.begin(), gzip.begin() + 10)},
        {"damaged zlib", damaged},
        {"wrong zlib checksum", badChecksum},
        {"not compressed", Bytes(text.begin(), text.end())},
    };
    for (const auto& c : cases) {
        Inflated result;
        // A small hint makes sure a stalled stream would have had the chance to keep growing.
        inflateInto(result, c.input, 64);
        // Length 0 alone does not prove a failure, as a valid empty stream gives it too. The log
        // line tells them apart: the empty stream logs nothing.
        EXPECT_EQ(result.length, 0) << c.name;
        EXPECT_EQ(result.bytes, nullptr) << c.name;
        EXPECT_NE(result.logged.find("ZipUtils: inflating failed"), std::string::npos) << c.name;
    }
}

TEST(ZipUtilsInflate, MissingInputOrOutputFails)
{
    const Bytes stream = zlibOf("abc");
    // A non-null start value shows that the call itself writes null on failure. The address is a
    // marker and must not be read or freed.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(qf::ZipUtils::inflateMemory(nullptr, 3, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(qf::ZipUtils::inflateMemory(stream.data(), 0, &out), 0);
    EXPECT_EQ(qf::ZipUtils::inflateMemory(stream.data(), static_cast<ssize_t>(stream.size()), nullptr), 0);
    // One capture spans all three calls, so this shows that something was logged, not that each
    // call did so.
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

TEST(ZipUtilsInflate, OutputBeyondTheLimitFails)
{
    // The limit is inclusive: 1000 bytes pass and 1001 fail.
    const InflationLimit limit(1000);
    const std::string text = sampleText(1000);
    {
        Inflated result;
        // Doubling from 16 would go from 512 to 1024, past the limit, although the contents fit
        // exactly. Growth must therefore not fail just because the next step would overshoot.
        inflateInto(result, zlibOf(text), 16);
        EXPECT_EQ(result.length, 1000);
        EXPECT_TRUE(result.text() == text);
    }
    {
        Inflated result;
        // A hint of 4000 is above the limit and must not raise it.
        inflateInto(result, zlibOf(text + "x"), 4000);
        EXPECT_EQ(result.length, 0);
        EXPECT_EQ(result.bytes, nullptr);
        EXPECT_NE(result.logged.find("inflation limit"), std::string::npos);
    }
}

TEST(ZipUtilsInflate, ACallersLimitBelowTheGlobalOneHolds)
{
    const std::string text = sampleText(1000);
    // The smaller of the two limits decides, whichever side sets it. A caller's limit of 0 allows
    // nothing; it does not mean unlimited.
    const struct {
        size_t callerLimit;
        size_t globalLimit;
        ssize_t length;
    } cases[] = {{1000, 1 << 20, 1000}, {999, 1 << 20, 0}, {1 << 20, 999, 0}, {0, 1 << 20, 0}};
    for (const auto& c : cases) {
        const InflationLimit limit(c.globalLimit);
        Inflated result;
        testing::internal::CaptureStdout();
        const Bytes stream = zlibOf(text);
        result.length = qf::ZipUtils::inflateMemoryWithLimit(stream.data(), static_cast<ssize_t>(stream.size()),
                                                             &result.bytes, 1000, c.callerLimit);
        result.logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.length, c.length) << "caller " << c.callerLimit << " global " << c.globalLimit;
        EXPECT_EQ(result.bytes != nullptr, c.length > 0);
        EXPECT_EQ(result.logged.find("inflation limit") != std::string::npos, c.length == 0);
    }
}

TEST(ZipUtilsInflate, ZipBombIsStoppedAtTheLimit)
{
    const InflationLimit limit(1024 * 1024);
    // Deflate shrinks zeros by roughly a thousand to one, so 16 MiB become about 16 KiB. The check
    // on the size makes sure that a small input really stands for a large output.
    const Bytes bomb = gzipOf(std::string(16 * 1024 * 1024, '\0'));
    ASSERT_LT(bomb.size(), 32u * 1024);
    Inflated result;
    inflateInto(result, bomb);
    EXPECT_EQ(result.length, 0);
    EXPECT_EQ(result.bytes, nullptr);
    EXPECT_NE(result.logged.find("inflation limit"), std::string::npos);
}

TEST(ZipUtilsDetect, RecognisesHeadersByTheirFirstBytes)
{
    // A QFZ header counts only when all 16 bytes are there: 4 of magic and 11 zeros make 15, one
    // short. The zeros come from the length constructor, since a plain literal would end at the
    // first of them.
    const std::string qfz15 = std::string("QFZ!") + std::string(11, '\0');
    const std::string qfz16 = qfz15 + '\0';
    const struct {
        std::string bytes;
        bool gzip;
        bool qfz;
    } cases[] = {
        {"", false, false},
        {"\x1f", false, false},
        {"\x1f\x8b", true, false},
        {"\x8b\x1f", false, false},
        {qfz15, false, false},
        {qfz16, false, true},
        {"QFZp" + std::string(12, '\0'), false, true},
        {"QFZ?" + std::string(12, '\0'), false, false},
        {"qfz!" + std::string(12, '\0'), false, false},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        const auto length = static_cast<ssize_t>(c.bytes.size());
        EXPECT_EQ(qf::ZipUtils::isGZipBuffer(bytes, length), c.gzip) << c.bytes.size();
        EXPECT_EQ(qf::ZipUtils::isQFZBuffer(bytes, length), c.qfz) << c.bytes.size();
    }
    // The lengths would be sufficient for each format, so the null pointer alone has to give
    // false.
    EXPECT_FALSE(qf::ZipUtils::isGZipBuffer(nullptr, 2));
    EXPECT_FALSE(qf::ZipUtils::isQFZBuffer(nullptr, 16));
}

// Builds a 16-byte header followed by the body. Numbers are big-endian: type at offset 4, version
// at 6, announced length at 12, so 2000 is stored as 00 00 07 D0. Nothing is checked against the
// body, which lets tests announce a wrong length.
Bytes qfzContainer(const char* magic, uint16_t compressionType, uint16_t version, uint32_t announced,
                   const Bytes& body)
{
    const uint8_t header[16] = {
        uint8_t(magic[0]), uint8_t(magic[1]), uint8_t(magic[2]), uint8_t(magic[3]),
        uint8_t(compressionType >> 8), uint8_t(compressionType), uint8_t(version >> 8), uint8_t(version),
        0xDE, 0xAD, 0xBE, 0xEF,
        uint8_t(announced >> 24), uint8_t(announced >> 16), uint8_t(announced >> 8), uint8_t(announced),
    };
    Bytes container(sizeof header + body.size());
    std::copy(std::begin(header), std::end(header), container.begin());
    std::copy(body.begin(), body.end(), container.begin() + sizeof header);
    return container;
}

TEST(ZipUtilsContainer, UnpacksOnlyTheVersionsAndTypesItKnows)
{
    const std::string text = sampleText(2000);
    const Bytes body = zlibOf(text);
    // The body and the announced length are good in each row, so a refusal can come only from the
    // type or the version.
    const struct {
        uint16_t type;
        uint16_t version;
        bool unpacks;
    } cases[] = {
        {0, 0, true}, {0, 1, true}, {0, 2, true}, {0, 3, false}, {1, 0, false}, {0xFFFF, 2, false},
    };
    for (const auto& c : cases) {
        Inflated result;
        unpackInto(result, qfzContainer("QFZ!", c.type, c.version, 2000, body));
        if (c.unpacks) {
            EXPECT_EQ(result.length, 2000) << "type " << c.type << " version " << c.version;
            EXPECT_TRUE(result.text() == text);
            EXPECT_EQ(result.logged, "");
        } else {
            // Containers fail with -1 because 0 is a valid length for one with empty contents.
            EXPECT_EQ(result.length, -1) << "type " << c.type << " version " << c.version;
            EXPECT_EQ(result.bytes, nullptr);
            EXPECT_NE(result.logged, "");
        }
    }
}

TEST(ZipUtilsContainer, ContentsMustMatchTheAnnouncedLength)
{
    const std::string text = sampleText(2000);
    const Bytes body = zlibOf(text);
    Bytes damaged = body;
    damaged[damaged.size() / 2] ^= 0xFF;
    // The lengths 1999 and 2001 miss the real 2000 by one on either side, so neither a longer nor
    // a shorter text is accepted. The gzip body holds the right text at the right length and still
    // fails: a container takes zlib data only, unlike inflateMemory.
    const struct {
        const char* name;
        uint32_t announced;
        Bytes body;
    } cases[] = {
        {"longer than announced", 1999, body},
        {"shorter than announced", 2001, body},
        {"much shorter than announced", 1000000, body},
        {"damaged body", 2000, damaged},
        {"cut body", 2000, Bytes(body.begin(), body.begin() + body.size() / 2)},
        {"no body", 2000, Bytes()},
        {"gzip body", 2000, gzipOf(text)},
    };
    for (const auto& c : cases) {
        Inflated result;
        unpackInto(result, qfzContainer("QFZ!", 0, 0, c.announced, c.body));
        EXPECT_EQ(result.length, -1) << c.name;
        EXPECT_EQ(result.bytes, nullptr) << c.name;
        EXPECT_NE(result.logged.find("ZipUtils: QFZ container"), std::string::npos) << c.name;
    }
}

TEST(ZipUtilsContainer, EmptyContentsGiveLengthZero)
{
    Inflated result;
    // Even for no text zlibOf gives a complete stream with header and checksum, which is why this
    // succeeds while a container with no body fails.
    unpackInto(result, qfzContainer("QFZ!", 0, 2, 0, zlibOf("")));
    EXPECT_EQ(result.length, 0);
}

TEST(ZipUtilsContainer, AnnouncedLengthBeyondTheLimitFailsBeforeInflating)
{
    const InflationLimit limit(1000);
    Inflated result;
    // The body holds three bytes, far below the limit, so the limit message can come only from the
    // announced length.
    unpackInto(result, qfzContainer("QFZ!", 0, 0, 0xFFFFFFFFu, zlibOf("abc")));
    EXPECT_EQ(result.length, -1);
    EXPECT_NE(result.logged.find("inflation limit"), std::string::npos);
}

// The announced length bounds the contents; it is not allocated up front. With little address
// space to spare, a container announcing 256 MiB but holding 1 KiB fails for its contents, not
// for want of memory.
TEST(ZipUtilsContainerDeathTest, AnnouncedLengthIsNotAllocatedUpFront)
{
    if (!qf::test::kAddressSpaceCapWorks) {
        GTEST_SKIP() << "the sanitizer reserves the address space";
    }
    const Bytes container = qfzContainer("QFZ!", 0, 0, 256u << 20, zlibOf(sampleText(1024)));
    // The statement runs in a child process, so the cap on address space does not reach the other
    // tests. With 64 MiB to spare, reserving the announced 256 MiB would fail and the log would
    // lack the count of 1024 bytes; the child then exits with 1.
    EXPECT_EXIT(
        {
            const bool capped = qf::test::capAddressSpaceGrowth(64u << 20);
            Inflated result;
            unpackInto(result, container);
            const bool failedForItsContents =
                result.length == -1 && result.logged.find("holds 1024 bytes") != std::string::npos;
            std::exit(capped && failedForItsContents ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ZipUtilsContainer, MissingArgumentsOrShortHeaderFail)
{
    Bytes header = qfzContainer("QFZ!", 0, 0, 0, Bytes());
    unsigned char* out = nullptr;
    testing::internal::CaptureStdout();
    // One byte less than the header is refused, although the buffer really holds 16.
    EXPECT_EQ(qf::ZipUtils::inflateQFZBuffer(header.data(), 15, &out), -1);
    EXPECT_EQ(qf::ZipUtils::inflateQFZBuffer(nullptr, 16, &out), -1);
    EXPECT_EQ(qf::ZipUtils::inflateQFZBuffer(header.data(), 16, nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(out, nullptr);
}

// A keyed container as a writer holding the same key would make it: everything from offset 12
// on scrambled in whole words, a trailing part word left as it is.
Bytes keyedContainer(uint16_t version, const std::string& text)
{
    Bytes container = qfzContainer("QFZp", 0, version, static_cast<uint32_t>(text.size()), zlibOf(text));
    // Scrambling starts at offset 12, so the announced length is covered too while magic, type and
    // version stay readable. A container of 31 bytes has 19 from there on: 4 whole words and 3
    // bytes left alone.
    const size_t wordCount = (container.size() - 12) / 4;
    std::vector<uint32_t> words(wordCount);
    // The words are copied out and back because the bytes at offset 12 of a byte vector should not
    // be accessed as uint32_t directly.
    std::memcpy(words.data(), container.data() + 12, wordCount * 4);
    // The decoding function also does the encoding, as applying it twice gives back the input.
    // UnscramblingTwiceRestoresTheWords checks that property.
    qf::ZipUtils::decodeEncodedPvr(words.data(), static_cast<ssize_t>(wordCount));
    std::memcpy(container.data() + 12, words.data(), wordCount * 4);
    return container;
}

TEST(ZipUtilsContainer, KeyedContainerIsUnscrambledInPlaceThenUnpacked)
{
    for (size_t length : {1u, 7u, 2000u, 9000u}) {
        const std::string text = sampleText(length);
        Bytes container = keyedContainer(0, text);
        // Start the container at an odd address: its words need not be aligned.
        Bytes shifted(1, 0);
        shifted.insert(shifted.end(), container.begin(), container.end());
        unsigned char* out = nullptr;
        testing::internal::CaptureStdout();
        // Called directly instead of through unpackInto, whose private copy would hide the change
        // made in place. Offset 15 is the low byte of the announced length: for 2000, which is
        // 0x7D0, it must read 0xD0 afterwards.
        const ssize_t unpacked = qf::ZipUtils::inflateQFZBuffer(shifted.data() + 1,
                                                                static_cast<ssize_t>(container.size()), &out);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_EQ(unpacked, static_cast<ssize_t>(length));
        EXPECT_EQ(std::memcmp(out, text.data(), length), 0);
        std::free(out);
        // The caller's bytes now hold the plain length field.
        EXPECT_EQ(shifted[1 + 15], static_cast<unsigned char>(length & 0xFF));
    }
}

TEST(ZipUtilsContainer, KeyedContainerNeedsVersionZero)
{
    Inflated result;
    // Version 1 is accepted under the magic QFZ!, so the refusal here belongs to the keyed form.
    unpackInto(result, keyedContainer(1, "abc"));
    EXPECT_EQ(result.length, -1);
    EXPECT_EQ(result.bytes, nullptr);
}

TEST(ZipUtilsContainer, UnscramblingTwiceRestoresTheWords)
{
    std::vector<uint32_t> words(3000);
    for (size_t i = 0; i < words.size(); ++i) {
        // The multiplier is odd, so after the cut to 32 bits no two words are equal.
        words[i] = static_cast<uint32_t>(i * 2654435761u);
    }
    std::vector<uint32_t> scrambled = words;
    qf::ZipUtils::decodeEncodedPvr(scrambled.data(), static_cast<ssize_t>(scrambled.size()));
    // Without this check a function that changes nothing would pass the comparison at the end.
    EXPECT_NE(scrambled, words);
    qf::ZipUtils::decodeEncodedPvr(scrambled.data(), static_cast<ssize_t>(scrambled.size()));
    EXPECT_EQ(scrambled, words);
}

} // namespace
