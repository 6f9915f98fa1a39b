// The shared conventions of the generated bindings, seen through real classes: how arguments of
// each native type convert, overload and default-argument choice, results, construction with
// "_ctor", creation statics, and finalization giving references back.

#include "bindings/BindingsFixture.h"

#include "scene/Node.h"
#include "scripting/script-engine/NativeConversions.h"

#include <algorithm>
#include <string>

namespace qf::test {
namespace {

using FrameConventionsTest = BindingsTest;

// One conversion case: the script expression passed as the argument, and the JSON the getter gives
// afterwards. Strings and bools share the type, so a stored string carries its own quotes while a
// bool is the bare word.
struct Converted {
    const char* argument;
    const char* stored;
};

TEST_F(FrameConventionsTest, AStringParameterTakesTheTextOfAnyValue)
{
    // A fraction is written with six decimals, so 0.5 is stored as 0.500000 where JavaScript
    // itself would say 0.5, while 3 stays 3. Null and undefined become words; they are neither
    // refused nor turned into empty text.
    const Converted cases[] = {
        {"'hero'", "\"hero\""}, {"3", "\"3\""},          {"0.5", "\"0.500000\""}, {"undefined", "\"undefined\""},
        {"null", "\"null\""},   {"true", "\"true\""}, {"({})", "\"[object Object]\""}
    };
    // One node serves every case. The stored texts all differ, so a call that failed and left the
    // previous name in place would be caught.
    eval("var node = new qf.Node();");
    for (const Converted& c : cases) {
        eval(std::string("node.setName(") + c.argument + ");");
        EXPECT_EQ(json("node.getName()"), c.stored) << c.argument;
    }
}

TEST_F(FrameConventionsTest, ABoolParameterTakesTheTruthOfAnyValue)
{
    // This is not JavaScript's own truth: 0.5 and -0.7 are truthy there but false here, as if cut
    // to the integer 0 first, while 2 stays true. For strings only emptiness counts, so the word
    // 'false' is true.
    const Converted cases[] = {
        {"0.5", "false"}, {"-0.7", "false"}, {"'false'", "true"}, {"''", "false"}, {"({})", "true"},
        {"null", "false"}, {"2", "true"},
    };
    eval("var node = new qf.Node();");
    for (const Converted& c : cases) {
        // Sets the opposite of the expected value first. A case expecting false starts from true,
        // so a refused or ignored call cannot pass on a leftover value.
        eval("node.setVisible(!" + std::string(c.stored) + ");");
        eval(std::string("node.setVisible(") + c.argument + ");");
        EXPECT_EQ(json("node.isVisible()"), c.stored) << c.argument;
    }
}

TEST_F(FrameConventionsTest, NumbersTruncateAndBooleansCountForIntegersOnly)
{
    eval("var node = new qf.Node();");
    eval("node.setTag(true);");
    EXPECT_EQ(json("node.getTag()"), "1");
    // Truncation goes toward zero: -7.9 gives -7, not -8.
    eval("node.setTag(-7.9);");
    EXPECT_EQ(json("node.getTag()"), "-7");
    // A number above the 32-bit range stops at the largest int and does not wrap.
    eval("node.setTag(1e12);");
    EXPECT_EQ(json("node.getTag()"), "2147483647");
    // The opacity keeps only the low eight bits: 300 - 256 = 44. Unlike the tag above, it wraps
    // and is not held at its maximum.
    eval("node.setOpacity(300);");
    EXPECT_EQ(json("node.getOpacity()"), "44");
    // A float parameter refuses the boolean that an integer one takes as 1. The setter is not
    // reached, so the position stays 0.
    const std::string text = printed("node.setPositionX(true);");
    EXPECT_TRUE(contains(text, "js_qf_Node_setPositionX : Error processing arguments")) << text;
    EXPECT_EQ(json("node.getPositionX()"), "0");
}

TEST_F(FrameConventionsTest, RecordsNeedEveryFieldAsANumber)
{
    eval("var node = new qf.Node();");
    // A missing field, a field holding a numeric string and a value that is no object all fail
    // alike; '2' is not coerced to 2.
    for (const char* bad : {"{x: 1}", "{x: 1, y: '2'}", "5", "null"}) {
        const std::string text = printed(std::string("node.setNormalizedPosition(") + bad + ");");
        EXPECT_TRUE(contains(text, "js_qf_Node_setNormalizedPosition : Error processing arguments")) << bad;
    }
    // The first two bad records had a valid x of 1, yet x is still 0: a record that converts only
    // in part is not stored in part.
    EXPECT_EQ(json("node.getNormalizedPosition()"), "{\"x\":0,\"y\":0}");
    // Fifteen elements print two lines: the conversion gives the length it found, then the binding
    // names the function that was called.
    const std::string matrix = printed("node.setNodeToParentTransform([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]);");
    EXPECT_TRUE(contains(matrix, "Array length error: 15, was expecting 16")) << matrix;
    EXPECT_TRUE(contains(matrix, "js_qf_Node_setNodeToParentTransform : Error processing arguments")) << matrix;
    // Alpha is the missing field; it is not filled in with a default.
    const std::string colour = printed("qf.Director.getInstance().setClearColor({r: 255, g: 0, b: 0});");
    EXPECT_TRUE(contains(colour, "js_qf_Director_setClearColor : Error processing arguments")) << colour;
}

TEST_F(FrameConventionsTest, AllArgumentsConvertBeforeOneReport)
{
    eval("var node = new qf.Node();");
    // The six lines cover two refused calls, the first with one argument and the second with two.
    // One report more or less for either call changes the count.
    const std::string text = printed("node.setScaleX('a'); node.insertChildBefore(1, 2);");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    EXPECT_TRUE(contains(text, "js_qf_Node_insertChildBefore : Error processing arguments")) << text;
}

TEST_F(FrameConventionsTest, TheArgumentCountIsTakenOnSixteenBits)
{
    eval("var node = new qf.Node(); node.setTag(5);");
    // Applying an array of 65536 holes passes that many undefined arguments. The count wraps to 0,
    // which is what getTag expects, so the call succeeds; 65537 wraps to 1 and is refused below.
    EXPECT_EQ(json("node.getTag.apply(node, new Array(65536))"), "5");
    const std::string text = printed("node.getTag.apply(node, new Array(65537));");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 1, was expecting 0")) << text;
}

TEST_F(FrameConventionsTest, OverloadsAreTriedInOrderAndReportOnlyTheCount)
{
    eval("var parent = new qf.Node(); var a = new qf.Node(); var b = new qf.Node(); var c = new qf.Node();");
    // The type of the third argument picks the overload. 'hero' becomes the name; 7 becomes the
    // tag and not the name "7", although setName would take a number; true also reaches the tag,
    // as 1.
    eval("parent.addChild(a, 0, 'hero'); parent.addChild(b, 0, 7); parent.addChild(c, 0, true);");
    // A child added by name keeps the tag -1 of a node that was never tagged.
    EXPECT_EQ(json("[a.getName(), a.getTag(), b.getName(), b.getTag(), c.getTag()]"), "[\"hero\",-1,\"\",7,1]");
    // The newline right after the number rules out the ", was expecting" tail that functions
    // without overloads print. A wrong type is reported as a wrong count too: a Touch passed alone
    // gives "1", although one argument is a valid count.
    const struct {
        const char* call;
        const char* message;
    } failures[] = {
        {"parent.addChild()", "wrong number of arguments: 0\n"},
        {"parent.addChild('x')", "wrong number of arguments: 1\n"},
        {"parent.addChild(new qf.Node(), 1, 2, 3)", "wrong number of arguments: 4\n"},
        {"parent.addChild(new qf.Touch())", "wrong number of arguments: 1\n"},
        {"parent.addChild(qf.Node.prototype)", "wrong number of arguments: 1\n"},
        {"parent.addChild(qf.Sprite.prototype, 1)", "wrong number of arguments: 2\n"},
    };
    for (const auto& failure : failures) {
        const std::string text = printed(std::string(failure.call) + ";");
        EXPECT_TRUE(contains(text, failure.message)) << failure.call << ":\n" << text;
        EXPECT_FALSE(contains(text, "Error processing arguments")) << failure.call;
        EXPECT_TRUE(contains(text, "Failed to invoke js_qf_Node_addChild")) << failure.call;
    }
    // Only a, b and c are there, so none of the failed calls added a child.
    EXPECT_EQ(json("parent.getChildrenCount()"), "3");
    // Null counts as a node argument here: the overload matches and nothing is printed.
    EXPECT_EQ(printed("parent.addChild(null);"), "");
}

TEST_F(FrameConventionsTest, DefaultArgumentsFillTheMissingTrailingOnes)
{
    eval("var parent = new qf.Node(); var a = new qf.Node(); var b = new qf.Node();"
         "parent.addChild(a); parent.addChild(b);");
    // The first call leaves the second argument out, the second call gives it; both must remove
    // their child.
    eval("parent.removeChild(a); parent.removeChild(b, false);");
    EXPECT_EQ(json("parent.getChildrenCount()"), "0");
    const std::string none = printed("parent.removeChild();");
    // The report names the full count of 2, although one argument is enough.
    EXPECT_TRUE(contains(none, "wrong number of arguments: 0, was expecting 2")) << none;
    // With no overloads to try, a wrong type is reported as an argument error, unlike addChild
    // above.
    const std::string bad = printed("parent.removeChild(5);");
    EXPECT_TRUE(contains(bad, "js_qf_Node_removeChild : Error processing arguments")) << bad;
}

TEST_F(FrameConventionsTest, ANativeObjectKeepsItsScriptObjectAndCreationMakesNewOnes)
{
    eval("var parent = new qf.Node(); var child = new qf.Node(); parent.addChild(child);");
    // Both lookups must give the very object the script made, not a second wrapper. The tag -1
    // finds the child because it was never tagged.
    EXPECT_TRUE(eval("parent.getChildren()[0] === child && parent.getChildByTag(-1) === child").toBoolean());
    // Identity holds for the elements only; the array around them is built anew by each call.
    EXPECT_TRUE(eval("parent.getChildren() !== parent.getChildren()").toBoolean());
    EXPECT_TRUE(eval("qf.Node.create() !== qf.Node.create()").toBoolean());
    // A search without a match gives null, not undefined.
    EXPECT_EQ(json("child.getChildByName('none')"), "null");
    EXPECT_EQ(json("child.getParent() === parent"), "true");
}

TEST_F(FrameConventionsTest, AConstructorCallsUnderscoreCtorWithItsArguments)
{
    eval("qf.Node.prototype._ctor = function (a, b) { this.seen = [a, b]; };");
    EXPECT_EQ(json("new qf.Node(1, 'two').seen"), "[1,\"two\"]");
    // A "_ctor" that is not a function is skipped without a message, and the node is still bound:
    // setTag and getTag work on it.
    eval("qf.Node.prototype._ctor = 42;");
    EXPECT_EQ(printed("var n = new qf.Node(); n.setTag(3);"), "");
    EXPECT_EQ(json("n.getTag()"), "3");
    // The prototype is shared by every node, so the 42 must not stay on it for nodes made later.
    eval("delete qf.Node.prototype._ctor;");
}

TEST_F(FrameConventionsTest, AConstructorThatCannotConvertItsArgumentsBindsNothing)
{
    // The failed constructor prints its errors but does not stop the script: e still receives an
    // object, one without a native event behind it. Each later method call on it then reports an
    // invalid native object.
    const std::string text = printed("var e = new qf.Event();");
    EXPECT_TRUE(contains(text, "js_qf_Event_constructor : Error processing arguments")) << text;
    EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke js_qf_Event_constructor")) << text;
    const std::string use = printed("e.getType();");
    EXPECT_TRUE(contains(use, "js_qf_Event_getType : Invalid Native Object")) << use;
    EXPECT_EQ(json("new qf.Event(0).getType()"), "0");
}

TEST_F(FrameConventionsTest, ScriptSubclassesBindTheirNativeObjectThroughCtor)
{
    // The _super call reaches the base ctor, which binds the native node, so it has to come before
    // setTag. The tag 21 then gives 42 from twice.
    eval("var Hero = qf.Node.extend({ ctor: function (tag) { this._super(); this.setTag(tag); },"
         "                            twice: function () { return this.getTag() * 2; } });"
         "var hero = new Hero(21);");
    EXPECT_EQ(json("hero.twice()"), "42");
    EXPECT_TRUE(eval("hero instanceof qf.Node").toBoolean());
    // Calling ctor again on a bound object changes nothing.
    eval("hero.ctor(); hero.setTag(5);");
    // Reading 5 back shows that the object still has a working native node after the second ctor.
    EXPECT_EQ(json("hero.getTag()"), "5");
}

// Extending with a string would define one property per character (a megabyte of text took seconds).
TEST_F(FrameConventionsTest, ExtendTakesOnlyAnObjectOfProperties)
{
    // Turns each outcome into text: the message for a TypeError, a 'threw' prefix for anything
    // else. An error of another type therefore cannot match an expected message.
    eval("function extendWith(properties) {"
         "  try { var Made = qf.Node.extend(properties); return typeof Made === 'function' ? 'made' : 'not made'; }"
         "  catch (e) { return e instanceof TypeError ? e.message : 'threw ' + e; } }");
    // Undefined and null stand for "no properties" and still make a class; other values that are
    // not objects are refused with their type named.
    const struct {
        const char* properties;
        const char* result;
    } cases[] = {
        {"'abc'", "qf.Class.extend: the properties must be an object, not a string"},
        {"'x'.repeat(1 << 20)", "qf.Class.extend: the properties must be an object, not a string"},
        {"42", "qf.Class.extend: the properties must be an object, not a number"},
        {"true", "qf.Class.extend: the properties must be an object, not a boolean"},
        {"Symbol('s')", "qf.Class.extend: the properties must be an object, not a symbol"},
        {"{twice: function () { return 2; }}", "made"},
        {"undefined", "made"},
        {"null", "made"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(std::string("extendWith(") + c.properties + ")").toString(), c.result) << c.properties;
    }
    // getOwnPropertyNames lists non-enumerable names too, so this shows that extend leaves nothing
    // of its own on the prototype besides the constructor.
    EXPECT_EQ(json("Object.getOwnPropertyNames(qf.Class.extend.call(qf.Class, {a: 1}).prototype).sort()"),
              "[\"a\",\"constructor\"]");
}

TEST_F(FrameConventionsTest, CollectingAScriptObjectGivesItsReferenceBack)
{
    // A node the script made and a native parent holds: the parent's reference outlives the script.
    auto* parent = new Node();
    se::Value parentValue;
    ASSERT_TRUE(native_ptr_to_seval(parent, &parentValue));
    // The global is how the script below reaches a parent that was made natively.
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("nativeParent", parentValue);
    // Held any longer, this value would keep the parent's script object alive through the
    // collection.
    parentValue.setUndefined();
    // The function scope keeps the child out of the globals, and clearing nativeParent drops the
    // last script path to the parent, so both script objects can be collected.
    eval("(function () { var child = new qf.Node(); child.setTag(9); nativeParent.addChild(child); })();"
         "nativeParent = undefined;");
    ASSERT_EQ(parent->getChildrenCount(), 1u);
    Node* child = parent->getChildByTag(9);
    // One reference comes from new, the other belongs to the script object.
    EXPECT_EQ(parent->getReferenceCount(), 2u);
    collectGarbage();
    runFrames(1);
    // The parent is left with the reference from new, the child with the one its parent holds.
    EXPECT_EQ(parent->getReferenceCount(), 1u);
    EXPECT_EQ(child->getReferenceCount(), 1u);
    // Handed to script again, the child gets a new script object and a new reference.
    se::Value again;
    ASSERT_TRUE(native_ptr_to_seval(child, &again));
    EXPECT_EQ(child->getReferenceCount(), 2u);
    // As with parentValue, the value must let go before the collection, or the count would stay at
    // 2.
    again.setUndefined();
    collectGarbage();
    runFrames(1);
    EXPECT_EQ(child->getReferenceCount(), 1u);
    // Gives back the reference from new, the last one; neither parent nor child may be used after
    // this.
    parent->release();
}

} // namespace
} // namespace qf::test
