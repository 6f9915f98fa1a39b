/*
 * Drives label, font, sprite and toggle menu items by calling selected, unselected, activate and
 * setEnabled directly, without touches, and checks what they then show and which callbacks run.
 * Label items mostly sit in a shown menu, so that their zoom actions run; time then moves only
 * when a test steps the action manager. Sprite and toggle items are tested outside a scene, since
 * their state changes take effect at once. Ownership is checked as well: an item keeps its label
 * and images alive even when they are no longer its children.
 */
#include "SceneFixture.h"

#include "scene/actions/ActionManager.h"
#include "scene/menu/Menu.h"
#include "scene/menu/MenuItemLabel.h"
#include "scene/menu/MenuItemSprite.h"
#include "scene/menu/MenuItemToggle.h"

namespace qf::test {
namespace {

class MenuItemTest : public SceneDrawTest {
protected:
    // A label item over a plain node, running in a menu so that its zoom actions step.
    MenuItemLabel* runningLabelItem(const ccMenuCallback& callback = ccMenuCallback())
    {
        // The item takes its content size from this node, so the 20 × 10 given here is what the
        // first test reads back from the item.
        Node* label = Node::create();
        label->setContentSize(Size(20, 10));
        MenuItemLabel* item = MenuItemLabel::create(label, callback);
        show(Menu::createWithItem(item));
        return item;
    }

    // Advances only the actions held by the director's manager; no frame is drawn and no scheduled
    // update runs.
    void step(float dt) { director->getActionManager()->update(dt); }
    // Steps past the end of a zoom (an action's first step only starts it).
    void finishZoom()
    {
        // The first step starts the action, so the other three give 3 × 0.05 = 0.15 s of progress,
        // which has to cover the whole zoom.
        for (int frame = 0; frame < 4; ++frame) {
            step(0.05f);
        }
    }
};

TEST_F(MenuItemTest, ALabelItemZoomsWhilePressedAndSnapsBackWhenActivated)
{
    float scaleInCallback = 0;
    // Declared before the item is made because the callback captures the variable by reference and
    // reads it only when the item is activated.
    MenuItemLabel* item = nullptr;
    item = runningLabelItem([&](Ref*) { scaleInCallback = item->getScale(); });
    EXPECT_EQ(item->getContentSize(), Size(20, 10));
    item->selected();
    finishZoom();
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f);
    item->unselected();
    // The zero-length step starts the zoom back and the next one moves it on by 0.05 s, so the
    // scale is caught on its way down.
    step(0.0f);
    step(0.05f);
    const float midway = item->getScale();
    EXPECT_LT(midway, 1.2f);
    // Pressing again in mid-zoom must still aim at 1.2. If the item took its current scale as the
    // base, a midway scale of 1.1, say, would end at 1.1 × 1.2 = 1.32.
    item->selected();
    EXPECT_NE(item->getActionByTag(MenuItemLabel::kZoomActionTag), nullptr);
    finishZoom();
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f) << "the base scale stays 1";

    // The item is still zoomed to 1.2 here. The callback must already see scale 1, so the reset
    // comes before the callback and the zoom is stopped, not played backwards.
    item->activate();
    EXPECT_FLOAT_EQ(scaleInCallback, 1.0f);
    EXPECT_EQ(item->getNumberOfRunningActions(), 0);
}

TEST_F(MenuItemTest, ADisabledLabelItemGreysOutAndIgnoresPresses)
{
    int calls = 0;
    MenuItemLabel* item = runningLabelItem([&](Ref*) { ++calls; });
    item->setColor(Color3B::RED);
    item->setEnabled(false);
    // The grey replaces the red set above, which the item has to remember in order to bring it
    // back when it is enabled again.
    EXPECT_EQ(item->getColor(), Color3B(126, 126, 126));
    item->selected();
    EXPECT_FALSE(item->isSelected());
    item->activate();
    EXPECT_EQ(calls, 0);
    item->setEnabled(true);
    EXPECT_EQ(item->getColor(), Color3B::RED);
}

TEST_F(MenuItemTest, ALabelItemKeepsItsLabelWhenGivenItAgainAndRefusesTextOnPlainNodes)
{
    MenuItemLabel* item = runningLabelItem();
    Node* label = item->getLabel();
    // Setting the label already held must not detach it or drop the item's hold on it, so both the
    // pointer and the parent are checked afterwards.
    item->setLabel(label);
    EXPECT_EQ(item->getLabel(), label);
    EXPECT_EQ(label->getParent(), item);
    // A plain Node cannot take text, so the call leaves the label as it is.
    item->setString("text");
    EXPECT_EQ(item->getString(), "");
}

TEST_F(MenuItemTest, FontDefaultsApplyToItemsMadeAfterwards)
{
    MenuItemFont* before = MenuItemFont::create("one");
    // The size is a static default shared by the whole process. An item copies it when created:
    // "one" keeps 32 although the default is 48 by the time it is read.
    MenuItemFont::setFontSize(48);
    MenuItemFont* after = MenuItemFont::create("two");
    // Puts the default back to 32, the size "one" was made with, so that later tests do not
    // inherit 48.
    MenuItemFont::setFontSize(32);
    EXPECT_EQ(before->getFontSizeObj(), 32);
    EXPECT_EQ(after->getFontSizeObj(), 48);
    EXPECT_EQ(after->getFontNameObj(), "Marker Felt");
    EXPECT_EQ(after->getString(), "two");
}

