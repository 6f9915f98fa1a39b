#pragma once

// A live slot: shows one display of its list (image, mesh or nested armature) on its parent bone.
// The runtime decides when a display changes and calls the display hooks, which a platform slot
// implements. The slot owns the child armatures of its display list, shown or not (their owner
// slot), and disposes of each once, when it lets go of it or is cleared; display objects belong to
// the platform (it takes its references in _initDisplay and gives them back in _disposeDisplay).
#include "dragonBones/runtime/armature/TransformObject.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/geom/ColorTransform.h"

#include <string>
#include <utility>
#include <vector>

namespace dragonBones {

class ActionData;
class Bone;
class DisplayData;
class MeshData;
class SlotDisplayDataSet;
class TextureData;

class Slot : public TransformObject {
public:
    using DisplayEntry = std::pair<void*, DisplayType>;

    // A nested armature shown here starts the parent's animations of the same name.
    bool inheritAnimation = true;
    // When not empty, only states of this name or group may change this slot's display.
    std::string displayController;

    // Runtime state read by the platform slot.
    int _zOrder = 0; // draw position in the armature once its slots are sorted (0 drawn first)
    BlendMode _blendMode = BlendMode::Normal;
    ColorTransform _colorTransform;
    float _pivotX = 0.f;
    float _pivotY = 0.f;
    bool _displayDirty = false;
    bool _blendModeDirty = false;
    bool _colorDirty = false;
    bool _meshDirty = false;
    SlotDisplayDataSet* _displayDataSet = nullptr;
    std::vector<DisplayData*> _replacedDisplayDataSet;
    MeshData* _meshData = nullptr;
    std::vector<float> _ffdVertices;  // mesh offsets, MeshData::deformCount() numbers
    std::vector<Bone*> _meshBones;    // indexed like MeshData::bones
    std::vector<DisplayEntry> _displayList;
    std::vector<ActionData*> _actions; // not owned (slot data)
    void* _rawDisplay = nullptr;
    void* _meshDisplay = nullptr;
    void* _display = nullptr;
    Armature* _childArmature = nullptr;

    // The most entries a display list holds: a display at an index past them is refused.
    static constexpr int MaxDisplayCount = 65536;

    int getDisplayIndex() const { return _displayIndex; }
    // Changes the shown display at once, placed, coloured and blended as the next update would.
    void setDisplayIndex(int value);
    // Changes the display index for the next update (animation timelines).
    void _setDisplayIndex(int value);
    void invalidUpdate() { _displayDirty = true; }
    Armature* getChildArmature() const { return _childArmature; }
    // An armature another slot holds, or one that holds this slot, is refused (logged), the slot
    // left as it is.
    void setChildArmature(Armature* value);
    void* getRawDisplay() const { return _rawDisplay; }
    void* getMeshDisplay() const { return _meshDisplay; }
    void* getDisplay() const { return _display; }
    // Replaces the entry at the current display index (the list grows to hold it); shown at once.
    // A negative index leaves a list that has entries alone. False, logged, with nothing changed,
    // for an index past MaxDisplayCount (as setChildArmature, which sets the entry the same way).
    bool setDisplay(void* value, DisplayType displayType);
    const std::vector<DisplayEntry>& getDisplayList() const { return _displayList; }
    // Shown at once when the slot belongs to an armature.
    void setDisplayList(const std::vector<DisplayEntry>& value);
    // The display data the current display index selects (replaced data first), or null.
    DisplayData* getCurrentDisplayData() const;
    // Current mesh vertices as x, y pairs: display space, or armature space when skinned.
    void computeMeshVertices(std::vector<float>& out) const;

    void _setArmature(Armature* value) override;
    void _setColor(const ColorTransform& value);
    void _update(int cacheFrameIndex);
    void _updateGlobalTransform();

    // Display hooks, implemented by the platform slot.
    virtual void _initDisplay(void* value) = 0;
    virtual void _disposeDisplay(void* value) = 0;
    virtual void _onUpdateDisplay() = 0;
    virtual void _addDisplay() = 0;
    virtual void _replaceDisplay(void* value, bool isArmatureDisplay) = 0;
    virtual void _removeDisplay() = 0;
    virtual void _updateColor() = 0;
    virtual void _updateReserved() = 0;
    virtual void _updateFrame() = 0;
    virtual void _updateMesh() = 0;
    virtual void _updateTransform(bool isSkinnedMesh) = 0;
    virtual void _updateVisible() = 0;
    virtual void _updateBlendMode() = 0;
    // The armature sorted its slots: _zOrder is this slot's draw position (maybe unchanged).
    virtual void _updateZOrder() = 0;

protected:
    Slot() = default;
    void _onClear() override;

private:
    void _updateDisplay();
    void _updateMeshData();
    void _childArmatureChanged(Armature* previous);
    // Disposes of a child armature this slot holds; one another slot holds stays that slot's.
    void _letGoOfChild(Armature* child);
    // Whether the slot belongs to armature, directly or through the slots nesting its armature.
    bool _isWithin(const Armature* armature) const;
    bool _isPlatformDisplay(void* value) const;
    // Whether the list may hold an entry at the display index; logs when it may not.
    bool _displayIndexFits() const;

    int _displayIndex = -1;
};

} // namespace dragonBones
