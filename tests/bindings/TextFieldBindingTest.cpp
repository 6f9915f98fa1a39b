// Text fields from script: creation over its two shapes, the placeholder colour's two shapes, the text
// that the inherited label methods reach, and the cursor.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

using TextFieldBindingTest = BindingsTest;

TEST_F(TextFieldBindingTest, ATextFieldIsCreatedWithItsPlaceholder)
{
    // The three-argument shape takes text, font and size; the five-argument one puts a box size
    // and an alignment number after the text, and g reads both back. The count is 0 although f has
    // a placeholder, because a placeholder is not entered text.
    EXPECT_EQ(json("(function () { var f = qf.TextFieldTTF.create('Name', 'Arial', 20);"
                   " var g = qf.TextFieldTTF.create('Wide', {width: 200, height: 40}, 2, 'Arial', 20);"
                   " return [f instanceof qf.TextFieldTTF, f instanceof qf.Label, f.getPlaceHolder(),"
                   " g.getDimensions(), g.getHorizontalAlignment(), f.getCharCount()]; })()"),
              "[true,true,\"Name\",{\"width\":200,\"height\":40},2,0]");
    // Four arguments fit neither shape, so the message gives the count alone, with no expected
    // number.
    const std::string four = printed("qf.TextFieldTTF.create('a', 'b', 1, 2);");
    EXPECT_TRUE(contains(four, "wrong number of arguments: 4\n")) << four;
    EXPECT_TRUE(contains(four, "Failed to invoke js_qf_TextFieldTTF_textFieldWithPlaceHolder")) << four;
    const std::string init = printed("new qf.TextFieldTTF().initWithPlaceHolder('a', 'b', 'c', 'd');");
    EXPECT_TRUE(contains(init, "wrong number of arguments: 4\n")) << init;
}

TEST_F(TextFieldBindingTest, ThePlaceholderColourTakesFourOrThreeComponents)
{
    eval("var f = new qf.TextFieldTTF(); var start = f.getColorSpaceHolder();"
         "f.setColorSpaceHolder({r: 1, g: 2, b: 3, a: 4}); var four = f.getColorSpaceHolder();"
         "f.setColorSpaceHolder({r: 5, g: 6, b: 7}); var three = f.getColorSpaceHolder();");
    // The first colour is what a new field starts with. The last alpha is 255, not the 4 left by
    // the call before it, so a colour without "a" becomes opaque instead of keeping the old alpha.
    EXPECT_EQ(json("[start, four, three]"),
              "[{\"r\":127,\"g\":127,\"b\":127,\"a\":255},{\"r\":1,\"g\":2,\"b\":3,\"a\":4},"
              "{\"r\":5,\"g\":6,\"b\":7,\"a\":255}]");
    // One argument is the right count here, yet a value that fits neither colour shape is still
    // reported as a count error.
    const std::string number = printed("f.setColorSpaceHolder(3);");
    EXPECT_TRUE(contains(number, "wrong number of arguments: 1\n")) << number;
}

TEST_F(TextFieldBindingTest, TheLabelMethodsReachTheEnteredText)
{
    eval("var f = qf.TextFieldTTF.create('Type here', 'Arial', 20); f.setString('héllo'); f.appendString('!');");
    // Characters are counted, not bytes: "héllo!" is 6 characters but 7 bytes in UTF-8.
    EXPECT_EQ(json("[f.getString(), f.getCharCount(), f.getPlaceHolder()]"), "[\"héllo!\",6,\"Type here\"]");
    eval("f.setSecureTextEntry(true); f.setPasswordTextStyle('*');");
    // Secure entry leaves the stored text alone, so getString still answers what was entered and
    // not asterisks.
    EXPECT_EQ(json("[f.isSecureTextEntry(), f.getPasswordTextStyle(), f.getString()]"), "[true,\"*\",\"héllo!\"]");
    const std::string text = printed("f.setCursorPosition('2'); f.setCursorPosition(4294967296);");
    EXPECT_TRUE(contains(text, "js_qf_TextFieldTTF_setCursorPosition : Error processing arguments")) << text;
    // Empty output is the check here: a refused call would have printed an error.
    EXPECT_EQ(printed("f.setCursorEnabled(true); f.setCursorPosition(2); f.setCursorChar(95);"
                      " f.setCursorFromPoint({x: 0, y: 0});"),
              "");
    EXPECT_EQ(json("[f.attachWithIME(), f.detachWithIME()]"), "[true,true]");
}

} // namespace
} // namespace qf::test
