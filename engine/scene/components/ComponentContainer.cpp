/*
 * Holds a node's components by name and passes the node's update, enter and exit on to them.
 * Adding retains a component and ties it to the owner; removing undoes both after onRemove.
 * Notifications run over a retained copy of the map's entries, so components may change the
 * container while being notified.
 */
#include "scene/components/ComponentContainer.h"

#include "core/base/RefPtr.h"
#include "scene/Node.h"
#include "scene/ScriptHooks.h"
#include "scene/components/Component.h"

#include <algorithm>
#include <utility>

namespace qf {

ComponentContainer::ComponentContainer(Node* owner)
    : _owner(owner)
{
    _components.max_load_factor(1.0f);
}

Component* ComponentContainer::get(const std::string& name) const
{
    const auto found = _components.find(name);
    return found == _components.end() ? nullptr : found->second;
}

bool ComponentContainer::add(Component* component)
{
    // A name already taken leaves the map as it was and the new component unretained.
    if (!component || !_components.emplace(component->getName(), component).second) {
        return false;
    }
    component->retain();
    keepScriptObjects(_owner, component, TieReason::Component);
    component->setOwner(_owner);
    // Called last, so that onAdd already finds its owner set and itself in the container.
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(const std::string& name)
{
    const auto found = _components.find(name);
    if (found == _components.end()) {
        return false;
    }
    Component* component = found->second;
    // Erased before onRemove, which can therefore add a component under the same name again. The
    // container's reference is still held and keeps the component alive until the release below.
    _components.erase(found);
    component->onRemove();
    // A component added again under another name (renamed while attached) is still held there.
    if (!holds(component)) {
        component->setOwner(nullptr);
        untieScriptObjects(_owner, component, TieReason::Component);
    }
    component->release();
    return true;
}

bool ComponentContainer::holds(Component* component) const
{
    return std::any_of(_components.begin(), _components.end(),
                       [component](const auto& entry) { return entry.second == component; });
}

// Comparing the pointer keeps a different component of the same name from being removed in its
// place.
bool ComponentContainer::remove(Component* component)
{
    return component && get(component->getName()) == component && remove(component->getName());
}

void ComponentContainer::removeAll()
{
    // An already empty container leaves the owner's update schedule untouched.
    if (_components.empty()) {
        return;
    }
    // Emptied first: onRemove may add or remove components again.
    std::unordered_map<std::string, Component*> removed;
    removed.swap(_components);
    for (auto& entry : removed) {
        entry.second->onRemove();
        entry.second->setOwner(nullptr);
        untieScriptObjects(_owner, entry.second, TieReason::Component);
        entry.second->release();
    }
    _owner->unscheduleUpdate();
}

template <class Notify>
void ComponentContainer::forEachComponent(Notify notify)
{
    // A nested walk (a component notifying its owner's components) takes its own copy.
    Vector<Component*> walk;
    std::swap(walk, _walk);
    for (const auto& entry : _components) {
        walk.pushBack(entry.second);
    }
    for (Component* component : walk) {
        // Skips a component removed or replaced under its name earlier in this walk; one added
        // meanwhile waits for the next walk.
        if (get(component->getName()) == component) {
            notify(component);
        }
    }
    walk.clear();
    // Keeps the storage for the next walk.
    std::swap(_walk, walk);
}

void ComponentContainer::visit(float dt)
{
    if (_components.empty()) {
        return;
    }
    // An update may drop the last outside reference to the owner, which would destroy this
    // container while the walk still reads it.
    RefPtr<Node> keepOwner(_owner);
    forEachComponent([dt](Component* component) { component->update(dt); });
}

void ComponentContainer::onEnter()
{
    forEachComponent([](Component* component) { component->onEnter(); });
}

void ComponentContainer::onExit()
{
    forEachComponent([](Component* component) { component->onExit(); });
}

} // namespace qf
