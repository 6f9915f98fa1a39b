/*
 * Counts the owners, users and holds of one object and sends it back to its pool when none of them
 * needs it. Each release that brings a count to zero ends in returnToPoolWhenUnneeded, which
 * weighs the counts against _fate; addOwner sets _fate back to Kept and so stops a return still
 * pending. One callback, shared by all objects, hears of an object being let go and taken back.
 */
#include "dragonBones/runtime/model/SharedData.h"

namespace dragonBones {

namespace {

std::function<void(SharedData*, bool)>& releaseCallback()
{
    static std::function<void(SharedData*, bool)> callback;
    return callback;
}

void tellRelease(SharedData* object, bool released)
{
    // A copy: the callback may replace itself.
    const auto callback = releaseCallback();
    if (callback) {
        callback(object, released);
    }
}

} // namespace

void SharedData::setReleaseCallback(const std::function<void(SharedData*, bool released)>& callback)
{
    releaseCallback() = callback;
}

void SharedData::removeUser()
{
    if (_userCount > 0 && --_userCount == 0) {
        returnToPoolWhenUnneeded();
    }
}

void SharedData::removeHold()
{
    if (_holdCount > 0 && --_holdCount == 0) {
        returnToPoolWhenUnneeded();
    }
}

void SharedData::addOwner()
{
    ++_ownerCount;
    const bool wasReleased = _fate == Fate::Released;
    _fate = Fate::Kept;
    if (wasReleased) {
        tellRelease(this, false);
    }
}

void SharedData::removeOwner(bool dispose)
{
    if (_ownerCount > 0) {
        --_ownerCount;
    }
    if (_ownerCount > 0) {
        return;
    }
    if (dispose) {
        _fate = Fate::Disposed;
    } else {
        _fate = Fate::Released;
        tellRelease(this, true);
    }
    // Comes after the callback, so a hold taken there already counts and keeps the object.
    returnToPoolWhenUnneeded();
}

void SharedData::handOut()
{
    _fate = Fate::Released;
    ++_holdCount;
}

void SharedData::returnToPoolWhenUnneeded()
{
    if (_userCount == 0 && (_fate == Fate::Disposed || (_fate == Fate::Released && _holdCount == 0))) {
        returnToPool();
    }
}

void SharedData::_onClear()
{
    _userCount = 0;
    _ownerCount = 0;
    _holdCount = 0;
    _fate = Fate::Kept;
}

} // namespace dragonBones
