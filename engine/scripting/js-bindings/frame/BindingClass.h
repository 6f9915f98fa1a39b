#pragma once

// One bound class as data, installed by one loop: its script name, the globals that publish its
// class and prototype, its parent's prototype, constructor, functions, properties, statics and
// finalizer; and the bodies every class shares: construction of the native object (script `new`,
// and "ctor" for objects of script subclasses), the "_ctor" hook, and the finalizer's release.
// Main thread only.

#include "core/base/Ref.h"
#include "scene/Node.h"
#include "scene/actions/Action.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/State.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <new>
#include <type_traits>

namespace jsb {

struct FunctionEntry {
    const char* name;
    JSObjectCallAsFunctionCallback callback;
};

struct PropertyEntry {
    const char* name;
    JSObjectCallAsFunctionCallback getter;
    JSObjectCallAsFunctionCallback setter;
};

template <typename Entry>
struct Entries {
    const Entry* entries = nullptr;
    size_t count = 0;
};

template <typename Entry, size_t N>
constexpr Entries<Entry> entries(const Entry (&table)[N])
{
    return {table, N};
}

struct ClassSpec {
    const char* scriptName;
    se::Class** classGlobal;
    se::Object** protoGlobal;
    // The parent class's prototype global; null for a class without a parent.
    se::Object** parentProto;
    se::Class::ConstructCallback constructor;
    Entries<FunctionEntry> functions;
    Entries<PropertyEntry> properties;
    Entries<FunctionEntry> statics;
    JSObjectFinalizeCallback finalizer;
    // registerBindingClassType<T> of the native class.
    void (*registerType)(se::Class* cls);
    // Script subclasses derive from it (it has "ctor" and gets qf.Class.extend).
    bool extendable;
    // The namespace object's global name, for `extend`.
    const char* scriptNamespace = "qf";
};

// Creates, fills and installs the class on ns, maps its native type and sets its globals; true.
bool registerClass(se::Object* ns, const ClassSpec& spec);

// Binds native to the object being constructed and calls its "_ctor" when it has a function of
// that name. A null native (an allocation that failed) leaves the object unbound.
void bindConstructed(se::State& s, void* native);

// The script constructor and "ctor" of a class built by its default constructor. "ctor" on an
// object that already carries a native object changes nothing.
template <typename T>
bool constructDefault(se::State& s)
{
    if (s.thisObject()->getPrivateData()) {
        return true;
    }
    bindConstructed(s, new (std::nothrow) T());
    return true;
}

// The script constructor of a class that is not reference counted: native (deleted with its script
// object) is recorded as made by the constructor, then bound as bindConstructed does.
void bindOwnedByScript(se::State& s, void* native);
// Records native (when not null) as made by a script constructor.
void recordOwnedByScript(void* native);
// Whether native was made by a script constructor; the record goes (the finalizer's step).
bool takeOwnedByScript(void* native);

// The finalizer of a class that is not reference counted: deletes the native object when its
// script constructor made it; one the engine owns is left alone.
template <typename T>
bool finalizeOwnedByScript(se::State& s)
{
    void* native = s.nativeThisObject();
    if (takeOwnedByScript(native)) {
        delete static_cast<T*>(native);
    }
    return true;
}

// A node or action that is not ready before an initialisation, as script's `new` makes it: it
// carries notice (Node::setUninitialisedNotice, Action::setUninitialisedNotice) until an
// initialising call succeeds. constructAwaitingInit is the script constructor and "ctor" of such a
// class built by its default constructor; otherwise as constructDefault.
template <typename T>
T* awaitingInit(T* made, const char* notice)
{
    if (made) {
        made->setUninitialisedNotice(notice);
    }
    return made;
}

template <typename T>
bool constructAwaitingInit(se::State& s, const char* notice)
{
    if (s.thisObject()->getPrivateData()) {
        return true;
    }
    bindConstructed(s, awaitingInit(new (std::nothrow) T(), notice));
    return true;
}

// Passes on the result of an initialising call made through script; a node or action that
// initialised drops its uninitialised notice.
template <typename T>
bool initialised(T* self, bool ok)
{
    if constexpr (std::is_base_of<qf::Node, T>::value || std::is_base_of<qf::Action, T>::value) {
        if (ok) {
            self->setUninitialisedNotice(nullptr);
        }
    }
    return ok;
}

// A native object a script constructor made for a class whose finalizer deletes it: recorded as
// the script object's own (see bindOwnedByScript); null stays null.
template <typename T>
T* ownedByScript(T* native)
{
    recordOwnedByScript(native);
    return native;
}

// "ctor" of such a class: the default-constructed native object, recorded as the script object's.
template <typename T>
bool constructDefaultOwned(se::State& s)
{
    if (s.thisObject()->getPrivateData()) {
        return true;
    }
    bindOwnedByScript(s, new (std::nothrow) T());
    return true;
}

// The finalizer of a class whose native objects the engine owns: the script object is unbound and
// the native object left alone.
inline bool finalizeKept(se::State&)
{
    return true;
}

// The finalizer's step for a reference-counted native object: the script object's reference goes
// back, through the autorelease pool when it is the last one.
void releaseScriptReference(qf::Ref* native);

template <typename T>
bool finalizeNative(se::State& s)
{
    releaseScriptReference(static_cast<T*>(s.nativeThisObject()));
    return true;
}

} // namespace jsb
