/*
 * Checks how a menu finds the item under a touch, follows that touch until it ends or is
 * cancelled, and lays its items out in lines and grids. Most touch tests call the menu's handlers
 * directly with one reused Touch; one sends events through the dispatcher instead. Logging items
 * write their selected, unselected and callback calls to a log shared by the test, so the order of
 * calls can be compared as a list. A touch must begin on an item before moves and an end have any
 * effect worth checking, and the menu refuses a second one meanwhile.
 */
#include "SceneFixture.h"

#include "core/events/EventDispatcher.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "scene/menu/Menu.h"

namespace qf::test {
namespace {

// An item that logs "<name>:<call>" for selected, unselected and activate.
class LoggingItem : public MenuItem {
public:
    static LoggingItem* create(const std::string& name, CallLog* log, const Vec2& position)
    {
        auto* item = new LoggingItem();
        // Activation is logged through the callback, not an override. The lambda copies the name
        // and the log pointer, so it does not depend on the item, but the log must outlive it.
        item->initWithCallback([name, log](Ref*) { log->push_back(name + ":callback"); });
        item->_name = name;
        item->_log = log;
        item->setContentSize(Size(10, 10));
        item->setPosition(position);
        // The caller gets no reference of its own to release; adding the item to a Vector or a
        // menu keeps it.
        item->autorelease();
        return item;
    }

    void selected() override
    {
        MenuItem::selected();
        _log->push_back(_name + ":selected");
    }
    void unselected() override
    {
        MenuItem::unselected();
        _log->push_back(_name + ":unselected");
    }

private:
    std::string _name;
    CallLog* _log = nullptr;
};

// The window is 64 × 64; the menu's origin sits at its centre (32, 32).
class MenuTest : public SceneDrawTest {
protected:
    void SetUp() override
    {
        SceneDrawTest::SetUp();
        // One Touch serves the whole test. The fixture owns it and gives it back in TearDown,
        // before the base fixture is taken down.
        touch = new Touch();
    }

    void TearDown() override
    {
        touch->release();
        SceneDrawTest::TearDown();
    }

    // Items A at (−10, 0) and B at (10, 0) in the menu: A covers x 17 to 27 of the window, B 37 to 47.
    Menu* twoItemMenu()
    {
        Vector<MenuItem*> items;
        items.pushBack(LoggingItem::create("A", &log, Vec2(-10, 0)));
        items.pushBack(LoggingItem::create("B", &log, Vec2(10, 0)));
        Menu* menu = Menu::createWithArray(items);
        show(menu);
        return menu;
    }

    // A touch at the window point (x, y), bottom-left origin.
    Touch* at(float x, float y)
    {
        // Touch positions count y from the top, so it is flipped here: y = 5 becomes 64 − 5 = 59.
        // The same object is changed and returned on each call, so a pointer kept from an earlier
        // call shows the newest point.
        touch->setTouchInfo(0, x, static_cast<float>(kSize) - y);
        return touch;
    }

