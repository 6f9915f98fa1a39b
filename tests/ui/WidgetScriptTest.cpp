// Widgets from script beyond touches: the module's registration, how widgets are made, focus moving
// between widgets (and what script cannot do to a widget it never initialised), relative size and
// position after a parent resize, flips, clone, and the helper's searches and placements.

#include "ui/UiFixture.h"

#include "core/events/EventFocus.h"
#include "core/events/EventListenerFocus.h"
#include "jsb_qf_ui_auto.hpp"
#include "scripting/js-bindings/frame/BindingModule.h"
#include "scripting/script-engine/HandleObject.h"
#include "core/events/EventDispatcher.h"
#include "ui/Helper.h"
#include "ui/Widget.h"

#include <string>

namespace qf::test {
namespace {

using WidgetScriptTest = UiScriptTest;

// Key order is registration order, because a script object lists its string keys in the order they
// were added.
TEST_F(WidgetScriptTest, TheModuleRegistersItsClassesInOrderOnTheirParents)
{
    // Later modules (the web view, ...) add their classes after these.
    EXPECT_EQ(json("Object.keys(qfui).slice(0, 4)"), R"(["Widget","Scale9Sprite","Helper","EditBox"])");
    // A widget is a protected node, while the sprite derives from the plain node and the helper
    // from no engine class at all.
    EXPECT_TRUE(eval("qfui.Widget.prototype instanceof qf.ProtectedNode && qfui.Widget.prototype instanceof qf.Node"
                     " && qfui.Scale9Sprite.prototype instanceof qf.Node"
                     " && !(qfui.Scale9Sprite.prototype instanceof qf.ProtectedNode)"
                     " && Object.getPrototypeOf(qfui.Helper.prototype) === Object.prototype"
                     " && Object.getPrototypeOf(qfui.EditBox.prototype) === qfui.Widget.prototype"
                     " && typeof qfui.EditBox.prototype.setDelegate === 'function'")
                    .toBoolean());
    // The two extendable classes got `extend`; the helper did not.
    EXPECT_EQ(json("[typeof qfui.Widget.extend, typeof qfui.Scale9Sprite.extend, typeof qfui.Helper.extend]"),
              R"(["function","function","undefined"])");
    EXPECT_NE(jsb_qf_ui_Widget_proto, nullptr);
    EXPECT_NE(jsb_qf_ui_Scale9Sprite_proto, nullptr);
}

// Registration must not replace a namespace object that script or another module already made.
TEST_F(WidgetScriptTest, AnExistingNamespaceObjectIsKeptAndFilled)
{
    // The start of the engine has already filled qfui, so it is replaced by a fresh object before
    // registering by hand. Only this module runs again, so its four classes are the only
    // additions, and "mine" stays first.
    eval("qfui = {mine: 1};");
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    EXPECT_TRUE(register_all_qf_ui(global));
    EXPECT_EQ(json("Object.keys(qfui)"), R"(["mine","Widget","Scale9Sprite","Helper","EditBox"])");
}

// The subclass constructor has to call _init itself, since `new` alone does not. The ignore flag
// and the centred anchor read below are what _init leaves; without it they would be false and (0,
// 0).
TEST_F(WidgetScriptTest, ScriptSubclassesRunTheirCtorAndInheritTheNativeFunctions)
{
    eval("var Button = qfui.Widget.extend({ctor: function () { this._super(); this._init(); this.made = true; }});"
         "var b = new Button();");
    EXPECT_EQ(json("[b.made, b instanceof qfui.Widget, b.isIgnoreContentAdaptWithSize(), b.getAnchorPoint()]"),
              R"([true,true,true,{"x":0.5,"y":0.5}])");
}

TEST_F(WidgetScriptTest, TheConstructorSkipsInitAndCreateRunsIt)
{
    // `new` leaves a bare widget with the ignore flag off and its anchor at (0, 0), while create
    // also runs init, which turns the flag on and centres the anchor. Each create call returns a
    // new widget.
    eval("var made = new qfui.Widget(); var created = qfui.Widget.create();");
    EXPECT_EQ(json("[made.isIgnoreContentAdaptWithSize(), made.getAnchorPoint(), created.isIgnoreContentAdaptWithSize(),"
                   " created.getAnchorPoint(), created === qfui.Widget.create()]"),
              R"([false,{"x":0,"y":0},true,{"x":0.5,"y":0.5},false])");
    // Init can still be run later on a widget made by `new`, and then gives the same anchor as
    // create.
    EXPECT_EQ(json("made._init()"), "true");
    EXPECT_EQ(json("made.getAnchorPoint()"), R"({"x":0.5,"y":0.5})");
}

// Records each focus change as a pair of the losing and the gaining widget. SetUp installs the
// listener and makes three initialised widgets as script globals; TearDown undoes the listener and
// the focus before the base fixture goes down.
class FocusTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        listener = EventListenerFocus::create();
        listener->onFocusChanged = [this](ui::Widget* losing, ui::Widget* gaining) {
            focusEvents.push_back({losing, gaining});
        };
        // A fixed-priority listener is tied to no node, so no scene takes it away; TearDown has to
        // remove it.
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        eval("var a = qfui.Widget.create(), b = qfui.Widget.create(), c = qfui.Widget.create();");
    }
    void TearDown() override
    {
        // The listener's callback holds this fixture's pointer, so it must go before the fixture
        // does. Removing it first also keeps the reset below out of focusEvents.
        director->getEventDispatcher()->removeEventListener(listener);
        // The focused widget is kept by the class and not by a scene, so it is cleared here to let
        // the next test start with none.
        eval("if (qfui.Widget.getCurrentFocusedWidget()) qfui.Widget.getCurrentFocusedWidget().setFocused(false);");
        UiScriptTest::TearDown();
    }

