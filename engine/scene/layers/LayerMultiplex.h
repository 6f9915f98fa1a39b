#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Vector.h"
#include "scene/layers/Layer.h"

#include <vector>

namespace qf {

// Holds a list of layers (retained) and shows one of them at a time as its child. Main thread only.
class LayerMultiplex : public Layer {
public:
    LayerMultiplex();
    // Cleans every held layer up.
    ~LayerMultiplex() override;

    // "<LayerMultiplex | Tag = %d, Layers = %d" (no closing bracket).
    std::string getDescription() const override;
    bool init() override;
    // Holds the layers and shows the first.
    bool initWithArray(const Vector<Layer*>& layers);
    // Holds the layer without showing it; null is ignored.
    void addLayer(Layer* layer);
    // Cleans the shown layer up and shows layer n. An index outside the list, or the place of a
    // released layer, is logged and changes nothing.
    void switchTo(int n);
    // As switchTo, and lets go of the layer that was shown: its place in the list stays empty.
    void switchToAndReleaseMe(int n);

protected:
    // True when n names a held layer; logs otherwise.
    bool isLayerIndex(int n) const;
    // True when any place holds layer (a layer may be held at several).
    bool holdsLayer(Layer* layer) const;

    unsigned int _enabledLayer = 0;
    // A released layer leaves an empty place, so that the indexes of the others stay as they were.
    std::vector<RefPtr<Layer>> _layers;
};

} // namespace qf
