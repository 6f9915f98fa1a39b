#pragma once

#include "scene/Scene.h"

namespace qf {

// A scene that joins an outgoing and an incoming scene and manages their enter and exit calls; the
// director recognises it by its type when scenes change. Main thread only.
class TransitionScene : public Scene {
public:
    TransitionScene() = default;
    ~TransitionScene() override = default;
};

} // namespace qf
