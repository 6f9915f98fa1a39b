/*
 * Cycles through a list of sub-items, showing the one at the selected index as a child. activate()
 * moves the index on before the base class runs the callback, so the callback already sees the new
 * choice. Presses are forwarded to the sub-item at the index, while enabling and cleanup go to the
 * whole list, hidden sub-items included.
 */
#include "scene/menu/MenuItemToggle.h"

#include "scene/ScriptHooks.h"

#include <limits>

namespace qf {

MenuItemToggle* MenuItemToggle::create()
{
    return create(nullptr);
}

MenuItemToggle* MenuItemToggle::create(MenuItem* item)
{
    return createAutoreleased<MenuItemToggle>([&](MenuItemToggle* toggle) { return toggle->initWithItem(item); });
}

MenuItemToggle* MenuItemToggle::createWithCallback(const ccMenuCallback& callback, const Vector<MenuItem*>& items)
{
    return createAutoreleased<MenuItemToggle>([&](MenuItemToggle* toggle) {
        // The list is still empty here, so the index keeps its largest value. setSelectedIndex(0)
        // below then counts as a change and shows the first item.
        toggle->initWithItem(nullptr);
        toggle->setCallback(callback);
        toggle->setSubItems(items);
        toggle->setSelectedIndex(0);
        return true;
    });
}

bool MenuItemToggle::initWithItem(MenuItem* item)
{
    initItem(ccMenuCallback());
    if (item) {
        addSubItem(item);
    }
    // Any index differs from this one, so that the first selection always applies.
    _selectedIndex = std::numeric_limits<unsigned int>::max();
    setSelectedIndex(0);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemToggle::addSubItem(MenuItem* item)
{
    if (!item) {
        return;
    }
    tieScriptObjects(this, item, TieReason::SubItem);
    _subItems.pushBack(item);
}

void MenuItemToggle::setSubItems(const Vector<MenuItem*>& items)
{
    // The new ties first: an item kept on is never untied meanwhile, when a collection may come.
    const Vector<MenuItem*> previous = _subItems;
    _subItems = items;
    for (MenuItem* item : _subItems) {
        tieScriptObjects(this, item, TieReason::SubItem);
    }
    for (MenuItem* item : previous) {
        if (!_subItems.contains(item)) {
            untieScriptObjects(this, item, TieReason::SubItem);
        }
    }
}

void MenuItemToggle::setSelectedIndex(unsigned int index)
{
    if (index == _selectedIndex || index >= _subItems.size()) {
        return;
    }
    _selectedIndex = index;
    if (_selectedItem) {
        // Removed without cleanup, because a sub-item may be shown again later.
        _selectedItem->removeFromParentAndCleanup(false);
    }
    _selectedItem = _subItems.at(index);
    addChild(_selectedItem);
    const Size size = _selectedItem->getContentSize();
    setContentSize(size);
    // initItem() anchors items at their centre, so a 40 × 20 sub-item placed at (20, 10) covers
    // the toggle exactly.
    _selectedItem->setPosition(size.width / 2, size.height / 2);
}

MenuItem* MenuItemToggle::getSelectedItem() const
{
    return _selectedIndex < _subItems.size() ? _subItems.at(_selectedIndex) : nullptr;
}

void MenuItemToggle::activate()
{
    if (_enabled && !_subItems.empty()) {
        const auto count = static_cast<unsigned int>(_subItems.size());
        // An index left outside a shortened list starts again from the first item.
        const unsigned int next = _selectedIndex < count ? (_selectedIndex + 1) % count : 0;
        // With three sub-items the index runs 0, 1, 2, 0. With one it stays 0 and this call
        // changes nothing, though the callback still runs.
        setSelectedIndex(next);
    }
    MenuItem::activate();
}

void MenuItemToggle::selected()
{
    MenuItem::selected();
    if (MenuItem* item = getSelectedItem()) {
        item->selected();
    }
}

void MenuItemToggle::unselected()
{
    MenuItem::unselected();
    if (MenuItem* item = getSelectedItem()) {
        item->unselected();
    }
}

void MenuItemToggle::setEnabled(bool enabled)
{
    if (_enabled == enabled) {
        return;
    }
    MenuItem::setEnabled(enabled);
    for (MenuItem* item : _subItems) {
        item->setEnabled(enabled);
    }
}

void MenuItemToggle::cleanup()
{
    // Sub-items that are not shown are not children, so the base cleanup would not reach them.
    for (MenuItem* item : _subItems) {
        item->cleanup();
    }
    MenuItem::cleanup();
}

} // namespace qf
