#pragma once

// Cuts the tie between a Box2D object and its script object when Box2D frees the object: the
// destroy notice (and the notice of what a deleted world frees with its memory) unbinds the
// object's script object (Box2DWrapperTies.h), so that script still holding it gets "Invalid Native
// Object" and the collector may take it. Main thread only.

#include "editor-support/box2d/DestroyNotice.h"

namespace jsb::box2d {

// The destroy notice's callback; holds no state.
void onObjectDestroyed(void* object, b2ObjectType type, const char* typeName);

// Hands the callbacks to the Box2D layer; every start of the script engine does it again.
void installDestroyCallbacks();

} // namespace jsb::box2d