TEST_F(MenuItemTest, SpriteItemsShowTheImageOfTheirState)
{
    Node* normal = Node::create();
    normal->setContentSize(Size(8, 6));
    Node* pressed = Node::create();
    MenuItemSprite* item = MenuItemSprite::create(normal, pressed);
    EXPECT_EQ(item->getContentSize(), Size(8, 6));
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    item->selected();
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(pressed->isVisible());
    item->unselected();
    // The item was unselected first, so what shows now depends on the disabled state alone.
    item->setEnabled(false);
    EXPECT_TRUE(normal->isVisible()) << "no disabled image: the normal one stays";

    // This node already serves as the normal image, so it is refused as the selected one and the
    // pressed image stays in place.
    item->setSelectedImage(normal);
    EXPECT_EQ(item->getSelectedImage(), pressed);
    item->setSelectedImage(pressed);
    EXPECT_EQ(pressed->getParent(), item) << "the image held already stays a child";

    Node* greyed = Node::create();
    // The item is still disabled from above, so a disabled image given now must show at once and
    // hide the normal one.
    item->setDisabledImage(greyed);
    EXPECT_TRUE(greyed->isVisible());
    EXPECT_FALSE(normal->isVisible());
}

// Script may remove an item's label or images as plain children: the item still holds them until they
// are replaced or the item goes.
TEST_F(MenuItemTest, ALabelOrImageRemovedAsAChildStaysHeldByItsItem)
{
    // Counts the nodes destroyed so far; the four nodes below share it.
    int destroyed = 0;
    auto* label = new CountedNode(&destroyed);
    auto* normal = new CountedNode(&destroyed);
    auto* selectedImage = new CountedNode(&destroyed);
    auto* disabled = new CountedNode(&destroyed);
    MenuItemLabel* labelItem = MenuItemLabel::create(label);
    MenuItemSprite* spriteItem = MenuItemSprite::create(normal, selectedImage, disabled);
    // The test holds its own reference to both items, so that their end comes exactly where it
    // releases them below.
    labelItem->retain();
    spriteItem->retain();
    // Drops the references that came with new. From here on only the items keep the four nodes
    // alive.
    for (Node* node : {static_cast<Node*>(label), static_cast<Node*>(normal), static_cast<Node*>(selectedImage),
                       static_cast<Node*>(disabled)}) {
        node->release();
    }
    // Removal ends the parent's hold as a container of children; the separate hold by the item
    // must keep the count at 0.
    labelItem->removeAllChildren();
    spriteItem->removeAllChildren();
    ASSERT_EQ(destroyed, 0);
    // These calls reach the label and the images although they are no longer children, and would
    // touch freed memory if the items did not hold them.
    for (MenuItem* item : {static_cast<MenuItem*>(labelItem), static_cast<MenuItem*>(spriteItem)}) {
        item->selected();
        item->unselected();
        item->setEnabled(false);
    }
    EXPECT_EQ(labelItem->getLabel(), label);
    EXPECT_TRUE(disabled->isVisible() && !normal->isVisible()) << "the images still follow the item's state";
    labelItem->setLabel(Node::create());
    EXPECT_EQ(destroyed, 1) << "a replaced label goes";
    labelItem->release();
    spriteItem->release();
    // The pool still has the references from create, so it must be cleared before the items can
    // go. They take the three images with them: 1 + 3 = 4.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(destroyed, 4);
}

TEST_F(MenuItemTest, AToggleCyclesThroughItsSubItems)
{
    Vector<MenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        MenuItem* item = MenuItem::create();
        // Widths of 10, 11 and 12 tell the sub-items apart, so the toggle's content size shows
        // which one it has adopted.
        item->setContentSize(Size(10.0f + i, 4));
        items.pushBack(item);
    }
    std::vector<unsigned int> seen;
    MenuItemToggle* toggle = nullptr;
    toggle = MenuItemToggle::createWithCallback([&](Ref*) { seen.push_back(toggle->getSelectedIndex()); }, items);
    EXPECT_EQ(toggle->getSelectedItem(), items.at(0));
    // The index moves on before the callback runs, so the callback sees 1, then 2, then the wrap
    // to 0.
    for (int i = 0; i < 3; ++i) {
        toggle->activate();
    }
    EXPECT_EQ(seen, (std::vector<unsigned int>{1, 2, 0}));
    EXPECT_EQ(toggle->getChildrenCount(), 1u);
    EXPECT_EQ(toggle->getContentSize(), Size(10, 4));
    // The sub-item shown is centred in the toggle: half of 10 × 4 is (5, 2).
    EXPECT_EQ(items.at(0)->getPosition(), Vec2(5, 2));

    toggle->setSelectedIndex(7);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u) << "an index outside the list changes nothing";
}

TEST_F(MenuItemTest, TogglesWithoutSubItemsOrWithAStaleIndexDoNothingHarmful)
{
    int calls = 0;
    MenuItemToggle* empty = MenuItemToggle::create();
    empty->setCallback([&](Ref*) { ++calls; });
    // With no sub-item to move to, activation still runs the callback once.
    empty->activate();
    empty->selected();
    empty->unselected();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(empty->getSelectedItem(), nullptr);

    Vector<MenuItem*> three;
    for (int i = 0; i < 3; ++i) {
        three.pushBack(MenuItem::create());
    }
    MenuItemToggle* toggle = MenuItemToggle::createWithCallback(ccMenuCallback(), three);
    toggle->setSelectedIndex(2);
    Vector<MenuItem*> one;
    one.pushBack(three.at(0));
    // The index stays 2 while the list shrinks to one entry, so no item is selected until the next
    // activation brings the index back to 0.
    toggle->setSubItems(one);
    EXPECT_EQ(toggle->getSelectedItem(), nullptr);
    toggle->selected();
    toggle->unselected();
    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->getSelectedItem(), three.at(0));
}

} // namespace
} // namespace qf::test
