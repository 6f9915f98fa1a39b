// Menus from script: item callbacks called with the item as `this` and as the sender and kept by
// the item without the script's ties, toggles stepping through their sub-items, the class-wide and
// the item's own font, and menus filled from arrays and laid out.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

// Gives each test a script global `ties`, which stays empty as long as no binding goes through
// jsb.registerNativeRef. Tests read its length to show that an item holds its callback by itself.
class MenuBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the wrapper below needs jsb.registerNativeRef to
        // exist. The wrapper still forwards to the original, so recording a tie does not suppress
        // it.
        BindingsTest::SetUp();
        // Records every tie a binding asks the script to make between an item and a function: an
        // item keeps its function itself, where script can neither see nor undo it.
        eval("var ties = []; var registerNativeRef = jsb.registerNativeRef;"
             "jsb.registerNativeRef = function (owner, target) { ties.push([owner, target]);"
             " return registerNativeRef.apply(this, arguments); };");
    }
};

// Follows one item through its callback states: set, disabled, cleared, given a value that is no
// function, and set twice.
TEST_F(MenuBindingTest, AnActivatedItemCallsItsFunctionWithItselfAsThisAndSender)
{
    eval("var item = new qf.MenuItem(); var calls = [];"
         "function f(sender) { calls.push([this === item, sender === item]); }");
    // The array is evaluated left to right, so it shows the item disabled before initWithCallback
    // and enabled after it.
    EXPECT_EQ(json("[item.isEnabled(), item.initWithCallback(f), item.isEnabled()]"), "[false,true,true]");
    // Two activations but one recorded call: the second reaches a disabled item and is ignored.
    // The item is enabled again so that the null callback below is what silences it.
    eval("item.activate(); item.setEnabled(false); item.activate(); item.setEnabled(true);");
    EXPECT_EQ(json("calls"), "[[true,true]]");
    EXPECT_EQ(json("ties.length"), "0");
    EXPECT_EQ(printed("item.setCallback(null); item.activate();"), "");
    EXPECT_EQ(json("calls.length"), "1");
    eval("var other = new qf.MenuItem();");
    // A value that is no function is accepted as having no callback: initialisation succeeds, the
    // item is enabled, and activating it prints nothing.
    EXPECT_EQ(json("[other.initWithCallback(42), other.isEnabled()]"), "[true,true]");
    EXPECT_EQ(printed("other.activate();"), "");
    // Setting the same function twice must not make it run twice. `calls` is emptied first, so the
    // single entry expected below comes from the one activation after the collection.
    eval("item.setCallback(f); item.setCallback(f); calls = [];");
    collectGarbage();
    eval("item.activate();");
    EXPECT_EQ(json("[ties.length, calls]"), "[0,[[true,true]]]");
}

// The exception is printed and does not detach the callback, so the second activation runs it
// again and `runs` reaches 2.
TEST_F(MenuBindingTest, ACallbackThatThrowsIsReportedAndCalledAgainLater)
{
    eval("var item = new qf.MenuItem(); var runs = 0;"
         "item.initWithCallback(function () { runs++; throw new Error('boom'); });");
    const std::string first = printed("item.activate();");
    EXPECT_TRUE(contains(first, "boom")) << first;
    eval("item.activate();");
    EXPECT_EQ(json("runs"), "2");
}

// The engine calls the stored callback; one that replaces itself (and lets go of its item) while it
// runs must finish with what it captured.
TEST_F(MenuBindingTest, ACallbackMayReplaceItselfWhileItRuns)
{
    // The loop allocates 50 nodes after the swap to give the collector a chance to free the
    // running function. `captured` and `item` are read only afterwards, so a function freed too
    // early would show there. The replacement runs on the next activation, which puts 'second'
    // last.
    eval("var item = new qf.MenuItem(); var steps = [];"
         "item.initWithCallback(function (sender) { var captured = 'first';"
         "  sender.setCallback(function () { steps.push('second'); });"
         "  for (var i = 0; i < 50; i++) { new qf.Node(); }"
         "  steps.push(captured, this === item); });");
    eval("item.activate();");
    collectGarbage();
    eval("item.activate();");
    EXPECT_EQ(json("steps"), "[\"first\",true,\"second\"]");
}

