#pragma once

// The data of one armature: bones, slots, skins with their displays and meshes, animations.
// An armature data owns everything listed in it; a skeleton (DragonBonesData) owns its armatures.
#include "dragonBones/runtime/core/BaseObject.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/geom/ColorTransform.h"
#include "dragonBones/runtime/geom/Transform.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class AnimationData;
class ActionData;
class ArmatureData;
class DragonBonesData;
class TextureData;

class BoneData : public BaseObject {
    BIND_CLASS_TYPE(BoneData)
public:
    bool inheritTranslation = true;
    bool inheritRotation = true;
    bool inheritScale = true;
    bool bendPositive = true;
    unsigned chain = 0;      // 0 one-bone IK, 1 two-bone IK (this bone and its parent)
    unsigned chainIndex = 0; // 0 for the constrained bone
    float weight = 1.f;
    float length = 0.f;
    std::string name;
    Transform transform; // setup transform relative to the parent
    BoneData* parent = nullptr;
    BoneData* ik = nullptr; // IK target, null without IK
    unsigned fileIndex = 0; // index in the file's bone array (mesh weights refer to it)

    BoneData() { BoneData::_onClear(); }

protected:
    void _onClear() override;
};

class SlotData : public BaseObject {
    BIND_CLASS_TYPE(SlotData)
public:
    int displayIndex = 0;
    int zOrder = 0;
    BlendMode blendMode = BlendMode::Normal;
    std::string name;
    std::vector<ActionData*> actions; // owned
    BoneData* parent = nullptr;
    ColorTransform* color = nullptr; // owned, never null after parsing

    SlotData() { SlotData::_onClear(); }
    ~SlotData() override { SlotData::_onClear(); }

protected:
    void _onClear() override;
};

class MeshData : public BaseObject {
    BIND_CLASS_TYPE(MeshData)
public:
    bool skinned = false;
    Matrix slotPose;
    std::vector<float> uvs;
    std::vector<float> vertices; // display space; for skinned meshes the bind-time slot space
    std::vector<unsigned short> vertexIndices;
    // Skinned meshes, per vertex: indices into bones, weights, bone-space positions (pairs).
    std::vector<std::vector<unsigned short>> boneIndices;
    std::vector<std::vector<float>> weights;
    std::vector<std::vector<float>> boneVertices;
    std::vector<BoneData*> bones; // influencing bones in order of first appearance
    std::vector<Matrix> inverseBindPose;

    MeshData() { MeshData::_onClear(); }
    std::size_t vertexCount() const { return uvs.size() / 2; }
    // Numbers in one deformation: two per vertex, or two per (vertex, influence) when skinned.
    std::size_t deformCount() const;

protected:
    void _onClear() override;
};

class DisplayData : public BaseObject {
    BIND_CLASS_TYPE(DisplayData)
public:
    bool isRelativePivot = true;
    DisplayType type = DisplayType::Image;
    std::string name;
    std::string path;
    Point pivot;
    Transform transform;
    TextureData* texture = nullptr;   // bound when an armature is built; not owned
    ArmatureData* armature = nullptr; // nested armature's data, resolved at build; not owned
    MeshData* mesh = nullptr;         // owned

    DisplayData() { DisplayData::_onClear(); }
    ~DisplayData() override { DisplayData::_onClear(); }

protected:
    void _onClear() override;
};

class SlotDisplayDataSet : public BaseObject {
    BIND_CLASS_TYPE(SlotDisplayDataSet)
public:
    SlotData* slot = nullptr;
    std::vector<DisplayData*> displays; // owned

    SlotDisplayDataSet() = default;
    ~SlotDisplayDataSet() override { SlotDisplayDataSet::_onClear(); }

protected:
    void _onClear() override;
};

class SkinData : public BaseObject {
    BIND_CLASS_TYPE(SkinData)
public:
    std::string name;
    std::map<std::string, SlotDisplayDataSet*> slots; // owned

    SkinData() = default;
    ~SkinData() override { SkinData::_onClear(); }
    bool addSlot(SlotDisplayDataSet* value);
    SlotDisplayDataSet* getSlot(const std::string& slotName) const;

protected:
    void _onClear() override;
};

class ArmatureData : public BaseObject {
    BIND_CLASS_TYPE(ArmatureData)
public:
    unsigned frameRate = 24;
    unsigned cacheFrameRate = 0;
    ArmatureType type = ArmatureType::Armature;
    float scale = 1.f; // data scale the skeleton was parsed with
    std::string name;
    Rectangle aabb;
    std::map<std::string, BoneData*> bones;          // owned
    std::map<std::string, SlotData*> slots;          // owned
    std::map<std::string, SkinData*> skins;          // owned
    std::map<std::string, AnimationData*> animations; // owned
    std::vector<ActionData*> actions;                // default actions, owned
    DragonBonesData* parent = nullptr;

    ArmatureData() = default;
    ~ArmatureData() override { ArmatureData::_onClear(); }

    BoneData* getBone(const std::string& boneName) const;
    SlotData* getSlot(const std::string& slotName) const;
    // The empty name asks for the default (first) skin or animation.
    SkinData* getSkin(const std::string& skinName) const;
    AnimationData* getAnimation(const std::string& animationName) const;
    SkinData* getDefaultSkin() const { return _defaultSkin; }
    AnimationData* getDefaultAnimation() const { return _defaultAnimation; }
    void cacheFrames(unsigned value) { cacheFrameRate = value; }

    // Bones in update order (parents, IK targets first; "upper, end" of two-bone chains adjacent).
    const std::vector<BoneData*>& getSortedBones() const { return _sortedBones; }
    // Bones in file order (mesh weights and bone poses index this).
    const std::vector<BoneData*>& getFileBones() const { return _fileBones; }
    // Slots in setup draw order (ascending z, then file order).
    const std::vector<SlotData*>& getSortedSlots() const { return _sortedSlots; }

    // Building (parser): each add refuses null and duplicate names.
    bool addBone(BoneData* value);
    bool addSlot(SlotData* value);
    bool addSkin(SkinData* value);
    bool addAnimation(AnimationData* value);
    // Orders bones and slots once everything is added; false (with a logged reason) on a cycle.
    bool sortBonesAndSlots();

protected:
    void _onClear() override;

private:
    std::vector<BoneData*> _sortedBones;
    std::vector<BoneData*> _fileBones;
    std::vector<SlotData*> _sortedSlots;
    std::vector<SlotData*> _fileSlots;
    SkinData* _defaultSkin = nullptr;
    AnimationData* _defaultAnimation = nullptr;
};

} // namespace dragonBones
