// Listeners made by the script factories (qf.EventListenerTouchOneByOne.create() and the others)
// under synthetic dispatch through the director's dispatcher: what claims a touch, callbacks read
// from the listener object at every event, and the objects a gesture keeps alive.

#include "bindings/BindingsFixture.h"

#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventKeyboard.h"
#include "core/events/EventMouse.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptLoader.h"
#include "support/TrackedOwners.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Runs listeners made in script against native events and checks what the script saw of them. A
// test evaluates script that registers a listener, builds touches or events natively, sends them
// through the director's dispatcher and reads script globals back as JSON. The touch dispatches of
// a test share one EventTouch, whose code and touch list are overwritten before each send. Touches
// stay in the fixture until TearDown, so they can still be inspected after their gesture. Root
// counts on the script objects mapped to native ones show what a gesture holds.
class ListenerFactoryTest : public BindingsTest {
protected:
    void TearDown() override
    {
        // Each release pairs with the new in newTouch or in the fixture's field, and comes before
        // the base fixture is torn down.
        for (Touch* touch : touches) {
            touch->release();
        }
        touchEvent->release();
        BindingsTest::TearDown();
    }

    // The fixture owns the touch, so a test must not release it. It stays valid after its ENDED,
    // which lets rootsOf be asked about it then.
    Touch* newTouch(int id, float x, float y)
    {
        auto* touch = new Touch();
        touch->setTouchInfo(id, x, y);
        touches.push_back(touch);
        return touch;
    }

    // Sends the same event object every time, which the gesture test relies on when it compares
    // the event of a MOVED with that of the BEGAN.
    void dispatch(EventTouch::EventCode code, const std::vector<Touch*>& eventTouches)
    {
        touchEvent->setEventCode(code);
        touchEvent->setTouches(eventTouches);
        director->getEventDispatcher()->dispatchEvent(touchEvent);
    }

    // Zero means either that no script object is mapped to the native one or that the mapped one
    // has no roots; the two are not told apart.
    static uint32_t rootsOf(Ref* native)
    {
        se::Object* object = native_conversion::findMappedObject(native);
        return object ? object->getRootCount() : 0;
    }

    EventTouch* touchEvent = new EventTouch();
    std::vector<Touch*> touches;
};

// The listener records every phase it sees; onTouchBegan answers `answer`.
std::string oneByOneListener(const std::string& answer)
{
    // The answer is pasted in as an expression and evaluated after 'began' is pushed, so even an
    // answer that throws leaves its "began". Each evaluation also starts phases afresh.
    return "var phases = []; var listener = qf.EventListenerTouchOneByOne.create();"
           "listener.onTouchBegan = function (touch, event) { phases.push('began'); return "
           + answer
           + "; };"
             "listener.onTouchMoved = function () { phases.push('moved'); };"
             "listener.onTouchEnded = function () { phases.push('ended'); };"
             "qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, 1);";
}

TEST_F(ListenerFactoryTest, OnlyTrueFromOnTouchBeganClaimsTheTouch)
{
    // The values 1, 'yes', {} and new Boolean(true) are all truthy in script, yet they must not
    // claim the touch: only the primitive true does. An unclaimed touch brings no later phase,
    // hence the lone "began".
    const struct {
        const char* answer;
        const char* phases;
    } cases[] = {
        {"true", "[\"began\",\"moved\",\"ended\"]"},
        {"1", "[\"began\"]"},
        {"'yes'", "[\"began\"]"},
        {"{}", "[\"began\"]"},
        {"undefined", "[\"began\"]"},
        {"new Boolean(true)", "[\"began\"]"},
        {"(function () { throw new Error('no'); })()", "[\"began\"]"},
    };
    Touch* touch = newTouch(1, 10, 20);
    for (const auto& c : cases) {
        eval(oneByOneListener(c.answer));
        // Captured but not checked, since the throwing answer logs its failure here.
        output([&] {
            dispatch(EventTouch::EventCode::BEGAN, {touch});
            dispatch(EventTouch::EventCode::MOVED, {touch});
            dispatch(EventTouch::EventCode::ENDED, {touch});
        });
        EXPECT_EQ(json("phases"), c.phases) << c.answer;
        // The callbacks push into the global phases, so a listener left registered would add its
        // own entries to the list of the next case.
        eval("qf.Director.getInstance().getEventDispatcher().removeListener(listener);");
    }
}

