// Touches, events, listeners and the dispatcher from script: building events, delivering them to
// script callbacks, and what keeps those callbacks and touches alive.

#include "bindings/BindingsFixture.h"

#include "core/events/EventAcceleration.h"
#include "core/events/EventDispatcher.h"

#include <string>

namespace qf::test {
namespace {

using EventBindingTest = BindingsTest;

// The second setTouchInfo() shifts the old position into "previous" but leaves the start alone:
// after (10, 20) and then (15, 25), both previous and start read (10, 20).
TEST_F(EventBindingTest, ATouchCapturesItsStartOnce)
{
    eval("var t = new qf.Touch(); t.setTouchInfo(1, 10, 20);");
    // One call sets start, previous and current to the same point, so the delta is zero rather
    // than an offset from the origin.
    EXPECT_EQ(json("[t.getID(), t.getStartLocationInView(), t.getPreviousLocationInView(), t.getDelta()]"),
              "[1,{\"x\":10,\"y\":20},{\"x\":10,\"y\":20},{\"x\":0,\"y\":0}]");
    eval("t.setTouchInfo(1, 15, 25, 0.5, 1);");
    EXPECT_EQ(json("[t.getPreviousLocationInView(), t.getStartLocationInView(), t.getCurrentForce(), t.getMaxForce()]"),
              "[{\"x\":10,\"y\":20},{\"x\":10,\"y\":20},0.5,1]");
    // Four arguments fit neither the three- nor the five-argument form. The second call has a
    // valid count but a string as id, and it too is reported as a wrong count, so the message
    // alone doesn't tell the two mistakes apart.
    for (const char* call : {"t.setTouchInfo(1, 2, 3, 4)", "t.setTouchInfo('a', 2, 3)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "): wrong number of arguments: ")) << call;
        EXPECT_FALSE(contains(text, "Error processing arguments")) << call;
    }
}

TEST_F(EventBindingTest, EventsKeepWhatTheyWereBuiltWith)
{
    // The flag is read before stopPropagation() to show that it changes from false to true. The
    // event is never dispatched, hence the null target.
    EXPECT_EQ(json("(function () { var e = new qf.Event(0); var before = e.isStopped(); e.stopPropagation();"
                   "  return [e.getType(), before, e.isStopped(), e.getCurrentTarget()]; })()"),
              "[0,false,true,null]");
    // The name is converted to a string, so true becomes "true", and an empty name is accepted.
    EXPECT_EQ(json("[new qf.EventCustom('').getEventName(), new qf.EventCustom(true).getEventName(),"
                   " new qf.EventCustom('ev').getType()]"),
              "[\"\",\"true\",6]");
    // Two locations are needed to tell the getters apart: (10, 20) becomes both start and previous
    // once (30, 50) is set. The boolean button is converted to 1.
    eval("var m = new qf.EventMouse(3); m.setButton(true); m.setLocation(10, 20); m.setLocation(30, 50);"
         "m.setScrollData(1, 2);");
    EXPECT_EQ(json("[m.getButton(), m.getLocationInView(), m.getPreviousLocationInView(), m.getStartLocationInView(),"
                   " m.getLocationX(), m.getScrollY()]"),
              "[1,{\"x\":30,\"y\":50},{\"x\":10,\"y\":20},{\"x\":10,\"y\":20},30,2]");
    // A plain object is refused as a widget, while null and undefined both pass as "no widget".
    const std::string focus = printed("new qf.EventFocus({}, null);");
    EXPECT_TRUE(contains(focus, "js_qf_EventFocus_constructor : Error processing arguments")) << focus;
    EXPECT_EQ(json("new qf.EventFocus(null, undefined).getType()"), "4");
}

TEST_F(EventBindingTest, ATouchEventListsItsTouchesAndKeepsThemAlive)
{
    eval("var e = new qf.EventTouch(); var t1 = new qf.Touch(); var t2 = new qf.Touch();");
    EXPECT_EQ(json("e.getTouches()"), "[]");
    // Clearing t1 and t2 leaves the event as the only holder of the touches, so the collection
    // below would take them if it didn't keep them.
    eval("e.setTouches([t1, t2]); e.setEventCode(2); t1 = t2 = undefined;");
    collectGarbage();
    runFrames(1);
    // The id is written through one getTouches() result and read through another, so both lists
    // must lead to the same touch.
    eval("e.getTouches()[0].setTouchInfo(4, 1, 1);");
    EXPECT_EQ(json("[e.getTouches().length, e.getTouches()[0].getID(), e.getEventCode()]"), "[2,4,2]");
    // The bad inputs are an array with a foreign object, a bare touch instead of an array, and an
    // array-like object without elements. Each must fail before the stored list is replaced, so
    // the count stays 2.
    for (const char* call : {"e.setTouches([{}]);", "e.setTouches(e.getTouches()[0]);", "e.setTouches({length: 1});"}) {
        const std::string text = printed(call);
        EXPECT_TRUE(contains(text, "js_qf_EventTouch_setTouches : Error processing arguments")) << call << text;
        EXPECT_EQ(json("e.getTouches().length"), "2") << call << ": the touches stay";
    }
}

TEST_F(EventBindingTest, ACustomListenerReceivesDispatchedEventsUntilRemoved)
{
    // A dispatcher built by script starts disabled, as the last check of this test shows, so it
    // must be enabled before it delivers anything. Callbacks run with the dispatcher as "this".
    eval("var d = new qf.EventDispatcher(); var calls = []; d.setEnabled(true);"
         "var listener = d.addCustomListener('ev', function (event) { calls.push([event.getEventName(), this === d]); });"
         "var event = new qf.EventCustom('ev'); d.dispatchEvent(event); d.dispatchEvent(event);");
    EXPECT_EQ(json("[calls, listener instanceof qf.EventListenerCustom, d.hasEventListener('ev')]"),
              "[[[\"ev\",true],[\"ev\",true]],true,true]");
    eval("d.removeCustomListeners('ev'); d.dispatchEvent(event);");
    EXPECT_EQ(json("[calls.length, d.hasEventListener('ev')]"), "[2,false]");
    // A null callback still returns a listener object, but nothing is registered under the name.
    eval("var none = d.addCustomListener('other', null);");
    EXPECT_EQ(json("[none instanceof qf.EventListenerCustom, d.hasEventListener('other')]"), "[true,false]");
    EXPECT_EQ(json("new qf.EventDispatcher().isEnabled()"), "false");
}

TEST_F(EventBindingTest, ARootedCustomCallbackSurvivesItsLastScriptReference)
{
    // Once the outer function returns, no script variable refers to the callback or its listener;
    // only the registration can keep them. The counter lives in the closure, so reaching 2 shows
    // that its state survived as well.
    eval("(function () { var count = 0; qf.Director.getInstance().getEventDispatcher().addCustomListener('ping',"
         "  function () { globalThis.pings = ++count; }); })();");
    collectGarbage();
    director->getEventDispatcher()->dispatchCustomEvent("ping");
    director->getEventDispatcher()->dispatchCustomEvent("ping");
    EXPECT_EQ(json("pings"), "2");
}

TEST_F(EventBindingTest, TheAccelerationListenerHandsScriptAPlainRecord)
{
    // The callback gets a plain object instead of a qf.Acceleration, but a real event object, and
    // runs with the listener as "this".
    eval("var got; var listener = new qf.EventListenerAcceleration();"
         "var ok = listener.init(function (acc, event) { got = [acc.x, acc.timestamp, acc instanceof qf.Acceleration,"
         "  event instanceof qf.EventAcceleration, this === listener]; });"
         "qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, 1);");
    Acceleration acceleration;
    // 0.25 has an exact binary form, so the JSON text can be compared without rounding.
    acceleration.x = 0.25;
    acceleration.timestamp = 7;
    auto* event = new EventAcceleration(acceleration);
    director->getEventDispatcher()->dispatchEvent(event);
    // The test owns the reference from new and gives it up after the dispatch. The callback stored
    // only numbers and booleans, so reading "got" afterwards doesn't touch the event.
    event->release();
    EXPECT_EQ(json("[ok, got]"), "[true,[0.25,7,false,true,true]]");
}

TEST_F(EventBindingTest, ListenersReportTheirKindsAvailability)
{
    // A successful init() doesn't imply availability: mouse and acceleration listeners are
    // available without a callback, the touch listener isn't. The custom listener is checked
    // without any init().
    EXPECT_EQ(json("(function () { var mouse = new qf.EventListenerMouse(); var acc = new qf.EventListenerAcceleration();"
                   "  var touch = new qf.EventListenerTouchOneByOne();"
                   "  return [mouse.init(), mouse.checkAvailable(), acc.init(null), acc.checkAvailable(), touch.init(),"
                   "          touch.checkAvailable(), touch.isSwallowTouches(), touch.isEnabled(),"
                   "          new qf.EventListenerCustom().checkAvailable()]; })()"),
              "[true,true,true,true,true,false,false,true,false]");
    eval("var touch = new qf.EventListenerTouchOneByOne(); touch.init(); touch.setSwallowTouches(1);"
         "var copy = touch.clone();");
    // The copy carries the swallow flag over, and each clone() gives a new object.
    EXPECT_TRUE(eval("copy instanceof qf.EventListenerTouchOneByOne && copy.isSwallowTouches() && copy !== "
                     "touch.clone()")
                    .toBoolean());
    const std::string text = printed("touch.init(1);");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 1, was expecting 0")) << text;
}

TEST_F(EventBindingTest, RemovingListenersTakesANodeOrAType)
{
    eval("var d = qf.Director.getInstance().getEventDispatcher(); var mouse = new qf.EventListenerMouse();"
         "mouse.init(); d.addEventListenerWithFixedPriority(mouse, 3);");
    EXPECT_EQ(json("d.hasEventListener('__qf_mouse')"), "true");
    // Type 6 doesn't cover the mouse listener, so it must survive this call; type 4 then removes
    // it.
    eval("d.removeListeners(6);");
    EXPECT_EQ(json("d.hasEventListener('__qf_mouse')"), "true");
    eval("d.removeListeners(4);");
    EXPECT_EQ(json("d.hasEventListener('__qf_mouse')"), "false");
    // These errors give no expected count, unlike the one from resumeTarget() below, which names
    // 2.
    for (const char* call : {"d.removeListeners({})", "d.removeListeners('x')", "d.removeListeners(1, true)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "wrong number of arguments: ")) << call << ":\n" << text;
        EXPECT_FALSE(contains(text, "was expecting")) << call;
    }
    // The first two arguments are valid, leaving the surplus third as the only cause of the error.
    const std::string resume = printed("d.resumeTarget(new qf.Node(), true, 1);");
    EXPECT_TRUE(contains(resume, "wrong number of arguments: 3, was expecting 2")) << resume;
}

} // namespace
} // namespace qf::test
