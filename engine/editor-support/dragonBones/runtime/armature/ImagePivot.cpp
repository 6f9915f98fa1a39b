/*
 * Turns a display's pivot into texture coordinates: a relative pivot is multiplied by the frame or
 * region size, while an absolute one is returned unchanged.
 */
#include "dragonBones/runtime/armature/ImagePivot.h"

#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"

namespace dragonBones {

Point computeImagePivot(const DisplayData& display, const TextureData& texture, float scale)
{
    Point pivot = display.pivot;
    if (!display.isRelativePivot) {
        return pivot;
    }
    const Rectangle& rect = texture.frame != nullptr ? *texture.frame : texture.region;
    float width = rect.width * scale;
    float height = rect.height * scale;
    if (texture.rotated) {
        // Rotated regions swap the sides and, as established content expects, ignore the scale.
        width = rect.height;
        height = rect.width;
    }
    // A relative pivot of (0.5, 0.5) on an unrotated 100 by 40 region at scale 1 gives (50, 20).
    pivot.x *= width;
    pivot.y *= height;
    if (texture.frame != nullptr) {
        pivot.x += texture.frame->x * scale;
        pivot.y += texture.frame->y * scale;
    }
    return pivot;
}

} // namespace dragonBones
