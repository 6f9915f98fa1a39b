#pragma once

#include "scene/Node.h"

#include <functional>
#include <string>

namespace qf {

// What an item calls when it is activated, with the item.
using ccMenuCallback = std::function<void(Ref*)>;

// A node that a menu selects while a touch presses it and activates when the touch ends on it. The
// base item calls its callback when activated and enabled. Main thread only.
class MenuItem : public Node {
public:
    // Autoreleased.
    static MenuItem* create();
    static MenuItem* create(const ccMenuCallback& callback);

    MenuItem();
    ~MenuItem() override;

    bool initWithCallback(const ccMenuCallback& callback);
    void setCallback(const ccMenuCallback& callback) { _callback = callback; }
    // The item's rectangle in its parent: its content size placed after its position and anchor point.
    Rect rect() const;

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled);
    virtual bool isSelected() const { return _selected; }

    // "<MenuItem | tag = %d>".
    std::string getDescription() const override;

protected:
    // Anchor point, callback, not selected, enabled: the common start of every item's initialisation.
    void initItem(const ccMenuCallback& callback);

    bool _selected = false;
    bool _enabled = false;
    ccMenuCallback _callback;
};

} // namespace qf
