#pragma once

#include "scene/Node.h"

namespace qf {

// A full-window container node whose origin sits at its position (it ignores its centred anchor point
// for placement). Main thread only.
class Layer : public Node {
public:
    // Autoreleased, sized to the director's window; null when allocation fails.
    static Layer* create();

    Layer();
    ~Layer() override;

    // "<Layer | Tag = %d>".
    std::string getDescription() const override;
    // Sizes the layer to the director's window.
    bool init() override;
};

} // namespace qf
