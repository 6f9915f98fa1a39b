// qf.PlistParser: property-list text in, script values out, and hostile text that cannot change
// the shape of what comes out.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

// Feeds property-list text to the parser from script and compares the JSON of the result. Tables
// of cases cover the accepted value types, malformed lists, and text containing quotes and
// brackets that must remain plain text. Each list is written as a script literal, so escapes pass
// through C++ first and script second. The last test checks the shared parser object and its
// arguments.
class PlistParserBindingTest : public BindingsTest {
protected:
    // The JSON of parse(text) for a list given as script source text.
    static std::string parsed(const std::string& listSource)
    {
        // The source is inserted as it stands, so callers must include the script quotes around
        // the list.
        return json("qf.PlistParser.getInstance().parse(" + listSource + ")");
    }
};

TEST_F(PlistParserBindingTest, ListsBecomeScriptValues)
{
    // An unknown element such as date is skipped: in the first date case the key n goes on to take
    // the 3. In the second, d meets another key before any value, so the whole list gives null.
    // Numbers may have spaces around them, but 007, nan and 1e999 are refused.
    const struct {
        const char* list;
        const char* value;
    } cases[] = {
        {"'<plist><dict><key>a</key><integer>1</integer><key>b</key><array><string>x</string><true/></array></dict></plist>'",
         "{\"a\":1,\"b\":[\"x\",true]}"},
        {"'<dict></dict>'", "{}"},
        {"'<plist><array/></plist>'", "[]"},
        {"'<array><string>x</string></array>'", "[\"x\"]"},
        {"'<array><real>1.5</real><integer> -2 </integer><false></false><true></true></array>'", "[1.5,-2,false,true]"},
        {"'<array><string>two\\nwords</string></array>'", "[\"two words\"]"},
        {"'<dict><key>n</key><date>2020</date><integer>3</integer></dict>'", "{\"n\":3}"},
        {"'<dict><key>d</key><date>2020</date><key>n</key><integer>3</integer></dict>'", "null"},
        {"'<plist><string>top</string></plist>'", "\"top\""},
        {"'<array><integer>007</integer></array>'", "null"},
        {"'<array><real>nan</real></array>'", "null"},
        {"'<array><real>1e999</real></array>'", "null"},
        {"'<dict><key>a</key></dict>'", "null"},
        {"'<array><key>a</key></array>'", "null"},
        {"'<dict><string>a</string></dict>'", "null"},
        {"'<array/><array/>'", "null"},
        {"'<array><string>a<dict/></string></array>'", "null"},
        {"'<array><string>unclosed'", "null"},
        {"''", "null"},
        {"'not xml'", "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.list), c.value) << c.list;
    }
}

TEST_F(PlistParserBindingTest, TextsCannotChangeTheShapeOfTheResult)
{
    // In the second case C++ turns the literal into two backslashes, a quote and a bracket; script
    // reduces that to one backslash, a quote and a bracket. The JSON must then escape the
    // backslash and the quote, leaving one string in one array.
    const struct {
        const char* list;
        const char* value;
    } cases[] = {
        {"'<dict><key>a\",\"admin\":true,\"b</key><string>x</string></dict>'",
         "{\"a\\\",\\\"admin\\\":true,\\\"b\":\"x\"}"},
        {"'<array><string>\\\\\"]</string></array>'", "[\"\\\\\\\"]\"]"},
        {"'<array><string>tab\\there&#1;</string></array>'", "[\"tab\\there\\u0001\"]"},
        {"'<array><integer>1,\"x\":{</integer></array>'", "null"},
        {"'<array><real>1]</real></array>'", "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.list), c.value) << c.list;
    }
}

TEST_F(PlistParserBindingTest, OneParserObjectServesEveryCaller)
{
    EXPECT_TRUE(eval("var p = qf.PlistParser.getInstance(); p === qf.PlistParser.getInstance()"
                     " && p instanceof qf.PlistParser && p.init('UTF-8') === true")
                    .toBoolean());
    // The assignment still completes after the error, so r exists and holds undefined.
    const std::string text = printed("globalThis.r = qf.PlistParser.getInstance().parse();");
    EXPECT_TRUE(contains(text, "js_PlistParser_parse : wrong number of arguments: 0, was expecting 1")) << text;
    EXPECT_EQ(json("r"), "undefined");
    // A number is an accepted argument that merely fails to parse, so it gives null, unlike a
    // missing argument.
    EXPECT_EQ(json("qf.PlistParser.getInstance().parse(5)"), "null");
}

} // namespace
} // namespace qf::test
