#pragma once

// Conversions between native engine objects and the script objects that stand for them.
//
// A native object handed to script gets one script object, made on first use from the class
// registered for its type (registerBindingClassType) and found again through the native-pointer
// map while it lives. For a qf::Ref the new script object owns one reference of the native object,
// given back by the class finalizer. A script object handed back gives its native pointer only
// when its class is the one registered for the expected type or derives from it.
// Main thread only, with a running script engine. Nothing here throws into script.

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/Value.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace qf {
class Touch;
}

namespace native_conversion {

// The wrapper already mapped to native, or null.
se::Object* findMappedObject(void* native);

// A finalizer handed the autorelease pool the last reference of native, which its collected script
// object held: it goes when the pool drains, unless something retains it first.
void noteLastReferencePooled(qf::Ref* native);
// The references of native that its script objects hold (se::Object::_referencesOn), with the one a
// finalizer handed the pool: none of them is a native holder's.
unsigned int scriptObjectsReferencesOn(qf::Ref* native);
// True when all native has left are the references of its script objects (those a finalizer handed
// the pool, those of script objects condemned but not finalized yet, and that of its mapped one) and,
// for a node, that of a parent script can no longer reach (isGoneForScript). Without a script object
// that lives, such an object goes with them and is never given a new script object.
bool isHeldOnlyByCollectedScriptObjects(qf::Ref* native);
// True when script can no longer reach native: it has no script object that lives, and it goes
// with its collected ones (isHeldOnlyByCollectedScriptObjects). A getter answers null for it.
bool isGoneForScript(qf::Ref* native);

// A new script object of cls carrying native: with rooted false the value auto-roots it, with
// rooted true the script object is rooted until its owner unroots it and the value does not root.
// False, with ret null, when cls is null (logged) or the object cannot be made.
bool wrapNewObject(void* native, se::Class* cls, bool rooted, const char* typeName, se::Value* ret);

// The native pointer of a script object whose class is expected or derives from it. Without an
// expected class the script object must be an instance of a class bound for a reference-counted
// type and the expected type a qf::Ref, the one unbound type that bindings take. Null for anything
// else, including class prototypes.
void* nativePointerOf(const se::Object* obj, se::Class* expected, bool acceptAnyRefCounted);

// The native pointer of an instance of any bound class; null for anything else.
void* boundNativePointerOf(const se::Object* obj);

template <typename T>
void* nativePointerOf(const se::Object* obj)
{
    using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
    se::Class* expected = BindingClassTypeMap::find(typeid(Pointee).name());
    return nativePointerOf(obj, expected, std::is_same<Pointee, qf::Ref>::value);
}

template <typename T>
bool toSeval(T* v, se::Class* explicitClass, bool rooted, se::Value* ret, bool* isReturnCachedValue)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    void* const native = const_cast<std::remove_cv_t<T>*>(v);
    if (se::Object* existing = findMappedObject(native)) {
        // Rooted before it is trusted: until then a collection may take it at any moment, and a
        // collected object must never reach script. A condemned one is set aside by the second
        // look, and a new one is made below unless the native object goes with it.
        ret->setObject(existing, !rooted);
        if (rooted || !existing->_isCondemned()) {
            if (isReturnCachedValue) {
                *isReturnCachedValue = true;
            }
            return true;
        }
        findMappedObject(native);
    }
    if constexpr (std::is_base_of<qf::Ref, T>::value) {
        if (!rooted && isHeldOnlyByCollectedScriptObjects(const_cast<std::remove_cv_t<T>*>(v))) {
            ret->setNull();
            if (isReturnCachedValue) {
                *isReturnCachedValue = false;
            }
            return true;
        }
    }
    se::Class* cls = explicitClass ? explicitClass : findBindingClassType(v);
    if (!wrapNewObject(native, cls, rooted, typeid(T).name(), ret)) {
        return false;
    }
    if constexpr (std::is_base_of<qf::Ref, T>::value) {
        if (!rooted) {
            const_cast<std::remove_cv_t<T>*>(v)->retain();
        }
    }
    if (isReturnCachedValue) {
        *isReturnCachedValue = false;
    }
    return true;
}

} // namespace native_conversion

