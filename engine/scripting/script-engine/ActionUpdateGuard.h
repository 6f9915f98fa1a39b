#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace se {

class Object;

// Remembers which stepping actions have no script "update" to call, so that their steps skip the
// script machine altogether. An action is remembered when it has no script object, or when the
// walk from its script object up to the root action prototype meets no own "update" and no proxy;
// the root prototype holds the guard, an accessor that keeps the root's own "update" (the default,
// the engine's own update of the action, which is no script update) and ends every such lookup. Everything is forgotten whenever a script may have given an object an
// "update": an assignment reaching the guard, or a call of Object.defineProperty,
// Object.defineProperties, Reflect.defineProperty, Reflect.set, Object.setPrototypeOf,
// Reflect.setPrototypeOf, __proto__, __defineGetter__ or __defineSetter__, which the guard wraps.
// A native that gets a new script object is forgotten alone. Objects above the root action
// prototype (Object.prototype) are not consulted for actions. Main thread only.
class ActionUpdateGuard {
public:
    // Puts the guard on the root action prototype and wraps the functions above, once per script
    // machine. Without it, only actions without script objects are ever remembered.
    static bool install(Object* rootPrototype);

    // True when the action is remembered as having nothing to call.
    static bool isKnownAbsent(void* native);
    // True when function is the root's own update as the guard found it at install: the engine's
    // update of the action, which a lookup that meets it finds no script update in.
    static bool isDefaultUpdate(JSValueRef function);
    // Remembers an action whose native has no script object.
    static void noteNoScriptObject(void* native);
    // Remembers the action when nothing below the guard gives its script object an "update".
    // Call it only after a lookup of "update" on object found no function.
    static void noteLookupFoundNothing(JSContextRef cx, void* native, JSObjectRef object);
    // The native got a new script object.
    static void forget(void* native);
    // Every remembered action is looked up again at its next step.
    static void forgetAll();
};

} // namespace se
