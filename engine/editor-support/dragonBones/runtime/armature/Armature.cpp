/*
 * Runs a live armature through its ticks and keeps its bone and slot lists. A tick sorts lists
 * marked dirty, advances the animation, recomputes bones and then slots, and steps nested
 * armatures; the outermost call then sends the queued events and performs the queued actions.
 * Listeners can call back into the armature at that point, so a lock flag and a count of holds put
 * off its return to the pool until no call is using it.
 */
#include "dragonBones/runtime/armature/Armature.h"

#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/animation/WorldClock.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/IArmatureDisplay.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/events/EventObject.h"
#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

IEventDispatcher* Armature::soundEventManager = nullptr;

namespace {
// Rounds of "dispatch events, perform actions" per tick: actions may start animations whose
// immediate update queues more events.
constexpr int MaxDispatchRounds = 8;
} // namespace

Armature::~Armature()
{
    Armature::_onClear();
}

// Also run by the constructor and destructor, so each step has to cope with empty lists and null
// pointers.
void Armature::_onClear()
{
    if (getClock() != nullptr) {
        getClock()->remove(this);
    }
    // Slots first: they dispose nested armatures and their displays while the bones still exist.
    std::vector<Slot*> slots = _slots;
    // The list is copied and emptied before the slots go back, so a slot that takes itself off the
    // list meanwhile cannot upset the loop. The bones below follow the same pattern.
    _slots.clear();
    for (Slot* slot : slots) {
        slot->returnToPool();
    }
    std::vector<Bone*> bones = _bones;
    _bones.clear();
    for (Bone* bone : bones) {
        bone->returnToPool();
    }
    for (EventObject* event : _events) {
        event->returnToPool();
    }
    _events.clear();
    _actions.clear();
    if (_animation != nullptr) {
        Animation* animation = _animation;
        _animation = nullptr;
        animation->returnToPool();
    }
    if (_display != nullptr) {
        IArmatureDisplay* display = _display;
        _display = nullptr;
        display->_onClear();
    }
    userData = nullptr;
    _bonesDirty = false;
    _slotsDirty = false;
    _parent = nullptr;
    _ownerSlot = nullptr;
    // The hold count is not reset with these flags: a DisposeHold still alive will lower it when
    // it ends.
    _delayDispose = false;
    _lockUpdate = false;
    _armatureData = nullptr;
    _skinData = nullptr;
    _replacedTexture = nullptr;
    // Last: everything above may still read the data.
    if (_dragonBonesData != nullptr) {
        DragonBonesData* data = _dragonBonesData;
        _dragonBonesData = nullptr;
        data->removeUser();
    }
}

void Armature::_init(ArmatureData* armatureData, SkinData* skinData, IArmatureDisplay* display, Animation* animation)
{
    _armatureData = armatureData;
    _dragonBonesData = armatureData != nullptr ? armatureData->parent : nullptr;
    // Paired with removeUser() in _onClear, which keeps the skeleton data in use for as long as
    // this armature refers to it.
    if (_dragonBonesData != nullptr) {
        _dragonBonesData->addUser();
    }
    _skinData = skinData;
    _display = display;
    _animation = animation;
    // Comes last, so the animation receives an armature whose data, skin and display are already
    // set.
    if (_animation != nullptr) {
        _animation->_init(this);
    }
}

// The return to the pool happens in one of three places: here when nothing is running, at the end
// of the outermost advanceTime, or in the last DisposeHold to end. Each checks the lock and the
// hold count, so whichever finishes last does it.
void Armature::dispose()
{
    if (isInPool() || _ownerSlot != nullptr) {
        return;
    }
    _delayDispose = true;
    if (!_lockUpdate && _disposeHolds == 0 && _animation != nullptr) {
        returnToPool();
    }
}

// With two nested holds and a dispose asked for inside the inner one, the inner destructor lowers
// the count from 2 to 1 and does nothing more; the outer one reaches 0 and returns the armature.
Armature::DisposeHold::~DisposeHold()
{
    Armature& armature = _armature;
    if (--armature._disposeHolds == 0 && armature._delayDispose && !armature._lockUpdate && !armature.isInPool()) {
        armature.returnToPool();
    }
}