TEST_F(MenuBindingTest, AFailedArgumentKeepsNothingOfTheFunction)
{
    eval("var item = new qf.MenuItemLabel(); function f() {}");
    // A plain object is no label, so the call fails although the function beside it is valid. The
    // item stays disabled and can still be initialised properly below.
    const std::string text = printed("item.initWithLabel({}, f);");
    EXPECT_TRUE(contains(text, "js_qf_MenuItemLabel_initWithLabel : Error processing arguments")) << text;
    EXPECT_EQ(json("[ties.length, item.isEnabled()]"), "[0,false]");
    eval("var label = qf.Label.createWithSystemFont('Play', 'Arial', 20);");
    EXPECT_EQ(json("[item.initWithLabel(label, f), item.getLabel() === label, item.getString()]"),
              "[true,true,\"Play\"]");
    // The item hands the text on to its label and then takes the label's new width as its own.
    eval("item.setString('Quit');");
    EXPECT_EQ(json("[label.getString(), item.getContentSize().width === label.getContentSize().width]"),
              "[\"Quit\",true]");
}

// With three sub-items the index goes 0, 1, 2 and back to 0. The callback runs after the step, so
// it sees the new index and `seen` becomes [1,2,0].
TEST_F(MenuBindingTest, ATogglesActivationAdvancesAndWraps)
{
    eval("var a = new qf.MenuItem(); a.initWithCallback(null); var b = new qf.MenuItem(); b.initWithCallback(null);"
         "var c = new qf.MenuItem(); c.initWithCallback(null); var t = new qf.MenuItemToggle(); t.initWithItem(a);"
         "t.addSubItem(b); t.addSubItem(c); var seen = [];"
         "t.setCallback(function (sender) { seen.push(sender.getSelectedIndex()); });");
    EXPECT_EQ(json("[t.getSelectedIndex(), t.getSelectedItem() === a]"), "[0,true]");
    eval("t.activate(); t.activate(); t.activate();");
    // The selected sub-item is also the toggle's child, so after the wrap the first child is `a`
    // again.
    EXPECT_EQ(json("[seen, t.getSelectedItem() === a, t.getChildren()[0] === a]"), "[[1,2,0],true,true]");
    // Each call builds a new array, so a script that changes the result does not change the
    // toggle's own list.
    EXPECT_EQ(json("(function () { var items = t.getSubItems(); return [items.length, items[1] === b,"
                   " items !== t.getSubItems()]; })()"),
              "[3,true,true]");
    // The newline in the expected text pins the end of the message: this count error names no
    // expected number, unlike the others checked in these tests.
    const std::string extra = printed("t.getSubItems(1);");
    EXPECT_TRUE(contains(extra, "wrong number of arguments: 1\n")) << extra;
    EXPECT_FALSE(contains(extra, "was expecting")) << extra;
}

TEST_F(MenuBindingTest, AToggleOutsideItsSubItemsSelectsNothing)
{
    eval("var empty = new qf.MenuItemToggle();");
    // 4294967295 is the largest unsigned 32-bit value, and a toggle without sub-items reports it
    // as its index. Activating it or choosing index 7 leaves it there.
    EXPECT_EQ(json("[empty.initWithItem(null), empty.getSubItems().length, empty.getSelectedIndex(),"
                   " empty.getSelectedItem()]"),
              "[true,0,4294967295,null]");
    eval("empty.activate(); empty.setSelectedIndex(7);");
    EXPECT_EQ(json("[empty.getSelectedIndex(), empty.getSelectedItem()]"), "[4294967295,null]");
    // Replacing the list does not refresh what is shown: the index stays 0 and `x` remains the
    // child although it is no longer a sub-item.
    eval("var a = new qf.MenuItem(); var b = new qf.MenuItem(); var x = new qf.MenuItem();"
         "var t = new qf.MenuItemToggle(); t.initWithItem(x); t.setSubItems([a, b]);");
    EXPECT_EQ(json("[t.getSelectedIndex(), t.getChildren()[0] === x]"), "[0,true]");
    // Index 1 is valid and selects `b`; 9 lies past the end and is ignored, so 1 stays.
    eval("t.setSelectedIndex(1); t.setSelectedIndex(9);");
    EXPECT_EQ(json("[t.getSelectedIndex(), t.getSelectedItem() === b]"), "[1,true]");
    // The list shrinks to one entry while the index is still 1, so there is no selected item until
    // the activation below wraps the index to 0.
    eval("t.setSubItems([a]);");
    EXPECT_EQ(json("t.getSelectedItem()"), "null");
    eval("t.activate();");
    EXPECT_EQ(json("[t.getSelectedIndex(), t.getSelectedItem() === a]"), "[0,true]");
}

