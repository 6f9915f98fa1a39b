/*
 * Builds, orders, looks up and tears down the data of a skeleton. The add methods file each object
 * under its name and also record the order of arrival, which sortBonesAndSlots() then turns into
 * update order for bones and draw order for slots, so it has to run after the last bone and slot
 * are added. Name maps carry the ownership, while the ordered lists and default pointers refer to
 * the same objects. Clearing therefore returns objects through the maps and merely empties the
 * lists. A skeleton also registers as a user of its atlases and signs off when cleared.
 */
#include "dragonBones/runtime/model/ArmatureData.h"

#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"

#include <algorithm>

namespace dragonBones {

namespace {
// Refuses instead of replacing: on false the map is unchanged and has not taken over the value, so
// the caller still has to deal with it. The name is the key, so set it before adding and leave it
// alone afterwards.
template <class T>
bool addNamed(std::map<std::string, T*>& map, T* value)
{
    if (value == nullptr || map.count(value->name) != 0) {
        return false;
    }
    map[value->name] = value;
    return true;
}

template <class T>
T* findNamed(const std::map<std::string, T*>& map, const std::string& name)
{
    const auto found = map.find(name);
    return found != map.end() ? found->second : nullptr;
}

template <class T>
void returnAll(std::map<std::string, T*>& map)
{
    for (auto& entry : map) {
        entry.second->returnToPool();
    }
    map.clear();
}
} // namespace

void BoneData::_onClear()
{
    inheritTranslation = true;
    inheritRotation = true;
    inheritScale = true;
    bendPositive = true;
    chain = 0;
    chainIndex = 0;
    weight = 1.f;
    length = 0.f;
    name.clear();
    transform.identity();
    parent = nullptr;
    ik = nullptr;
    fileIndex = 0;
}

void SlotData::_onClear()
{
    for (ActionData* action : actions) {
        action->returnToPool();
    }
    actions.clear();
    displayIndex = 0;
    zOrder = 0;
    blendMode = BlendMode::Normal;
    name.clear();
    parent = nullptr;
    // The colour is a plain heap object, not a pooled one, hence delete. Nulling the pointer
    // matters because the destructor runs this method again.
    delete color;
    color = nullptr;
}

std::size_t MeshData::deformCount() const
{
    // An unskinned mesh already stores x and y per vertex. A skinned one needs a pair per
    // influence: three vertices with 1, 2 and 2 influences give 2 + 4 + 4 = 10.
    if (!skinned) {
        return vertices.size();
    }
    std::size_t count = 0;
    for (const auto& indices : boneIndices) {
        count += indices.size() * 2;
    }
    return count;
}

void MeshData::_onClear()
{
    skinned = false;
    slotPose.identity();
    uvs.clear();
    vertices.clear();
    vertexIndices.clear();
    boneIndices.clear();
    weights.clear();
    boneVertices.clear();
    bones.clear();
    inverseBindPose.clear();
}

void DisplayData::_onClear()
{
    isRelativePivot = true;
    type = DisplayType::Image;
    name.clear();
    path.clear();
    pivot = Point();
    transform.identity();
    // Texture and nested armature are borrowed, so they are just forgotten; the mesh belongs to
    // the display and goes back to the pool.
    texture = nullptr;
    armature = nullptr;
    if (mesh != nullptr) {
        mesh->returnToPool();
        mesh = nullptr;
    }
}

void SlotDisplayDataSet::_onClear()
{
    for (DisplayData* display : displays) {
        display->returnToPool();
    }
    displays.clear();
    slot = nullptr;
}

bool SkinData::addSlot(SlotDisplayDataSet* value)
{
    // The key comes from the slot, so the set must have its slot assigned before it is added.
    if (value == nullptr || value->slot == nullptr || slots.count(value->slot->name) != 0) {
        return false;
    }
    slots[value->slot->name] = value;
    return true;
}

SlotDisplayDataSet* SkinData::getSlot(const std::string& slotName) const
{
    return findNamed(slots, slotName);
}

void SkinData::_onClear()
{
    returnAll(slots);
    name.clear();
}

BoneData* ArmatureData::getBone(const std::string& boneName) const
{
    return findNamed(bones, boneName);
}

SlotData* ArmatureData::getSlot(const std::string& slotName) const
{
    return findNamed(slots, slotName);
}

SkinData* ArmatureData::getSkin(const std::string& skinName) const
{
    return skinName.empty() ? _defaultSkin : findNamed(skins, skinName);
}

AnimationData* ArmatureData::getAnimation(const std::string& animationName) const
{
    return animationName.empty() ? _defaultAnimation : findNamed(animations, animationName);
}

bool ArmatureData::addBone(BoneData* value)
{
    if (!addNamed(bones, value)) {
        return false;
    }
    // Taken before the push, so it equals the bone's position in _fileBones. sortBonesAndSlots()
    // uses it as an index, and a refused bone never uses up a number.
    value->fileIndex = unsigned(_fileBones.size());
    _fileBones.push_back(value);
    return true;
}

bool ArmatureData::addSlot(SlotData* value)
{
    if (!addNamed(slots, value)) {
        return false;
    }
    _fileSlots.push_back(value);
    return true;
}

bool ArmatureData::addSkin(SkinData* value)
{
    if (!addNamed(skins, value)) {
        return false;
    }
    // The first skin accepted becomes the default that getSkin() returns for an empty name.
    if (_defaultSkin == nullptr) {
        _defaultSkin = value;
    }
    return true;
}

bool ArmatureData::addAnimation(AnimationData* value)
{
    if (!addNamed(animations, value)) {
        return false;
    }
    if (_defaultAnimation == nullptr) {
        _defaultAnimation = value;
    }
    return true;
}

bool ArmatureData::sortBonesAndSlots()
{
    _sortedBones.clear();
    // Indexed by fileIndex, so each parent and IK target has to be a bone added to this same
    // armature. A missing parent or target counts as already placed.
    std::vector<char> taken(_fileBones.size(), 0);
    const auto isTaken = [&taken](const BoneData* bone) { return bone == nullptr || taken[bone->fileIndex] != 0; };
    std::vector<BoneData*> pending = _fileBones;
    // Each pass places the bones whose parent and target are already placed and keeps the others,
    // in file order, for the next. If a child is listed before its parent, the first pass places
    // the parent and the second the child.
    while (!pending.empty()) {
        std::vector<BoneData*> waiting;
        for (BoneData* bone : pending) {
            if (!isTaken(bone->parent) || !isTaken(bone->ik)) {
                waiting.push_back(bone);
                continue;
            }
            if (bone->ik != nullptr && bone->chain > 0 && bone->parent != nullptr) {
                // Right after its parent (before the parent's other children), but after its target.
                const auto parent = std::find(_sortedBones.begin(), _sortedBones.end(), bone->parent);
                const auto target = std::find(_sortedBones.begin(), _sortedBones.end(), bone->ik);
                // Both bones are already in the list, so the position after the later one exists.
                // With root, target, upper, other and a bone whose parent is upper, the result is
                // root, target, upper, bone, other.
                _sortedBones.insert(std::max(parent, target) + 1, bone);
            } else {
                _sortedBones.push_back(bone);
            }
            taken[bone->fileIndex] = 1;
        }
        // Progress was made, so try the rest again. Otherwise one constraint is removed below,
        // which means every round places a bone, drops a constraint or gives up, and the loop
        // ends.
        if (waiting.size() < pending.size()) {
            pending.swap(waiting);
            continue;
        }
        // Only IK targets can still block (parent cycles are refused while parsing): the first
        // waiting constraint goes.
        const auto blocked = std::find_if(pending.begin(), pending.end(), [](const BoneData* bone) { return bone->ik != nullptr; });
        // No constraint is left to remove, so the parents themselves block each other. On this
        // exit _sortedBones is incomplete and the slots have not been sorted.
        if (blocked == pending.end()) {
            logError("armature \"" + name + "\" has a bone cycle");
            return false;
        }
        logError("IK constraint of bone \"" + (*blocked)->name + "\" depends on itself and is dropped");
        (*blocked)->ik = nullptr;
        (*blocked)->chain = 0;
    }
    _sortedSlots = _fileSlots;
    // The sort must be stable to keep file order among equal z values: a, b, c with z 1, 0, 0
    // become b, c, a.
    std::stable_sort(_sortedSlots.begin(), _sortedSlots.end(),
                     [](const SlotData* left, const SlotData* right) { return left->zOrder < right->zOrder; });
    return true;
}

void ArmatureData::_onClear()
{
    // Bones and slots go back before the skins and animations that point to them. This works
    // because the clearing code of those types only drops such pointers and never reads through
    // them; keep it that way.
    returnAll(bones);
    returnAll(slots);
    returnAll(skins);
    returnAll(animations);
    for (ActionData* action : actions) {
        action->returnToPool();
    }
    actions.clear();
    frameRate = 24;
    cacheFrameRate = 0;
    type = ArmatureType::Armature;
    scale = 1.f;
    name.clear();
    aabb = Rectangle();
    parent = nullptr;
    _sortedBones.clear();
    _fileBones.clear();
    _sortedSlots.clear();
    _fileSlots.clear();
    _defaultSkin = nullptr;
    _defaultAnimation = nullptr;
}

ArmatureData* DragonBonesData::getArmature(const std::string& armatureName) const
{
    return findNamed(armatures, armatureName);
}

bool DragonBonesData::addArmature(ArmatureData* value)
{
    // The empty name is refused here because addNamed() alone would accept it.
    if (value == nullptr || value->name.empty() || !addNamed(armatures, value)) {
        return false;
    }
    _armatureNames.push_back(value->name);
    value->parent = this;
    return true;
}

void DragonBonesData::useAtlas(TextureAtlasData* atlas)
{
    // An atlas is listed once however often it is passed in, so a single addUser() is matched by
    // the single removeUser() in _onClear().
    if (atlas != nullptr && std::find(_atlasesInUse.begin(), _atlasesInUse.end(), atlas) == _atlasesInUse.end()) {
        _atlasesInUse.push_back(atlas);
        atlas->addUser();
    }
}

void DragonBonesData::_onClear()
{
    // The displays go first: their bound texture data may go with the atlases let go below.
    returnAll(armatures);
    _armatureNames.clear();
    // Swapping into a local list leaves the member empty before the first removeUser() runs.
    std::vector<TextureAtlasData*> atlases;
    atlases.swap(_atlasesInUse);
    for (TextureAtlasData* atlas : atlases) {
        atlas->removeUser();
    }
    SharedData::_onClear();
    autoSearch = false;
    frameRate = 24;
    name.clear();
    version.clear();
}

} // namespace dragonBones
