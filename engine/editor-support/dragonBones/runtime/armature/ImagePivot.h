#pragma once

// Where an image display's region sits: the point of the untrimmed image at the display origin,
// in the coordinates of the stored region (its top-left corner is at (−x, −y) in display space).
#include "dragonBones/runtime/core/DragonBones.h"

namespace dragonBones {

class DisplayData;
class TextureData;

// scale is the data scale the armature was parsed with.
Point computeImagePivot(const DisplayData& display, const TextureData& texture, float scale);

} // namespace dragonBones