// The script object for v (null for a null v), held auto-rooted: the existing one, or a new one of
// the class registered for v's dynamic type (else for T). False, with ret null, only when no class
// is registered. isReturnCachedValue tells whether it already existed.
template <typename T>
bool native_ptr_to_seval(T* v, se::Value* ret, bool* isReturnCachedValue = nullptr)
{
    return native_conversion::toSeval(v, nullptr, false, ret, isReturnCachedValue);
}

// As above, a new script object being made from cls (singleton getters, which root it themselves).
template <typename T>
bool native_ptr_to_seval(T* v, se::Class* cls, se::Value* ret, bool* isReturnCachedValue = nullptr)
{
    return native_conversion::toSeval(v, cls, false, ret, isReturnCachedValue);
}

// For objects owned elsewhere: a new script object is rooted until its owner unroots it, and the
// native object is not retained. ret never roots.
template <typename T>
bool native_ptr_to_rooted_seval(T* v, se::Value* ret, bool* isReturnCachedValue = nullptr)
{
    return native_conversion::toSeval(v, nullptr, true, ret, isReturnCachedValue);
}

template <typename T>
bool native_ptr_to_rooted_seval(T* v, se::Class* cls, se::Value* ret, bool* isReturnCachedValue = nullptr)
{
    return native_conversion::toSeval(v, cls, true, ret, isReturnCachedValue);
}

// T is the pointer type (qf::Node*). Undefined and null give null and true; a script object of the
// expected class gives its native pointer; anything else gives null and false.
template <typename T>
bool seval_to_native_ptr(const se::Value& v, T* ret)
{
    static_assert(std::is_pointer<T>::value, "seval_to_native_ptr<T> takes a pointer type");
    *ret = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    *ret = static_cast<T>(native_conversion::nativePointerOf<T>(v.toObject()));
    return *ret != nullptr;
}

// A new array of the elements' script objects, held auto-rooted.
template <typename T>
bool Vector_to_seval(const qf::Vector<T>& v, se::Value* ret)
{
    se::Object* array = se::Object::createArrayObject(v.size());
    if (!array) {
        ret->setUndefined();
        return false;
    }
    ret->setObject(array, true);
    array->decRef();
    se::Value element;
    uint32_t index = 0;
    for (T object : v) {
        native_ptr_to_seval(object, &element);
        array->setArrayElement(index++, element);
    }
    return true;
}

// Appends the native pointers of an array's elements, retained by the vector. Every element must
// be a script object of the expected class; otherwise ret is cleared and the result is false.
template <typename T>
bool seval_to_Vector(const se::Value& v, qf::Vector<T>* ret)
{
    uint32_t length = 0;
    if (!v.isObject() || !v.toObject()->getArrayLength(&length)) {
        ret->clear();
        return false;
    }
    se::Object* array = v.toObject();
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        void* native = nullptr;
        if (array->getArrayElement(i, &element) && element.isObject()) {
            native = native_conversion::nativePointerOf<T>(element.toObject());
        }
        if (!native) {
            ret->clear();
            return false;
        }
        ret->pushBack(static_cast<T>(native));
    }
    return true;
}

// A new array of the touches' script objects (null for a null touch), held rooted by ret until
// the value lets it go (the caller makes the event object next, which may collect).
bool std_vector_Touch_to_seval(const std::vector<qf::Touch*>& v, se::Value* ret);
// The touches' native pointers, not retained. An element object that carries no native pointer
// gives a null entry; an unreadable element, a non-object or another class fails.
bool seval_to_std_vector_Touch(const se::Value& v, std::vector<qf::Touch*>* ret);
