#pragma once

#include "core/base/WeakLink.h"
#include "scene/Node.h"

namespace qf {

class Label;

// A node that owns one system-font Label as its child (anchored at its bottom-left corner), with
// colour and opacity cascading to it. Main thread only.
class LabelTTF : public Node {
public:
    LabelTTF();

    // The inner label, owned as a child; null once it is removed and destroyed.
    Label* getRenderLabel() const { return _renderLabel; }

protected:
    WeakLink<Label> _renderLabel;
};

} // namespace qf
