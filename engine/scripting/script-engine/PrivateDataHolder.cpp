#include "scripting/script-engine/PrivateDataHolder.h"

#include "core/base/Log.h"
#include "scripting/script-engine/Builtins.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/HolderIndex.h"
#include "scripting/script-engine/Internal.h"

#include <new>

namespace se {
namespace internal {

namespace {

struct PrivateDataHolder {
    void* data;
    JSObjectFinalizeCallback finalizeCb;
    // The object the holder belongs to, whose holder-index entry names this record.
    JSObjectRef owner;
    JSObjectRef holder;
};

JSContextRef s_cx = nullptr;
Class* s_holderClass = nullptr;
// The weak map from script objects to their holders, and its set function, each protected while
// the holder class is installed.
JSObjectRef s_keeper = nullptr;
JSObjectRef s_keeperSet = nullptr;

void releaseKeeper()
{
    for (JSObjectRef* kept : {&s_keeper, &s_keeperSet}) {
        if (*kept && s_cx) {
            JSValueUnprotect(s_cx, *kept);
        }
        *kept = nullptr;
    }
}

bool makeKeeper()
{
    JSObjectRef weakMap = builtins::getObject(builtins::Builtin::WeakMap);
    JSObjectRef set = builtins::getObject(builtins::Builtin::WeakMapSet);
    JSValueRef exception = nullptr;
    JSObjectRef keeper = weakMap && set ? JSObjectCallAsConstructor(s_cx, weakMap, 0, nullptr, &exception) : nullptr;
    if (exception) {
        reportException(exception);
    }
    if (!keeper || !JSObjectIsFunction(s_cx, set)) {
        qf::log("ERROR: the script machine has no WeakMap: objects cannot carry native pointers");
        return false;
    }
    s_keeper = keeper;
    s_keeperSet = set;
    JSValueProtect(s_cx, s_keeper);
    JSValueProtect(s_cx, s_keeperSet);
    return true;
}

PrivateDataHolder* recordOf(JSContextRef cx, JSObjectRef obj)
{
    return static_cast<PrivateDataHolder*>(holderIndex::find(cx, obj));
}

// A holder of its own for obj, empty, kept by obj through the weak map; null when none can be made.
PrivateDataHolder* makeHolder(JSObjectRef obj)
{
    if (!s_holderClass || !s_cx) {
        qf::log("ERROR: no private data holder class, the script engine is not running");
        return nullptr;
    }
    auto* record = new (std::nothrow) PrivateDataHolder{nullptr, nullptr, obj, nullptr};
    if (!record) {
        return nullptr;
    }
    // On this stack until the weak map holds it, where the collector finds it.
    JSObjectRef holder = JSObjectMake(s_cx, s_holderClass->_getJSClass(), record);
    if (!holder) {
        delete record;
        return nullptr;
    }
    record->holder = holder;
    const JSValueRef args[] = {obj, holder};
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(s_cx, s_keeperSet, s_keeper, 2, args, &exception);
    if (exception) {
        // Unreachable, the empty holder goes at the next collection.
        reportException(exception);
        return nullptr;
    }
    if (!holderIndex::remember(s_cx, obj, record)) {
        // The empty holder goes with its object.
        return nullptr;
    }
    return record;
}

// Native data replaced on an object: a holder that nothing keeps takes the old data, so that the
// next collection hands it to its finalizer as it would have when the object went.
void retire(void* data, JSObjectFinalizeCallback finalizeCb)
{
    auto* record = new (std::nothrow) PrivateDataHolder{data, finalizeCb, nullptr, nullptr};
    if (record && !JSObjectMake(s_cx, s_holderClass->_getJSClass(), record)) {
        delete record;
    }
}

} // namespace

void setPrivateDataHolderClass(JSContextRef cx, Class* cls)
{
    holderIndex::clear(s_cx);
    releaseKeeper();
    s_cx = cx;
    s_holderClass = cls;
    if (cls && s_cx && !makeKeeper()) {
        s_holderClass = nullptr;
    }
}

void* getPrivateDataOfObject(JSContextRef cx, JSObjectRef obj)
{
    PrivateDataHolder* record = recordOf(cx, obj);
    if (record && record->data) {
        return record->data;
    }
    if (void* data = JSObjectGetPrivate(obj)) {
        return data;
    }
    // A class prototype is a plain object: it is known by itself, not by data it carries.
    return Class::isPrototype(obj) ? kPrototypeMarker : nullptr;
}

bool attachPrivateDataHolder(JSObjectRef obj)
{
    return recordOf(s_cx, obj) || makeHolder(obj);
}

bool setPrivateDataOfObject(JSObjectRef obj, void* data, JSObjectFinalizeCallback finalizeCb)
{
    if (JSObjectSetPrivate(obj, data)) {
        return true;
    }
    PrivateDataHolder* record = recordOf(s_cx, obj);
    if (!record) {
        record = makeHolder(obj);
    }
    if (!record) {
        return false;
    }
    if (record->data && record->data != data) {
        retire(record->data, record->finalizeCb);
    }
    record->data = data;
    record->finalizeCb = finalizeCb;
    return true;
}

void clearPrivateDataOfObject(JSObjectRef obj)
{
    if (PrivateDataHolder* record = recordOf(s_cx, obj)) {
        record->data = nullptr;
    } else if (JSObjectGetPrivate(obj)) {
        JSObjectSetPrivate(obj, nullptr);
    }
}

JSObjectRef privateDataHolderOf(JSContextRef cx, JSObjectRef obj)
{
    PrivateDataHolder* record = recordOf(cx, obj);
    return record ? record->holder : nullptr;
}

void privateDataHolderFinalize(JSObjectRef holder)
{
    auto* record = static_cast<PrivateDataHolder*>(JSObjectGetPrivate(holder));
    if (!record) {
        return;
    }
    // The class finalizer then finds the native pointer on the holder as on an object of its own.
    JSObjectSetPrivate(holder, record->data);
    if (record->data && record->finalizeCb) {
        record->finalizeCb(holder);
    }
    holderIndex::forget(s_cx, record->owner, record);
    delete record;
}

} // namespace internal
} // namespace se
