#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace se {
namespace internal {

// Script objects that carry their private data on a holder (PrivateDataHolder.h), found by the
// object itself in one hash lookup, with nothing read through the object. An entry answers only
// while a weak handle on its object still names it: a collection empties the handle before the
// object's address can be reused, so an entry never answers for another object. Main thread.
namespace holderIndex {

// Records owner's holder record, replacing any entry for the same address; false when memory ran out.
bool remember(JSContextRef cx, JSObjectRef owner, void* record);
// owner's holder record, or null when owner has no live entry.
void* find(JSContextRef cx, JSObjectRef owner);
// Drops owner's entry if it is record's.
void forget(JSContextRef cx, JSObjectRef owner, const void* record);
// Drops every entry (the script machine is stopping).
void clear(JSContextRef cx);

} // namespace holderIndex
} // namespace internal
} // namespace se