    EventListenerFocus* listener = nullptr;
    // Pairs of losing and gaining widget in order of arrival. The pointers are only compared,
    // never followed, and losing is null when nothing had focus.
    std::vector<std::pair<ui::Widget*, ui::Widget*>> focusEvents;
};

TEST_F(FocusTest, FocusMovesBetweenWidgetsWithOneEventEach)
{
    eval("a.requestFocus();");
    EXPECT_EQ(json("[a.isFocused(), qfui.Widget.getCurrentFocusedWidget() === a]"), "[true,true]");
    eval("b.requestFocus();");
    EXPECT_EQ(json("[a.isFocused(), b.isFocused(), qfui.Widget.getCurrentFocusedWidget() === b]"), "[false,true,true]");
    // Asking again, or dispatching from a widget to itself, changes nothing.
    eval("b.requestFocus(); b.dispatchFocusEvent(b, b);");
    // A losing widget that is not focused stands for the focused one.
    eval("c.dispatchFocusEvent(a, c);");
    EXPECT_EQ(json("[a.isFocused(), b.isFocused(), c.isFocused()]"), "[false,false,true]");
    // The events are (null, a), (a, b) and (b, c). The repeated request and the dispatch from b to
    // itself add none, and the dispatch that named a as losing is recorded with b, which really
    // had the focus.
    ASSERT_EQ(focusEvents.size(), 3u);
    EXPECT_EQ(focusEvents[0].first, nullptr);
    EXPECT_EQ(focusEvents[1].first, focusEvents[0].second);
    EXPECT_EQ(focusEvents[2].first, focusEvents[1].second);
    EXPECT_EQ(focusEvents[2].second, ui::Widget::getCurrentFocusedWidget());
}

TEST_F(FocusTest, AReleasedTouchRequestsFocusUnlessFocusIsOff)
{
    // b takes the focus first, so that both a missing and an unwanted move can be seen. The 40 ×
    // 40 box of a is centred on (50, 50), where the touches land. Init leaves the ignore flag on,
    // so it is turned off before the size is set.
    eval("a.ignoreContentAdaptWithSize(false); a.setContentSize({width: 40, height: 40}); a.setPosition(50, 50);"
         "a.setTouchEnabled(true); scene.addChild(a); b.requestFocus(); a.setFocusEnabled(false);");
    began(50, 50);
    ended(50, 50);
    EXPECT_EQ(json("[a.isFocused(), b.isFocused()]"), "[false,true]");
    // The same touch now moves the focus, which shows that the flag alone held it back before.
    eval("a.setFocusEnabled(true);");
    began(50, 50);
    ended(50, 50);
    EXPECT_EQ(json("[a.isFocused(), b.isFocused()]"), "[true,false]");
}

