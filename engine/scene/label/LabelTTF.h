#pragma once

#include "scene/Node.h"

namespace qf {

class Label;

// A node that owns one system-font Label as its child (anchored at its bottom-left corner), with
// colour and opacity cascading to it. Main thread only.
class LabelTTF : public Node {
public:
    LabelTTF();

    // The inner label; owned as a child.
    Label* getRenderLabel() const { return _renderLabel; }

protected:
    Label* _renderLabel = nullptr;
};

} // namespace qf
