#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qf {

class EventListener;

// The listeners filed under one listener id, split into fixed-priority and scene-graph listeners.
// Each array exists only while it has listeners. Holds no references: the dispatcher does.
class EventListenerVector {
public:
    using Listeners = std::vector<EventListener*>;

    EventListenerVector();
    ~EventListenerVector();
    EventListenerVector(const EventListenerVector&) = delete;
    EventListenerVector& operator=(const EventListenerVector&) = delete;

    size_t size() const;
    bool empty() const;

    // Files the listener by its fixed priority (0: scene graph), creating the array on demand.
    void push_back(EventListener* listener);
    void clearSceneGraphListeners() { _sceneGraphListeners.reset(); }
    void clearFixedListeners() { _fixedListeners.reset(); }

    // Null while the kind has no listeners.
    Listeners* getFixedPriorityListeners() const { return _fixedListeners.get(); }
    Listeners* getSceneGraphPriorityListeners() const { return _sceneGraphListeners.get(); }

    // How many fixed-priority listeners have a negative priority, as of the last fixed sort.
    size_t getFirstNonNegativeIndex() const { return _firstNonNegativeIndex; }
    void setFirstNonNegativeIndex(size_t index) { _firstNonNegativeIndex = index; }

private:
    std::unique_ptr<Listeners> _fixedListeners;
    std::unique_ptr<Listeners> _sceneGraphListeners;
    size_t _firstNonNegativeIndex = 0;
};

} // namespace qf
