// Text an edit box gets from script: a lone surrogate (which UTF-8 cannot carry) becomes U+FFFD and
// the text after it is kept, in the box and in the labels that show it; a NUL is a character like
// any other, kept with what follows it in the box, its field and what script and the delegate read.

#include "UiFixture.h"

#include "platform/ios/HeadlessWindow.h"
#include "scene/label/Label.h"
#include "ui/EditBox.h"
#include "ui/EditBoxImplIOS.h"

#include <memory>
#include <string>

namespace qf::test {
namespace {

class EditBoxScriptTextTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        PlatformWindow::setMain(std::make_unique<HeadlessWindow>(Size(kWidth, kHeight)));
        eval("var box = qfui.EditBox.create({width: 200, height: 40}, '" + writePng("box.png", 8, 8, 0x202020ff)
             + "'); scene.addChild(box);");
        runFrames(1);
    }

    void TearDown() override
    {
        eval("box.removeFromParent(); box = undefined;");
        runFrames(1);
        UiScriptTest::TearDown();
        PlatformWindow::setMain(nullptr);
    }

    ui::EditBoxImplIOS* implementation()
    {
        ui::EditBox* native = nullptr;
        EXPECT_TRUE(seval_to_native_ptr(eval("box"), &native));
        return native ? static_cast<ui::EditBoxImplIOS*>(native->getImplementation()) : nullptr;
    }
};

TEST_F(EditBoxScriptTextTest, TextAfterALoneSurrogateIsKept)
{
    const struct {
        const char* script; // a JavaScript string literal
        const char* utf8; // what the box holds
        const char* readBack; // what script reads back, as a JavaScript string literal
    } cases[] = {
        {"'ab\\ud800cd'", "ab\xEF\xBF\xBD" "cd", "'ab\\ufffdcd'"},
        {"'\\udc00tail'", "\xEF\xBF\xBDtail", "'\\ufffdtail'"},
        {"'x\\ud83d\\ude00y\\ud83d'", "x\xF0\x9F\x98\x80y\xEF\xBF\xBD", "'x\\ud83d\\ude00y\\ufffd'"},
    };
    ui::EditBoxImplIOS* impl = implementation();
    ASSERT_NE(impl, nullptr);
    for (const auto& c : cases) {
        eval(std::string("box.setString(") + c.script + "); box.setPlaceHolder(" + c.script + ");");
        EXPECT_EQ(json(std::string("box.getString() === ") + c.readBack), "true") << c.script;
        EXPECT_EQ(json(std::string("box.getPlaceHolder() === ") + c.readBack), "true") << c.script;
        EXPECT_EQ(impl->getTextLabel()->getString(), c.utf8) << c.script;
        eval("box.setString('');");
        runFrames(1);
        EXPECT_EQ(impl->getPlaceholderLabel()->getString(), c.utf8) << c.script;
    }
}

TEST_F(EditBoxScriptTextTest, TextAfterANulIsKept)
{
    ui::EditBoxImplIOS* impl = implementation();
    ASSERT_NE(impl, nullptr);
    eval("var changes = []; box.setDelegate({editBoxEditingDidBegin: function () {},"
         " editBoxTextChanged: function (b, t) { changes.push(t); }, editBoxEditingReturn: function () {},"
         " editBoxEditingDidEnd: function () {}});"
         "box.setString('a\\u0000b');");
    EXPECT_EQ(json("box.getString() === 'a\\u0000b'"), "true") << json("box.getString()");
    EXPECT_EQ(impl->getField()->qfui_text(), std::string("a\0b", 3));
    EXPECT_EQ(impl->getTextLabel()->getString(), std::string("a\0b", 3));
    runFrames(1);
    // Edited on: typing goes after the whole text, which the delegate hears whole.
    impl->openKeyboard();
    impl->getField()->onTextInput("c");
    EXPECT_EQ(json("changes.length === 1 && changes[0] === 'a\\u0000bc'"), "true") << json("changes");
    EXPECT_EQ(json("box.getString() === 'a\\u0000bc'"), "true") << json("box.getString()");
    impl->closeKeyboard();
}

// The placeholder keeps its NUL characters as the text does: in what script reads back, in the
// field and in the label that shows it while the box is empty.
TEST_F(EditBoxScriptTextTest, PlaceholderAfterANulIsKept)
{
    const struct {
        const char* script; // a JavaScript string literal
        std::string utf8;
    } cases[] = {
        {"'p\\u0000q'", std::string("p\0q", 3)},
        {"'\\u0000'", std::string("\0", 1)},
        {"'\\u0000\\u0000end'", std::string("\0\0end", 5)},
    };
    ui::EditBoxImplIOS* impl = implementation();
    ASSERT_NE(impl, nullptr);
    eval("box.setString('');");
    for (const auto& c : cases) {
        eval(std::string("box.setPlaceHolder(") + c.script + ");");
        EXPECT_EQ(json(std::string("box.getPlaceHolder() === ") + c.script), "true")
            << c.script << " read back as " << json("box.getPlaceHolder()");
        EXPECT_EQ(impl->getField()->qfui_placeholder(), c.utf8) << c.script;
        runFrames(1);
        EXPECT_EQ(impl->getPlaceholderLabel()->getString(), c.utf8) << c.script;
        EXPECT_TRUE(impl->getPlaceholderLabel()->isVisible()) << c.script;
    }
}

} // namespace
} // namespace qf::test