// A widget made by `new` never ran init and has no focus callback: script cannot move focus through
// it, and a touch that would do it natively moves nothing.
TEST_F(FocusTest, AWidgetThatWasNeverInitialisedRefusesFocusChanges)
{
    eval("var raw = new qfui.Widget(); a.requestFocus();");
    // raw is tried in each role: as the widget asking for focus, as the gaining one and as the
    // losing one. The last is refused although a losing widget without focus would otherwise be
    // replaced by the focused one.
    const struct {
        const char* call;
        const char* binding;
    } kCalls[] = {
        {"raw.requestFocus()", "js_qf_ui_Widget_requestFocus"},
        {"a.dispatchFocusEvent(a, raw)", "js_qf_ui_Widget_dispatchFocusEvent"},
        {"a.dispatchFocusEvent(raw, b)", "js_qf_ui_Widget_dispatchFocusEvent"},
    };
    for (const auto& call : kCalls) {
        const std::string text = printed(call.call);
        EXPECT_TRUE(contains(text, std::string(call.binding) + " : Error processing arguments")) << text;
    }
    EXPECT_EQ(json("[a.isFocused(), raw.isFocused()]"), "[true,false]");
    // The one event comes from a.requestFocus() at the start; the refused calls sent none.
    EXPECT_EQ(focusEvents.size(), 1u);
    // A never-initialised widget made focused by hand blocks changes through script too.
    eval("raw.setFocused(true);");
    EXPECT_TRUE(contains(printed("b.requestFocus()"), "js_qf_ui_Widget_requestFocus : Error processing arguments"));
    // Natively, a touch on a never-initialised widget does not call an empty callback.
    eval("raw.setFocused(false); a.setFocused(true); raw.setContentSize({width: 40, height: 40});"
         "raw.setTouchEnabled(true); scene.addChild(raw);");
    // raw keeps the anchor (0, 0) and stands at the origin, so its 40 × 40 box holds the point
    // (20, 20). a was given the focus beforehand, so a move caused by this touch would show below.
    const std::string text = output([this] {
        began(20, 20);
        ended(20, 20);
    });
    EXPECT_TRUE(contains(text, "never initialised")) << text;
    EXPECT_EQ(json("a.isFocused()"), "true");
}

