// A script's touch listener on a card whose scene is covered by a pushed pause scene, replaced, or
// whose card is removed, or that the game disables (a board locked when time runs out), while the
// finger is down: it hears onTouchCancelled (onTouchesCancelled) once, with the touch object it
// claimed, and never the finger's lifting, so a dragged card is never left held. An event the
// listener kept names the card no longer once its callback returned.

#include "bindings/BindingsFixture.h"

#include "platform/ios/GLView.h"

#include <string>

namespace qf::test {
namespace {

class TouchCancelBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var director = qf.Director.getInstance(); var heard = []; var card = null; var listener = null;"
             "var keptEvent = null;"
             "function name(touches) { return touches.map(function (t) { return t.getID(); }).join(''); }"
             "function oneByOne() { return qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
             "  onTouchBegan: function (t, e) { heard.push('began:' + t.getID()); this.held = t; return true; },"
             "  onTouchMoved: function (t, e) { heard.push('moved:' + t.getID()); },"
             "  onTouchEnded: function (t, e) { heard.push('ended:' + t.getID()); },"
             "  onTouchCancelled: function (t, e) { keptEvent = e; heard.push('cancelled:' + t.getID() + ':' + (t === this.held)"
             "    + ':' + e.getEventCode() + ':' + (e.getCurrentTarget() === card)); } }); }"
             "function allAtOnce() { return qf.EventListener.create({event: qf.EventListener.TOUCH_ALL_AT_ONCE,"
             "  onTouchesBegan: function (ts, e) { heard.push('began:' + name(ts)); },"
             "  onTouchesMoved: function (ts, e) { heard.push('moved:' + name(ts)); },"
             "  onTouchesEnded: function (ts, e) { heard.push('ended:' + name(ts)); },"
             "  onTouchesCancelled: function (ts, e) { keptEvent = e; heard.push('cancelled:' + name(ts) + ':' + e.getEventCode()"
             "    + ':' + (e.getCurrentTarget() === card)); } }); }"
             "function deal(makeListener) { var game = new qf.Scene(); card = new qf.Node(); game.addChild(card);"
             "  listener = makeListener(); qf.eventManager.addListener(listener, card);"
             "  if (director.getRunningScene()) director.replaceScene(game); else director.runWithScene(game);"
             "  heard = []; }");
        runFrames(1);
    }

    void finger(void (GLView::*phase)(int, const intptr_t*, const float*, const float*), float x)
    {
        const intptr_t id = 7;
        const float y = 100;
        (director->getOpenGLView()->*phase)(1, &id, &x, &y);
    }
};

struct Interruption {
    const char* name;
    const char* code;   // run while the finger is down
    const char* undo;   // run after the finger lifted (the pause popped, the listener enabled), or empty
};

const Interruption kInterruptions[] = {
    {"a pushed pause scene", "director.pushScene(new qf.Scene())", "director.popScene()"},
    {"a replaced scene", "director.replaceScene(new qf.Scene())", ""},
    {"the card removed", "card.removeFromParent()", ""},
    {"the listener disabled", "listener.setEnabled(false)", "listener.setEnabled(true)"},
};

TEST_F(TouchCancelBindingTest, ADragInterruptedIsCancelledOnceAndItsLiftIsNotHeard)
{
    for (const char* kind : {"oneByOne", "allAtOnce"}) {
        for (const Interruption& interruption : kInterruptions) {
            SCOPED_TRACE(std::string(kind) + " listener, " + interruption.name);
            eval(std::string("deal(") + kind + ")");
            runFrames(1);
            finger(&GLView::handleTouchesBegin, 100);
            finger(&GLView::handleTouchesMove, 110);
            eval(interruption.code);
            runFrames(1); // scene changes take effect in the next frame
            collectGarbage();
            finger(&GLView::handleTouchesMove, 120);
            finger(&GLView::handleTouchesEnd, 120);
            if (*interruption.undo) {
                eval(interruption.undo);
            }
            runFrames(2);
            EXPECT_EQ(json("heard"), std::string(kind) == "oneByOne"
                                         ? "[\"began:0\",\"moved:0\",\"cancelled:0:true:3:true\"]"
                                         : "[\"began:0\",\"moved:0\",\"cancelled:0:3:true\"]");
            EXPECT_EQ(json("keptEvent && keptEvent.getCurrentTarget()"), "null");
            if (*interruption.undo) {
                // Back in play, the listener hears the next drag from its start.
                eval("heard = [];");
                finger(&GLView::handleTouchesBegin, 100);
                finger(&GLView::handleTouchesEnd, 100);
                EXPECT_EQ(json("heard.map(function (h) { return h.split(':')[0]; })"), "[\"began\",\"ended\"]");
            }
        }
    }
}

} // namespace
} // namespace qf::test
