// A script's touch listener on a card whose scene is covered by a pushed pause scene, replaced, or
// whose card is removed, or that the game disables, pauses or removes (a board locked when time runs
// out), or whose whole dispatcher the game disables (input locked during a cut-scene), while a finger
// is down: it hears onTouchCancelled (onTouchesCancelled) once, with the touch object it claimed, and
// never the finger's lifting, so a dragged card is never left held. A listener of the next screen
// hears nothing of a finger put down before it listened. An event the listener kept names the card
// no longer once its callback returned; while it is called, the event names the card even when the
// callback removed it and let it go. Collections run every frame.

#include "bindings/BindingsFixture.h"

#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/Touch.h"
#include "platform/ios/GLView.h"
#include "scripting/script-engine/NativeConversions.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// The game's side: listeners that log what they hear into `heard`, a card dealt on a new scene, and a
// listener of the next screen that logs into `newcomerHeard`.
constexpr const char* kGame =
    "var director = qf.Director.getInstance(); var heard = []; var newcomerHeard = []; var card = null;"
    "var listener = null; var keptEvent = null; var onBegan = null;"
    "function name(touches) { return touches.map(function (t) { return t.getID(); }).join(''); }"
    "function oneByOne() { return qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
    "  onTouchBegan: function (t, e) { heard.push('began:' + t.getID());"
    "    this.held = this.held || {}; this.held[t.getID()] = t; if (onBegan) onBegan.call(this); return true; },"
    "  onTouchMoved: function (t, e) { heard.push('moved:' + t.getID()); },"
    "  onTouchEnded: function (t, e) { heard.push('ended:' + t.getID()); },"
    "  onTouchCancelled: function (t, e) { keptEvent = e; heard.push('cancelled:' + t.getID()"
    "    + ':' + (t === this.held[t.getID()]) + ':' + e.getEventCode()"
    "    + ':' + (e.getCurrentTarget() === card)); } }); }"
    "function allAtOnce() { return qf.EventListener.create({event: qf.EventListener.TOUCH_ALL_AT_ONCE,"
    "  onTouchesBegan: function (ts, e) { heard.push('began:' + name(ts)); if (onBegan) onBegan.call(this); },"
    "  onTouchesMoved: function (ts, e) { heard.push('moved:' + name(ts)); },"
    "  onTouchesEnded: function (ts, e) { heard.push('ended:' + name(ts)); },"
    "  onTouchesCancelled: function (ts, e) { keptEvent = e;"
    "    heard.push('cancelled:' + name(ts) + ':' + e.getEventCode() + ':' + (e.getCurrentTarget() === card)); } }); }"
    "function deal(makeListener) { var game = new qf.Scene(); game.init(); card = new qf.Node(); game.addChild(card);"
    "  listener = makeListener(); qf.eventManager.addListener(listener, card);"
    "  if (director.getRunningScene()) director.replaceScene(game); else director.runWithScene(game);"
    "  heard = []; newcomerHeard = []; onBegan = null; }"
    "function newcomer(kind) { var phases = ['Began', 'Moved', 'Ended', 'Cancelled'], description = {event: kind};"
    "  phases.forEach(function (phase) {"
    "    description['onTouch' + phase] = function () { newcomerHeard.push(phase); return true; };"
    "    description['onTouches' + phase] = function () { newcomerHeard.push(phase); }; });"
    "  var spot = new qf.Node(); director.getRunningScene().addChild(spot);"
    "  qf.eventManager.addListener(qf.EventListener.create(description), spot); }";

class TouchCancelBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval(kGame);
        frames(1);
    }

    // Fingers 7 and 8 (slots 0 and 1 while nothing else is down) in one platform call of phase.
    void fingers(void (GLView::*phase)(int, const intptr_t*, const float*, const float*), std::vector<intptr_t> ids,
                 float x)
    {
        const std::vector<float> xs(ids.size(), x);
        const std::vector<float> ys(ids.size(), 100.0f);
        (director->getOpenGLView()->*phase)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }

    // Frames as the game runs them, with a full collection before each.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            collectGarbage();
            runFrames(1);
        }
    }

    // The next drag is heard from its start to its end.
    void expectTheNextDragHeardWhole()
    {
        eval("heard = [];");
        fingers(&GLView::handleTouchesBegin, {7}, 100);
        fingers(&GLView::handleTouchesMove, {7}, 110);
        fingers(&GLView::handleTouchesEnd, {7}, 110);
        EXPECT_EQ(json("heard.map(function (h) { return h.split(':')[0]; })"), "[\"began\",\"moved\",\"ended\"]");
    }
};

constexpr const char* kKinds[] = {"oneByOne", "allAtOnce"};

struct Interruption {
    const char* name;
    const char* code;            // run while finger 7 is down
    const char* undoBeforeLift;  // run before it lifts (the cut-scene over), or empty
    const char* undoAfterLift;   // run after it lifted (the pause popped, the listener enabled), or empty
};

const Interruption kInterruptions[] = {
    {"a pushed pause scene", "director.pushScene(new qf.Scene())", "", "director.popScene()"},
    {"a replaced scene", "director.replaceScene(new qf.Scene())", "", ""},
    {"the card removed", "card.removeFromParent()", "", ""},
    {"the listener disabled", "listener.setEnabled(false)", "", "listener.setEnabled(true)"},
    {"the card's listeners paused", "director.getEventDispatcher().pauseTarget(card)", "",
     "director.getEventDispatcher().resumeTarget(card)"},
    {"the listener removed", "qf.eventManager.removeListener(listener)", "", ""},
    {"the card's listeners removed", "director.getEventDispatcher().removeListeners(card)", "", ""},
    {"the dispatcher disabled for a cut-scene that ends before the lift",
     "director.getEventDispatcher().setEnabled(false)", "director.getEventDispatcher().setEnabled(true)", ""},
    {"the dispatcher disabled for a cut-scene that ends after the lift",
     "director.getEventDispatcher().setEnabled(false)", "", "director.getEventDispatcher().setEnabled(true)"},
};

TEST_F(TouchCancelBindingTest, ADragInterruptedIsCancelledOnceAndItsLiftIsNotHeard)
{
    for (const char* kind : kKinds) {
        for (const Interruption& interruption : kInterruptions) {
            SCOPED_TRACE(std::string(kind) + " listener, " + interruption.name);
            const bool oneByOne = std::string(kind) == "oneByOne";
            eval(std::string("deal(") + kind + ")");
            frames(1);
            // Finger 8 goes down with finger 7 and lifts first: it ended, nothing of it is cancelled.
            fingers(&GLView::handleTouchesBegin, {7, 8}, 100);
            fingers(&GLView::handleTouchesEnd, {8}, 100);
            fingers(&GLView::handleTouchesMove, {7}, 110);
            eval(interruption.code);
            frames(1); // scene changes take effect in the next frame
            eval(std::string("newcomer(qf.EventListener.") + (oneByOne ? "TOUCH_ONE_BY_ONE" : "TOUCH_ALL_AT_ONCE")
                 + ")");
            fingers(&GLView::handleTouchesMove, {7}, 120);
            if (*interruption.undoBeforeLift) {
                eval(interruption.undoBeforeLift);
                fingers(&GLView::handleTouchesMove, {7}, 125);
            }
            frames(1);
            fingers(&GLView::handleTouchesEnd, {7}, 125);
            if (*interruption.undoAfterLift) {
                eval(interruption.undoAfterLift);
            }
            frames(2);
            EXPECT_EQ(json("heard"),
                      oneByOne ? "[\"began:0\",\"began:1\",\"ended:1\",\"moved:0\",\"cancelled:0:true:3:true\"]"
                               : "[\"began:01\",\"ended:1\",\"moved:0\",\"cancelled:0:3:true\"]");
            EXPECT_EQ(json("newcomerHeard"), "[]") << "the next screen hears nothing of a finger down before it";
            EXPECT_EQ(json("keptEvent && keptEvent.getCurrentTarget()"), "null");
            if (*interruption.undoBeforeLift || *interruption.undoAfterLift) {
                expectTheNextDragHeardWhole();
            }
        }
    }
}

