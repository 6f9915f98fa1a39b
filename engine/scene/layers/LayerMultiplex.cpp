/*
 * Keeps a list of retained layers of which the current one, at _enabledLayer, is added as a child.
 * Switching checks the index first, then removes the old child with cleanup, moves _enabledLayer
 * and adds the new child. Releasing also empties the old layer's place and drops its script tie.
 */
#include "scene/layers/LayerMultiplex.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"

#include <algorithm>

namespace qf {

LayerMultiplex::LayerMultiplex() = default;

LayerMultiplex::~LayerMultiplex()
{
    // Layers that are not shown are not children, so the list itself is walked; released places
    // are empty and skipped.
    for (const RefPtr<Layer>& layer : _layers) {
        if (layer) {
            layer->cleanup();
        }
    }
}

std::string LayerMultiplex::getDescription() const
{
    return StringUtils::format("<LayerMultiplex | Tag = %d, Layers = %d", _tag, static_cast<int>(_layers.size()));
}

bool LayerMultiplex::init()
{
    Layer::init();
    _enabledLayer = 0;
    return true;
}

bool LayerMultiplex::initWithArray(const Vector<Layer*>& layers)
{
    Layer::init();
    for (Layer* layer : layers) {
        linkToScript(layer, TieReason::Layer);
        _layers.emplace_back(layer);
    }
    _enabledLayer = 0;
    if (!_layers.empty()) {
        addChild(_layers.front());
    }
    return true;
}

// Does not touch _enabledLayer, so even the first layer added to an empty list stays unshown until
// a switch.
void LayerMultiplex::addLayer(Layer* layer)
{
    if (!layer) {
        return;
    }
    linkToScript(layer, TieReason::Layer);
    _layers.emplace_back(layer);
}

bool LayerMultiplex::isLayerIndex(int n) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (n >= 0 && static_cast<size_t>(n) < _layers.size() && _layers[static_cast<size_t>(n)]) {
        return true;
    }
    log("LayerMultiplex: there is no layer %d to switch to (%d places)", n, static_cast<int>(_layers.size()));
    return false;
}

bool LayerMultiplex::holdsLayer(Layer* layer) const
{
    return std::any_of(_layers.begin(), _layers.end(), [layer](const RefPtr<Layer>& held) { return held == layer; });
}

void LayerMultiplex::switchTo(int n)
{
    if (!isLayerIndex(n)) {
        return;
    }
    if (_enabledLayer < _layers.size()) {
        removeChild(_layers[_enabledLayer], true);
    }
    _enabledLayer = static_cast<unsigned int>(n);
    addChild(_layers[_enabledLayer]);
}

void LayerMultiplex::switchToAndReleaseMe(int n)
{
    if (!isLayerIndex(n)) {
        return;
    }
    // Going on would empty the very place that is about to be shown.
    if (static_cast<unsigned int>(n) == _enabledLayer) {
        log("LayerMultiplex: layer %d can't be released and shown at once", n);
        return;
    }
    if (_enabledLayer < _layers.size() && _layers[_enabledLayer]) {
        // This reference keeps the layer alive through its removal, the emptying of its place and
        // the script unlinking. The place must be emptied before holdsLayer() asks, or the search
        // would find it there.
        const RefPtr<Layer> released = _layers[_enabledLayer];
        removeChild(released, true);
        _layers[_enabledLayer].reset();
        // A layer held at another place too stays tied for that one.
        if (!holdsLayer(released)) {
            unlinkFromScript(released, TieReason::Layer);
        }
    }
    _enabledLayer = static_cast<unsigned int>(n);
    addChild(_layers[_enabledLayer]);
}

} // namespace qf
