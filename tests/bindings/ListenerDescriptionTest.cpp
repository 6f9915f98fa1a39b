// qf.EventListener.create reads a description whatever its shape: a plain object, an instance of a
// class (whose methods are not enumerable), of a subclass, with getters, of an extend,
// or an object without a prototype. The listener gets every member, methods included, and calls
// them with itself as `this`.

#include "bindings/BindingsFixture.h"
#include "support/ClassFieldLeaks.h"

#include <string>

namespace qf::test {
namespace {

using ListenerDescriptionTest = BindingsTest;

struct Shape {
    const char* what;
    // Defines `description`; its callbacks push "<tag> began" and "<tag> ended" to `heard`.
    const char* script;
    const char* tag;
};

const Shape kTouchShapes[] = {
    {"a plain object",
     "var description = {event: qf.EventListener.TOUCH_ONE_BY_ONE, tag: 'plain',"
     "  onTouchBegan: function () { heard.push(this.tag + ' began'); return true; },"
     "  onTouchEnded: function () { heard.push(this.tag + ' ended'); }};",
     "plain"},
    {"a class instance",
     "class TouchHandler {"
     "  constructor(tag) { this.event = qf.EventListener.TOUCH_ONE_BY_ONE; this.tag = tag; }"
     "  onTouchBegan(touch, event) { return this.note('began', touch, event); }"
     "  onTouchEnded(touch, event) { this.note('ended', touch, event); }"
     "  note(phase, touch, event) { heard.push(this.tag + ' ' + phase); return touch instanceof qf.Touch && !!event; }"
     "}"
     "var description = new TouchHandler('class');",
     "class"},
    {"a subclass instance",
     "class Base { onTouchEnded() { heard.push(this.tag + ' ended'); } onTouchBegan() { return false; } }"
     "class Handler extends Base {"
     "  constructor() { super(); this.event = qf.EventListener.TOUCH_ONE_BY_ONE; this.tag = 'subclass'; }"
     "  onTouchBegan() { heard.push(this.tag + ' began'); return true; }"
     "}"
     "var description = new Handler();",
     "subclass"},
    {"a class of getters",
     "class Handler {"
     "  get event() { return qf.EventListener.TOUCH_ONE_BY_ONE; }"
     "  get tag() { return 'getters'; }"
     "  get swallowTouches() { return true; }"
     "  onTouchBegan() { heard.push(this.tag + ' began'); return true; }"
     "  onTouchEnded() { heard.push(this.tag + ' ended'); }"
     "}"
     "var description = new Handler();",
     "getters"},
    {"an extend instance",
     "var Handler = qf.Class.extend({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
     "  ctor: function () { this.tag = 'extend'; },"
     "  onTouchBegan: function () { heard.push(this.tag + ' began'); return true; },"
     "  onTouchEnded: function () { heard.push(this.tag + ' ended'); }});"
     "var description = new Handler();",
     "extend"},
    {"an extend of an extend reaching _super",
     "var Base = qf.Class.extend({event: qf.EventListener.TOUCH_ONE_BY_ONE, tag: 'extended twice',"
     "  onTouchBegan: function () { heard.push(this.tag + ' began'); return true; }});"
     "var Handler = Base.extend({onTouchBegan: function () { return this._super(); },"
     "  onTouchEnded: function () { heard.push(this.tag + ' ended'); }});"
     "var description = new Handler();",
     "extended twice"},
    {"an object made from a prototype",
     "var description = Object.create({onTouchBegan: function () { heard.push(this.tag + ' began'); return true; },"
     "  onTouchEnded: function () { heard.push(this.tag + ' ended'); }});"
     "description.event = qf.EventListener.TOUCH_ONE_BY_ONE; description.tag = 'prototype';",
     "prototype"},
    {"an object without a prototype",
     "var description = Object.create(null); description.event = qf.EventListener.TOUCH_ONE_BY_ONE;"
     "description.tag = 'no prototype';"
     "description.onTouchBegan = function () { heard.push(this.tag + ' began'); return true; };"
     "description.onTouchEnded = function () { heard.push(this.tag + ' ended'); };",
     "no prototype"},
};

TEST_F(ListenerDescriptionTest, EveryShapeOfDescriptionHearsATap)
{
    for (const Shape& shape : kTouchShapes) {
        SCOPED_TRACE(shape.what);
        // In a block: each shape declares its classes anew.
        eval(std::string("var heard = []; {") + shape.script
             + "} var listener = qf.eventManager.addListener(qf.EventListener.create(description), 1);");
        tap();
        EXPECT_EQ(json("heard"), std::string("[\"") + shape.tag + " began\",\"" + shape.tag + " ended\"]");
        // The listener holds the description's members; the description itself is left as it was.
        EXPECT_EQ(json("[listener.tag, typeof listener.onTouchBegan, listener.hasOwnProperty('constructor')]"),
                  std::string("[\"") + shape.tag + "\",\"function\",false]");
        eval("qf.eventManager.removeListener(listener);");
    }
}

// The other kinds read theirs the same way: the keyboard's renamed, the custom kind's callback.
TEST_F(ListenerDescriptionTest, ClassDescriptionsOfTheOtherKinds)
{
    eval("var heard = [];"
         "class Keys { get event() { return qf.EventListener.KEYBOARD; } onKeyPressed() {} onKeyReleased() {} }"
         "class Mouse { constructor() { this.event = qf.EventListener.MOUSE; } onMouseDown() {} onMouseScroll() {} }"
         "class Custom { constructor() { this.event = qf.EventListener.CUSTOM; this.eventName = 'level_done'; }"
         "  callback(event) { heard.push(event.getEventName()); } }"
         "var keys = qf.EventListener.create(new Keys()), mouse = qf.EventListener.create(new Mouse());"
         "qf.eventManager.addListener(qf.EventListener.create(new Custom()), 1);"
         "qf.Director.getInstance().getEventDispatcher().dispatchEvent(new qf.EventCustom('level_done'));");
    EXPECT_EQ(json("[typeof keys._onKeyPressed, typeof keys._onKeyReleased, typeof mouse.onMouseDown,"
                   " typeof mouse.onMouseScroll, heard]"),
              "[\"function\",\"function\",\"function\",\"function\",[\"level_done\"]]");
}

// Members are copied when the listener is made: the instance's #private members are not the
// listener's, a closure over the instance reaches them.
TEST_F(ListenerDescriptionTest, PrivateMembersAreReachedThroughTheInstance)
{
    {
        const ClassFieldLeaksIgnored classFields;
        eval("class Counting { #taps = 0; get event() { return qf.EventListener.TOUCH_ONE_BY_ONE; }"
             "  onTouchBegan() { return ++this.#taps > 0; } get taps() { return this.#taps; } }"
             "var handler = new Counting(), copied = qf.EventListener.create(handler);"
             "var closed = qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
             "  onTouchBegan: function (t, e) { return handler.onTouchBegan(t, e); }});");
    }
    EXPECT_EQ(json("(function () { try { copied.onTouchBegan(); return 'ran'; } catch (e) { return e.name; } })()"),
              "\"TypeError\"");
    eval("qf.eventManager.addListener(closed, 1);");
    tap();
    EXPECT_EQ(json("handler.taps"), "1");
}

// A member named like one of Object.prototype's is a member like any other; a description that
// cannot be read fails with an exception the game can catch, never a hang.
TEST_F(ListenerDescriptionTest, OddAndHostileDescriptions)
{
    EXPECT_EQ(json("(function () {"
                   "  var listener = qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
                   "    toString: function () { return 'mine'; }, hasOwnProperty: 7, constructor: 'own'});"
                   "  return [String(listener), listener.hasOwnProperty, listener.constructor];"
                   "})()"),
              "[\"mine\",7,\"own\"]");
    const struct {
        const char* what;
        const char* description;
        const char* error;
    } hostile[] = {
        {"an endless prototype chain",
         "(function () { function more() { return new Proxy({}, {getPrototypeOf: more}); }"
         "  var d = more(); d.event = qf.EventListener.TOUCH_ONE_BY_ONE; return d; })()",
         "TypeError: qf.EventListener.create: the description's prototype chain is longer than 1000"},
        {"a throwing getter",
         "new (class { get event() { return qf.EventListener.TOUCH_ONE_BY_ONE; }"
         "  get onTouchBegan() { throw new Error('no touching'); } })()",
         "Error: no touching"},
        {"no kind", "new (class { onTouchBegan() {} })()", "Error: qf.EventListener.create: unknown event kind undefined"},
    };
    for (const auto& row : hostile) {
        EXPECT_EQ(json(std::string("(function () { try { qf.EventListener.create(") + row.description
                       + "); return 'made'; } catch (e) { return String(e); } })()"),
                  std::string("\"") + row.error + "\"")
            << row.what;
    }
}

} // namespace
} // namespace qf::test
