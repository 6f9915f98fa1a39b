// String arguments whose conversion fails (a symbol, whose text script cannot make, or an object
// whose toString throws): the binding reports its argument error and the call changes nothing.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

using StringArgumentBindingTest = BindingsTest;

// Runs each call with one unconvertible string, expects the two error lines naming its binding and
// an undefined result, and only after all cases reads the state back, so a change made by any of
// them shows at the end.
TEST_F(StringArgumentBindingTest, AStringArgumentThatCannotBeConvertedChangesNothing)
{
    // The entries under 'undefined' and '' are bait: if a failed conversion went on as either
    // text, removeItem would delete one of them.
    eval("var named = new qf.Node(); named.setName('kept'); var ls = sys.localStorage; ls.clear();"
         "ls.setItem('undefined', 'u'); ls.setItem('', 'e');"
         "var throwing = {toString: function () { throw new Error('no text'); }};"
         "var xhr = new XMLHttpRequest();");
    const struct {
        const char* call;
        const char* binding; // named by the argument error
    } cases[] = {
        {"named.setName(Symbol('s'))", "js_qf_Node_setName"},
        {"named.setName(Object(Symbol('s')))", "js_qf_Node_setName"},
        {"ls.setItem(Symbol('k'), 'v')", "JSB_localStorageSetItem"},
        {"ls.setItem('k', Symbol('v'))", "JSB_localStorageSetItem"},
        {"ls.setItem(throwing, 'v')", "JSB_localStorageSetItem"},
        {"ls.removeItem(Symbol('k'))", "JSB_localStorageRemoveItem"},
        {"ls.removeItem(throwing)", "JSB_localStorageRemoveItem"},
        {"ls.getItem(Symbol('k'))", "JSB_localStorageGetItem"},
        {"xhr.open('GET', Symbol('url'))", "XMLHttpRequest_open"},
        {"xhr.open(throwing, 'http://127.0.0.1:9/')", "XMLHttpRequest_open"},
        {"qf.PlistParser.getInstance().parse(Symbol('text'))", "js_PlistParser_parse"},
    };
    for (const auto& c : cases) {
        std::string result;
        // The result is assigned inside the captured call, so the printed text and the answer come
        // from the same run.
        const std::string text = output([&] { result = json(c.call); });
        EXPECT_TRUE(contains(text, std::string(c.binding) + " : Error processing arguments"))
            << c.call << ":\n" << text;
        EXPECT_TRUE(contains(text, std::string("Failed to invoke ") + c.binding)) << c.call << ":\n" << text;
        EXPECT_EQ(result, "undefined") << c.call;
    }
    // The null for 'k' shows that a bad value stored nothing under a good key, and readyState 0
    // that neither open took effect.
    EXPECT_EQ(json("[named.getName(), ls.getItem('undefined'), ls.getItem(''), ls.getItem('k'), xhr.readyState]"),
              R"(["kept","u","e",null,0])");
    eval("ls.clear();");
}

} // namespace
} // namespace qf::test
