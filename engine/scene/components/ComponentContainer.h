#pragma once

#include "core/base/Vector.h"
#include "scene/components/Component.h"

#include <string>
#include <unordered_map>

namespace qf {

class Node;

// The components of one node, keyed by name (each retained, its script object kept by the node's while
// attached), walked in the map's own order. Owned by the node. Main thread only; components may be
// added and removed from inside the walks.
class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner);
    // Frees the map without touching the components: the node removes them first.
    ~ComponentContainer() = default;

    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    Component* get(const std::string& name) const;
    // False when a component of that name is present; otherwise owns it and calls its onAdd.
    bool add(Component* component);
    // False when no component has the name; otherwise calls its onRemove and lets it go.
    bool remove(const std::string& name);
    bool remove(Component* component);
    // Lets every component go and unschedules the owner's per-frame update.
    void removeAll();
    bool isEmpty() const { return _components.empty(); }

    // Updates every component; the owner stays alive until the walk ends.
    void visit(float dt);
    void onEnter();
    void onExit();

private:
    // True when any name holds component (one renamed while attached may be added again).
    bool holds(Component* component) const;
    // Calls notify on every component held when the walk starts and still held when its turn comes.
    template <class Notify>
    void forEachComponent(Notify notify);

    std::unordered_map<std::string, Component*> _components;
    Node* _owner;
    // The components of the walk in progress, retained so that a removal cannot destroy one under it.
    Vector<Component*> _walk;
};

} // namespace qf
