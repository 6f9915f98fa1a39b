/*
 * Checks the conversions between script values and native types in both directions: numbers,
 * booleans, strings, small records, matrices, containers and byte buffers. Readers are fed the
 * result of a script expression, and writers are checked natively or by publishing their result as
 * a global and letting script describe it. Output variables mostly start with a value that differs
 * from the expected one, so a reader that returns without writing is caught. The failure cases pin
 * down both the false result and the default left in the output.
 */
#include "script/ScriptEngineFixture.h"

#include "scripting/script-engine/Conversions.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class ConversionsBasicTest : public ScriptEngineTest {
protected:
    // "name=value" for each enumerable property in order, values as the script prints them.
    std::string describe(const se::Value& value)
    {
        // Script can reach the value only through a global. The name is reused, so each call
        // replaces the value of the one before.
        global()->setProperty("__described", value);
        se::Value text;
        // This function returns a value, so a fatal ASSERT cannot be used in it. If the script
        // fails, the empty string returned below makes the caller's comparison fail as well.
        EXPECT_TRUE(eval("Object.keys(__described).map(function(k) { return k + '=' + __described[k]; }).join(' ')",
                         &text));
        return text.isString() ? text.toString() : std::string();
    }

    // One row for an integer reader. The expected number also holds when ok is false, since a
    // refused value must still leave 0 behind.
    template <typename Integer>
    struct IntegerCase {
        const char* script;
        Integer expected;
        bool ok;
    };

    template <typename Integer>
    void expectIntegerReader(bool (*reader)(const se::Value&, Integer*), std::initializer_list<IntegerCase<Integer>> cases)
    {
        for (const IntegerCase<Integer>& c : cases) {
            // 123 is not expected by any row, so a reader that leaves its output alone cannot pass
            // by accident.
            Integer out = 123;
            EXPECT_EQ(reader(evalValue(c.script), &out), c.ok) << c.script;
            EXPECT_EQ(out, c.expected) << c.script;
        }
    }
};

TEST_F(ConversionsBasicTest, AcceptNumbersAndBooleansOnly)
{
    // Fractions are cut toward zero, so -3.9 gives -3 and not -4. Numbers beyond the range stop at
    // its ends, NaN gives 0 and still counts as success, and booleans read as 1 and 0. Text, null,
    // undefined and objects are refused.
    expectIntegerReader<int32_t>(seval_to_int32,
                                 {{"true", 1, true},
                                  {"false", 0, true},
                                  {"3.9", 3, true},
                                  {"-3.9", -3, true},
                                  {"1e12", INT32_MAX, true},
                                  {"-1e12", INT32_MIN, true},
                                  {"NaN", 0, true},
                                  {"'5'", 0, false},
                                  {"null", 0, false},
                                  {"undefined", 0, false},
                                  {"({})", 0, false}});
    // The unsigned reader stops at its lower end as well: -1 gives 0 and does not wrap to the
    // largest value.
    expectIntegerReader<uint32_t>(seval_to_uint32,
                                  {{"-1", 0, true}, {"4294967295", UINT32_MAX, true}, {"true", 1, true}, {"'1'", 0, false}});
    // The 16-bit readers wrap where the 32-bit ones stop at the limit: 70000 - 65536 = 4464.
    expectIntegerReader<int16_t>(seval_to_int16, {{"70000", 4464, true}, {"-2", -2, true}, {"[]", 0, false}});
    expectIntegerReader<uint16_t>(seval_to_uint16, {{"70000", 4464, true}, {"true", 1, true}, {"null", 0, false}});
    // Likewise for 8 bits, 300 - 256 = 44, which fits both the signed and the unsigned type.
    expectIntegerReader<int8_t>(seval_to_int8, {{"300", 44, true}, {"-100", -100, true}, {"'a'", 0, false}});
    expectIntegerReader<uint8_t>(seval_to_uint8, {{"300", 44, true}, {"255", 255, true}, {"false", 0, true}});
}

