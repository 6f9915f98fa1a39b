#pragma once

#include "scene/Node.h"

namespace qf {

class EventDispatcher;
class Renderer;

// The root of a drawn tree: the director runs one scene at a time, and its event dispatcher orders
// scene-graph listeners by the running scene's tree. Main thread only.
class Scene : public Node {
public:
    // Autoreleased, sized to the director's window; null when allocation fails.
    static Scene* create();
    // Autoreleased, of the given size; null when allocation fails.
    static Scene* createWithSize(const Size& size);

    // Centred anchor point that does not move the scene from its position.
    Scene();
    // Bound to the given event dispatcher instead of the director's (see Node).
    explicit Scene(EventDispatcher* eventDispatcher);
    ~Scene() override;

    std::string getDescription() const override;
    // Sizes the scene to the director's window.
    bool init() override;
    bool initWithSize(const Size& size);

    // Visits the tree with the renderer and draws the queued commands, with the director's
    // projection matrix saved around it.
    virtual void render(Renderer* renderer);
};

} // namespace qf