// A finger lifted while input is locked lets go of its touch: the root its script object had for the
// gesture goes with the lift, as a lift heard by listeners takes it.
TEST_F(TouchCancelBindingTest, ATouchLiftedWhileInputIsLockedIsLetGo)
{
    for (const char* kind : kKinds) {
        SCOPED_TRACE(std::string(kind) + " listener");
        eval(std::string("deal(") + kind + ")");
        frames(1);
        // Watches the touch from outside script, first of all listeners, taking none.
        Touch* watched = nullptr;
        auto* watcher = EventListenerTouchOneByOne::create();
        watcher->onTouchBegan = [&watched](Touch* touch, Event*) {
            watched = touch;
            touch->retain();
            return false;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(watcher, -1);
        fingers(&GLView::handleTouchesBegin, {7}, 100);
        fingers(&GLView::handleTouchesMove, {7}, 110);
        eval("director.getEventDispatcher().setEnabled(false);");
        fingers(&GLView::handleTouchesEnd, {7}, 110);
        frames(2);
        eval("director.getEventDispatcher().setEnabled(true)");
        director->getEventDispatcher()->removeEventListener(watcher);
        ASSERT_NE(watched, nullptr);
        se::Object* touchObject = native_conversion::findMappedObject(watched);
        ASSERT_NE(touchObject, nullptr) << "the listener holds the touch";
        EXPECT_EQ(touchObject->getRootCount(), 0u);
        watched->release();
    }
}

// What the game does in the listener's own began callback, which then takes the touch (returns true):
// a button whose press starts a cut-scene or ends the level.
struct LockOnPress {
    const char* name;
    const char* onBegan;  // the body of onBegan, called with the listener as `this`
    const char* undo;     // run before the finger moves and lifts, or empty
};

const LockOnPress kLocksOnPress[] = {
    {"the listener disables itself", "this.setEnabled(false)", "listener.setEnabled(true)"},
    {"the dispatcher is disabled", "director.getEventDispatcher().setEnabled(false)",
     "director.getEventDispatcher().setEnabled(true)"},
    {"the listener removes itself", "qf.eventManager.removeListener(this)", ""},
    {"the card is removed", "card.removeFromParent()", ""},
};

TEST_F(TouchCancelBindingTest, AListenerThatLocksInputAsItTakesATouchHearsNoEndWithoutACancel)
{
    for (const char* kind : kKinds) {
        for (const LockOnPress& lock : kLocksOnPress) {
            SCOPED_TRACE(std::string(kind) + " listener, " + lock.name);
            const bool oneByOne = std::string(kind) == "oneByOne";
            eval(std::string("deal(") + kind + "); onBegan = function () { " + lock.onBegan + "; };");
            frames(1);
            fingers(&GLView::handleTouchesBegin, {7}, 100);
            eval("onBegan = null;");
            if (*lock.undo) {
                eval(lock.undo);
            }
            frames(1);
            fingers(&GLView::handleTouchesMove, {7}, 110);
            fingers(&GLView::handleTouchesEnd, {7}, 110);
            frames(1);
            // A one-by-one listener that cannot hear the end claims nothing; an all-at-once one heard
            // the began, so it hears the cancel.
            EXPECT_EQ(json("heard"), oneByOne ? "[\"began:0\"]" : "[\"began:0\",\"cancelled:0:3:true\"]");
            if (*lock.undo) {
                expectTheNextDragHeardWhole();
            }
        }
    }
}

// A restart while a finger is down: the old screen's listener hears the finger cancelled as its scene
// goes, and the new screen's listeners hear nothing of that finger, only the next one.
TEST_F(TouchCancelBindingTest, ADragAcrossARestartEndsForTheOldScreenAndNeverReachesTheNew)
{
    for (const char* kind : kKinds) {
        SCOPED_TRACE(std::string(kind) + " listener");
        const bool oneByOne = std::string(kind) == "oneByOne";
        eval(std::string("deal(") + kind + "); var say = heard.push.bind(heard);"
             "heard.push = function (line) { log('old screen ' + line); return say(line); };");
        frames(1);
        fingers(&GLView::handleTouchesBegin, {7}, 100);
        fingers(&GLView::handleTouchesMove, {7}, 110);
        eval("__restartVM();");
        const std::string restartOutput = output([this] { runFrames(1); });
        const char* cancel = oneByOne ? "old screen cancelled:0:true:3:true" : "old screen cancelled:0:3:true";
        EXPECT_TRUE(contains(restartOutput, cancel)) << restartOutput;

        jsb_register_all_modules();
        output([] { se::ScriptEngine::getInstance()->start(); });
        eval(kGame);
        eval(std::string("deal(") + kind + ")");
        frames(1);
        eval("newcomer(qf.EventListener.TOUCH_ALL_AT_ONCE); newcomer(qf.EventListener.TOUCH_ONE_BY_ONE);");
        fingers(&GLView::handleTouchesMove, {7}, 120);
        frames(1);
        fingers(&GLView::handleTouchesEnd, {7}, 120);
        frames(1);
        EXPECT_EQ(json("heard"), "[]");
        EXPECT_EQ(json("newcomerHeard"), "[]");
        expectTheNextDragHeardWhole();
    }
}

// Inside a listener that removes its node and lets go of it, the event still names the node, the
// very object script made (its own properties included), until the callback returns.
struct TargetListener {
    const char* name;
    const char* listen;  // makes a listener on `card` whose callback is `check`
    const char* fire;    // makes it hear an event
};

const TargetListener kTargetListeners[] = {
    {"one-by-one touch",
     "qf.eventManager.addListener(qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
     "  onTouchBegan: function (t, e) { return true; }, onTouchEnded: function (t, e) { check(e); } }), card)",
     "tap"},
    {"all-at-once touch",
     "qf.eventManager.addListener(qf.EventListener.create({event: qf.EventListener.TOUCH_ALL_AT_ONCE,"
     "  onTouchesEnded: function (ts, e) { check(e); } }), card)",
     "tap"},
    {"custom event",
     "qf.eventManager.addListener(qf.EventListener.create({event: qf.EventListener.CUSTOM,"
     "  eventName: 'deal_over', callback: function (e) { check(e); } }), card)",
     "director.getEventDispatcher().dispatchEvent(new qf.EventCustom('deal_over'))"},
};

TEST_F(TouchCancelBindingTest, TheEventNamesTheListenersNodeThroughTheCallbackThatRemovesIt)
{
    for (const TargetListener& target : kTargetListeners) {
        SCOPED_TRACE(target.name);
        eval("var seen = [];"
             "function check(e) {"
             "  (function () { var node = e.getCurrentTarget(); node.removeFromParent(); })();"
             "  card = null; forceGC(); for (var i = 0; i < 2000; ++i) { new qf.Node(); } forceGC();"
             "  var again = e.getCurrentTarget(); seen.push(again === null ? 'null' : again.suit); }"
             "(function () { var game = new qf.Scene(); game.init(); card = new qf.Node(); card.suit = 'hearts';"
             "  card.setContentSize(480, 320); game.addChild(card);"
             "  if (director.getRunningScene()) director.replaceScene(game); else director.runWithScene(game); })();");
        eval(target.listen);
        frames(1);
        if (std::string(target.fire) == "tap") {
            tap();
        } else {
            eval(target.fire);
        }
        frames(2);
        EXPECT_EQ(json("seen"), "[\"hearts\"]");
    }
}

} // namespace
} // namespace qf::test
