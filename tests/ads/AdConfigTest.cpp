// The kit's configuration format: what it reads and the malformed files it refuses.

#include "sdkbox/AdConfig.h"

#include <gtest/gtest.h>

namespace sdkbox::kit {
namespace {

// One text fills all three sections. Some ads give the optional fields and others leave them out,
// so the test sees both the values read and the defaults: the admob banner has no "fill" or
// "delay" and must come out as true and 0.
TEST(AdConfigTest, ReadsEverySectionWithItsDefaults)
{
    AdConfigSet set;
    std::string error;
    ASSERT_TRUE(parseAdConfig(R"({
        "admob": {"b": {"kind": "banner", "creative": "b.png", "position": "top", "width": 320, "height": 50}},
        "chartboost": {"r": {"kind": "rewarded", "creative": "r.png", "reward": 3, "duration": 1.5, "fill": false,
                             "error": "none", "errorCode": -2, "delay": 0.5, "currency": "gold"}},
        "sdkboxads": {"U": {"z1": {"kind": "interstitial", "creative": "i.png"}, "z2": {"kind": "banner", "creative": "x.png"}}}
    })", &set, &error)) << error;
    ASSERT_EQ(set.admob.size(), 1u);
    EXPECT_EQ(set.admob[0].kind, AdKind::Banner);
    EXPECT_TRUE(set.admob[0].top);
    EXPECT_EQ(set.admob[0].width, 320);
    EXPECT_TRUE(set.admob[0].fill);
    EXPECT_EQ(set.admob[0].delay, 0.0);
    ASSERT_EQ(set.chartboost.size(), 1u);
    const AdConfig& r = set.chartboost[0];
    EXPECT_EQ(r.kind, AdKind::Rewarded);
    EXPECT_FALSE(r.fill);
    EXPECT_EQ(r.reward, 3.0);
    EXPECT_EQ(r.duration, 1.5);
    EXPECT_EQ(r.delay, 0.5);
    EXPECT_EQ(r.errorCode, -2);
    EXPECT_EQ(r.error, "none");
    EXPECT_EQ(r.currency, "gold");
    // Under "sdkboxads" the outer key becomes the unit and the inner key the name, so one unit
    // with two zones gives two entries, in the order of the text.
    ASSERT_EQ(set.sdkboxads.size(), 2u);
    EXPECT_EQ(set.sdkboxads[0].unit, "U");
    EXPECT_EQ(set.sdkboxads[0].name, "z1");
    EXPECT_EQ(set.sdkboxads[1].name, "z2");
    // z2 gives no position, which means the bottom, so top must be false.
    EXPECT_FALSE(set.sdkboxads[1].top);
}

TEST(AdConfigTest, RefusesMalformedFilesWithAReasonAndLeavesTheOutputAlone)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    // Each text is valid JSON, so it gets past the parser and fails on a rule of the format
    // itself. The last row shows that an ad inside a unit is named by both keys, as "U/z".
    const Case cases[] = {
        {"[1, 2]", "not a JSON object"},
        {R"({"admob": 5})", "\"admob\" is not an object"},
        {R"({"admob": {"a": 5}})", "ad \"a\" is not an object"},
        {R"({"admob": {"a": {"kind": "popup", "creative": "a.png"}}})", "\"kind\" must be banner, interstitial or rewarded"},
        {R"({"admob": {"a": {"kind": "banner"}}})", "\"creative\" must name an image"},
        {R"({"chartboost": {"a": {"kind": "banner", "creative": "a.png", "fill": "yes"}}})", "\"fill\" is not a boolean"},
        {R"({"chartboost": {"a": {"kind": "banner", "creative": "a.png", "delay": -1}}})", "must be numbers"},
        {R"({"chartboost": {"a": {"kind": "banner", "creative": "a.png", "width": "wide"}}})", "must be numbers"},
        {R"({"chartboost": {"a": {"kind": "banner", "creative": "a.png", "position": "left"}}})", "position top or bottom"},
        {R"({"sdkboxads": []})", "\"sdkboxads\" is not an object"},
        {R"({"sdkboxads": {"U": 1}})", "ad unit \"U\" is not an object"},
        {R"({"sdkboxads": {"": {}}})", "an ad unit has an empty name"},
        {R"({"sdkboxads": {"U": {"z": {"kind": "rewarded", "creative": 3}}}})", "ad \"U/z\""},
    };
    for (const Case& c : cases) {
        AdConfigSet set;
        // One ad is already in the set before the parse. A parser that cleared the set or added to
        // it before finding the error would change the size checked below.
        set.admob.resize(1);
        std::string error;
        EXPECT_FALSE(parseAdConfig(c.text, &set, &error)) << c.text;
        // The reason is only a part of the message, so the words around it may change without
        // breaking this test.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(set.admob.size(), 1u) << c.text;
    }
}

// Text that is not JSON says what the parser found and where.
TEST(AdConfigTest, TextThatIsNotJsonIsRefusedWithTheParsersErrorAndItsOffset)
{
    struct Case {
        std::string text;
        std::string reason;
    };
    // Offsets count from 0. The unfinished object is 33 characters long, so its error is at 33,
    // the end of the text. With brackets alone, offsets 0 to 31 open 32 levels and the one at 32
    // is refused. In the last row three objects are open before the first bracket at 65, so 29
    // brackets fit and the thirtieth, at 94, is refused.
    const Case cases[] = {
        {"", "not JSON at offset 0: The document is empty."},
        {R"({"admob": {"a": {"kind": "banner")",
         "not JSON at offset 33: Missing a comma or '}' after an object member."},
        {"{/* ads */ \"admob\": {}}", "not JSON at offset 1: Missing a name for object member."},
        {R"({"admob": {}} trailing)",
         "not JSON at offset 14: The document root must not be followed by other values."},
        // Far deeper than any configuration: refused where it passes the limit, without recursing.
        {std::string(200000, '[') + std::string(200000, ']'), "nested deeper than 32 levels at offset 32"},
        {R"({"admob": {"a": {"kind": "banner", "creative": "a.png", "extra": )" + std::string(40, '[') +
             std::string(40, ']') + "}}}",
         "nested deeper than 32 levels at offset 94"},
    };
    for (const Case& c : cases) {
        AdConfigSet set;
        set.admob.resize(1);
        std::string error;
        // Only the first 80 characters go into a failure message, as one row is 400,000 characters
        // long.
        EXPECT_FALSE(parseAdConfig(c.text, &set, &error)) << c.text.substr(0, 80);
        EXPECT_EQ(error, c.reason) << c.text.substr(0, 80);
        EXPECT_EQ(set.admob.size(), 1u);
    }
    // Nesting up to the limit is still read.
    AdConfigSet set;
    std::string error;
    // The outer object is the first level and the 31 arrays bring it to 32, exactly the limit. The
    // key "note" is no section, and the text is accepted with it.
    EXPECT_TRUE(parseAdConfig(R"({"admob": {}, "note": )" + std::string(31, '[') + std::string(31, ']') + "}", &set,
                              &error))
        << error;
}

} // namespace
} // namespace sdkbox::kit
