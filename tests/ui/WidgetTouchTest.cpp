// A widget's touch state machine as a script sees it: synthetic touches through the GL view reach the
// touch and click callbacks set from script, with the phases, highlight, hit tests on the edges,
// swallowing and propagation to the parent widget.

#include "ui/UiFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class WidgetTouchTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        // A 100 × 50 widget whose lower-left corner is at (100, 100).
        eval("var seen = [];"
             "var w = qfui.Widget.create(); w.ignoreContentAdaptWithSize(false);"
             "w.setContentSize({width: 100, height: 50}); w.setPosition(150, 125);"
             "w.setTouchEnabled(true); scene.addChild(w);"
             "w.addTouchEventListener(function (sender, type) {"
             "  seen.push((sender === w ? 'w' : '?') + type + (this === w ? '' : '!') + (w.isHighlighted() ? 'h' : ''));"
             "});"
             "w.addClickEventListener(function (sender) { seen.push(sender === w ? 'click' : 'click?'); });");
    }

    std::string events() { return json("seen.splice(0)"); }

    // Defines make(kind): a new widget w of that kind ("Widget", "EditBox" or "VideoPlayer"), 100 × 50
    // around (150, 125), under a plain node holder under a widget outer in the scene, its touch and
    // click callbacks recording into seen.
    void defineMake()
    {
        eval("var background = '" + writePng("box.png", 8, 8, 0x202020ff) + "';"
             "var holder, outer;"
             "function make(kind) {"
             "  scene.removeAllChildren();"
             "  w = kind === 'EditBox' ? qfui.EditBox.create({width: 100, height: 50}, background)"
             "    : qfui[kind].create();"
             "  w.ignoreContentAdaptWithSize(false); w.setContentSize({width: 100, height: 50});"
             "  w.setAnchorPoint({x: 0.5, y: 0.5}); w.setPosition(150, 125); w.setTouchEnabled(true);"
             "  outer = qfui.Widget.create(); scene.addChild(outer); holder = new qf.Node(); outer.addChild(holder);"
             "  holder.addChild(w);"
             "  w.addTouchEventListener(function (sender, type) {"
             "    seen.push('w' + type + (w.isHighlighted() ? 'h' : '')); });"
             "  w.addClickEventListener(function () { seen.push('click'); });"
             "}");
    }
};

const char* const kWidgetKinds[] = {"Widget", "EditBox", "VideoPlayer"};

struct Point {
    float x, y;
};

struct Gesture {
    const char* name;
    // Points in GL coordinates: began, moves, then the last phase.
    Point began;
    std::vector<Point> moves;
    Point end;
    bool cancel;
    const char* expected;
};

const Gesture kGestures[] = {
    {"inside, moved inside, ended inside", {120, 110}, {{130, 120}}, {130, 120}, false,
     R"(["w0h","w1h","w2","click"])"},
    {"moved out and ended outside: cancelled", {120, 110}, {{300, 300}}, {300, 300}, false, R"(["w0h","w1","w3"])"},
    {"moved out, came back and ended inside", {120, 110}, {{300, 300}, {150, 125}}, {150, 125}, false,
     R"(["w0h","w1","w1h","w2","click"])"},
    {"moved out and lifted inside without a move back", {120, 110}, {{300, 300}}, {150, 125}, false,
     R"(["w0h","w1","w3"])"},
    {"cancelled by the system", {120, 110}, {{130, 120}}, {130, 120}, true, R"(["w0h","w1h","w3"])"},
    {"near the right top corner", {199.5f, 149.5f}, {}, {199.5f, 149.5f}, false, R"(["w0h","w2","click"])"},
    {"near the lower-left corner", {100.5f, 100.5f}, {}, {100.5f, 100.5f}, false, R"(["w0h","w2","click"])"},
    {"just outside on the right", {201, 125}, {{150, 125}}, {150, 125}, false, "[]"},
    {"just below", {150, 99}, {}, {150, 125}, false, "[]"},
};

TEST_F(WidgetTouchTest, EachGestureGivesItsPhasesAndClick)
{
    for (const Gesture& gesture : kGestures) {
        began(gesture.began.x, gesture.began.y);
        for (const Point& move : gesture.moves) {
            moved(move.x, move.y);
        }
        if (gesture.cancel) {
            cancelled(gesture.end.x, gesture.end.y);
        } else {
            ended(gesture.end.x, gesture.end.y);
        }
        EXPECT_EQ(events(), gesture.expected) << gesture.name;
        EXPECT_FALSE(eval("w.isHighlighted()").toBoolean()) << gesture.name;
    }
}