TEST_F(WidgetScriptTest, PercentSizeAndPositionFollowAParentResize)
{
    // Type 1 makes the size or the position a fraction of the parent's. The ignore flag goes off
    // on both widgets, because with it on a percent does not reach the content size, as the last
    // case of this test shows.
    eval("var parent = qfui.Widget.create(); parent.ignoreContentAdaptWithSize(false);"
         "parent.setContentSize({width: 200, height: 100}); scene.addChild(parent);"
         "var child = qfui.Widget.create(); child.ignoreContentAdaptWithSize(false);"
         "child.setSizeType(1); child.setSizePercent({x: 0.5, y: 0.5});"
         "child.setPositionType(1); child.setPositionPercent({x: 0.25, y: 1}); parent.addChild(child);");
    // Half of 200 × 100 is 100 × 50, and the position is 0.25 × 200 = 50 by 1 × 100 = 100. The
    // custom size follows along with the content size.
    EXPECT_EQ(json("[child.getContentSize(), child.getCustomSize(), child.getPosition()]"),
              R"([{"width":100,"height":50},{"width":100,"height":50},{"x":50,"y":100}])");
    // Resizing the parent is enough to lay the child out again, with no call on the child: 0.5 ×
    // 400 = 200, 0.5 × 300 = 150, 0.25 × 400 = 100 and 1 × 300 = 300.
    eval("parent.setContentSize({width: 400, height: 300});");
    EXPECT_EQ(json("[child.getContentSize(), child.getPosition()]"),
              R"([{"width":200,"height":150},{"x":100,"y":300}])");
    // An absolute child keeps its size and reports its fractions; a point position updates them.
    eval("var fixed = qfui.Widget.create(); fixed.ignoreContentAdaptWithSize(false);"
         "fixed.setContentSize({width: 50, height: 75}); parent.addChild(fixed); fixed.setPosition({x: 100, y: 150});");
    // The parent is now 400 × 300, so the size gives 50 / 400 = 0.125 and 75 / 300 = 0.25, and the
    // position 100 / 400 = 0.25 and 150 / 300 = 0.5.
    EXPECT_EQ(json("[fixed.getSizePercent(), fixed.getPositionPercent()]"),
              R"([{"x":0.125,"y":0.25},{"x":0.25,"y":0.5}])");
    // The two-number form is the node's and leaves the fractions alone.
    eval("fixed.setPosition(0, 0);");
    EXPECT_EQ(json("fixed.getPositionPercent()"), R"({"x":0.25,"y":0.5})");
    // Under a parent of width 0 the fractions are 0, never a division by zero.
    eval("parent.setContentSize({width: 0, height: 300}); fixed.setPosition({x: 10, y: 10});"
         "fixed.updateSizeAndPosition({width: 0, height: 100});");
    // A zero width clears the position's fractions on both axes, although y is 10. The size's
    // fractions are worked out axis by axis: x is 0, and y is 75 / 100 = 0.75 from the size passed
    // in.
    EXPECT_EQ(json("[fixed.getPositionPercent(), fixed.getSizePercent()]"),
              R"([{"x":0,"y":0},{"x":0,"y":0.75}])");
    // With ignore size on (what init leaves), only the custom size follows the percent.
    eval("var ignoring = qfui.Widget.create(); ignoring.setSizeType(1); ignoring.setSizePercent({x: 0.5, y: 0.5});"
         "parent.setContentSize({width: 200, height: 100}); parent.addChild(ignoring);");
    EXPECT_EQ(json("[ignoring.getContentSize(), ignoring.getCustomSize()]"),
              R"([{"width":0,"height":0},{"width":100,"height":50}])");
}

TEST_F(WidgetScriptTest, UpdateSizeAndPositionTakesAParentSizeOrAParent)
{
    // The widget has no parent yet, so the first layout must come from the size passed in: half of
    // 100 × 50 is 50 × 25.
    eval("var lone = qfui.Widget.create(); lone.ignoreContentAdaptWithSize(false); lone.setSizeType(1);"
         "lone.setSizePercent({x: 0.5, y: 0.5});");
    eval("lone.updateSizeAndPosition({width: 100, height: 50});");
    EXPECT_EQ(json("lone.getContentSize()"), R"({"width":50,"height":25})");
    // A single number is no size, so it is reported as a wrong count just like two arguments. The
    // line break in the expected text ends the count, so that 1 cannot match the start of a longer
    // number.
    const struct {
        const char* call;
        const char* message;
    } kCalls[] = {
        {"lone.updateSizeAndPosition(1, 2)", "wrong number of arguments: 2\n"},
        {"lone.updateSizeAndPosition(7)", "wrong number of arguments: 1\n"},
        // Without a parent there is nothing to lay out against.
        {"lone.updateSizeAndPosition()", "js_qf_ui_Widget_updateSizeAndPosition : Error processing arguments"},
    };
    for (const auto& call : kCalls) {
        const std::string text = printed(call.call);
        EXPECT_TRUE(contains(text, call.message)) << call.call << ":\n" << text;
    }
    // The failed calls left the size of the last good layout in place.
    EXPECT_EQ(json("lone.getContentSize()"), R"({"width":50,"height":25})");
    // With the scene as parent the call needs no argument: half of the 480 × 320 scene is 240 ×
    // 160.
    eval("scene.addChild(lone); lone.updateSizeAndPosition();");
    EXPECT_EQ(json("lone.getContentSize()"), R"({"width":240,"height":160})");
}