TEST_F(ConversionsBasicTest, LongReadersUseTheWholeWidthOfLong)
{
    // These rows need a 64-bit long, since 1e12 and -2^53 do not fit in 32 bits. Unlike the 32-bit
    // reader, this one refuses booleans.
    expectIntegerReader<long>(seval_to_long,
                              {{"1e12", 1000000000000L, true},
                               {"-9007199254740992", -9007199254740992L, true},
                               {"1e300", LONG_MAX, true},
                               {"-1e300", LONG_MIN, true},
                               {"NaN", 0, true},
                               {"true", 0, false},
                               {"'7'", 0, false}});
    // 4294967296 is 2^32, the first value that would turn into 0 if it passed through 32 bits.
    // 1e20 lies above the 64-bit range and stops at ULONG_MAX, while -5 stops at 0.
    expectIntegerReader<unsigned long>(seval_to_ulong,
                                       {{"4294967296", 4294967296UL, true},
                                        {"-5", 0, true},
                                        {"1e20", ULONG_MAX, true},
                                        {"true", 0, false}});
}

TEST_F(ConversionsBasicTest, FloatingReadersTakeNumbersOnly)
{
    // Starting from 9 makes the outcome of a refusal visible: the output becomes 0 and does not
    // keep its old value.
    float f = 9.0f;
    EXPECT_TRUE(seval_to_float(evalValue("2.5"), &f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(seval_to_float(evalValue("true"), &f));
    EXPECT_EQ(f, 0.0f);
    double d = 9.0;
    EXPECT_TRUE(seval_to_double(evalValue("0.1"), &d));
    // The comparison is exact, so the number must not pass through a float on its way, which would
    // change 0.1.
    EXPECT_EQ(d, 0.1);
    EXPECT_FALSE(seval_to_double(evalValue("'0.1'"), &d));
    EXPECT_EQ(d, 0.0);
}

TEST_F(ConversionsBasicTest, BooleanReaderNeverFails)
{
    // The rules differ from script's own truthiness in one place: 0.5 is true in script but reads
    // as false here. For text only the empty string is false, so '0' is true, and arrays and
    // objects are true even when empty.
    const struct {
        const char* script;
        bool expected;
    } cases[] = {
        {"0.5", false}, {"2", true},       {"0", false},  {"''", false},        {"'0'", true},
        {"[]", true},   {"({})", true},    {"true", true}, {"false", false},    {"null", false},
        {"undefined", false}, {"-1", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a reader that writes nothing fails in
        // each row.
        bool out = !c.expected;
        EXPECT_TRUE(seval_to_boolean(evalValue(c.script), &out)) << c.script;
        EXPECT_EQ(out, c.expected) << c.script;
    }
}

TEST_F(ConversionsBasicTest, StringReaderGivesTheTextOfAnyValue)
{
    // Whole numbers print without decimals, while fractions get six digits, so 2.5 becomes
    // 2.500000 and not script's own 2.5. Arrays and objects give the text script would make of
    // them, and null and undefined give their names.
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"3", "3"}, {"2.5", "2.500000"}, {"true", "true"}, {"'hi'", "hi"}, {"null", "null"}, {"undefined", "undefined"},
        {"[1, 2]", "1,2"}, {"({})", "[object Object]"},
    };
    for (const auto& c : cases) {
        std::string out = "before";
        EXPECT_TRUE(seval_to_std_string(evalValue(c.script), &out));
        EXPECT_EQ(out, c.expected) << c.script;
    }
}

TEST_F(ConversionsBasicTest, WideIntegersKeepTheirHighBits)
{
    // Chosen to break any step through 32 bits: 2^32 + 5 would shrink to 5, and 2^31 would turn
    // negative as a signed int. None goes beyond 2^53 in size, up to which a double holds each
    // integer exactly, so the comparisons below can be exact too.
    const long long values[] = {(1LL << 32) + 5, 1LL << 31, -(1LL << 40) - 3, (1LL << 53), -(1LL << 53) + 1};
    for (const long long v : values) {
        se::Value out;
        EXPECT_TRUE(longlong_to_seval(v, &out));
        ASSERT_TRUE(out.isNumber());
        EXPECT_EQ(out.toNumber(), static_cast<double>(v)) << v;
        const long asLong = static_cast<long>(v);
        EXPECT_TRUE(long_to_seval(asLong, &out));
        EXPECT_EQ(out.toNumber(), static_cast<double>(v)) << v;
        const ssize_t asSize = static_cast<ssize_t>(v);
        EXPECT_TRUE(ssize_to_seval(asSize, &out));
        EXPECT_EQ(out.toNumber(), static_cast<double>(v)) << v;
    }
    se::Value out;
    EXPECT_TRUE(ulong_to_seval(1UL << 40, &out));
    EXPECT_EQ(out.toNumber(), 1099511627776.0);

    // The value survives the trip through the script machine.
    longlong_to_seval((1LL << 32) + 5, &out);
    // Strict equality in script confirms the number itself: 4294967296 + 5 = 4294967301.
    global()->setProperty("wide", out);
    EXPECT_TRUE(evalValue("wide === 4294967301").toBoolean());
}

TEST_F(ConversionsBasicTest, NarrowNumbersAndStringsReachScriptAsThemselves)
{
    se::Value out;
    EXPECT_TRUE(int8_to_seval(int8_t(-5), &out));
    EXPECT_EQ(out.toNumber(), -5);
    // The signedness must survive the widening: 250 read as a signed byte would be -6, and
    // 4000000000 below would be negative as a signed 32-bit number.
    EXPECT_TRUE(uint8_to_seval(uint8_t(250), &out));
    EXPECT_EQ(out.toNumber(), 250);
    EXPECT_TRUE(int16_to_seval(int16_t(-30000), &out));
    EXPECT_EQ(out.toNumber(), -30000);
    EXPECT_TRUE(uint32_to_seval(4000000000u, &out));
    EXPECT_EQ(out.toNumber(), 4000000000.0);
    EXPECT_TRUE(float_to_seval(0.25f, &out));
    EXPECT_EQ(out.toNumber(), 0.25);
    EXPECT_TRUE(boolean_to_seval(true, &out));
    EXPECT_TRUE(out.isBoolean() && out.toBoolean());
    // The last two bytes are the UTF-8 form of a single character. Five bytes in must therefore be
    // four characters in script, where a byte-by-byte copy would give a length of 5.
    EXPECT_TRUE(std_string_to_seval("caf\xc3\xa9", &out));
    global()->setProperty("text", out);
    EXPECT_EQ(evalValue("text.length").toInt32(), 4);
}

TEST_F(ConversionsBasicTest, RecordsReadFromScript)
{
    qf::Vec2 vec2(9, 9);
    EXPECT_TRUE(seval_to_Vec2(evalValue("({x: 1.5, y: -2})"), &vec2));
    EXPECT_EQ(vec2.x, 1.5f);
    EXPECT_EQ(vec2.y, -2.0f);
    EXPECT_TRUE(seval_to_Vec2(evalValue("Object.create({x: 3, y: 4})"), &vec2)) << "inherited properties count";
    EXPECT_EQ(vec2.x, 3.0f);

    qf::Vec3 vec3;
    EXPECT_TRUE(seval_to_Vec3(evalValue("({x: 1, y: 2, z: 3})"), &vec3));
    EXPECT_EQ(vec3.z, 3.0f);

    qf::Size size;
    EXPECT_TRUE(seval_to_Size(evalValue("({width: 10, height: 20})"), &size));
    EXPECT_EQ(size, qf::Size(10, 20));

    qf::Rect rect;
    EXPECT_TRUE(seval_to_Rect(evalValue("({x: 1, y: 2, width: 3, height: 4})"), &rect));
    EXPECT_EQ(rect.origin.x, 1.0f);
    EXPECT_EQ(rect.size.height, 4.0f);

    qf::Color3B color3;
    // Colour channels follow two rules at once: 300 wraps to 300 - 256 = 44, while -1 stops at 0.
    // A negative channel therefore does not become 255.
    EXPECT_TRUE(seval_to_Color3B(evalValue("({r: 300, g: -1, b: 255})"), &color3));
    EXPECT_EQ(color3, qf::Color3B(44, 0, 255));

    qf::Color4B color4;
    // 256 is one past the largest alpha and wraps to 0, turning the colour fully transparent and
    // not opaque.
    EXPECT_TRUE(seval_to_Color4B(evalValue("({r: 1, g: 2, b: 3, a: 256})"), &color4));
    EXPECT_EQ(color4, qf::Color4B(1, 2, 3, 0));

    qf::Color4F color4f;
    // Script channels run to 255 and native ones to 1, so the reader divides: 51 / 255 = 0.2.
    EXPECT_TRUE(seval_to_Color4F(evalValue("({r: 255, g: 0, b: 51, a: 255})"), &color4f));
    EXPECT_EQ(color4f, qf::Color4F(1.0f, 0.0f, 0.2f, 1.0f));

    qf::BlendFunc blend;
    EXPECT_TRUE(seval_to_blendfunc(evalValue("({src: 770, dst: 771})"), &blend));
    EXPECT_EQ(blend, qf::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // A boolean is accepted as a factor and reads as 1, which together with 0 equals DISABLE. Text
    // is refused, as the malformed cases below show.
    EXPECT_TRUE(seval_to_blendfunc(evalValue("({src: true, dst: 0})"), &blend));
    EXPECT_EQ(blend, qf::BlendFunc::DISABLE);
}

// Every record conversion gives its default for a value of the wrong shape.
TEST_F(ConversionsBasicTest, MalformedRecordsGiveTheirDefaults)
{
    // The last two are objects but lack the named properties. An array is not read by position,
    // even with four numbers in it.
    const char* const notRecords[] = {"5", "'x'", "true", "null", "undefined", "({})", "[1, 2, 3, 4]"};
    for (const char* script : notRecords) {
        const se::Value v = evalValue(script);
        // Each output starts away from its default, so the checks after the calls prove that a
        // refused value resets it and does not leave it as it was.
        qf::Vec2 vec2(1, 1);
        qf::Vec3 vec3(1, 1, 1);
        qf::Size size(1, 1);
        qf::Rect rect(1, 1, 1, 1);
        qf::Color3B color3(1, 1, 1);
        qf::Color4B color4(1, 1, 1, 1);
        qf::Color4F color4f(0.5f, 0.5f, 0.5f, 0.5f);
        qf::BlendFunc blend{7, 7};
        EXPECT_FALSE(seval_to_Vec2(v, &vec2)) << script;
        EXPECT_FALSE(seval_to_Vec3(v, &vec3)) << script;
        EXPECT_FALSE(seval_to_Size(v, &size)) << script;
        EXPECT_FALSE(seval_to_Rect(v, &rect)) << script;
        EXPECT_FALSE(seval_to_Color3B(v, &color3)) << script;
        EXPECT_FALSE(seval_to_Color4B(v, &color4)) << script;
        EXPECT_FALSE(seval_to_Color4F(v, &color4f)) << script;
        EXPECT_FALSE(seval_to_blendfunc(v, &blend)) << script;
        EXPECT_TRUE(vec2.isZero());
        EXPECT_EQ(vec3.x + vec3.y + vec3.z, 0.0f);
        EXPECT_EQ(size, qf::Size::ZERO);
        EXPECT_EQ(rect.origin.x + rect.origin.y + rect.size.width + rect.size.height, 0.0f);
        EXPECT_EQ(color3, qf::Color3B::BLACK);
        // The default colour is opaque black, not all zeros: alpha is 255 in bytes here and 1 in
        // the float colour below.
        EXPECT_EQ(color4, qf::Color4B(0, 0, 0, 255));
        EXPECT_EQ(color4f, qf::Color4F(0, 0, 0, 1));
        EXPECT_EQ(blend, qf::BlendFunc::DISABLE);
    }

    // One property missing or not a number is enough.
    qf::Vec2 vec2(1, 1);
    // x is valid here, yet the whole vector is reset. A reader must not leave a record half
    // filled, with x = 1 from script and y from before.
    EXPECT_FALSE(seval_to_Vec2(evalValue("({x: 1, y: '2'})"), &vec2));
    EXPECT_TRUE(vec2.isZero());
    qf::Rect rect(1, 1, 1, 1);
    EXPECT_FALSE(seval_to_Rect(evalValue("({x: 1, y: 2, width: 3})"), &rect));
    EXPECT_EQ(rect.origin.x + rect.size.width, 0.0f);
    qf::Color3B color3(1, 1, 1);
    EXPECT_FALSE(seval_to_Color3B(evalValue("({r: 1, g: 2})"), &color3));
    EXPECT_EQ(color3, qf::Color3B::BLACK);
    // Alpha is required for a four-channel colour: leaving it out is as much an error as giving it
    // as text, and neither falls back to opaque while keeping the other channels.
    const char* const withoutAlpha[] = {"({r: 1, g: 2, b: 3})", "({r: 1, g: 2, b: 3, a: '4'})"};
    for (const char* script : withoutAlpha) {
        qf::Color4B color4(1, 1, 1, 1);
        EXPECT_FALSE(seval_to_Color4B(evalValue(script), &color4)) << script;
        EXPECT_EQ(color4, qf::Color4B(0, 0, 0, 255));
    }
    qf::BlendFunc blend{7, 7};
    EXPECT_FALSE(seval_to_blendfunc(evalValue("({src: 1})"), &blend));
    EXPECT_EQ(blend, qf::BlendFunc::DISABLE);
    // The refusal above already left DISABLE in the output, so it is set to something else again
    // before the next one is judged.
    blend = {7, 7};
    EXPECT_FALSE(seval_to_blendfunc(evalValue("({src: 'one', dst: 1})"), &blend)) << "a text is not a factor";
    EXPECT_EQ(blend, qf::BlendFunc::DISABLE);
}

TEST_F(ConversionsBasicTest, RecordsWrittenToScriptHaveTheirPropertiesInOrder)
{
    // One value receives each result in turn, so every conversion has to replace the object left
    // by the one before.
    se::Value out;
    ASSERT_TRUE(Vec2_to_seval(qf::Vec2(1.5f, -2), &out));
    EXPECT_TRUE(out.isAutoRooted()) << "the new object is rooted while only native code holds it";
    EXPECT_EQ(describe(out), "x=1.5 y=-2");
    ASSERT_TRUE(Size_to_seval(qf::Size(3, 4), &out));
    EXPECT_EQ(describe(out), "width=3 height=4");
    ASSERT_TRUE(Rect_to_seval(qf::Rect(1, 2, 3, 4), &out));
    EXPECT_EQ(describe(out), "x=1 y=2 width=3 height=4");
    // A three-channel colour still reaches script with an alpha, fixed at 255, so script code can
    // treat both kinds of colour alike.
    ASSERT_TRUE(Color3B_to_seval(qf::Color3B(1, 2, 3), &out));
    EXPECT_EQ(describe(out), "r=1 g=2 b=3 a=255");
    ASSERT_TRUE(Color4B_to_seval(qf::Color4B(1, 2, 3, 4), &out));
    EXPECT_EQ(describe(out), "r=1 g=2 b=3 a=4");
    // Channels are scaled by 255 and not rounded, so 0.5 arrives as 127.5. Rounding here would
    // lose precision on the way back.
    ASSERT_TRUE(Color4F_to_seval(qf::Color4F(1.0f, 0.5f, 0.0f, 1.0f), &out));
    EXPECT_EQ(describe(out), "r=255 g=127.5 b=0 a=255") << "script colours run from 0 to 255";
    ASSERT_TRUE(AffineTransform_to_seval(qf::AffineTransform(1, 2, 3, 4, 5, 6), &out));
    // The order of the names is checked along with the values, since describe lists the keys as
    // they were added.
    EXPECT_EQ(describe(out), "a=1 b=2 c=3 d=4 tx=5 ty=6");
    ASSERT_TRUE(blendfunc_to_seval(qf::BlendFunc::ALPHA_PREMULTIPLIED, &out));
    EXPECT_EQ(describe(out), "src=1 dst=771");
}

TEST_F(ConversionsBasicTest, RecordsSurviveARoundTrip)
{
    // The last row comes close to both ends of the float range. Each float fits exactly into a
    // script number, so the comparison needs no tolerance.
    const qf::Vec2 vec2s[] = {{0, 0}, {1.25f, -7.5f}, {1e-30f, 3e38f}};
    for (const qf::Vec2& v : vec2s) {
        se::Value script;
        qf::Vec2 back;
        ASSERT_TRUE(Vec2_to_seval(v, &script));
        ASSERT_TRUE(seval_to_Vec2(script, &back));
        EXPECT_EQ(back.x, v.x);
        EXPECT_EQ(back.y, v.y);
    }
    const qf::Rect rects[] = {{0, 0, 0, 0}, {-1.5f, 2.25f, 100, 0.125f}};
    for (const qf::Rect& v : rects) {
        se::Value script;
        qf::Rect back;
        ASSERT_TRUE(Rect_to_seval(v, &script));
        ASSERT_TRUE(seval_to_Rect(script, &back));
        EXPECT_EQ(back.origin.x, v.origin.x);
        EXPECT_EQ(back.size, v.size);
    }
    const qf::Color4B color4bs[] = {{0, 0, 0, 0}, {255, 128, 1, 254}};
    for (const qf::Color4B& v : color4bs) {
        se::Value script;
        qf::Color4B back;
        ASSERT_TRUE(Color4B_to_seval(v, &script));
        ASSERT_TRUE(seval_to_Color4B(script, &back));
        EXPECT_EQ(back, v);
        qf::Color3B back3;
        // Dropping the alpha natively and writing the colour adds a = 255 in script, which the
        // three-channel reader has to ignore.
        ASSERT_TRUE(Color3B_to_seval(qf::Color3B(v), &script));
        ASSERT_TRUE(seval_to_Color3B(script, &back3));
        EXPECT_EQ(back3, qf::Color3B(v));
    }
    // Each channel is multiplied by 255 on the way out and divided on the way back. Values such as
    // 1/3 and 1e-7 are there because they have no exact binary form, and the result must still
    // compare equal.
    const qf::Color4F color4fs[] = {
        {0, 0, 0, 0}, {1, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, {1.0f / 3.0f, 2.0f / 255.0f, 0.999999f, 1e-7f},
        {0.5f, 0.25f, 0.75f, 0.003921569f},
    };
    for (const qf::Color4F& v : color4fs) {
        se::Value script;
        qf::Color4F back;
        ASSERT_TRUE(Color4F_to_seval(v, &script));
        ASSERT_TRUE(seval_to_Color4F(script, &back));
        EXPECT_EQ(back, v) << v.r << " " << v.g << " " << v.b << " " << v.a;
    }
    // 0xffffffff does not fit a signed 32-bit integer, so the factors have to travel as unsigned
    // numbers or the last row comes back different.
    const qf::BlendFunc blends[] = {qf::BlendFunc::DISABLE, qf::BlendFunc::ADDITIVE, {0xffffffffu, 0}};
    for (const qf::BlendFunc& v : blends) {
        se::Value script;
        qf::BlendFunc back;
        ASSERT_TRUE(blendfunc_to_seval(v, &script));
        ASSERT_TRUE(seval_to_blendfunc(script, &back));
        EXPECT_EQ(back, v);
    }
}

TEST_F(ConversionsBasicTest, MatrixTravelsAsSixteenNumbersInStorageOrder)
{
    qf::Mat4 matrix;
    for (int i = 0; i < 16; ++i) {
        // Each cell gets a value of its own, so swapped rows and columns would show. Cell 12 holds
        // 12 * 1.5 - 3 = 15, the number script looks for below, and all are multiples of one half,
        // which floats hold exactly.
        matrix.m[i] = static_cast<float>(i) * 1.5f - 3.0f;
    }
    se::Value script;
    ASSERT_TRUE(Mat4_to_seval(matrix, &script));
    global()->setProperty("matrix", script);
    EXPECT_TRUE(evalValue("Array.isArray(matrix) && matrix.length === 16 && matrix[12] === 15").toBoolean());

    // The identity has 1 in cell 0 where the source has -3, so a reader that fills nothing cannot
    // pass.
    qf::Mat4 back = qf::Mat4::IDENTITY;
    ASSERT_TRUE(seval_to_Mat4(script, &back));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(back.m[i], matrix.m[i]) << i;
    }
}

TEST_F(ConversionsBasicTest, MalformedMatrixGivesTheIdentity)
{
    // Real arrays with wrong contents are reported: the first is one element short, and the second
    // has a text at index 5, the index its message names. Values that are not arrays, among them
    // an object that merely has a length of 16, are refused without output.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]", "Array length error: 15, was expecting 16\n"},
        {"[1,2,3,4,5,'6',7,8,9,10,11,12,13,14,15,16]", "5, not supported type in matrix\n"},
        {"({length: 16})", ""},
        {"7", ""},
        {"null", ""},
    };
    for (const auto& c : cases) {
        const se::Value v = evalValue(c.script);
        qf::Mat4 matrix;
        // Spoils one cell so that the comparison with the identity proves the reader resets the
        // matrix when it fails.
        matrix.m[0] = 42.0f;
        bool ok = true;
        const std::string output = captureOutput([&] { ok = seval_to_Mat4(v, &matrix); });
        EXPECT_FALSE(ok) << c.script;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(matrix.m[i], qf::Mat4::IDENTITY.m[i]) << c.script;
        }
        if (*c.message) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // the prefix. What stands between the brackets is left unchecked, and the next line
            // picks up after the closing one.
            EXPECT_EQ(output.rfind("[ERROR] (", 0), 0u) << output;
            EXPECT_NE(output.find(std::string("): ") + c.message), std::string::npos) << output;
        } else {
            EXPECT_EQ(output, "") << c.script;
        }
    }
}

