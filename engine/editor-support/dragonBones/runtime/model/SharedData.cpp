#include "dragonBones/runtime/model/SharedData.h"

namespace dragonBones {

void SharedData::removeUser()
{
    if (_userCount > 0 && --_userCount == 0 && _disposed) {
        returnToPool();
    }
}

void SharedData::addOwner()
{
    ++_ownerCount;
    _disposed = false;
}

void SharedData::removeOwner(bool dispose)
{
    if (_ownerCount > 0) {
        --_ownerCount;
    }
    if (!dispose || _ownerCount > 0) {
        return;
    }
    _disposed = true;
    if (_userCount == 0) {
        returnToPool();
    }
}

void SharedData::_onClear()
{
    _userCount = 0;
    _ownerCount = 0;
    _disposed = false;
}

} // namespace dragonBones