TEST_F(WidgetTouchTest, PositionsAreRecordedInWorldCoordinates)
{
    began(120, 110);
    moved(125, 115);
    ended(130, 120);
    EXPECT_EQ(json("[w.getTouchBeganPosition(), w.getTouchMovePosition(), w.getTouchEndPosition()]"
                   ".map(function (p) { return [Math.round(p.x * 100) / 100, Math.round(p.y * 100) / 100]; })"),
              "[[120,110],[125,115],[130,120]]");
}

// The content rectangle with both edges included on each axis, in world coordinates.
TEST_F(WidgetTouchTest, HitTestsIncludeEveryEdge)
{
    const struct {
        const char* point;
        bool hit;
    } kPoints[] = {
        {"{x: 100, y: 100}", true}, {"{x: 200, y: 150}", true}, {"{x: 200, y: 100}", true},
        {"{x: 100, y: 150}", true}, {"{x: 150, y: 125}", true}, {"{x: 200.01, y: 125}", false},
        {"{x: 99.99, y: 125}", false}, {"{x: 150, y: 150.01}", false}, {"{x: 150, y: 99.99}", false},
    };
    for (const auto& point : kPoints) {
        EXPECT_EQ(eval(std::string("w.hitTest(") + point.point + ")").toBoolean(), point.hit) << point.point;
    }
    const std::string text = printed("w.hitTest(5);");
    EXPECT_TRUE(contains(text, "js_qf_ui_Widget_hitTest : Error processing arguments")) << text;
}

TEST_F(WidgetTouchTest, DisabledOrHiddenWidgetsTakeNoTouch)
{
    const char* const kStates[] = {
        "w.setEnabled(false);",
        "w.setVisible(false);",
        "var plain = new qf.Node(); plain.setVisible(false); scene.addChild(plain); w.removeFromParent(false); plain.addChild(w);",
        // The nearest ancestor widget, across a plain node, is disabled.
        "var outer = qfui.Widget.create(); outer.setEnabled(false); scene.addChild(outer);"
        "var middle = new qf.Node(); outer.addChild(middle); w.removeFromParent(false); middle.addChild(w);",
        "w.setTouchEnabled(false);",
    };
    for (const char* state : kStates) {
        eval(state);
        began(120, 110);
        ended(120, 110);
        EXPECT_EQ(events(), "[]") << state;
        eval("w.removeFromParent(false); scene.removeAllChildren(); scene.addChild(w); w.setEnabled(true);"
             "w.setVisible(true); w.setTouchEnabled(true);");
        // Back in the first state the widget takes touches again.
        began(120, 110);
        ended(120, 110);
        EXPECT_EQ(events(), R"(["w0h","w2","click"])") << "after " << state;
    }
}

TEST_F(WidgetTouchTest, ACallbackRemovedWithNullIsSilentAndAMissingArgumentIsACountError)
{
    const std::string text = printed("w.addTouchEventListener(null);");
    EXPECT_EQ(text, "");
    const std::string missing = printed("w.addClickEventListener();");
    EXPECT_TRUE(contains(missing, "wrong number of arguments: 0, was expecting 1")) << missing;
    began(120, 110);
    ended(120, 110);
    EXPECT_EQ(events(), R"(["click"])");
}

TEST_F(WidgetTouchTest, AThrowingCallbackDoesNotStopTheDispatch)
{
    eval("w.addTouchEventListener(function () { throw new Error('boom'); });");
    printed("");
    output([this] {
        began(120, 110);
        ended(120, 110);
    });
    EXPECT_EQ(events(), R"(["click"])");
}