TEST_F(ConversionsBasicTest, StringVectorsAndMaps)
{
    // A successful read appends to what the vector holds, so "kept" stays in front. A failed one
    // empties it completely, including elements from before the call, not just those it added
    // itself.
    std::vector<std::string> strings = {"kept"};
    EXPECT_TRUE(seval_to_std_vector_string(evalValue("['a', 'b']"), &strings));
    EXPECT_EQ(strings, (std::vector<std::string>{"kept", "a", "b"}));
    EXPECT_FALSE(seval_to_std_vector_string(evalValue("['a', 1]"), &strings));
    EXPECT_TRUE(strings.empty());
    strings = {"x"};
    EXPECT_FALSE(seval_to_std_vector_string(evalValue("'ab'"), &strings));
    EXPECT_TRUE(strings.empty());

    std::vector<qf::Vec2> points;
    EXPECT_TRUE(seval_to_std_vector_Vec2(evalValue("[{x: 1, y: 2}, {x: 3, y: 4}]"), &points));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].y, 4.0f);
    // The first point is valid, but the second lacks y, and one bad element discards the whole
    // list.
    EXPECT_FALSE(seval_to_std_vector_Vec2(evalValue("[{x: 1, y: 2}, {x: 3}]"), &points));
    EXPECT_TRUE(points.empty());

    // The map differs from the vector in two ways. A key already present keeps its old value, so a
    // stays "old" although script has 1, and values that are not text are converted, so true
    // becomes "true".
    std::map<std::string, std::string> map = {{"a", "old"}};
    EXPECT_TRUE(seval_to_std_map_string_string(evalValue("({a: 1, b: true, c: 'x'})"), &map));
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"a", "old"}, {"b", "true"}, {"c", "x"}}));
    // null counts as an empty map: the read succeeds and clears the entries. The number 5 below
    // clears them too but is an error.
    EXPECT_TRUE(seval_to_std_map_string_string(evalValue("null"), &map));
    EXPECT_TRUE(map.empty());
    map = {{"a", "b"}};
    EXPECT_FALSE(seval_to_std_map_string_string(evalValue("5"), &map));
    EXPECT_TRUE(map.empty());

    se::Value out;
    ASSERT_TRUE(std_vector_string_to_seval({"a", "", "c"}, &out));
    global()->setProperty("strings", out);
    EXPECT_EQ(evalValue("JSON.stringify(strings)").toString(), "[\"a\",\"\",\"c\"]");
    ASSERT_TRUE(std_vector_float_to_seval({0.5f, -1.0f}, &out));
    global()->setProperty("floats", out);
    EXPECT_EQ(evalValue("JSON.stringify(floats)").toString(), "[0.5,-1]");
    // An empty list must reach script as a real, empty array and not as undefined or null.
    ASSERT_TRUE(std_vector_float_to_seval({}, &out));
    global()->setProperty("floats", out);
    EXPECT_EQ(evalValue("JSON.stringify(floats)").toString(), "[]");
}