// An item copies the class-wide font when it is initialised. `before` therefore keeps 32 while the
// class value moves to 40, and changing `after` touches neither `before` nor the class.
TEST_F(MenuBindingTest, FontItemsTakeTheClassWideFontWhenInitialised)
{
    EXPECT_EQ(json("[qf.MenuItemFont.getFontSize(), qf.MenuItemFont.getFontName()]"), "[32,\"Marker Felt\"]");
    // The class-wide size is shared state, so it is set back to 32 once `after` has been
    // initialised.
    eval("var before = new qf.MenuItemFont(); before.initWithString('A', null); qf.MenuItemFont.setFontSize(40);"
         "var after = new qf.MenuItemFont(); after.initWithString('B', null); qf.MenuItemFont.setFontSize(32);"
         "after.setFontSize(18); after.setFontName('Courier');");
    EXPECT_EQ(json("[before.getFontSize(), after.getFontSize(), after.getFontName(), qf.MenuItemFont.getFontSize(),"
                   " after.getLabel().getSystemFontSize(), after.getLabel().getSystemFontName()]"),
              "[32,18,\"Courier\",32,18,\"Courier\"]");
    // The callback counts as an argument too, so leaving it out gives five instead of six.
    const std::string five = printed("new qf.MenuItemAtlasFont().initWithString('1', 'map.png', 10, 10, 48);");
    EXPECT_TRUE(contains(five, "wrong number of arguments: 5, was expecting 6")) << five;
}

TEST_F(MenuBindingTest, SpriteItemsShowTheImageOfTheirState)
{
    // The item takes its size from the normal image and hides the other two, since one image is
    // shown at a time.
    eval("var n = new qf.Node(); var s = new qf.Node(); var d = new qf.Node(); n.setContentSize(30, 20);"
         "var item = new qf.MenuItemSprite(); item.initWithNormalSprite(n, s, d, null);");
    EXPECT_EQ(json("[item.getNormalImage() === n, item.getContentSize(), n.isVisible(), s.isVisible()]"),
              "[true,{\"width\":30,\"height\":20},true,false]");
    eval("item.selected();");
    EXPECT_EQ(json("[n.isVisible(), s.isVisible()]"), "[false,true]");
    // The item is unselected first, so that disabling it starts from the normal image.
    eval("item.unselected(); item.setEnabled(false);");
    EXPECT_EQ(json("[n.isVisible(), d.isVisible()]"), "[false,true]");
    // Undefined clears the image just as null would, and the getter then reports null.
    eval("item.setDisabledImage(undefined);");
    EXPECT_EQ(json("item.getDisabledImage()"), "null");
    EXPECT_EQ(json("(function () { var i = new qf.MenuItemImage(); return [i.init(), i.isEnabled(),"
                   " i.getNormalImage()]; })()"),
              "[true,true,null]");
}

TEST_F(MenuBindingTest, AMenuIsFilledFromAnArrayAndLaidOut)
{
    eval("var items = [0, 1, 2].map(function () { var i = new qf.MenuItem(); i.initWithCallback(null);"
         " i.setContentSize(20, 10); return i; }); var menu = new qf.Menu();");
    // One bad element rejects the whole array: the valid items[0] is not added either, and the
    // same menu can still be initialised below.
    const std::string bad = printed("menu.initWithArray([items[0], 5]);");
    EXPECT_TRUE(contains(bad, "js_qf_Menu_initWithArray : Error processing arguments")) << bad;
    EXPECT_EQ(json("[menu.isEnabled(), menu.getChildrenCount()]"), "[false,0]");
    EXPECT_EQ(json("[menu.initWithArray(items), menu.isEnabled(), menu.getChildrenCount(), menu.getPosition()]"),
              "[true,true,3,{\"x\":240,\"y\":160}]");
    // Each number is the count of items in one row, so [2, 1] puts the first two side by side and
    // the third below them.
    eval("menu.alignItemsInColumns([2, 1]);");
    EXPECT_EQ(json("[items[0].getPositionY() === items[1].getPositionY(), items[2].getPositionY() < items[0].getPositionY()]"),
              "[true,true]");
    // Three widths of 20 and two gaps of 10 make 80, so the row starts at -40. The first centre is
    // at -40 + 10 = -30, and each next one is 20 + 10 further: 0 and 30.
    eval("menu.alignItemsHorizontallyWithPadding(10);");
    EXPECT_EQ(json("[items[0].getPositionX(), items[1].getPositionX(), items[2].getPositionX(), items[0].getPositionY()]"),
              "[-30,0,30,0]");
    EXPECT_EQ(json("new qf.Menu().initWithArray([])"), "true");
}

} // namespace
} // namespace qf::test