TEST_F(WidgetTouchTest, SwallowingDecidesWhetherAWidgetBelowGetsTheTouch)
{
    // A second widget under the first (drawn before it), at the same place.
    eval("var below = qfui.Widget.create(); below.ignoreContentAdaptWithSize(false);"
         "below.setContentSize({width: 100, height: 50}); below.setPosition(150, 125); below.setTouchEnabled(true);"
         "scene.addChild(below, -1);"
         "below.addTouchEventListener(function (s, type) { seen.push('below' + type); });");
    began(120, 110);
    ended(120, 110);
    EXPECT_EQ(events(), R"(["w0h","w2","click"])");
    eval("w.setSwallowTouches(false);");
    EXPECT_FALSE(eval("w.isSwallowTouches()").toBoolean());
    began(120, 110);
    ended(120, 110);
    EXPECT_EQ(events(), R"(["w0h","below0","w2","click","below2"])");
    // A new listener swallows again.
    eval("w.setTouchEnabled(false); w.setTouchEnabled(true);");
    EXPECT_TRUE(eval("w.isSwallowTouches()").toBoolean());
    // Without a listener the setting is ignored.
    eval("var bare = qfui.Widget.create(); bare.setSwallowTouches(true);");
    EXPECT_FALSE(eval("bare.isSwallowTouches()").toBoolean());
}

