#pragma once

// For engine functions that hand their caller a reference (newImage and the like): the caller's
// reference goes to the autorelease pool, so that the script object's own reference is the one
// that keeps the object alive once the frame ends.

namespace jsb {

template <typename T>
T* handedOver(T* object)
{
    if (object) {
        object->autorelease();
    }
    return object;
}

} // namespace jsb
