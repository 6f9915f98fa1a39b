#pragma once

// The engine's DragonBones slot: implements the runtime's display hooks with scene nodes. One
// DBQFSprite serves as the slot's image and mesh display; a child armature shows through its
// QFArmatureDisplay. The node shown is a child of the armature's display node, placed by the slot's
// global matrix (the runtime's y-down space flipped into the node's y-up space). The slot holds one
// reference on every display node it took in (the factory's sprite included), given back when the
// runtime clears it. Made by the runtime's pool and filled by QFFactory. Main thread only.

#include "dragonBones/runtime/armature/Slot.h"

namespace qf {
class Node;
class SpriteFrame;
} // namespace qf

namespace dragonBones {

class DisplayData;
class QFTextureData;

class QFSlot : public Slot {
    BIND_CLASS_TYPE(QFSlot)
public:
    QFSlot();
    ~QFSlot() override;

    // The node currently shown (the sprite, or a child armature's display); null after a clear.
    qf::Node* getRenderDisplay() const { return _renderDisplay; }
    // The slot that took the node in (its own sprite, or a display of its list, shown or not), or
    // null: a node taken into a second slot would leave the first showing nothing.
    static QFSlot* holderOf(const qf::Node* display);

    // Take and give back the slot's reference on a display node (and record it as this slot's).
    void _initDisplay(void* value) override;
    void _disposeDisplay(void* value) override;
    void _onUpdateDisplay() override;
    void _addDisplay() override;
    void _replaceDisplay(void* value, bool isArmatureDisplay) override;
    void _removeDisplay() override;
    void _updateColor() override;
    void _updateReserved() override {}
    void _updateFrame() override;
    void _updateMesh() override;
    void _updateTransform(bool isSkinnedMesh) override;
    void _updateVisible() override;
    void _updateBlendMode() override;
    void _updateZOrder() override;

protected:
    void _onClear() override;

private:
    qf::Node* _renderDisplay = nullptr;
    // Skeleton units per pixel of the image the slot's sprite shows: the sprite covers its region's
    // atlas pixels, and an atlas exported at scale s has s pixels per unit.
    float _imageScale = 1.f;
};

// The sprite frame of a texture data, made on first use from its atlas's texture and kept (one
// reference) by the texture data; null while the atlas has no texture.
qf::SpriteFrame* spriteFrameOf(QFTextureData* textureData);

} // namespace dragonBones
