// Script text as native code reads it: UTF-16 with lone surrogates, symbols and BigInts.

#include "script/ScriptEngineFixture.h"

#include "scripting/script-engine/Conversions.h"

#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class StringConversionTest : public ScriptEngineTest {};

constexpr const char* kReplacement = "\xEF\xBF\xBD";

TEST_F(StringConversionTest, ALoneSurrogateReadsAsAReplacementCharacterAndTheRestIsKept)
{
    // The expected text is a std::string because one case holds a NUL: "a\0b" read as a plain C
    // string would stop after the a, so its length 3 is given. Surrogates in the wrong order, low
    // before high, do not pair and give two replacements, while a proper pair becomes one
    // four-byte character.
    const struct {
        const char* script;
        std::string expected;
    } cases[] = {
        {"'x\\ud800y'", std::string("x") + kReplacement + "y"},
        {"'x\\udc00y'", std::string("x") + kReplacement + "y"},
        {"'\\udbff\\ud800z'", std::string(kReplacement) + kReplacement + "z"},
        {"'end\\ud83d'", std::string("end") + kReplacement},
        {"'\\ude00\\ud83d'", std::string(kReplacement) + kReplacement},
        {"'pair \\ud83d\\ude00 kept'", "pair \xF0\x9F\x98\x80 kept"},
        {"'caf\\u00e9 \\u4e2d'", "caf\xC3\xA9 \xE4\xB8\xAD"},
        {"'a\\u0000b'", std::string("a\0b", 3)},
        {"['x\\ud800y', 2]", std::string("x") + kReplacement + "y,2"},
        {"({toString: function () { return 'o\\udfffk'; }})", std::string("o") + kReplacement + "k"},
    };
    for (const auto& c : cases) {
        std::string out;
        // Arrays and objects are read through the text script gives them: the array arrives joined
        // with a comma, the object through its own toString.
        EXPECT_TRUE(seval_to_std_string(evalValue(c.script), &out)) << c.script;
        EXPECT_EQ(out, c.expected) << c.script;
    }
    // Back in script the replacement character stands where the surrogate was.
    se::Value text;
    ASSERT_TRUE(std_string_to_seval(std::string("x") + kReplacement + "y", &text));
    global()->setProperty("readBack", text);
    EXPECT_EQ(evalValue("readBack === 'x\\ufffdy'").toBoolean(), true);
    // Property names read the same way.
    std::vector<std::string> keys;
    ASSERT_TRUE(evalValue("({'k\\ud800': 1})").toObject()->getAllKeys(&keys));
    EXPECT_EQ(keys, std::vector<std::string>{std::string("k") + kReplacement});
}

// A symbol has no text (script throws converting one); a BigInt has its digits.
TEST_F(StringConversionTest, ASymbolHasNoTextAndABigIntHasItsDigits)
{
    const struct {
        const char* script;
        bool ok;
        const char* expected;
    } cases[] = {
        {"Symbol('s')", false, ""},
        {"Object(Symbol('s'))", false, ""},
        {"10n", true, "10"},
        {"-12345678901234567890n", true, "-12345678901234567890"},
    };
    for (const auto& c : cases) {
        // The text starts non-empty and ok starts as the opposite of the expected result, so the
        // checks fail if the lambda never runs or if a refused conversion leaves the old text in
        // place.
        std::string out = "before";
        bool ok = !c.ok;
        captureOutput([&] { ok = seval_to_std_string(evalValue(c.script), &out); });
        EXPECT_EQ(ok, c.ok) << c.script;
        EXPECT_EQ(out, c.expected) << c.script;
    }
    // Neither passes for undefined any more.
    std::map<std::string, std::string> map = {{"kept", "x"}};
    // The value under a could be converted and kept was there before, yet one symbol fails the
    // whole map and leaves it empty rather than half filled.
    captureOutput([&] { EXPECT_FALSE(seval_to_std_map_string_string(evalValue("({a: 'b', s: Symbol()})"), &map)); });
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(seval_to_std_map_string_string(evalValue("({n: 7n})"), &map));
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"n", "7"}}));
    std::vector<std::string> strings;
    // One symbol among the elements fails the whole vector as well; what the vector then holds is
    // not checked.
    EXPECT_FALSE(seval_to_std_vector_string(evalValue("['a', Symbol()]"), &strings));
    EXPECT_FALSE(evalValue("Symbol('s')").isUndefined());
}

} // namespace
} // namespace qf::test