TEST_F(ConversionsBasicTest, BytesTravelAsUint8Arrays)
{
    qf::Data data;
    ASSERT_TRUE(seval_to_Data(evalValue("new Uint8Array([1, 2, 255])"), &data));
    ASSERT_EQ(data.getSize(), 3);
    EXPECT_EQ(data.getBytes()[2], 255);
    // One 16-bit element gives two bytes. Only the size is checked, because the order of the bytes
    // depends on the machine.
    ASSERT_TRUE(seval_to_Data(evalValue("new Uint16Array([0x0102])"), &data)) << "any typed array gives its bytes";
    EXPECT_EQ(data.getSize(), 2);
    // A plain array of numbers is not taken for bytes, and the refusal also drops the two bytes
    // left from the read before.
    EXPECT_FALSE(seval_to_Data(evalValue("[1, 2]"), &data));
    EXPECT_TRUE(data.isNull());
    EXPECT_FALSE(seval_to_Data(evalValue("'abc'"), &data));

    const unsigned char bytes[] = {0, 7, 128, 255};
    // Includes 0 and values above 127, so a copy that stops at a zero byte or treats bytes as
    // signed would show in the joined text below.
    data.copy(bytes, sizeof(bytes));
    se::Value out;
    ASSERT_TRUE(Data_to_seval(data, &out));
    global()->setProperty("bytes", out);
    EXPECT_EQ(evalValue("bytes instanceof Uint8Array ? Array.prototype.join.call(bytes) : ''").toString(), "0,7,128,255");
    qf::Data back;
    ASSERT_TRUE(seval_to_Data(out, &back));
    ASSERT_EQ(back.getSize(), 4);
    EXPECT_EQ(back.getBytes()[3], 255);

    // Data without a buffer still becomes a typed array of length 0, so script can read its length
    // without checking for null first.
    ASSERT_TRUE(Data_to_seval(qf::Data(), &out));
    global()->setProperty("bytes", out);
    EXPECT_TRUE(evalValue("bytes instanceof Uint8Array && bytes.length === 0").toBoolean());
}

} // namespace
} // namespace qf::test
