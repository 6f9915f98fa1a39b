#pragma once

// A binding module: the namespace object its classes are published on, and its class
// registrations run in one table order (every parent before its subclasses). Main thread only.

#include "scripting/script-engine/Object.h"

#include <cstddef>

namespace jsb {

using ClassRegistration = bool (*)(se::Object* ns);

// Gets the global namespace object (making a plain one when there is none), runs every
// registration with it in order and returns true; a registration's result does not stop the
// ones after it. Also notes the thread of the script machine for the script callbacks.
bool registerModule(se::Object* global, const char* namespaceName, const ClassRegistration* registrations,
                    size_t count);

template <size_t N>
bool registerModule(se::Object* global, const char* namespaceName, const ClassRegistration (&registrations)[N])
{
    return registerModule(global, namespaceName, registrations, N);
}

} // namespace jsb
