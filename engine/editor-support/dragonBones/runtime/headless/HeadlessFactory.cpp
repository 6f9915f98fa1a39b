/*
 * A platform without graphics: it builds complete armatures whose slots record display calls and
 * compute pivots instead of drawing. The factory hooks create the pooled objects, and each
 * armature gets a display that passes events to an optional listener. That display is a plain heap
 * object which deletes itself when cleared, so it must not be used after its armature is gone.
 */
#include "dragonBones/runtime/headless/HeadlessFactory.h"

#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/ImagePivot.h"
#include "dragonBones/runtime/model/ArmatureData.h"

#include <algorithm>

namespace dragonBones {

void HeadlessArmatureDisplay::_onClear()
{
    // The armature held the only reference.
    delete this;
}

void HeadlessArmatureDisplay::dispatchEvent(EventObject* value)
{
    if (listener) {
        listener(value);
    }
}

bool HeadlessArmatureDisplay::hasEvent(const std::string& /*type*/) const
{
    // Says yes to all types, so a sender that asks first does not hold back an event from the
    // listener.
    return true;
}

void HeadlessArmatureDisplay::dispose()
{
    // A nested armature goes with the slot that holds it.
    if (_armature != nullptr && _armature->getOwnerSlot() == nullptr) {
        // The pointer is taken out first, because disposing the armature may clear and so delete
        // this display; no member may be touched after that call.
        Armature* armature = _armature;
        _armature = nullptr;
        armature->dispose();
    }
}

Animation& HeadlessArmatureDisplay::getAnimation() const
{
    // Needs a live armature: after dispose has let it go, there is nothing to dereference.
    return *_armature->getAnimation();
}

void HeadlessSlot::_onClear()
{
    // The base goes first, so that display hooks it may call still find the list, and the reset
    // below has the last word.
    Slot::_onClear();
    hooks = HookCounts();
    heldDisplays.clear();
}

void HeadlessSlot::_initDisplay(void* value)
{
    heldDisplays.push_back(value);
}

void HeadlessSlot::_disposeDisplay(void* value)
{
    // Takes out all entries of that display, even if it was registered more than once.
    heldDisplays.erase(std::remove(heldDisplays.begin(), heldDisplays.end(), value), heldDisplays.end());
}

void HeadlessSlot::_updateFrame()
{
    ++hooks.updateFrame;
    // The pivot starts at zero on each call and stays there for a mesh or a display without
    // texture, so nothing is left over from the previous image.
    _pivotX = 0.f;
    _pivotY = 0.f;
    const DisplayData* display = getCurrentDisplayData();
    if (display == nullptr || display->texture == nullptr || _meshData != nullptr || getArmature() == nullptr) {
        return;
    }
    const Point pivot = computeImagePivot(*display, *display->texture, getArmature()->getArmatureData()->scale);
    _pivotX = pivot.x;
    _pivotY = pivot.y;
}

TextureAtlasData* HeadlessFactory::_generateTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const
{
    if (textureAtlasData == nullptr) {
        return BaseObject::borrowObject<HeadlessTextureAtlasData>();
    }
    // The cast relies on the object coming from the first call of this hook, which borrows exactly
    // this type.
    static_cast<HeadlessTextureAtlasData*>(textureAtlasData)->texture = textureAtlas;
    return textureAtlasData;
}

Armature* HeadlessFactory::_generateArmature(const BuildArmaturePackage& dataPackage) const
{
    Armature* armature = BaseObject::borrowObject<Armature>();
    auto* display = new HeadlessArmatureDisplay();
    // Links the display back to its armature before _init hands the display over.
    display->_armature = armature;
    armature->_init(dataPackage.armature, dataPackage.skin, display, BaseObject::borrowObject<Animation>());
    return armature;
}

Slot* HeadlessFactory::_generateSlot(const BuildArmaturePackage& dataPackage, const SlotDisplayDataSet& slotDisplayDataSet) const
{
    HeadlessSlot* slot = BaseObject::borrowObject<HeadlessSlot>();
    slot->name = slotDisplayDataSet.slot->name;
    // The slot's own address stands in for a platform display object: image and mesh entries need
    // some non-null pointer, and nothing is drawn through it.
    slot->_rawDisplay = slot;
    slot->_meshDisplay = slot;
    _setSlotDisplays(*slot, dataPackage, slotDisplayDataSet, slot);
    return slot;
}

} // namespace dragonBones