TEST_F(ListenerFactoryTest, AThrowingCallbackIsLoggedAndTheDispatchGoesOn)
{
    // The later assignment replaces the callback that pushes 'moved', so that word cannot appear
    // in phases.
    eval(oneByOneListener("true") + "listener.onTouchMoved = function () { throw new Error('boom'); };");
    Touch* touch = newTouch(1, 0, 0);
    dispatch(EventTouch::EventCode::BEGAN, {touch});
    const std::string text = output([&] { dispatch(EventTouch::EventCode::MOVED, {touch}); });
    EXPECT_TRUE(contains(text, "invokeJSTouchOneByOneCallback call function failed!")) << text;
    // The failed move must not cost the listener its claim: the end of the same touch still
    // reaches it.
    dispatch(EventTouch::EventCode::ENDED, {touch});
    EXPECT_EQ(json("phases"), "[\"began\",\"ended\"]");
}

TEST_F(ListenerFactoryTest, CallbacksAreReadAtEveryEventSoTheyCanBeReplaced)
{
    // Registered with no callbacks at all; each one is put on the object, changed or removed
    // between dispatches.
    eval("var seen = []; var listener = qf.EventListenerTouchOneByOne.create();"
         "qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, 1);");
    Touch* touch = newTouch(3, 1, 1);
    // There is no onTouchBegan yet, so this passes without a call and without a claim.
    dispatch(EventTouch::EventCode::BEGAN, {touch});
    eval("listener.onTouchBegan = function () { seen.push('first'); return true; };");
    dispatch(EventTouch::EventCode::BEGAN, {touch});
    // The touch is now claimed, but no onTouchMoved exists, so nothing is pushed.
    dispatch(EventTouch::EventCode::MOVED, {touch});
    // The callback runs with the listener as its this. The 5 is not callable, and the ENDED events
    // below must pass over it without pushing anything.
    eval("listener.onTouchMoved = function () { seen.push('moved by ' + (this === listener)); };"
         "listener.onTouchEnded = 5;");
    dispatch(EventTouch::EventCode::MOVED, {touch});
    // The claim made through the first callback still stands, but the deleted onTouchMoved is not
    // called for the next move. The new onTouchBegan is first used at the next BEGAN.
    eval("delete listener.onTouchMoved; listener.onTouchBegan = function () { seen.push('second'); return true; };");
    dispatch(EventTouch::EventCode::MOVED, {touch});
    dispatch(EventTouch::EventCode::ENDED, {touch});
    dispatch(EventTouch::EventCode::BEGAN, {touch});
    dispatch(EventTouch::EventCode::ENDED, {touch});
    // One entry each from the second BEGAN, the second MOVED and the last BEGAN; the other
    // dispatches found no function to call.
    EXPECT_EQ(json("seen"), "[\"first\",\"moved by true\",\"second\"]");
}

TEST_F(ListenerFactoryTest, AGestureSeesOneTouchObjectInEveryPhaseAndListener)
{
    // The first listener claims the touch and records it in each phase, while the second records
    // only moves. After the list is emptied below, one MOVED and one ENDED therefore give three
    // entries: two from the move and one from the end.
    eval("var seen = []; var one = qf.EventListenerTouchOneByOne.create();"
         "one.onTouchBegan = function (t, e) { seen.push(t); globalThis.firstEvent = e; return true; };"
         "one.onTouchMoved = function (t) { seen.push(t); };"
         "one.onTouchEnded = function (t) { seen.push(t); };"
         "var all = qf.EventListenerTouchAllAtOnce.create();"
         "all.onTouchesMoved = function (ts, e) { seen.push(ts[0]); globalThis.sameEvent = e === firstEvent; };"
         "var d = qf.Director.getInstance().getEventDispatcher();"
         "d.addEventListenerWithFixedPriority(one, 1); d.addEventListenerWithFixedPriority(all, 2);");
    Touch* touch = newTouch(7, 5, 6);
    dispatch(EventTouch::EventCode::BEGAN, {touch});
    // The marker lives on the script object alone, so it would be missing if a new object were
    // made for the same native touch later in the gesture.
    eval("seen[0].marker = 'kept';");
    // Drops the script's own references to the touch. From here only the gesture can keep its
    // object alive through the collections that follow.
    eval("seen.length = 0;");
    collectGarbage();
    runFrames(1);
    dispatch(EventTouch::EventCode::MOVED, {touch});
    collectGarbage();
    dispatch(EventTouch::EventCode::ENDED, {touch});
    EXPECT_EQ(json("[seen.length, seen[0].marker, seen[0] === seen[1] && seen[1] === seen[2], sameEvent]"),
              "[3,\"kept\",true,true]");
}

