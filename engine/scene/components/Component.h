#pragma once

#include "core/base/Ref.h"

#include <cstdint>
#include <string>

namespace qf {

class Node;

// A named piece of behaviour attached to a node, told when its node enters and leaves the running scene
// and updated every frame while attached. The native component does nothing itself: a JavaScript
// component offers each notification to the script engine. The owner is not retained. Main thread only.
class Component : public Ref {
public:
    // Autoreleased; null when allocation fails.
    static Component* create();

    // Copies the installed script engine's script type.
    Component();
    virtual bool init();

    // The enabled flag is stored for scripts; the native code does not consult it.
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // The key of the component in its node's container; change it only while detached.
    virtual void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    virtual void setOwner(Node* owner) { _owner = owner; }
    Node* getOwner() const { return _owner; }

    virtual void update(float dt);
    virtual void onEnter();
    virtual void onExit();
    virtual void onAdd();
    virtual void onRemove();

private:
    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
    int8_t _scriptType = 0;
};

} // namespace qf