TEST_F(WidgetScriptTest, FlipsShowInTheStoredScaleButNotInTheScaleScriptReads)
{
    eval("var w = qfui.Widget.create(); w.setScale(2); w.setFlippedX(true);");
    // The native widget is needed because script sees only the unsigned scale. The calls qualified
    // with Node:: go past the widget's own getter to the stored value, where a flip is a negative
    // sign.
    auto* widget = static_cast<ui::Widget*>(eval("w").toObject()->getPrivateData());
    EXPECT_EQ(json("[w.getScaleX(), w.getScale(), w.isFlippedX()]"), "[2,2,true]");
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), -2.0f);
    // A scale set while flipped keeps the flip: 3 is stored as -3 and would still read as 3.
    eval("w.setScaleX(3);");
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), -3.0f);
    // Undoing the flip turns -3 back into 3. The vertical flip touches only the y scale, which is
    // still the 2 from setScale, so -2 is stored.
    eval("w.setFlippedX(false); w.setFlippedY(true);");
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(widget->Node::getScaleY(), -2.0f);
    EXPECT_EQ(json("[w.getScaleY(), w.isFlippedY()]"), "[2,true]");
}

TEST_F(WidgetScriptTest, CloneCopiesPropertiesCallbacksAndWidgetChildrenOnly)
{
    // The listener notes which widget it was called with. One child is a widget (tag 11) and one a
    // plain node (tag 12), so the child count of the copy tells which kind was cloned. Only the
    // copy joins the scene.
    eval("var clicks = [];"
         "var model = qfui.Widget.create(); model.ignoreContentAdaptWithSize(false);"
         "model.setContentSize({width: 60, height: 40}); model.setPosition(100, 100); model.setTag(7);"
         "model.setName('model'); model.setActionTag(3); model.setFlippedX(true); model.setTouchEnabled(true);"
         "model.setCallbackName('cb'); model.setCallbackType('Click'); model.setHighlighted(true);"
         "model.addClickEventListener(function (sender) { clicks.push(sender === model ? 'model' : 'copy'); });"
         "model.addChild(qfui.Widget.create(), 0, 11); model.addChild(new qf.Node(), 0, 12);"
         "var copy = model.clone(); scene.addChild(copy);");
    // The callback name, the callback type and the highlight do not carry over, and of the two
    // children only the widget does. The flip is copied, yet the scale reads as 1 because the
    // getter hides the sign.
    EXPECT_EQ(json("[copy instanceof qfui.Widget, copy !== model, copy.getContentSize(), copy.getPosition(),"
                   " copy.getTag(), copy.getName(), copy.getActionTag(), copy.isFlippedX(), copy.getScaleX(),"
                   " copy.isTouchEnabled(), copy.getCallbackName(), copy.getCallbackType(), copy.isHighlighted(),"
                   " copy.getChildrenCount(), copy.getChildByTag(11) instanceof qfui.Widget]"),
              R"([true,true,{"width":60,"height":40},{"x":100,"y":100},7,"model",3,true,1,true,"","",false,1,true])");
    // The model is in no scene, so only the copy can take this touch; its 60 × 40 box is centred
    // on (100, 100).
    began(100, 100);
    ended(100, 100);
    // The copied callback is the model's: it runs with the copy as sender.
    EXPECT_EQ(json("clicks"), R"(["copy"])");
}