TEST_F(ListenerFactoryTest, TouchesAreRootedFromTheirBeginningToTheirEnd)
{
    // Only the begin callback is set. The roots must still go when touches end or are cancelled,
    // although the script handles neither.
    eval("var listener = qf.EventListenerTouchAllAtOnce.create(); listener.onTouchesBegan = function () {};"
         "qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, 1);");
    Touch* first = newTouch(1, 0, 0);
    Touch* second = newTouch(2, 0, 0);
    dispatch(EventTouch::EventCode::BEGAN, {first, second});
    EXPECT_EQ(rootsOf(first), 1u);
    EXPECT_EQ(rootsOf(second), 1u);
    EXPECT_EQ(rootsOf(touchEvent), 1u) << "the event is held while the gesture lasts";
    // A move takes no second root: the count stays at 1, so a single end is enough to bring it to
    // 0.
    dispatch(EventTouch::EventCode::MOVED, {first, second});
    EXPECT_EQ(rootsOf(first), 1u);
    // Only the touch in the list is let go. The event stays rooted because the second touch is
    // still in progress.
    dispatch(EventTouch::EventCode::ENDED, {first});
    EXPECT_EQ(rootsOf(first), 0u);
    EXPECT_EQ(rootsOf(second), 1u);
    EXPECT_EQ(rootsOf(touchEvent), 1u);
    // A cancel lets go just as an end does, and as this was the last touch the event goes with it.
    dispatch(EventTouch::EventCode::CANCELLED, {second});
    EXPECT_EQ(rootsOf(second), 0u);
    EXPECT_EQ(rootsOf(touchEvent), 0u) << "no touch is in progress: the event is let go";
}

TEST_F(ListenerFactoryTest, ALongRunOfMouseEventsHoldsNoneOfThemAfterwards)
{
    eval("var moves = 0; var mouse = qf.EventListenerMouse.create();"
         "mouse.onMouseMove = function (e) { moves += e instanceof qf.EventMouse ? 1 : 0; };"
         "mouse.onMouseDown = function () {};"
         "qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(mouse, 1);");
    std::vector<EventMouse*> events;
    // A press, a move with the button down, the release, then a move with no button down. Each is
    // a separate event object, unlike the reused touch event.
    for (auto type : {EventMouse::MouseEventType::DOWN, EventMouse::MouseEventType::MOVE,
                      EventMouse::MouseEventType::UP, EventMouse::MouseEventType::MOVE}) {
        events.push_back(new EventMouse(type));
    }
    for (size_t i = 0; i < events.size(); ++i) {
        director->getEventDispatcher()->dispatchEvent(events[i]);
        // After DOWN and the first MOVE, with UP still to come, both events must be rooted.
        if (i == 1) {
            EXPECT_EQ(rootsOf(events[0]), 1u) << "held while the button is down";
            EXPECT_EQ(rootsOf(events[1]), 1u);
        }
    }
    for (EventMouse* event : events) {
        // Checked before the release, while the native event is sure to exist for the lookup. The
        // last MOVE came with no button down and must leave no root either.
        EXPECT_EQ(rootsOf(event), 0u);
        event->release();
    }
    // Both moves reach the callback as qf.EventMouse objects, the one during the press and the one
    // after it.
    EXPECT_EQ(json("moves"), "2");
}

TEST_F(ListenerFactoryTest, FactoriesCheckTheirArguments)
{
    for (const char* call : {"qf.EventListenerMouse.create(1)", "qf.EventListenerTouchOneByOne.create({})",
                             "qf.EventListenerKeyboard.create(1, 2)"}) {
        const std::string text = printed(std::string("globalThis.r = ") + call + ";");
        EXPECT_TRUE(contains(text, "wrong number of arguments: ")) << call << "\n" << text;
        EXPECT_TRUE(contains(text, "Failed to invoke")) << call;
        EXPECT_EQ(json("r"), "undefined") << call;
    }
    const std::string custom = printed("globalThis.r = qf.EventListenerCustom.create('', function () {});");
    EXPECT_TRUE(contains(custom, "Convert event name failed!")) << custom;
    // The acceleration factory does take an argument, unlike those above. The keyboard listener
    // counts as available with no callback set.
    EXPECT_EQ(json("[qf.EventListenerAcceleration.create(5) instanceof qf.EventListenerAcceleration,"
                   " qf.EventListenerFocus.create() instanceof qf.EventListenerFocus,"
                   " qf.EventListenerKeyboard.create().checkAvailable()]"),
              "[true,true,true]");
}

TEST_F(ListenerFactoryTest, KeyboardListenersReadTheirUnderscoredProperties)
{
    // The onKeyReleased without an underscore is a decoy: if it were read, 'not this one' would
    // show up in keys.
    eval("var keys = []; var k = qf.EventListenerKeyboard.create();"
         "k._onKeyPressed = function (code, e) { keys.push(['down', code, e instanceof qf.Event]); };"
         "k.onKeyReleased = function (code) { keys.push(['not this one', code]); };"
         "k._onKeyReleased = function (code) { keys.push(['up', code]); };"
         "qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(k, 1);");
    // The press goes first, then the release. The key code must reach the script as the plain
    // number 124.
    for (bool pressed : {true, false}) {
        auto* event = new EventKeyboard(static_cast<EventKeyboard::KeyCode>(124), pressed);
        director->getEventDispatcher()->dispatchEvent(event);
        event->release();
    }
    EXPECT_EQ(json("keys"), "[[\"down\",124,true],[\"up\",124]]");
}

