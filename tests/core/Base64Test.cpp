/*
 * Checks Base64 encoding and two ways of decoding: base64Decode, which hands back a buffer it
 * allocated, and _base64Decode, which fills the caller's buffer and returns a status. The decode
 * and encode helpers wrap the raw pointer calls in strings, so most tests are tables of text and
 * bytes. Decoding failures are told apart by a null buffer and a logged line, since the length is
 * 0 for empty input too.
 */
#include "core/base/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

struct Decoded {
    int length;
    // Separates a failure (null) from a valid empty result, as both have length 0.
    bool bufferSet;
    std::string bytes;
    std::string log;
};

Decoded decode(const std::string& text)
{
    testing::internal::CaptureStdout();
    // Starting from a non-null value means a null afterwards was written by the decoder. The
    // decoder must set it on each call, or the free below would get the address of a local.
    unsigned char* out = reinterpret_cast<unsigned char*>(&out); // anything but null
    const int length = qf::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<unsigned int>(text.size()), &out);
    Decoded result{length, out != nullptr, std::string(), testing::internal::GetCapturedStdout()};
    if (out) {
        // Clamped because a negative length would convert to a huge size_t.
        result.bytes.assign(reinterpret_cast<char*>(out), static_cast<size_t>(length > 0 ? length : 0));
        // The caller owns the buffer, even an empty one, and releases it with free, not delete[].
        std::free(out);
    }
    return result;
}

std::string encode(const std::string& bytes)
{
    return qf::base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(Base64, EncodesGroupsWithPadding)
{
    // The last case splits into the 6-bit values 62, 63, 62, 63, covering the two digits that are
    // not letters or numbers.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"ManMa", "TWFuTWE="}, {"\xfb\xff\xbf", "+/+/"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encode(bytes), text) << text;
    }
}

TEST(Base64, DecodesGroupsAndPadding)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    // Characters outside the alphabet are skipped, and the first "=" ends the input, so the "TWFu"
    // after "TQ==" is ignored.
    const Case cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFuTWE=", "ManMa"},
        {"TWFuTQ==", "ManM"},
        {" T\tW\nF\r\nu*", "Man"},
        {"TQ==TWFu", "M"},
        {"+/+/", "\xfb\xff\xbf"},
        // Without "=" an unfinished last group is dropped.
        {"TWFuT", "Man"},
        {"TWFuTW", "Man"},
        {"TWFuTWE", "Man"},
    };
    for (const Case& c : cases) {
        const Decoded decoded = decode(c.text);
        EXPECT_EQ(decoded.length, static_cast<int>(c.bytes.size())) << c.text;
        EXPECT_EQ(decoded.bytes, c.bytes) << c.text;
        EXPECT_EQ(decoded.log, "") << c.text;
    }
}

TEST(Base64, EveryByteValueSurvivesEncoding)
{
    std::string all;
    for (int value = 0; value < 256; ++value) {
        all += static_cast<char>(value);
    }
    // These lengths leave remainders 2, 0 and 1 modulo 3, giving one, no and two padding
    // characters.
    for (size_t length : {size_t{254}, size_t{255}, size_t{256}}) {
        const std::string original = all.substr(0, length);
        EXPECT_EQ(decode(encode(original)).bytes, original);
    }
}

TEST(Base64, EmptyOrImmediatelyPaddedInputGivesEmptyBuffer)
{
    for (const std::string text : {"", "=", "==abcd"}) {
        const Decoded decoded = decode(text);
        EXPECT_EQ(decoded.length, 0);
        EXPECT_TRUE(decoded.bufferSet) << text;
    }
}

TEST(Base64, SingleDigitBeforePaddingFails)
{
    // One digit carries 6 of the 8 bits a byte needs. The whole decode fails, even when "TWFu"
    // before it was complete.
    for (const std::string text : {"T=", "TWFuT=", "TWFuT==="}) {
        const Decoded decoded = decode(text);
        EXPECT_EQ(decoded.length, 0);
        EXPECT_FALSE(decoded.bufferSet) << text;
        EXPECT_EQ(decoded.log, "base64Decode: encoding incomplete: at least 2 bits missing\n");
    }
}

TEST(Base64, DecodeIntoCallerBufferReportsStatusAndCount)
{
    unsigned char out[16];
    // Starts at a value no case expects, so a count left unwritten is noticed.
    unsigned int length = 99;
    const std::string good = "TWFuTQ==";
    EXPECT_EQ(qf::_base64Decode(reinterpret_cast<const unsigned char*>(good.data()),
                                static_cast<unsigned int>(good.size()), out, &length),
              0);
    EXPECT_EQ(length, 4u);

    // Only the given count is read, even when more text follows.
    EXPECT_EQ(qf::_base64Decode(reinterpret_cast<const unsigned char*>(good.data()), 4, out, &length), 0);
    EXPECT_EQ(length, 3u);

    // Keeps the expected error line out of the test output.
    testing::internal::CaptureStdout();
    const std::string bad = "TWFuT=";
    EXPECT_EQ(qf::_base64Decode(reinterpret_cast<const unsigned char*>(bad.data()),
                                static_cast<unsigned int>(bad.size()), out, &length),
              1);
    testing::internal::GetCapturedStdout();
    // Unlike base64Decode, this form still reports the 3 bytes finished before the failure.
    EXPECT_EQ(length, 3u);

    // A null input is accepted with a count of 0, and the length goes from 3 back to 0.
    EXPECT_EQ(qf::_base64Decode(nullptr, 0, out, &length), 0);
    EXPECT_EQ(length, 0u);
}

} // namespace
