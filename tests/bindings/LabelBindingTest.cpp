// Labels from script: the TrueType initialisation over its seven candidates, the shadow's defaults,
// the character-map candidates, the creation functions and what they hand back, letters, and the
// node that shows one system-font label.

#include "bindings/BindingsFixture.h"

#include "core/base/Ref.h"
#include "scripting/script-engine/Object.h"

#include <string>

namespace qf::test {
namespace {

// The rows that expect true need a font file at this path; a path without one makes initWithTTF
// answer false.
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class LabelBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // FONT is pasted into script between single quotes, so the path must hold no quote or
        // backslash.
        eval("var FONT = '" + kFont + "';");
    }
};

// What the TrueType initialisation printed: nothing when it succeeded, even after a configuration
// candidate was tried with a text as the first argument.
struct TtfCase {
    const char* arguments;
    // [result, horizontal alignment, vertical alignment, dimensions, maximum line width]
    const char* state;
    // The end of the expected error line, or empty when a candidate takes the arguments. The
    // missing font has an empty message too, because its call is taken and answers false.
    const char* message;
};

// Which candidate took a call shows in the state. A 100 as fourth argument after a configuration
// is the maximum line width and leaves the dimensions at 0, while {width: 100, height: 50} after a
// font file sets the dimensions and a line width of 100 as well.
const TtfCase kTtfCases[] = {
    {"{fontFilePath: FONT, fontSize: 20}, 'Hi'", "[true,0,0,{\"width\":0,\"height\":0},0]", ""},
    {"{fontFilePath: FONT, fontSize: 20}, 'Hi', 2", "[true,2,0,{\"width\":0,\"height\":0},0]", ""},
    {"'Hi', FONT, 24", "[true,0,0,{\"width\":0,\"height\":0},0]", ""},
    {"{fontFilePath: FONT}, 'Hi', 1, 100", "[true,1,0,{\"width\":0,\"height\":0},100]", ""},
    {"'Hi', FONT, 24, {width: 100, height: 50}", "[true,0,0,{\"width\":100,\"height\":50},100]", ""},
    // No configuration candidate takes five or six arguments.
    {"'Hi', FONT, 24, {width: 100, height: 50}, 2", "[true,2,0,{\"width\":100,\"height\":50},100]", ""},
    {"'Hi', FONT, 24, {width: 100, height: 50}, 1, 2", "[true,1,2,{\"width\":100,\"height\":50},100]", ""},
    {"'Hi', '/no/such/font.ttf', 24", "[false,0,0,{\"width\":0,\"height\":0},0]", ""},
    // Neither an alignment nor a font size: no candidate for three arguments.
    {"{}, 'Hi', 'x'", "[null,0,0,{\"width\":0,\"height\":0},0]", "wrong number of arguments: 3\n"},
    {"'Hi'", "[null,0,0,{\"width\":0,\"height\":0},0]", "wrong number of arguments: 1\n"},
    {"'Hi', FONT, 24, {width: 1, height: 1}, 0, 0, 0", "[null,0,0,{\"width\":0,\"height\":0},0]",
     "wrong number of arguments: 7\n"},
};

TEST_F(LabelBindingTest, InitWithTTFTriesAConfigurationBeforeAFontFile)
{
    for (const TtfCase& c : kTtfCases) {
        std::string state;
        const std::string text = output([&] {
            // Each row gets a new label, so no state passes from one to the next. A refused call
            // answers undefined, which is written as null to keep it apart from the false of a
            // font that cannot be loaded.
            state = json("(function () { var l = new qf.Label(); var r = l.initWithTTF(" + std::string(c.arguments)
                         + "); return [r === undefined ? null : r, l.getHorizontalAlignment(),"
                           " l.getVerticalAlignment(), l.getDimensions(), l.getMaxLineWidth()]; })()");
        });
        EXPECT_EQ(state, c.state) << c.arguments;
        EXPECT_FALSE(contains(text, "seval_to_TTFConfig")) << c.arguments << ":\n" << text;
        if (std::string(c.state).rfind("[true", 0) == 0) {
            EXPECT_EQ(text, "") << c.arguments;
        }
        // True for a non-empty message. The messages end in a line break, so "wrong number of
        // arguments: 3" must close its line, with no "was expecting" after it: several candidates
        // have no single count to name.
        if (*c.message) {
            EXPECT_TRUE(contains(text, "): " + std::string(c.message))) << c.arguments << ":\n" << text;
            EXPECT_TRUE(contains(text, "Failed to invoke js_qf_Label_initWithTTF")) << text;
        } else {
            EXPECT_FALSE(contains(text, "Failed to invoke")) << c.arguments << ":\n" << text;
        }
    }
}

