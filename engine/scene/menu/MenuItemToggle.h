#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Vector.h"
#include "scene/menu/MenuItem.h"

namespace qf {

// An item that shows one of its sub-items at a time (as its only child) and moves to the next one each
// time it is activated. An index outside the sub-items selects nothing. Main thread only.
class MenuItemToggle : public MenuItem {
public:
    // Autoreleased.
    static MenuItemToggle* create();
    static MenuItemToggle* create(MenuItem* item);
    static MenuItemToggle* createWithCallback(const ccMenuCallback& callback, const Vector<MenuItem*>& items);

    bool initWithItem(MenuItem* item);
    // Retained; the script object of item lives as long as this toggle's.
    void addSubItem(MenuItem* item);
    // Replaces the list; the selected index and the shown item stay as they are.
    void setSubItems(const Vector<MenuItem*>& items);
    const Vector<MenuItem*>& getSubItems() const { return _subItems; }
    // Shows the sub-item at index; nothing for the current index or one outside the list.
    void setSelectedIndex(unsigned int index);
    unsigned int getSelectedIndex() const { return _selectedIndex; }
    // Null when the selected index lies outside the list.
    MenuItem* getSelectedItem() const;

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    void cleanup() override;

protected:
    unsigned int _selectedIndex = 0;
    RefPtr<MenuItem> _selectedItem;
    Vector<MenuItem*> _subItems;
};

} // namespace qf
