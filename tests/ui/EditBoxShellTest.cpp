// The edit box in the launched game on a headless window: a covered box lifts the view above the
// simulated keyboard while it is edited, and a tap elsewhere ends editing and puts the view back.

#include "platform/ShellFixture.h"

#include "platform/ios/GLView.h"
#include "platform/ios/QFEAGLView.h"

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

} // namespace
} // namespace qf::test
