#pragma once

// A factory without a renderer: displays are plain records, events go to a callback. For tools,
// tests, benchmarks and servers that need poses and events but draw nothing.
#include "dragonBones/runtime/armature/IArmatureDisplay.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/factories/BaseFactory.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"

#include <functional>
#include <vector>

namespace dragonBones {

class HeadlessTextureData : public TextureData {
    BIND_CLASS_TYPE(HeadlessTextureData)
public:
    HeadlessTextureData() { HeadlessTextureData::_onClear(); }
};

class HeadlessTextureAtlasData : public TextureAtlasData {
    BIND_CLASS_TYPE(HeadlessTextureAtlasData)
public:
    void* texture = nullptr; // the platform texture, not owned

    HeadlessTextureAtlasData() { HeadlessTextureAtlasData::_onClear(); }
    TextureData* generateTexture() const override { return BaseObject::borrowObject<HeadlessTextureData>(); }

protected:
    void _onClear() override
    {
        TextureAtlasData::_onClear();
        texture = nullptr;
    }
};

// The display of one armature: hands every event to its listener (while it runs, the event is live).
class HeadlessArmatureDisplay : public IArmatureDisplay {
public:
    std::function<void(EventObject*)> listener;
    Armature* _armature = nullptr;

    void _onClear() override;
    void dispatchEvent(EventObject* value) override;
    bool hasEvent(const std::string& type) const override;
    void dispose() override;
    void advanceTimeBySelf(bool /*on*/) override {}
    Armature* getArmature() const override { return _armature; }
    Animation& getAnimation() const override;
};

// A slot whose displays are tokens; it records the image pivot and counts its hook calls.
class HeadlessSlot : public Slot {
    BIND_CLASS_TYPE(HeadlessSlot)
public:
    struct HookCounts {
        int updateFrame = 0;
        int updateMesh = 0;
        int updateColor = 0;
        int updateTransform = 0;
        int displayChanges = 0;
    } hooks;
    // Every platform display the slot holds a reference on (_initDisplay) and not yet gave back.
    std::vector<void*> heldDisplays;

    HeadlessSlot() { HeadlessSlot::_onClear(); }

    void _initDisplay(void* value) override;
    void _disposeDisplay(void* value) override;
    void _onUpdateDisplay() override { ++hooks.displayChanges; }
    void _addDisplay() override {}
    void _replaceDisplay(void* /*value*/, bool /*isArmatureDisplay*/) override {}
    void _removeDisplay() override {}
    void _updateColor() override { ++hooks.updateColor; }
    void _updateReserved() override {}
    void _updateFrame() override;
    void _updateMesh() override { ++hooks.updateMesh; }
    void _updateTransform(bool /*isSkinnedMesh*/) override { ++hooks.updateTransform; }
    void _updateVisible() override {}
    void _updateBlendMode() override {}
    void _updateZOrder() override {}

protected:
    void _onClear() override;
};

class HeadlessFactory : public BaseFactory {
public:
    TextureAtlasData* _generateTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const override;
    Armature* _generateArmature(const BuildArmaturePackage& dataPackage) const override;
    Slot* _generateSlot(const BuildArmaturePackage& dataPackage, const SlotDisplayDataSet& slotDisplayDataSet) const override;
};

} // namespace dragonBones