TEST_F(ListenerFactoryTest, CustomListenersTakeTheEventExceptForTheDirectorsFrameEvents)
{
    // The named listener records its argument count, the event's name and whether this is unbound,
    // meaning undefined or the global object. The frame listener records only its argument count,
    // which must be 0.
    eval("var got = []; var d = qf.Director.getInstance().getEventDispatcher();"
         "var named = qf.EventListenerCustom.create('ping', function () { got.push([arguments.length,"
         "  arguments[0].getEventName(), this === undefined || this === globalThis]); });"
         "var frame = qf.EventListenerCustom.create('director_after_draw', function () {"
         "  got.push(['frame', arguments.length]); });"
         "d.addEventListenerWithFixedPriority(named, 1); d.addEventListenerWithFixedPriority(frame, 1);");
    director->getEventDispatcher()->dispatchCustomEvent("ping");
    director->getEventDispatcher()->dispatchCustomEvent("director_after_draw");
    EXPECT_EQ(json("got"), "[[1,\"ping\",true],[\"frame\",0]]");
}

// A clone registered on its own, its original never added and dropped, goes on calling the callbacks
// the original names through any number of collections; once removed, neither is kept any more.
TEST_F(ListenerFactoryTest, ARegisteredCloneKeepsWhatItCallsWhileRegistered)
{
    eval(kTrackedOwnersScript);
    // The originals are local to this function, so once it returns the script holds only the
    // clones. Both originals and both clones are tracked.
    eval("var heard = []; var clones = (function () {"
         "  var touch = track(qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
         "    onTouchBegan: function () { heard.push('touch'); return true; }}));"
         "  var mouse = track(qf.EventListener.create({event: qf.EventListener.MOUSE,"
         "    onMouseDown: function () { heard.push('mouse'); }}));"
         "  return [track(qf.eventManager.addListener(touch.clone(), 1)),"
         "          track(qf.eventManager.addListener(mouse.clone(), 2))];"
         "})();");
    // The touch ends and the button is released within each run, so no gesture is left open to
    // keep listeners or events alive.
    const auto tapAndClick = [&] {
        Touch* touch = newTouch(1, 10, 20);
        dispatch(EventTouch::EventCode::BEGAN, {touch});
        dispatch(EventTouch::EventCode::ENDED, {touch});
        for (auto type : {EventMouse::MouseEventType::DOWN, EventMouse::MouseEventType::UP}) {
            auto* click = new EventMouse(type);
            director->getEventDispatcher()->dispatchEvent(click);
            click->release();
        }
    };
    for (int round = 0; round < 4; ++round) {
        // The rounds pass 0, 9, 18 and 27. The closing undefined makes that the value of the
        // script, in place of what collectFrom returns.
        eval("collectFrom(" + std::to_string(round * 9) + "); undefined;");
        runFrames(1);
        tapAndClick();
    }
    // Four rounds, each adding one touch and then one mouse entry: a callback lost to a collection
    // would leave a gap.
    EXPECT_EQ(json("heard"), "[\"touch\",\"mouse\",\"touch\",\"mouse\",\"touch\",\"mouse\",\"touch\",\"mouse\"]");

    // With allocation enough for the machine to let go of what its caches last saw of them.
    eval("clones.forEach(function (clone) { qf.eventManager.removeListener(clone); }); clones = null;"
         "(function () { var junk = []; for (var i = 0; i < 100000; ++i) junk.push([i]); })();");
    // Nothing tracked may remain, neither the originals nor the clones, now that the clones are
    // removed and the script has dropped its array.
    EXPECT_EQ(collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); }), 0);
}

TEST_F(ListenerFactoryTest, TheSampleSceneAddsASquareWhereATouchLands)
{
    output([] { EXPECT_TRUE(jsb_run_script("main.js")); });
    // Lets the scene that main.js starts come up before getRunningScene is asked for it.
    runFrames(2);
    // A function and not a stored list, so each call looks at the scene's children as they are
    // then.
    eval("var markers = function () { return qf.Director.getInstance().getRunningScene().getChildren()"
         "  .filter(function (c) { return c.getName() === 'touch marker'; }); };");
    EXPECT_EQ(json("markers().length"), "0");
    tap(100, 50);
    runFrames(1);
    // The view's y axis points down, the scene's up.
    EXPECT_EQ(json("markers().map(function (m) { var p = m.getPosition(); return [Math.round(p.x), Math.round(p.y)]; })"),
              "[[100," + std::to_string(kHeight - 50) + "]]");
}

} // namespace
} // namespace qf::test
