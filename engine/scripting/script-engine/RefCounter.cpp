/*
 * Moves the count; the last release destroys the object.
 */
#include "scripting/script-engine/RefCounter.h"

namespace se {

void RefCounter::incRef()
{
    ++_refCount;
}

void RefCounter::decRef()
{
    if (--_refCount == 0) {
        // The virtual destructor destroys the derived part too.
        delete this;
    }
}

} // namespace se
