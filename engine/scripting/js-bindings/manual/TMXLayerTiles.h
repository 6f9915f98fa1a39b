#pragma once

namespace se {
class Object;
}

// qf.TMXLayer.prototype.getTiles(): a Uint32Array copy of the layer's width × height GIDs, flag
// bits included; getTileFlagsAt(pos): the flag bits of one cell, which getTileGIDAt leaves out.
// Installed on the prototype of the registered qf.TMXLayer. Main thread only.
void registerTMXLayerTiles();
