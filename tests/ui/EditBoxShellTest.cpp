// The edit box in the launched game on a headless window: a covered box lifts the view above the
// simulated keyboard while it is edited, and a tap elsewhere ends editing and puts the view back.

#include "platform/ShellFixture.h"

#include "platform/ios/GLView.h"
#include "platform/ios/QFEAGLView.h"
#include "scripting/script-engine/NativeConversions.h"
#include "ui/EditBox.h"

#include <fstream>
#include <iterator>

namespace qf::test {
namespace {

std::string sampleScript(const char* name)
{
    std::ifstream file(std::string(QF_SAMPLE_BUNDLE_DIR "/script/") + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class EditBoxShellTest : public ShellTest {
protected:
    void tapAt(float x, float y)
    {
        auto* window = static_cast<HeadlessWindow*>(PlatformWindow::getMain());
        PlatformTouch touch;
        touch.id = 1;
        touch.x = x;
        touch.y = y;
        const Application::ShellCall call;
        window->postNativeEvent(PlatformEvent::touches(TouchPhase::BEGAN, {touch}));
        window->pumpEvents();
        window->postNativeEvent(PlatformEvent::touches(TouchPhase::ENDED, {touch}));
        window->pumpEvents();
        window->pumpEvents();
    }

    QFEAGLView* view() { return static_cast<QFEAGLView*>(Director::getInstance()->getOpenGLView()->getEAGLView()); }
};

TEST_F(EditBoxShellTest, ACoveredBoxLiftsTheViewWhileEditedAndATapElsewhereEndsEditing)
{
    launch({
        {"script/jsb_prepare.js", sampleScript("jsb_prepare.js")},
        {"script/jsb_boot.js", sampleScript("jsb_boot.js")},
        {"main.js", "var events = []; var size = qf.Director.getInstance().getWinSize();"
                    "var scene = new qf.Scene(); scene.init();"
                    "var box = qfui.EditBox.create({width: size.width, height: size.height / 2},"
                    " new qfui.Scale9Sprite());"
                    "box.setAnchorPoint({x: 0, y: 0}); box.setPosition(0, 0); scene.addChild(box);"
                    "box.setDelegate({editBoxEditingDidBegin: function () { events.push('begin'); },"
                    " editBoxEditingDidEnd: function () { events.push('end'); }});"
                    "qf.Director.getInstance().runWithScene(scene);"},
    });
    PlatformWindow::getMain()->setSimulatedKeyboardHeight(200);
    Director::getInstance()->mainLoop();
    ASSERT_NE(view(), nullptr);
    const float restingY = view()->getFrame().origin.y;

    tapAt(kScreenWidth / 2.0f, kScreenHeight * 0.9f);
    EXPECT_EQ(evalScript("events.join()").toString(), "begin");
    EXPECT_TRUE(view()->isKeyboardShown());
    EXPECT_LT(view()->getFrame().origin.y, restingY - 199.0f);

    tapAt(kScreenWidth / 2.0f, kScreenHeight * 0.1f);
    EXPECT_EQ(evalScript("events.join()").toString(), "begin,end");
    EXPECT_FLOAT_EQ(view()->getFrame().origin.y, restingY);
    EXPECT_FALSE(PlatformWindow::getMain()->isTextInputActive());
    evalScript("box = undefined; scene = undefined;");
}

TEST_F(EditBoxShellTest, TappingASecondBoxEndsTheFirstWithItsDelegateCallsThenTheSecondBegins)
{
    // Two boxes, the upper half and the lower half of the screen, each logging its delegate calls.
    launch({
        {"script/jsb_prepare.js", sampleScript("jsb_prepare.js")},
        {"script/jsb_boot.js", sampleScript("jsb_boot.js")},
        {"main.js", "var events = []; var size = qf.Director.getInstance().getWinSize();"
                    "var scene = new qf.Scene(); scene.init();"
                    "function makeBox(name, y) {"
                    "  var box = qfui.EditBox.create({width: size.width, height: size.height / 2},"
                    "                                new qfui.Scale9Sprite());"
                    "  box.setInputMode(6); box.setAnchorPoint({x: 0, y: 0}); box.setPosition(0, y);"
                    "  box.setDelegate({"
                    "    editBoxEditingDidBegin: function (b) { events.push(name + ':begin'); },"
                    "    editBoxTextChanged: function (b, t) { events.push(name + ':changed:' + t); },"
                    "    editBoxEditingDidEnd: function (b) { events.push(name + ':end:' + b.getString()); }});"
                    "  scene.addChild(box);"
                    "  return box;"
                    "}"
                    "var upper = makeBox('upper', size.height / 2); var lower = makeBox('lower', 0);"
                    "qf.Director.getInstance().runWithScene(scene);"},
    });
    Director::getInstance()->mainLoop();
    auto* window = static_cast<HeadlessWindow*>(PlatformWindow::getMain());
    auto type = [window](const std::string& text) {
        const Application::ShellCall call;
        window->postNativeEvent(PlatformEvent::textInput(text));
        window->pumpEvents();
        window->pumpEvents();
    };

    tapAt(kScreenWidth / 2.0f, kScreenHeight * 0.25f);
    type("a");
    ASSERT_EQ(evalScript("events.join()").toString(), "upper:begin,upper:changed:a");
    ASSERT_TRUE(view()->isKeyboardShown());

    // While the keyboard is shown, a tap on the game only dismisses it: the first box ends...
    tapAt(kScreenWidth / 2.0f, kScreenHeight * 0.75f);
    EXPECT_EQ(evalScript("events.join()").toString(), "upper:begin,upper:changed:a,upper:end:a");
    EXPECT_FALSE(view()->isKeyboardShown());
    EXPECT_FALSE(window->isTextInputActive());
    // ... and the next tap on the second one begins it; typing reaches it alone.
    tapAt(kScreenWidth / 2.0f, kScreenHeight * 0.75f);
    type("b");
    EXPECT_EQ(evalScript("events.slice(3).join()").toString(), "lower:begin,lower:changed:b");
    EXPECT_TRUE(window->isTextInputActive());
    EXPECT_EQ(evalScript("upper.getString() + '|' + lower.getString()").toString(), "a|b");

    // A box opened while another is edited (by the game's code) takes over at once: the one
    // edited ends with its delegate calls first, and the text input stays on for the new one.
    ui::EditBox* upper = nullptr;
    ASSERT_TRUE(seval_to_native_ptr(evalScript("events = []; upper"), &upper));
    {
        const Application::ShellCall call;
        upper->openKeyboard();
        window->pumpEvents();
    }
    type("c");
    EXPECT_EQ(evalScript("events.join()").toString(), "lower:end:b,upper:begin,upper:changed:ac");
    EXPECT_TRUE(window->isTextInputActive());
    EXPECT_TRUE(view()->isKeyboardShown());
    EXPECT_EQ(evalScript("lower.getString()").toString(), "b");

    // Return ends it; nobody edits any more and typed text reaches nobody.
    type("\n");
    type("d");
    EXPECT_EQ(evalScript("events.join()").toString(), "lower:end:b,upper:begin,upper:changed:ac,upper:end:ac");
    EXPECT_FALSE(window->isTextInputActive());
    EXPECT_EQ(evalScript("upper.getString() + '|' + lower.getString()").toString(), "ac|b");
    evalScript("upper = undefined; lower = undefined; scene = undefined;");
}

} // namespace
} // namespace qf::test
