#pragma once

#include "core/base/Value.h"
#include "core/base/Vector.h"
#include "scene/layers/Layer.h"
#include "scene/menu/MenuItem.h"

namespace qf {

class Event;
class EventListenerTouchOneByOne;
class Touch;

// A layer of menu items that turns one-finger touches into selection and activation, and lays its
// items out in a column, a row or a grid. Positions are relative to the menu's origin, the centre of
// the window after initialisation. Main thread only.
class Menu : public Layer {
public:
    enum class State { WAITING = 0, TRACKING_TOUCH = 1 };

    // Autoreleased.
    static Menu* create();
    static Menu* createWithArray(const Vector<MenuItem*>& items);
    static Menu* createWithItem(MenuItem* item);

    Menu();
    ~Menu() override;

    bool init() override;
    // Adds the items with their indices as z orders and listens to touches (swallowed when claimed).
    bool initWithArray(const Vector<MenuItem*>& items);

    virtual bool isEnabled() const { return _enabled; }
    // Stops new touches only; a tracked touch still ends normally.
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    // The first visible, enabled item (in child order) whose rectangle holds the touch; null when none.
    virtual MenuItem* getItemForTouch(Touch* touch);

    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    // rows[i] is the number of items in row i; counts that do not cover the children lay out nothing
    // (logged).
    void alignItemsInColumnsWithArray(const ValueVector& rows);
    // columns[i] is the number of items in column i; the same rule.
    void alignItemsInRowsWithArray(const ValueVector& columns);

    State getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem; }

    // "<Menu | Tag = %d>".
    std::string getDescription() const override;
    void removeChild(Node* child, bool cleanup) override;
    using Node::removeChild;
    void onEnter() override;
    void onExit() override;
    void setOpacityModifyRGB(bool /*value*/) override {}
    bool isOpacityModifyRGB() const override { return false; }

protected:
    // Unselects the old item and selects the new one when they differ.
    void trackItem(MenuItem* item);

    bool _enabled = false;
    State _state = State::WAITING;
    MenuItem* _selectedItem = nullptr;
};

} // namespace qf