void Armature::setClock(WorldClock* value)
{
    IAnimateble::setClock(value);
    // Nested armatures shown now get the clock pointer but no entry in the clock's list. Their
    // parent's advanceTime steps them, so an entry would step them twice.
    for (Slot* slot : _slots) {
        if (slot->getChildArmature() != nullptr) {
            slot->getChildArmature()->setClock(value);
        }
    }
}

void Armature::advanceTime(float passedTime)
{
    if (_armatureData == nullptr || _animation == nullptr || isInPool()) {
        return;
    }
    if (std::isnan(passedTime)) {
        passedTime = 0.f;
    }
    passedTime = std::fabs(passedTime);
    // A call made while another is running updates the pose, then leaves dispatching, unlocking
    // and disposal to the outer call.
    const bool outermost = !_lockUpdate;
    _lockUpdate = true;

    // Sorting has to precede the bone loop: a bone reads the global transform its parent and IK
    // target got earlier in the same loop.
    if (_bonesDirty) {
        _sortBones();
    }
    if (_slotsDirty) {
        _sortSlots();
    }
    _animation->_advanceTime(passedTime);
    for (Bone* bone : _bones) {
        bone->_update(-1);
    }
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        Slot* slot = _slots[i];
        slot->_update(-1);
        if (Armature* child = slot->getChildArmature()) {
            // With timeScale 0.5, a step of 0.04 reaches an inheriting child as 0.02, and a child
            // that does not inherit as 0.04.
            child->advanceTime(passedTime * (slot->inheritAnimation ? _animation->timeScale : 1.f));
        }
    }
    if (!outermost) {
        return;
    }
    // Once a listener disposes the armature, nothing it queued is sent or performed any more.
    for (int round = 0; round < MaxDispatchRounds && (!_events.empty() || !_actions.empty()); ++round) {
        // The size is read again on each pass, so events a listener queues meanwhile still go out
        // in this round.
        for (std::size_t i = 0; i < _events.size(); ++i) {
            EventObject* event = _events[i];
            IEventDispatcher* dispatcher = _display;
            if (event->type == EventObject::SOUND_EVENT && soundEventManager != nullptr) {
                dispatcher = soundEventManager;
            }
            if (dispatcher != nullptr && !_delayDispose) {
                dispatcher->dispatchEvent(event);
            }
            // Done for unsent events too; otherwise those skipped after a dispose would never get
            // back to their pool.
            event->returnToPool();
        }
        _events.clear();
        // Moved to a local list because _doAction can queue new actions, which then wait for the
        // next round. The clear() after it gives the moved-from vector a defined, empty state.
        const std::vector<ActionData*> actions = std::move(_actions);
        _actions.clear();
        for (const ActionData* action : actions) {
            if (!_delayDispose) {
                _doAction(*action);
            }
        }
    }
    // Anything the round limit left queued stays for the next tick. The lock is lifted before a
    // pending dispose is carried out.
    _lockUpdate = false;
    if (_delayDispose && _disposeHolds == 0) {
        returnToPool();
    }
}

void Armature::_doAction(const ActionData& action)
{
    if (action.type != ActionType::Play) {
        return;
    }
    const auto playOn = [&action](Armature* armature) {
        if (armature != nullptr && armature->getAnimation() != nullptr) {
            armature->getAnimation()->fadeIn(action.animationName, -1.f, -1, 0, "", AnimationFadeOutMode::All);
        }
    };
    // An action naming a slot plays on the armature nested in that slot, and does nothing if the
    // slot or its child is absent. It never falls back to this armature.
    if (action.slot != nullptr) {
        if (Slot* slot = getSlot(action.slot->name)) {
            playOn(slot->getChildArmature());
        }
        return;
    }
    if (action.bone != nullptr) {
        if (Slot* slot = getSlot(action.bone->name)) {
            playOn(slot->getChildArmature());
            return;
        }
        // Walks a copy, so the loop stays valid if a started animation changes the slot list.
        for (Slot* slot : std::vector<Slot*>(_slots)) {
            playOn(slot->getChildArmature());
        }
        return;
    }
    playOn(this);
}

