#include "dragonBones/runtime/model/SharedData.h"

namespace dragonBones {

void SharedData::removeUser()
{
    if (_userCount > 0 && --_userCount == 0 && _disposed) {
        returnToPool();
    }
}

void SharedData::disposeWhenUnused()
{
    _disposed = true;
    if (_userCount == 0) {
        returnToPool();
    }
}

void SharedData::_onClear()
{
    _userCount = 0;
    _disposed = false;
}

} // namespace dragonBones
