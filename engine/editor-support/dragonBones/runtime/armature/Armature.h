#pragma once

// A live armature built by a factory: bones, slots, its animation controller and its display.
// Owns its bones, slots (and through them nested armatures), animation and the reference to its
// display (given back through the display's _onClear), and uses the skeleton data it was built from
// (kept alive by that use until the armature is cleared). Returned to its pool by dispose().
#include "dragonBones/runtime/animation/IAnimateble.h"
#include "dragonBones/runtime/core/BaseObject.h"

#include <string>
#include <vector>

namespace dragonBones {

class ActionData;
class Animation;
class ArmatureData;
class Bone;
class DragonBonesData;
class EventObject;
class IArmatureDisplay;
class IEventDispatcher;
class SkinData;
class Slot;

class Armature : public BaseObject, public IAnimateble {
    BIND_CLASS_TYPE(Armature)
public:
    // Receives every "soundEvent" of every armature when set (not owned).
    static IEventDispatcher* soundEventManager;

    void* userData = nullptr;

    Armature() { Armature::_onClear(); }
    ~Armature() override;

    // Sets up a borrowed armature (factories): data (used), skin, animation and display (owned).
    void _init(ArmatureData* armatureData, SkinData* skinData, IArmatureDisplay* display, Animation* animation);

    // Returns the armature to its pool, at once or at the end of the update or held call in progress.
    // Nothing for an armature a slot holds: it goes with that slot.
    void dispose();

    // Holds a dispose asked for during a runtime call on the armature (a start, which advances it at
    // once and dispatches that tick's events) until the call is over: the call still uses the
    // armature and its animation. Holds nest.
    class DisposeHold {
    public:
        explicit DisposeHold(Armature& armature) : _armature(armature) { ++_armature._disposeHolds; }
        ~DisposeHold();
        DisposeHold(const DisposeHold&) = delete;
        DisposeHold& operator=(const DisposeHold&) = delete;

    private:
        Armature& _armature;
    };
    // Whether a dispose was asked for and waits for the update or held call in progress.
    bool _isDisposing() const { return _delayDispose; }
    // Advances animation, bones, slots and nested armatures, then dispatches the buffered events
    // and performs the buffered actions; from a dispose on (by a listener), neither any more. A
    // negative or NaN step counts as its magnitude / 0.
    void advanceTime(float passedTime) override;
    void setClock(WorldClock* value) override;
    // Marks a bone (all for an empty name) for recomputation; optionally its slots' displays.
    void invalidUpdate(const std::string& boneName = "", bool updateSlotDisplay = false);

    Bone* getBone(const std::string& name) const;
    Slot* getSlot(const std::string& name) const;
    // The slot currently showing display (a platform display object), and that slot's bone.
    Slot* getSlotByDisplay(void* display) const;
    Bone* getBoneByDisplay(void* display) const;
    void addBone(Bone* value, const std::string& parentName = "");
    void removeBone(Bone* value);
    void addSlot(Slot* value, const std::string& parentName);
    void removeSlot(Slot* value);
    const std::vector<Bone*>& getBones() const { return _bones; }
    const std::vector<Slot*>& getSlots() const;

    const std::string& getName() const;
    unsigned getCacheFrameRate() const;
    void setCacheFrameRate(unsigned value);
    // The slot showing this armature, or null.
    Slot* getParent() const { return _parent; }
    // The slot whose display list holds this armature, shown or not, or null for a top-level
    // armature. That slot disposes of it when it lets go of it or is cleared.
    Slot* getOwnerSlot() const { return _ownerSlot; }
    Animation* getAnimation() const { return _animation; }
    IArmatureDisplay* getDisplay() const { return _display; }
    ArmatureData* getArmatureData() const { return _armatureData; }
    SkinData* getSkinData() const { return _skinData; }
    void* getReplacedTexture() const { return _replacedTexture; }
    void replaceTexture(void* value) { _replacedTexture = value; }

    // Queues for the current tick (animation states, slots).
    void _bufferAction(ActionData* value);
    void _bufferEvent(EventObject* value);
    void _addBoneToBoneList(Bone* value);
    void _removeBoneFromBoneList(Bone* value);
    void _addSlotToSlotList(Slot* value);
    void _removeSlotFromSlotList(Slot* value);
    bool _isLocked() const { return _lockUpdate; }

    bool _bonesDirty = false;
    bool _slotsDirty = false;
    Slot* _parent = nullptr;
    Slot* _ownerSlot = nullptr;

protected:
    void _onClear() override;

private:
    void _sortBones();
    void _sortSlots();
    void _doAction(const ActionData& action);

    bool _delayDispose = false;
    bool _lockUpdate = false;
    unsigned _disposeHolds = 0;
    ArmatureData* _armatureData = nullptr;
    DragonBonesData* _dragonBonesData = nullptr; // the armature data's skeleton, used while set
    SkinData* _skinData = nullptr;
    Animation* _animation = nullptr;
    IArmatureDisplay* _display = nullptr;
    void* _replacedTexture = nullptr;
    std::vector<Bone*> _bones;
    mutable std::vector<Slot*> _slots;
    std::vector<ActionData*> _actions;
    std::vector<EventObject*> _events;
};

} // namespace dragonBones