// Slots are reached through their parent bone, so a name that matches no bone marks no slot
// either.
void Armature::invalidUpdate(const std::string& boneName, bool updateSlotDisplay)
{
    for (Bone* bone : _bones) {
        if (!boneName.empty() && bone->name != boneName) {
            continue;
        }
        bone->invalidUpdate();
        if (updateSlotDisplay) {
            for (Slot* slot : _slots) {
                if (slot->getParent() == bone) {
                    slot->invalidUpdate();
                }
            }
        }
    }
}

// Compares names one by one; if two bones share a name, the first in the current list order wins,
// and sorting can change that order.
Bone* Armature::getBone(const std::string& name) const
{
    for (Bone* bone : _bones) {
        if (bone->name == name) {
            return bone;
        }
    }
    return nullptr;
}

Slot* Armature::getSlot(const std::string& name) const
{
    for (Slot* slot : _slots) {
        if (slot->name == name) {
            return slot;
        }
    }
    return nullptr;
}

Slot* Armature::getSlotByDisplay(void* display) const
{
    // Without this check, null would match a slot that has no display.
    if (display == nullptr) {
        return nullptr;
    }
    for (Slot* slot : _slots) {
        if (slot->getDisplay() == display) {
            return slot;
        }
    }
    return nullptr;
}

Bone* Armature::getBoneByDisplay(void* display) const
{
    Slot* slot = getSlotByDisplay(display);
    return slot != nullptr ? slot->getParent() : nullptr;
}

const std::vector<Slot*>& Armature::getSlots() const
{
    return _slots;
}

void Armature::addBone(Bone* value, const std::string& parentName)
{
    if (value == nullptr) {
        return;
    }
    // An unknown parent name gives a null parent, so the bone joins as a root. addSlot differs: it
    // refuses a slot whose bone is not found.
    value->_setParent(parentName.empty() ? nullptr : getBone(parentName));
    value->_setArmature(this);
}

void Armature::removeBone(Bone* value)
{
    if (value == nullptr || value->getArmature() != this) {
        return;
    }
    // Only the link upwards is cut. Child bones and slots stay attached and leave the armature
    // together with this bone, through Bone::_setArmature.
    value->_setParent(nullptr);
    value->_setArmature(nullptr);
}

void Armature::addSlot(Slot* value, const std::string& parentName)
{
    Bone* parent = getBone(parentName);
    if (value == nullptr || parent == nullptr) {
        return;
    }
    value->_setParent(parent);
    value->_setArmature(this);
}

void Armature::removeSlot(Slot* value)
{
    if (value == nullptr || value->getArmature() != this) {
        return;
    }
    value->_setArmature(nullptr);
}

const std::string& Armature::getName() const
{
    // Static because the method returns a reference, which must outlive the call.
    static const std::string DEFAULT_NAME;
    return _armatureData != nullptr ? _armatureData->name : DEFAULT_NAME;
}

unsigned Armature::getCacheFrameRate() const
{
    return _armatureData != nullptr ? _armatureData->cacheFrameRate : 0;
}

// The rate is kept in the armature data, so other armatures built from the same data see the
// change too. Nested armatures take it over only while theirs is 0; one already at 30 keeps 30
// when 24 is set here.
void Armature::setCacheFrameRate(unsigned value)
{
    if (_armatureData == nullptr || _armatureData->cacheFrameRate == value) {
        return;
    }
    _armatureData->cacheFrames(value);
    for (Slot* slot : _slots) {
        Armature* child = slot->getChildArmature();
        if (child != nullptr && child->getCacheFrameRate() == 0) {
            child->setCacheFrameRate(value);
        }
    }
}

