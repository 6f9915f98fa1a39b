/*
 * Keeps a slot's shown display, child armature, mesh data and transform in step with its display
 * list and display index. Setters mostly record a change and raise a dirty flag; _update then
 * works the flags off in a fixed order, display first, and calls the platform hooks. The public
 * setters run that update at once if the slot has an armature, while _setDisplayIndex leaves it to
 * the next one. Child armatures are claimed through their owner slot when they enter the list and
 * disposed of only by the slot that owns them.
 */
#include "dragonBones/runtime/armature/Slot.h"

#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/IArmatureDisplay.h"
#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"

#include <algorithm>
#include <string>

namespace dragonBones {

void Slot::_onClear()
{
    // Displays go back to the platform once each; child armatures to their pool.
    std::vector<void*> disposed;
    // The raw and mesh displays may also stand in the display list, so pointers already handed
    // back are remembered and skipped.
    const auto disposeOnce = [this, &disposed](void* display) {
        if (display != nullptr && std::find(disposed.begin(), disposed.end(), display) == disposed.end()) {
            disposed.push_back(display);
            _disposeDisplay(display);
        }
    };
    // Children are collected without duplicates first, so that none is looked at again after its
    // disposal. This has to happen before the fields below are reset, as the list is the source.
    std::vector<Armature*> children;
    for (const DisplayEntry& entry : _displayList) {
        if (entry.second == DisplayType::Armature) {
            if (entry.first != nullptr &&
                std::find(children.begin(), children.end(), entry.first) == children.end()) {
                children.push_back(static_cast<Armature*>(entry.first));
            }
        } else {
            disposeOnce(entry.first);
        }
    }
    disposeOnce(_rawDisplay);
    disposeOnce(_meshDisplay);
    for (Armature* child : children) {
        _letGoOfChild(child);
    }
    TransformObject::_onClear();
    inheritAnimation = true;
    displayController.clear();
    _zOrder = 0;
    _blendMode = BlendMode::Normal;
    _colorTransform = ColorTransform();
    _pivotX = 0.f;
    _pivotY = 0.f;
    _displayDirty = false;
    _blendModeDirty = false;
    _colorDirty = false;
    _meshDirty = false;
    _displayDataSet = nullptr;
    _replacedDisplayDataSet.clear();
    _meshData = nullptr;
    _ffdVertices.clear();
    _meshBones.clear();
    _displayList.clear();
    _actions.clear();
    _rawDisplay = nullptr;
    _meshDisplay = nullptr;
    _display = nullptr;
    _childArmature = nullptr;
    _displayIndex = -1;
}

// The raw and mesh displays do not count here: list changes neither initialise nor dispose of
// them, and they are given back only when the slot is cleared.
bool Slot::_isPlatformDisplay(void* value) const
{
    return value != nullptr && value != _rawDisplay && value != _meshDisplay;
}

void Slot::setDisplayIndex(int value)
{
    if (_displayIndex == value) {
        return;
    }
    _setDisplayIndex(value);
    // Without an armature only the dirty flag is left set, and the display is resolved by a later
    // update.
    if (_armature != nullptr) {
        _update(-1);
    }
}

void Slot::_setDisplayIndex(int value)
{
    if (_displayIndex == value) {
        return;
    }
    _displayIndex = value;
    _displayDirty = true;
}

bool Slot::_displayIndexFits() const
{
    // Valid positions are 0 to 65535. A negative index passes too, as it selects nothing and
    // setDisplay deals with it separately.
    if (_displayIndex < MaxDisplayCount) {
        return true;
    }
    logError("slot \"" + name + "\": display index " + std::to_string(_displayIndex) + " is past the " +
             std::to_string(MaxDisplayCount) + " entries a display list holds; the display is not set");
    return false;
}

void Slot::setChildArmature(Armature* value)
{
    if (_childArmature == value || !_displayIndexFits()) {
        return;
    }
    if (value != nullptr && value->getOwnerSlot() != nullptr && value->getOwnerSlot() != this) {
        // Held twice, it would be disposed twice.
        logError("slot \"" + name + "\": the armature \"" + value->getName() +
                 "\" belongs to another slot; it is not set");
        return;
    }
    if (value != nullptr && _isWithin(value)) {
        // Nested in itself, it would be advanced, coloured and disposed without end.
        logError("slot \"" + name + "\": the armature \"" + value->getName() +
                 "\" holds this slot; it is not set");
        return;
    }
    if (value != nullptr && value->getDisplay() != nullptr) {
        value->getDisplay()->advanceTimeBySelf(false);
    }
    setDisplay(value, DisplayType::Armature);
}

bool Slot::setDisplay(void* value, DisplayType displayType)
{
    if (!_displayIndexFits()) {
        return false;
    }
    int index = _displayIndex;
    if (index < 0) {
        if (!_displayList.empty()) {
            return true;
        }
        // With nothing listed yet, a negative index is moved to 0 so that the new entry becomes
        // the shown one.
        index = 0;
        _displayIndex = 0;
    }
    // The change is made on a copy, because setDisplayList compares the new list with the old one
    // still held in _displayList.
    std::vector<DisplayEntry> list = _displayList;
    // At index 3 a list of one entry grows to four; entries 1 and 2 become empty image entries.
    if (list.size() <= std::size_t(index)) {
        list.resize(std::size_t(index) + 1, DisplayEntry(nullptr, DisplayType::Image));
    }
    list[std::size_t(index)] = DisplayEntry(value, displayType);
    setDisplayList(list);
    return true;
}

// Works on the difference between the old and new lists: entries that arrive are claimed or
// initialised, then entries that left are released, and those in both lists are left untouched.
void Slot::setDisplayList(const std::vector<DisplayEntry>& value)
{
    const std::vector<DisplayEntry> previous = _displayList;
    const auto contains = [](const std::vector<DisplayEntry>& list, void* display) {
        return std::any_of(list.begin(), list.end(), [display](const DisplayEntry& entry) { return entry.first == display; });
    };
    for (const DisplayEntry& entry : value) {
        if (entry.second == DisplayType::Armature) {
            auto* child = static_cast<Armature*>(entry.first);
            // Only a child without an owner is claimed. One that another slot owns keeps that
            // owner, and this slot will later not dispose of it.
            if (child != nullptr && child->getOwnerSlot() == nullptr) {
                child->_ownerSlot = this;
            }
        } else if (_isPlatformDisplay(entry.first) && !contains(previous, entry.first)) {
            _initDisplay(entry.first);
        }
    }
    _displayList = value;
    // The shown child leaving the list: detached by the display update below, then let go of.
    Armature* leavingChild = nullptr;
    for (const DisplayEntry& entry : previous) {
        if (entry.first == nullptr || contains(_displayList, entry.first)) {
            continue;
        }
        if (entry.second == DisplayType::Armature) {
            if (entry.first == _childArmature) {
                // It must outlive the update below, where _childArmatureChanged still clears its
                // parent and resets its animation.
                leavingChild = _childArmature;
                continue;
            }
            _letGoOfChild(static_cast<Armature*>(entry.first));
        } else if (_isPlatformDisplay(entry.first)) {
            _disposeDisplay(entry.first);
        }
    }
    _displayDirty = true;
    if (_armature == nullptr) {
        return;
    }
    _update(-1);
    if (leavingChild != nullptr) {
        _letGoOfChild(leavingChild);
    }
}

// Climbs from the slot's own armature through the owner slots. For a slot in B, where B is nested
// in a slot of A, both B and A give true. A slot without an armature gives false.
bool Slot::_isWithin(const Armature* armature) const
{
    for (const Armature* up = _armature; up != nullptr;
         up = up->getOwnerSlot() != nullptr ? up->getOwnerSlot()->getArmature() : nullptr) {
        if (up == armature) {
            return true;
        }
    }
    return false;
}

void Slot::_letGoOfChild(Armature* child)
{
    // The owner link is cut before disposal, so the child no longer names this slot while it is
    // being disposed of.
    if (child->getOwnerSlot() == this) {
        child->_ownerSlot = nullptr;
        child->dispose();
    }
}

DisplayData* Slot::getCurrentDisplayData() const
{
    if (_displayIndex < 0) {
        return nullptr;
    }
    const std::size_t index = std::size_t(_displayIndex);
    // Replacement works per index: with replaced data {null, X}, index 0 falls through to the data
    // set and index 1 gives X.
    if (index < _replacedDisplayDataSet.size() && _replacedDisplayDataSet[index] != nullptr) {
        return _replacedDisplayDataSet[index];
    }
    if (_displayDataSet != nullptr && index < _displayDataSet->displays.size()) {
        return _displayDataSet->displays[index];
    }
    return nullptr;
}

// Resolves the index into a display and child armature, and sets origin and mesh data before
// calling any hook, so that the hooks see the new state. The previous display and child are kept
// to tell what changed.
void Slot::_updateDisplay()
{
    _displayDirty = false;
    void* const previousDisplay = _display;
    Armature* const previousChild = _childArmature;
    _display = nullptr;
    _childArmature = nullptr;
    if (_displayIndex >= 0 && std::size_t(_displayIndex) < _displayList.size()) {
        const DisplayEntry& entry = _displayList[std::size_t(_displayIndex)];
        if (entry.second == DisplayType::Armature) {
            _childArmature = static_cast<Armature*>(entry.first);
            // For a nested armature the thing shown is the child's own display object, not the
            // pointer stored in the list.
            _display = _childArmature != nullptr ? static_cast<void*>(_childArmature->getDisplay()) : nullptr;
        } else {
            _display = entry.first;
        }
    }
    DisplayData* const displayData = getCurrentDisplayData();
    if (displayData != nullptr) {
        origin = displayData->transform;
    } else {
        origin.identity();
    }
    _updateMeshData();
    if (_display != previousDisplay) {
        _onUpdateDisplay();
        // _replaceDisplay also serves for hiding: when the new index selects nothing, it runs with
        // _display already null.
        if (previousDisplay != nullptr) {
            _replaceDisplay(previousDisplay, previousChild != nullptr);
        } else {
            _addDisplay();
        }
        // The new display object has not received the slot's blend mode and colour yet. _update
        // checks both flags after this method, so they are applied in the same pass.
        _blendModeDirty = true;
        _colorDirty = true;
    }
    // Several list entries can share the raw or mesh display, so the frame is refreshed even if
    // the object stayed the same and only its data changed.
    if (_display != nullptr && (_display == _rawDisplay || _display == _meshDisplay)) {
        _updateFrame();
    }
    if (_childArmature != previousChild) {
        _childArmatureChanged(previousChild);
    }
}

void Slot::_updateMeshData()
{
    DisplayData* const displayData = getCurrentDisplayData();
    // Mesh data counts only while the mesh display itself is shown; in every other case the slot
    // is handled as having no mesh.
    MeshData* const mesh = (displayData != nullptr && displayData->type == DisplayType::Mesh &&
                            _display != nullptr && _display == _meshDisplay)
                               ? displayData->mesh
                               : nullptr;
    // Staying on the same mesh keeps its current offsets and bones; only a switch resets them to
    // zero offsets.
    if (mesh == _meshData) {
        return;
    }
    _meshData = mesh;
    _meshDirty = true;
    _ffdVertices.assign(mesh != nullptr ? mesh->deformCount() : 0, 0.f);
    _meshBones.clear();
    if (mesh != nullptr && _armature != nullptr) {
        for (BoneData* boneData : mesh->bones) {
            // The result is stored even when it is null, so that positions keep matching the
            // mesh's bone indices.
            _meshBones.push_back(_armature->getBone(boneData->name));
        }
    }
}

void Slot::_childArmatureChanged(Armature* previous)
{
    if (previous != nullptr) {
        previous->_parent = nullptr;
        if (previous->getAnimation() != nullptr) {
            previous->getAnimation()->reset();
        }
    }
    if (_childArmature == nullptr) {
        return;
    }
    _childArmature->_parent = this;
    Animation* const animation = _childArmature->getAnimation();
    if (animation == nullptr) {
        return;
    }
    // The slot's own actions win over the default actions of the child's armature data. If neither
    // has any, the child simply starts playing.
    const std::vector<ActionData*>& actions =
        !_actions.empty() ? _actions
                          : (_childArmature->getArmatureData() != nullptr ? _childArmature->getArmatureData()->actions
                                                                          : _actions);
    if (actions.empty()) {
        animation->play();
        return;
    }
    for (ActionData* action : actions) {
        _childArmature->_bufferAction(action);
    }
}

// The display is removed while _armature still names the old armature, and added only once it
// names the new one, so each hook finds the armature it concerns.
void Slot::_setArmature(Armature* value)
{
    if (_armature == value) {
        return;
    }
    if (_armature != nullptr) {
        _armature->_removeSlotFromSlotList(this);
        if (_display != nullptr) {
            _removeDisplay();
        }
    }
    _armature = value;
    if (value != nullptr) {
        value->_addSlotToSlotList(this);
        if (_display != nullptr) {
            _addDisplay();
        }
    }
}

void Slot::_setColor(const ColorTransform& value)
{
    if (_colorTransform != value) {
        _colorTransform = value;
        _colorDirty = true;
    }
}

// Needs the origin that _updateDisplay sets from the display data, so it runs after the display
// step. A slot without a parent bone is placed by its local transform alone.
void Slot::_updateGlobalTransform()
{
    Transform local = origin;
    local.add(offset);
    Matrix localMatrix;
    local.toMatrix(localMatrix);
    Matrix matrix = _parent != nullptr ? *_parent->globalTransformMatrix : Matrix();
    matrix.concat(localMatrix);
    *globalTransformMatrix = matrix;
    global.fromMatrix(matrix, local.scaleX, local.scaleY);
}

void Slot::_update(int /*cacheFrameIndex*/)
{
    if (_displayDirty) {
        _updateDisplay();
    }
    if (_blendModeDirty) {
        _blendModeDirty = false;
        _updateBlendMode();
    }
    if (_colorDirty) {
        _colorDirty = false;
        _updateColor();
    }
    _updateGlobalTransform();
    if (_meshData != nullptr) {
        // A skinned mesh is rebuilt on each update because its vertices follow bone matrices,
        // which can move without marking the slot dirty. Other meshes wait for the flag.
        if (_meshDirty || _meshData->skinned) {
            _meshDirty = false;
            _updateMesh();
        }
        // Skinned vertices are already in armature space; applying the slot's transform as well
        // would place them twice.
        if (_meshData->skinned) {
            return;
        }
    }
    _updateTransform(false);
}

void Slot::computeMeshVertices(std::vector<float>& out) const
{
    out.clear();
    if (_meshData == nullptr) {
        return;
    }
    const MeshData& mesh = *_meshData;
    const std::size_t count = mesh.vertexCount();
    // Starts at zero, so vertices without source data stay at (0, 0) and the output size always
    // fits the vertex count.
    out.assign(count * 2, 0.f);
    if (!mesh.skinned) {
        for (std::size_t i = 0; i < count * 2 && i < mesh.vertices.size(); ++i) {
            out[i] = mesh.vertices[i] + (i < _ffdVertices.size() ? _ffdVertices[i] : 0.f);
        }
        return;
    }
    // Offsets are stored per vertex and bone pair, not per vertex. If vertex 0 has two bones it
    // uses numbers 0 to 3, and vertex 1 starts at 4. The loop header advances the position, so a
    // skipped bone keeps the rest aligned.
    std::size_t deform = 0;
    for (std::size_t i = 0; i < count && i < mesh.boneIndices.size(); ++i) {
        float x = 0.f, y = 0.f;
        const auto& indices = mesh.boneIndices[i];
        for (std::size_t j = 0; j < indices.size(); ++j, deform += 2) {
            const Bone* bone = indices[j] < _meshBones.size() ? _meshBones[indices[j]] : nullptr;
            if (bone == nullptr) {
                continue;
            }
            const float localX = mesh.boneVertices[i][j * 2] + (deform < _ffdVertices.size() ? _ffdVertices[deform] : 0.f);
            const float localY = mesh.boneVertices[i][j * 2 + 1] + (deform + 1 < _ffdVertices.size() ? _ffdVertices[deform + 1] : 0.f);
            float worldX = 0.f, worldY = 0.f;
            bone->globalTransformMatrix->transformPoint(localX, localY, worldX, worldY);
            // Weighted sum of where each bone puts the vertex: x of 10 at weight 0.75 and 20 at
            // weight 0.25 gives 12.5.
            x += mesh.weights[i][j] * worldX;
            y += mesh.weights[i][j] * worldY;
        }
        out[i * 2] = x;
        out[i * 2 + 1] = y;
    }
}

} // namespace dragonBones