TEST_F(WidgetScriptTest, TheHelperSearchesWidgetTreesAndPlacesBoxes)
{
    // The tree is root > first > deep, with hidden under a plain node beside first. Root and first
    // share tag 1, so the result shows which is met first, and root keeps its default action tag.
    eval("var root = qfui.Widget.create(); root.setTag(1); root.setName('root');"
         "var first = qfui.Widget.create(); first.setTag(1); first.setName('first'); first.setActionTag(5);"
         "root.addChild(first);"
         "var plain = new qf.Node(); root.addChild(plain);"
         "var hidden = qfui.Widget.create(); hidden.setTag(9); hidden.setName('hidden'); plain.addChild(hidden);"
         "var deep = qfui.Widget.create(); deep.setTag(4); deep.setName('deep'); deep.setActionTag(6);"
         "first.addChild(deep);");
    // A search tries the starting widget before its children, compares whole names and does not
    // pass through a plain node, so hidden is not found. Substrings count characters, not bytes:
    // two from index 1 of "aé€z" are "é€". A start at or past the end gives an empty string, and a
    // length that is too long is cut. An inset 30 wide on a texture 20 wide shrinks to width 1,
    // while its height of 30 fits into 40 and stays.
    const struct {
        const char* call;
        const char* expected;
    } kSearches[] = {
        {"qfui.Helper.seekWidgetByTag(root, 1) === root", "true"},
        {"qfui.Helper.seekWidgetByTag(root, 4) === deep", "true"},
        {"qfui.Helper.seekWidgetByTag(root, 9)", "null"},
        {"qfui.Helper.seekWidgetByTag(null, 1)", "null"},
        {"qfui.Helper.seekWidgetByName(root, 'deep') === deep", "true"},
        {"qfui.Helper.seekWidgetByName(root, 'hidden')", "null"},
        {"qfui.Helper.seekWidgetByName(root, 'dee')", "null"},
        {"qfui.Helper.seekActionWidgetByActionTag(root, 6) === deep", "true"},
        {"qfui.Helper.seekActionWidgetByActionTag(root, 0) === root", "true"},
        {"qfui.Helper.getSubStringOfUTF8String('a\\u00e9\\u20acz', 1, 2)", "\"\u00e9\u20ac\""},
        {"qfui.Helper.getSubStringOfUTF8String('a\\u00e9\\u20acz', 4, 1)", "\"\""},
        {"qfui.Helper.getSubStringOfUTF8String('a\\u00e9\\u20acz', 5, 1)", "\"\""},
        {"qfui.Helper.getSubStringOfUTF8String('a\\u00e9\\u20acz', 1, 0)", "\"\""},
        {"qfui.Helper.getSubStringOfUTF8String('a\\u00e9\\u20acz', 2, 99)", "\"\u20acz\""},
        {"qfui.Helper.restrictCapInsetRect({x: 10, y: 10, width: 30, height: 30}, {width: 20, height: 40})",
         R"({"x":10,"y":10,"width":1,"height":30})"},
        {"qfui.Helper.restrictCapInsetRect({x: 10, y: 10, width: 30, height: 30}, {width: 0, height: 0})",
         R"({"x":0,"y":0,"width":0,"height":0})"},
        {"qfui.Helper.changeLayoutSystemActiveState(true)", "undefined"},
    };
    for (const auto& search : kSearches) {
        EXPECT_EQ(json(search.call), search.expected) << search.call;
    }
}

TEST_F(WidgetScriptTest, ABoxIsPlacedOnTheFrameFromItsUpperLeftCorner)
{
    // The test view: frame 480 × 320, design size the same, scale 1.
    eval("var box = new qf.Node(); box.setContentSize({width: 100, height: 50}); scene.addChild(box);");
    // Node y grows upwards and the result's y downwards, so y is the frame height less the box's
    // top edge: 320 - 50 = 270.
    EXPECT_EQ(json("qfui.Helper.convertBoundingBoxToScreen(box)"), R"({"x":0,"y":270,"width":100,"height":50})");
    eval("box.setPosition(20, 30); box.setScale(2);");
    // Scaled by 2 the box is 200 × 100, and its top edge is at 30 + 100 = 130, which gives 320 -
    // 130 = 190.
    EXPECT_EQ(json("qfui.Helper.convertBoundingBoxToScreen(box)"), R"({"x":20,"y":190,"width":200,"height":100})");
    // A missing node is refused instead of being placed.
    for (const char* call : {"qfui.Helper.convertBoundingBoxToScreen(null)", "qfui.Helper.convertBoundingBoxToScreen()"}) {
        // The answer is stored from inside the lambda, because output() hands back only what was
        // printed.
        std::string answer;
        const std::string text = output([&] { answer = json(call); });
        EXPECT_EQ(answer, "undefined") << call;
        EXPECT_TRUE(contains(text, "js_qf_ui_Helper_convertBoundingBoxToScreen")) << text;
    }
    // The native function accepts null and returns an empty rectangle, so it is the binding that
    // refuses a missing node.
    EXPECT_TRUE(ui::Helper::convertBoundingBoxToScreen(nullptr).equals(Rect::ZERO));
}

} // namespace
} // namespace qf::test