TEST_F(LabelBindingTest, CreateWithTTFConvertsTheLabelItMade)
{
    std::string text;
    const std::string made = output([&] {
        // The second call shows that the longer text-and-font form passes its dimensions on, and
        // the third that a missing font gives null here, where initWithTTF gives false.
        text = json("[qf.Label.createWithTTF({fontFilePath: FONT, fontSize: 16}, 'Hi') instanceof qf.Label,"
                    " qf.Label.createWithTTF('Hi', FONT, 16, {width: 50, height: 20}, 1).getDimensions(),"
                    " qf.Label.createWithTTF('Hi', '/no/such/font.ttf', 16)]");
    });
    EXPECT_EQ(text, "[true,{\"width\":50,\"height\":20},null]");
    // The text-and-font form tried after the configuration forms: a label made, nothing logged.
    std::string plain;
    EXPECT_EQ(output([&] { plain = json("qf.Label.createWithTTF('Hi', FONT, 16) instanceof qf.Label"); }), "");
    EXPECT_EQ(plain, "true");
    const std::string wrong = printed("qf.Label.createWithTTF(1);");
    EXPECT_TRUE(contains(wrong, "wrong number of arguments: 1\n")) << wrong;
    EXPECT_TRUE(contains(wrong, "Failed to invoke js_qf_Label_createWithTTF")) << wrong;
}

TEST_F(LabelBindingTest, AShadowWithoutArgumentsIsOpaqueBlackTwoPointsDownRight)
{
    eval("var l = qf.Label.createWithSystemFont('shadow', 'Arial', 20); l.enableShadow();");
    EXPECT_EQ(json("[l.isShadowEnabled(), l.getShadowColor(), l.getShadowOffset(), l.getShadowBlurRadius()]"),
              "[true,{\"r\":0,\"g\":0,\"b\":0,\"a\":255},{\"width\":2,\"height\":-2},0]");
    eval("l.enableShadow({r: 255, g: 0, b: 0, a: 255});");
    EXPECT_EQ(json("[l.getShadowColor(), l.getShadowOffset()]"),
              "[{\"r\":255,\"g\":0,\"b\":0,\"a\":255},{\"width\":2,\"height\":-2}]");
    // The offset of 5 by 5 would show up if the refused call had changed anything; the check of
    // the offset below still reads 2 and -2.
    const std::string four = printed("l.enableShadow({r: 0, g: 0, b: 255, a: 255}, {width: 5, height: 5}, 1, 2);");
    EXPECT_TRUE(contains(four, "wrong number of arguments: 4, was expecting 3")) << four;
    EXPECT_EQ(json("l.getShadowOffset()"), "{\"width\":2,\"height\":-2}");
    const std::string outline = printed("l.enableOutline();");
    EXPECT_TRUE(contains(outline, "wrong number of arguments: 0, was expecting 2")) << outline;
    // The count is right here, so the error comes from the conversion: a colour without a is
    // refused, not filled up to opaque.
    const std::string noAlpha = printed("l.setTextColor({r: 1, g: 2, b: 3});");
    EXPECT_TRUE(contains(noAlpha, "js_qf_Label_setTextColor : Error processing arguments")) << noAlpha;
}

TEST_F(LabelBindingTest, ACharacterMapComesFromATextureAnImageFileOrNothing)
{
    const std::string map = writePng("digits.png", 40, 10);
    eval("var MAP = '" + map + "'; var holder = new qf.Sprite(); holder.initWithFile(MAP);"
         "var texture = holder.getTexture();");
    // The call with null answers false and not undefined, which JSON would show as null: a
    // candidate took it, but no map came of it.
    EXPECT_EQ(json("[new qf.Label().setCharMap(texture, 10, 10, 48), new qf.Label().setCharMap(MAP, 10, 10, 48),"
                   " new qf.Label().setCharMap(null, 10, 10, 48), qf.Label.createWithCharMap(MAP, 10, 10, 48)"
                   " instanceof qf.Label]"),
              "[true,true,false,true]");
    const std::string two = printed("new qf.Label().setCharMap('a', 'b');");
    EXPECT_TRUE(contains(two, "wrong number of arguments: 2\n")) << two;
}