    Touch* touch = nullptr;
    // The items write here through a pointer. Tests clear it between phases to compare only the
    // newest calls.
    CallLog log;
};

TEST_F(MenuTest, ATouchEndingOnAnotherItemActivatesThatItem)
{
    Menu* menu = twoItemMenu();
    EXPECT_TRUE(menu->onTouchBegan(at(22, 32), nullptr));
    EXPECT_EQ(menu->getState(), Menu::State::TRACKING_TOUCH);
    // Still inside A, so nothing is logged; the selection changes hands only with the next move,
    // which unselects A before it selects B.
    menu->onTouchMoved(at(23, 33), nullptr);
    menu->onTouchMoved(at(42, 32), nullptr);
    // The item is unselected before its callback runs, so a callback finds it in its resting
    // state.
    menu->onTouchEnded(at(42, 32), nullptr);
    EXPECT_EQ(log, (CallLog{"A:selected", "A:unselected", "B:selected", "B:unselected", "B:callback"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTest, ATouchMovingOffEveryItemActivatesNothing)
{
    Menu* menu = twoItemMenu();
    EXPECT_TRUE(menu->onTouchBegan(at(22, 32), nullptr));
    // The items reach from y = 27 to 37, so (32, 5) lies below both. A is dropped at the move, and
    // the end has nothing left to activate.
    menu->onTouchMoved(at(32, 5), nullptr);
    menu->onTouchEnded(at(32, 5), nullptr);
    EXPECT_EQ(log, (CallLog{"A:selected", "A:unselected"}));
    EXPECT_EQ(menu->getSelectedItem(), nullptr);

    log.clear();
    EXPECT_TRUE(menu->onTouchBegan(at(42, 32), nullptr));
    // A cancelled touch unselects the item as an ended one does, but must not run the callback.
    menu->onTouchCancelled(at(42, 32), nullptr);
    EXPECT_EQ(log, (CallLog{"B:selected", "B:unselected"}));
}

TEST_F(MenuTest, TouchesAreClaimedOnlyOnReachableItems)
{
    Menu* menu = twoItemMenu();
    auto* a = static_cast<MenuItem*>(menu->getChildren().at(0));
    auto* b = static_cast<MenuItem*>(menu->getChildren().at(1));
    EXPECT_FALSE(menu->onTouchBegan(at(32, 32), nullptr)) << "between the items";
    // The top right corner of A: 22 + 5 = 27 and 32 + 5 = 37.
    EXPECT_TRUE(menu->onTouchBegan(at(27, 37), nullptr)) << "edges are inside";
    EXPECT_FALSE(menu->onTouchBegan(at(42, 32), nullptr)) << "a touch is being tracked";
    // Ends the tracking, so that the refusals below come from the items and the menu, not from a
    // touch still in progress.
    menu->onTouchEnded(at(27, 37), nullptr);

    a->setEnabled(false);
    EXPECT_EQ(menu->getItemForTouch(at(22, 32)), nullptr);
    a->setEnabled(true);
    b->setVisible(false);
    EXPECT_EQ(menu->getItemForTouch(at(42, 32)), nullptr);
    b->setVisible(true);

    // Item A is enabled again and lies under this touch, so only the menu's own switch can refuse
    // it.
    menu->setEnabled(false);
    EXPECT_FALSE(menu->onTouchBegan(at(22, 32), nullptr));
    menu->setEnabled(true);

    Node* holder = Node::create();
    menu->getParent()->addChild(holder);
    // Leaving the parent drops the parent's reference. The extra one carries the menu over to the
    // holder, which has its own from addChild on.
    menu->retain();
    menu->removeFromParent();
    holder->addChild(menu);
    menu->release();
    holder->setVisible(false);
    EXPECT_FALSE(menu->onTouchBegan(at(22, 32), nullptr)) << "an invisible ancestor";
    holder->setVisible(true);
    EXPECT_TRUE(menu->onTouchBegan(at(22, 32), nullptr));
}

TEST_F(MenuTest, OverlappingItemsGoToTheEarlierChild)
{
    Vector<MenuItem*> items;
    items.pushBack(LoggingItem::create("A", &log, Vec2(0, 0)));
    items.pushBack(LoggingItem::create("B", &log, Vec2(4, 0)));
    Menu* menu = Menu::createWithArray(items);
    show(menu);
    // A covers x 27 to 37 and B 31 to 41, so x = 34 lies in both. The lower z order is set after
    // the menu was shown, and A, added first, still gets the touch.
    items.at(1)->setLocalZOrder(-5);
    EXPECT_EQ(menu->getItemForTouch(at(34, 32)), items.at(0));
}

TEST_F(MenuTest, RemovingTheSelectedItemOrLeavingTheStageForgetsIt)
{
    Menu* menu = twoItemMenu();
    auto* a = static_cast<MenuItem*>(menu->getChildren().at(0));
    EXPECT_TRUE(menu->onTouchBegan(at(22, 32), nullptr));
    // The item goes while it is selected. The menu must forget it at once, or the end of the touch
    // would act on an item it no longer has.
    menu->removeChild(a, true);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    menu->onTouchEnded(at(22, 32), nullptr);

    EXPECT_TRUE(menu->onTouchBegan(at(42, 32), nullptr));
    // Keeps the menu alive after its parent lets go, so that its state can still be read. Leaving
    // the stage ends the tracking without a touch end.
    menu->retain();
    menu->removeFromParent();
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    menu->release();
}

TEST_F(MenuTest, TouchesArriveThroughTheDispatcherAndACallbackMayRemoveTheMenu)
{
    // Declared first because the item's callback captures it by reference, and the item has to
    // exist before the menu.
    Menu* menu = nullptr;
    MenuItem* item = MenuItem::create([&](Ref*) {
        log.push_back("activated");
        // Takes the menu off the stage while it is still handling the end of the touch, so the
        // handler must cope with that once the callback returns.
        menu->removeFromParent();
    });
    item->setContentSize(Size(20, 20));
    menu = Menu::createWithItem(item);
    show(menu);

    // The order matters: without BEGAN the menu does not track the touch, and ENDED would activate
    // nothing. Both events carry the same point in the middle of the item.
    for (EventTouch::EventCode code : {EventTouch::EventCode::BEGAN, EventTouch::EventCode::ENDED}) {
        auto* event = new EventTouch();
        event->setEventCode(code);
        event->setTouches({at(32, 32)});
        director->getEventDispatcher()->dispatchEvent(event);
        event->release();
    }
    EXPECT_EQ(log, (CallLog{"activated"}));
}

TEST_F(MenuTest, ItemsLineUpInAColumnOrARow)
{
    Vector<MenuItem*> items;
    for (int i = 0; i < 2; ++i) {
        MenuItem* item = MenuItem::create();
        item->setContentSize(Size(30, 40));
        items.pushBack(item);
    }
    Menu* menu = Menu::createWithArray(items);
    menu->alignItemsVertically();
    // The column is 40 + 5 + 40 = 85 high, so its top is at 42.5 and the first centre 20 below it,
    // at 22.5. The second follows 45 lower.
    EXPECT_EQ(items.at(0)->getPosition(), Vec2(0, 22.5f));
    EXPECT_EQ(items.at(1)->getPosition(), Vec2(0, -22.5f));

    // Scaled sizes count: the widths are 30 and 60, with the padding 100 in total. The row starts
    // at −50, which puts the centres at −50 + 15 = −35 and −10 + 30 = 20.
    items.at(1)->setScale(2);
    menu->alignItemsHorizontallyWithPadding(10);
    EXPECT_EQ(items.at(0)->getPosition(), Vec2(-35, 0));
    EXPECT_EQ(items.at(1)->getPosition(), Vec2(20, 0));
}

TEST_F(MenuTest, GridLayoutsPlaceRowsAndColumnsAndRefuseCountsThatDoNotMatch)
{
    Vector<MenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        MenuItem* item = MenuItem::create();
        item->setContentSize(Size(10, 10));
        items.pushBack(item);
    }
    Menu* menu = Menu::createWithArray(items);
    const float w = static_cast<float>(kSize);

    // Two items in the first row and one in the second. A row of n items splits the width into n +
    // 1 gaps: 64 / 3 − 32 = −64 / 6 for the first, and 64 / 2 − 32 = 0 for the single one.
    menu->alignItemsInColumnsWithArray({Value(2), Value(1)});
    EXPECT_NEAR(items.at(0)->getPositionX(), -w / 6, 1e-4f);
    EXPECT_NEAR(items.at(1)->getPositionX(), w / 6, 1e-4f);
    EXPECT_NEAR(items.at(2)->getPositionX(), 0, 1e-4f);
    // Height: −5 + (10 + 5) × 2 = 25; y starts at 12.
    EXPECT_FLOAT_EQ(items.at(0)->getPositionY(), 7);
    // The first centre is 12 − 5 = 7, and the second row lies 10 + 5 lower: 7 − 15 = −8.
    EXPECT_FLOAT_EQ(items.at(2)->getPositionY(), -8);

    // The same counts now mean columns: items 0 and 1 share the first, item 2 stands alone in the
    // second.
    menu->alignItemsInRowsWithArray({Value(2), Value(1)});
    // Widths: −10 + (10 + 10) × 2 = 30; x starts at −15, each column 10 + 5 further.
    EXPECT_FLOAT_EQ(items.at(0)->getPositionX(), -10);
    EXPECT_FLOAT_EQ(items.at(2)->getPositionX(), 5);
    // The y values 25 and 5 are counted from the bottom of the window, so half its height comes
    // off: −7 and −27.
    EXPECT_FLOAT_EQ(items.at(0)->getPositionY(), 25 - w / 2);
    EXPECT_FLOAT_EQ(items.at(1)->getPositionY(), 5 - w / 2);

    // The counts must add up to the three items and contain no zero: {1} is short, {0, 3} adds up
    // but has an empty row, and {} has none. The position (99, 99) is set anew each time to show
    // that neither layout moved the item.
    for (const ValueVector& counts : {ValueVector{Value(1)}, ValueVector{Value(0), Value(3)}, ValueVector{}}) {
        items.at(0)->setPosition(99, 99);
        menu->alignItemsInColumnsWithArray(counts);
        menu->alignItemsInRowsWithArray(counts);
        EXPECT_EQ(items.at(0)->getPosition(), Vec2(99, 99));
    }
}

} // namespace
} // namespace qf::test
