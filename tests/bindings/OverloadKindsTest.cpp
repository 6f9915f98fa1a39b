// Choosing among overloads by the kind of each argument: an object (a function, an engine object, a
// record) goes to the candidate that takes it as what it is, even when an earlier candidate of the
// same count could make a boolean or a string of it; scalars still go to the first that fits, and
// where no candidate takes the object as what it is, a string or boolean parameter still takes it.

#include "bindings/BindingsFixture.h"

#include "jsb_qf_auto.hpp"
#include "scene/Node.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/script-engine/HelperMacros.h"

#include <string>

namespace qf::test {
namespace {

std::string truth(bool value)
{
    return value ? "true" : "false";
}

// Each candidate answers with its name and what it was given. The earlier candidate of each count
// is the one that used to take an object by converting it.
bool js_test_pickMethod(se::State& s)
{
    return jsb::methodOverloads<qf::Node>(
        s, {"js_test_pickMethod", __FILE__, __LINE__}, jsb_Node_class,
        +[](qf::Node*, std::string text) -> std::string { return "text " + text; },
        +[](qf::Node*, qf::Node* node) -> std::string { return "node " + std::string(node ? node->getName() : "null"); },
        +[](qf::Node*, bool format, bool flag) -> std::string { return "flags " + truth(format) + " " + truth(flag); },
        +[](qf::Node*, bool flag, jsb::Callback<void()> callback) -> std::string {
            return "callback " + truth(flag) + (callback.function ? " function" : " empty");
        },
        +[](qf::Node*, int32_t tag, std::string name, bool visible) -> std::string {
            return "named " + std::to_string(tag) + " " + name + " " + truth(visible);
        },
        +[](qf::Node*, int32_t tag, std::string name, qf::Size size) -> std::string {
            return "sized " + std::to_string(tag) + " " + name + " " + std::to_string(static_cast<int>(size.width));
        },
        +[](qf::Node*, std::string text, bool flag, float number, int32_t tag) -> std::string {
            return "plain " + text + " " + truth(flag) + " " + std::to_string(static_cast<int>(number)) + " "
                   + std::to_string(tag);
        });
}
SE_BIND_FUNCTION(js_test_pickMethod)

bool js_test_pickStatic(se::State& s)
{
    return jsb::staticOverloads(
        s, {"js_test_pickStatic", __FILE__, __LINE__},
        +[](bool flag, std::string text) -> std::string { return "scalars " + truth(flag) + " " + text; },
        +[](bool flag, qf::Vec2 point) -> std::string {
            return "point " + truth(flag) + " " + std::to_string(static_cast<int>(point.x));
        });
}
SE_BIND_FUNCTION(js_test_pickStatic)

class OverloadKindsTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        ASSERT_TRUE(global->defineFunction("pickMethod", SE_CALLBACK(js_test_pickMethod)));
        ASSERT_TRUE(global->defineFunction("pickStatic", SE_CALLBACK(js_test_pickStatic)));
        eval("var self = new qf.Node(); var other = new qf.Node(); other.setName('other');"
             "function pick() { return pickMethod.apply(self, arguments); }"
             "function done() {}");
    }
};

struct Pick {
    const char* call;
    const char* chosen;  // JSON of the result
};

TEST_F(OverloadKindsTest, AnObjectGoesToTheCandidateThatTakesItAsWhatItIs)
{
    const Pick cases[] = {
        // A function is a callback, not a truthy flag; a flag is still a flag.
        {"pick(true, done)", "\"callback true function\""},
        {"pick(false, done)", "\"callback false function\""},
        {"pick(true, false)", "\"flags true false\""},
        {"pick(1, 'yes')", "\"flags true true\""},
        // An object that is no function is no flag either: the callback candidate makes it empty.
        {"pick(true, {})", "\"callback true empty\""},
        // An engine object is a node, not its text; strings and numbers are text.
        {"pick(other)", "\"node other\""},
        {"pick(null)", "\"text null\""},
        {"pick('hero')", "\"text hero\""},
        {"pick(7)", "\"text 7\""},
        // A record is a size, not a truthy visibility; the string before it stays a string.
        {"pick(3, 'box', {width: 40, height: 2})", "\"sized 3 box 40\""},
        {"pick(3, 'box', false)", "\"named 3 box false\""},
        // Where no candidate takes the object as what it is, a string or boolean still converts it:
        // none of the count takes one, or none that does takes this one.
        {"pick({}, done, 2.5, 4)", "\"plain [object Object] true 2 4\""},
        {"pick({})", "\"text [object Object]\""},
        {"pick(3, 'box', done)", "\"named 3 box true\""},
        // Static overload sets choose the same way.
        {"pickStatic(true, {x: 9, y: 1})", "\"point true 9\""},
        {"pickStatic(0, 'tip')", "\"scalars false tip\""},
        {"pickStatic(1, done)", "\"scalars true function done() {}\""},
    };
    for (const Pick& c : cases) {
        EXPECT_EQ(json(c.call), c.chosen) << c.call;
    }
}

} // namespace
} // namespace qf::test