TEST_F(WidgetTouchTest, PhasesClimbToTheParentWidgetsInterceptButNotPastAPlainNode)
{
    // Script sees the propagation through interceptTouchEvent's native default only; a parent widget
    // whose hit test fails still receives nothing of its own, and the sender stays the touched widget.
    eval("var parent = qfui.Widget.create(); parent.ignoreContentAdaptWithSize(false);"
         "parent.setContentSize({width: 480, height: 320}); parent.setPosition(240, 160); scene.addChild(parent);"
         "w.removeFromParent(false); parent.addChild(w); w.setPosition(150, 125);");
    began(120, 110);
    ended(120, 110);
    EXPECT_EQ(events(), R"(["w0h","w2","click"])");
    eval("w.setPropagateTouchEvents(false);");
    EXPECT_FALSE(eval("w.isPropagateTouchEvents()").toBoolean());
    // Calling the propagation from script with a touch and the widget as sender does not fail.
    const std::string text = printed("var t = new qf.Touch(); w.propagateTouchEvent(0, w, t);"
                                     "w.interceptTouchEvent(2, null, null); w.propagateTouchEvent(1, {}, t);");
    EXPECT_TRUE(contains(text, "js_qf_ui_Widget_propagateTouchEvent : Error processing arguments")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// Widgets kept only by the scene keep their script objects and callbacks through forced collections;
// the sender a callback receives is the widget's one script object.
TEST_F(WidgetTouchTest, WidgetsHeldOnlyByTheSceneSurviveCollections)
{
    eval("(function () { for (var i = 0; i < 50; ++i) { var x = qfui.Widget.create(); x.ignoreContentAdaptWithSize(false);"
         "  x.setContentSize({width: 20, height: 20}); x.setPosition(400, 300); x.setTag(i); x.expando = i;"
         "  x.setTouchEnabled(true); scene.addChild(x);"
         "  x.addClickEventListener(function (sender) { seen.push(sender.getTag() + ':' + sender.expando); }); } })();");
    for (int round = 0; round < 3; ++round) {
        collectGarbage();
        runFrames(2);
    }
    began(400, 300);
    ended(400, 300);
    EXPECT_EQ(events(), R"(["49:49"])");
    eval("scene.getChildByTag(49).removeFromParent();");
    collectGarbage();
    runFrames(2);
    began(400, 300);
    ended(400, 300);
    EXPECT_EQ(events(), R"(["48:48"])");
}

// A press whose widget is disabled, hidden (itself or an ancestor), removed or no longer touch
// enabled before the finger lifts ends cancelled, without a click, whether the finger moves first or
// not (a collection running meanwhile); for every widget kind that takes touches. The next press on
// the widget restored is a click.
TEST_F(WidgetTouchTest, APressEndsCancelledWhenItsWidgetIsDisabledOrHiddenMeanwhile)
{
    defineMake();
    const struct {
        const char* change;
        const char* restore;
    } kChanges[] = {
        {"w.setEnabled(false);", "w.setEnabled(true);"},
        {"w.setVisible(false);", "w.setVisible(true);"},
        {"holder.setVisible(false);", "holder.setVisible(true);"},
        {"outer.setEnabled(false);", "outer.setEnabled(true);"},
        {"outer.setVisible(false);", "outer.setVisible(true);"},
        {"w.removeFromParent(false);", "holder.addChild(w);"},
        // Cleaned up: its listeners go with it, and come back with its touches turned on again.
        {"w.removeFromParent();", "holder.addChild(w); w.setTouchEnabled(false); w.setTouchEnabled(true);"},
        {"w.setTouchEnabled(false);", "w.setTouchEnabled(true);"},
    };
    for (const char* kind : kWidgetKinds) {
        for (const auto& change : kChanges) {
            for (const bool move : {false, true}) {
                SCOPED_TRACE(std::string(kind) + ": " + change.change + (move ? " then a move" : ""));
                eval(std::string("make('") + kind + "');");
                began(120, 110);
                eval(change.change);
                // With a collection while the finger is down on the rows with a move.
                if (move) {
                    collectGarbage();
                    moved(125, 112);
                }
                ended(125, 112);
                EXPECT_EQ(events(), R"(["w0h","w3"])");
                EXPECT_FALSE(eval("w.isHighlighted()").toBoolean());
                eval(change.restore);
                began(120, 110);
                ended(120, 110);
                EXPECT_EQ(events(), R"(["w0h","w2","click"])") << "restored";
            }
        }
    }
}

// The press is cancelled when its widget or an ancestor is disabled, hidden or removed, or the
// widget's touches are turned off: at that moment, so that undoing it before the finger lifts (in the
// same script, or a frame later, the finger moving or not) brings no click: the lift is ignored, and
// the next press clicks. An ancestor widget's touches are its own: turning them off and on leaves the
// press alone.
TEST_F(WidgetTouchTest, APressCancelledMeanwhileStaysCancelledWhenUndoneBeforeTheLift)
{
    defineMake();
    const struct {
        const char* change;
        const char* undo;
        bool cancels;
    } kChanges[] = {
        {"w.setEnabled(false);", "w.setEnabled(true);", true},
        {"w.setVisible(false);", "w.setVisible(true);", true},
        {"holder.setVisible(false);", "holder.setVisible(true);", true},
        {"outer.setEnabled(false);", "outer.setEnabled(true);", true},
        {"outer.setVisible(false);", "outer.setVisible(true);", true},
        {"w.removeFromParent(false);", "holder.addChild(w);", true},
        {"holder.removeFromParent(false);", "outer.addChild(holder);", true},
        {"w.setTouchEnabled(false);", "w.setTouchEnabled(true);", true},
        {"outer.setTouchEnabled(false);", "outer.setTouchEnabled(true);", false},
    };
    enum class Undo { InTheSameScript, AFrameLater, AfterAMove };
    for (const char* kind : kWidgetKinds) {
        for (const auto& change : kChanges) {
            for (const Undo undo : {Undo::InTheSameScript, Undo::AFrameLater, Undo::AfterAMove}) {
                const char* const when = undo == Undo::InTheSameScript ? "at once"
                                         : undo == Undo::AFrameLater   ? "a frame later"
                                                                       : "after a move";
                SCOPED_TRACE(std::string(kind) + ": " + change.change + " undone " + when);
                eval(std::string("make('") + kind + "'); outer.setTouchEnabled(true);");
                began(120, 110);
                EXPECT_EQ(events(), R"(["w0h"])");
                if (undo == Undo::InTheSameScript) {
                    eval(std::string(change.change) + change.undo);
                } else {
                    eval(change.change);
                }
                if (change.cancels) {
                    EXPECT_EQ(events(), R"(["w3"])") << "cancelled when it happens";
                    EXPECT_FALSE(eval("w.isHighlighted()").toBoolean());
                }
                if (undo == Undo::AFrameLater) {
                    runFrames(1);
                    eval(change.undo);
                } else if (undo == Undo::AfterAMove) {
                    moved(125, 112);
                    eval(change.undo);
                    moved(126, 113);
                }
                ended(126, 113);
                const char* const lifted = change.cancels ? "[]"
                                           : undo == Undo::AfterAMove ? R"(["w1h","w1h","w2","click"])"
                                                                        : R"(["w2","click"])";
                EXPECT_EQ(events(), lifted) << "lifted";
                began(120, 110);
                ended(120, 110);
                EXPECT_EQ(events(), R"(["w0h","w2","click"])") << "pressed again";
            }
        }
    }
}

} // namespace
} // namespace qf::test