void Armature::_bufferAction(ActionData* value)
{
    if (value != nullptr) {
        _actions.push_back(value);
    }
}

// The queue takes the event over and returns it to its pool after dispatch or in _onClear. Queued
// actions, by contrast, are merely dropped from their list.
void Armature::_bufferEvent(EventObject* value)
{
    if (value != nullptr) {
        _events.push_back(value);
    }
}

void Armature::_addBoneToBoneList(Bone* value)
{
    if (std::find(_bones.begin(), _bones.end(), value) == _bones.end()) {
        _bones.push_back(value);
        _bonesDirty = true;
    }
}

// No dirty mark is needed: erasing keeps the remaining bones in their relative order.
void Armature::_removeBoneFromBoneList(Bone* value)
{
    _bones.erase(std::remove(_bones.begin(), _bones.end(), value), _bones.end());
}

void Armature::_addSlotToSlotList(Slot* value)
{
    if (std::find(_slots.begin(), _slots.end(), value) == _slots.end()) {
        _slots.push_back(value);
        _slotsDirty = true;
    }
}

void Armature::_removeSlotFromSlotList(Slot* value)
{
    _slots.erase(std::remove(_slots.begin(), _slots.end(), value), _slots.end());
}

// Works in rounds, each placing the bones whose parent and IK target are already placed. For the
// list hand, arm, root, where hand hangs on arm and arm on root, round one places root, round two
// arm and round three hand.
void Armature::_sortBones()
{
    _bonesDirty = false;
    // Parents and IK targets first; the end of a two-bone chain right after its parent.
    std::vector<Bone*> sorted;
    std::vector<Bone*> pending = _bones;
    const auto isTaken = [&sorted](const Bone* bone) {
        return bone == nullptr || std::find(sorted.begin(), sorted.end(), bone) != sorted.end();
    };
    while (!pending.empty()) {
        std::vector<Bone*> waiting;
        for (Bone* bone : pending) {
            // Parents and targets in another armature never enter this list, so they must not be
            // waited for.
            const bool parentOutside = bone->getParent() != nullptr && bone->getParent()->getArmature() != this;
            const bool ikOutside = bone->getIK() != nullptr && bone->getIK()->getArmature() != this;
            if ((!parentOutside && !isTaken(bone->getParent())) || (!ikOutside && !isTaken(bone->getIK()))) {
                waiting.push_back(bone);
                continue;
            }
            if (bone->getIK() != nullptr && bone->getIKChain() > 0 && bone->getParent() != nullptr && !parentOutside) {
                // Right after its parent (before the parent's other children), but after its target.
                const auto parent = std::find(sorted.begin(), sorted.end(), bone->getParent());
                // A two-bone solve turns the parent as well, so the parent's other children must
                // come later to see the result. With root, target, upper, sibling placed, the new
                // bone goes in at index 3, before sibling. A target that is not in the list gives
                // end(), which must stay out of max() or the + 1 would step past the end.
                const auto target = std::find(sorted.begin(), sorted.end(), bone->getIK());
                sorted.insert((target != sorted.end() ? std::max(parent, target) : parent) + 1, bone);
            } else {
                sorted.push_back(bone);
            }
        }
        if (waiting.size() == pending.size()) {
            // A dependency cycle made at run time: keep the rest in list order.
            sorted.insert(sorted.end(), waiting.begin(), waiting.end());
            break;
        }
        pending.swap(waiting);
    }
    _bones.swap(sorted);
}

void Armature::_sortSlots()
{
    _slotsDirty = false;
    // Slots a, b, c with orders 5, 2, 5 become b, a, c, and are then renumbered 0, 1, 2.
    std::stable_sort(_slots.begin(), _slots.end(),
                     [](const Slot* left, const Slot* right) { return left->_zOrder < right->_zOrder; });
    // Positions from 0 on, ties broken by list order, so the platform can order displays by them.
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        _slots[i]->_zOrder = int(i);
        _slots[i]->_updateZOrder();
    }
}

} // namespace dragonBones