TEST_F(LabelBindingTest, CreationFunctionsMakeANewLabelEveryTime)
{
    // The same text, font and size give two objects, so a label is not shared between calls. The
    // alignments 2 and 1 differ, so a swap of horizontal and vertical would show.
    EXPECT_EQ(json("(function () { var a = qf.Label.createWithSystemFont('a', 'Arial', 12);"
                   " var b = qf.Label.createWithSystemFont('a', 'Arial', 12, {width: 30, height: 10}, 2, 1);"
                   " return [a instanceof qf.Label, a !== b, b.getDimensions(), b.getHorizontalAlignment(),"
                   " b.getVerticalAlignment(), qf.Label.create().getString()]; })()"),
              "[true,true,{\"width\":30,\"height\":10},2,1,\"\"]");
    const std::string one = printed("qf.Label.create(1);");
    EXPECT_TRUE(contains(one, "wrong number of arguments: 1, was expecting 0")) << one;
}

// The engine's bitmap-font creation takes over a reference of its frame; the frame's script object
// keeps its own, also when the font cannot be made.
TEST_F(LabelBindingTest, ABitmapFontThatCannotBeMadeGivesNullAndLeavesTheFrameAlone)
{
    const std::string image = writePng("font.png", 8, 8);
    eval("var frame = qf.SpriteFrame.create('" + image + "', {x: 0, y: 0, width: 8, height: 8});");
    // A borrowed pointer to the native frame; the global frame in script keeps it valid to the end
    // of the test.
    auto* frame = static_cast<Ref*>(eval("frame").toObject()->getPrivateData());
    runFrames(1);
    // Only the change matters, so the count is compared with itself. A frame runs before each
    // reading, so a reference given up at the end of a frame is in neither.
    const unsigned int before = frame->getReferenceCount();
    EXPECT_EQ(json("qf.Label.createWithBMFont('not a font', 'A', frame)"), "null");
    runFrames(1);
    EXPECT_EQ(frame->getReferenceCount(), before);
    EXPECT_EQ(json("frame.getRect()"), "{\"x\":0,\"y\":0,\"width\":8,\"height\":8}");
    const std::string two = printed("qf.Label.createWithBMFont('x', 'A');");
    EXPECT_TRUE(contains(two, "wrong number of arguments: 2, was expecting 6\n")) << two;
    // The line after the count line gives the counts taken.
    const std::string range = "\nqf.Label.createWithBMFont takes 3 to 6 arguments: description, text and spriteFrame, "
                              "then hAlignment, maxLineWidth and imageOffset, which may be left out\n";
    EXPECT_TRUE(contains(two, range)) << two;
    const std::string seven = printed("qf.Label.createWithBMFont('x', 'A', frame, 0, 0, {x: 0, y: 0}, 1);");
    // range starts with a line break to show that its sentence begins a line. The text before it
    // here already ends in one, so substr(1) drops the first character and the two lines must
    // follow each other directly.
    EXPECT_TRUE(contains(seven, "wrong number of arguments: 7, was expecting 6\n" + range.substr(1))) << seven;
}

TEST_F(LabelBindingTest, LettersAlignmentsAndTheInnerLabel)
{
    eval("var ttf = qf.Label.createWithTTF({fontFilePath: FONT, fontSize: 20}, 'AB');"
         "var system = qf.Label.createWithSystemFont('AB', 'Arial', 20);");
    // 'AB' has letters 0 and 1, so -1 and 2 are the nearest indexes outside, and both give null.
    // Asking twice for letter 0 gives the same script object. The system-font label gives null
    // even at 0.
    EXPECT_EQ(json("[ttf.getLetter(0) instanceof qf.Sprite, ttf.getLetter(0) === ttf.getLetter(0), ttf.getLetter(-1),"
                   " ttf.getLetter(2), system.getLetter(0)]"),
              "[true,true,null,null,null]");
    eval("system.setVerticalAlignment(2); system.setAlignment(1);");
    // setAlignment(1) comes after setVerticalAlignment(2) and must leave it alone. The comparison
    // with undefined is made in script, because JSON would turn an undefined in an array into
    // null.
    EXPECT_EQ(json("[system.getTextAlignment(), system.getHorizontalAlignment(), system.getVerticalAlignment(),"
                   " system.getTTFConfig() === undefined]"),
              "[1,1,2,true]");
    EXPECT_EQ(json("(function () { var n = new qf.LabelTTF(); return [n.getRenderLabel() instanceof qf.Label,"
                   " n.getRenderLabel() === n.getRenderLabel()]; })()"),
              "[true,true]");
}

} // namespace
} // namespace qf::test
