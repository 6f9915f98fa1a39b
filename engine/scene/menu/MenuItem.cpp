/*
 * Provides the state that the other menu items share: a callback, an enabled flag and a selected
 * flag. Both factories end in initItem(), which sets that state, while the base setters only
 * record their flags and leave any change of looks to subclasses.
 */
#include "scene/menu/MenuItem.h"

#include "core/base/RefPtr.h"
#include "core/base/StringUtils.h"

namespace qf {

MenuItem* MenuItem::create()
{
    return create(ccMenuCallback());
}

MenuItem* MenuItem::create(const ccMenuCallback& callback)
{
    return createAutoreleased<MenuItem>([&](MenuItem* item) { return item->initWithCallback(callback); });
}

MenuItem::MenuItem() = default;

MenuItem::~MenuItem() = default;

bool MenuItem::initWithCallback(const ccMenuCallback& callback)
{
    initItem(callback);
    return true;
}

void MenuItem::initItem(const ccMenuCallback& callback)
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _selected = false;
    _enabled = true;
}

Rect MenuItem::rect() const
{
    // Scale and rotation are not taken into account. Position (100, 50), size 40 × 20 and anchor
    // (0.5, 0.5) give a rectangle with its origin at (80, 40).
    return Rect(_position.x - _contentSize.width * _anchorPoint.x, _position.y - _contentSize.height * _anchorPoint.y,
                _contentSize.width, _contentSize.height);
}

void MenuItem::activate()
{
    if (_enabled && _callback) {
        // The callback may replace itself or drop the item's last reference while it runs.
        const RefPtr<MenuItem> keepAlive(this);
        const ccMenuCallback callback = _callback;
        callback(this);
    }
}

void MenuItem::selected()
{
    _selected = true;
}

void MenuItem::unselected()
{
    _selected = false;
}

void MenuItem::setEnabled(bool enabled)
{
    _enabled = enabled;
}

std::string MenuItem::getDescription() const
{
    return StringUtils::format("<MenuItem | tag = %d>", _tag);
}

} // namespace qf
