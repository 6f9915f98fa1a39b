#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace se {

class Class;

namespace internal {

// The native pointer of a script object without a private slot of its own (every instance of a
// bound class, every script subclass instance) lives in a holder: an object of the holder class,
// kept by its script object through a weak map the engine holds, so that it lives exactly as long
// as that object and script never sees it. Its finalizer hands the pointer to the class finalizer.
// A script object is found by itself (holderIndex), never by a property read.

// Called when the script machine starts (the holder class) and stops (null), before any game
// script runs: the weak map and its functions are taken from the built-ins then.
void setPrivateDataHolderClass(JSContextRef cx, Class* cls);
// The private data of obj: its holder's, its own slot's, or kPrototypeMarker for a class
// prototype; null for any other object.
void* getPrivateDataOfObject(JSContextRef cx, JSObjectRef obj);
// Gives a new instance of a bound class its holder at once, as an object with a slot of its own
// would have: hidden properties can be set on it before its native object is tied to it.
bool attachPrivateDataHolder(JSObjectRef obj);
// False, with any exception reported, when the data could not be tied to the object. Data that
// replaces other data hands the old to the finalizer at the next collection.
bool setPrivateDataOfObject(JSObjectRef obj, void* data, JSObjectFinalizeCallback finalizeCb);
// Leaves the holder, and what hidden properties it holds, with the object.
void clearPrivateDataOfObject(JSObjectRef obj);
// The holder of obj, which lives exactly as long as it; null when it has none.
JSObjectRef privateDataHolderOf(JSContextRef cx, JSObjectRef obj);
// Finalizer of the holder class.
void privateDataHolderFinalize(JSObjectRef holder);

} // namespace internal
} // namespace se
