#include "scripting/script-engine/ActionUpdateGuard.h"

#include "core/base/Log.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace se {

namespace {

using internal::objectProperty;

// A set of pointers with open addressing, so that the test on every step of every action costs one
// probe into one array. Removal shifts the following entries back instead of leaving tombstones.
class PointerSet {
public:
    bool contains(const void* pointer) const
    {
        if (_slots.empty()) {
            return false;
        }
        for (size_t index = slotOf(pointer);; index = (index + 1) & _mask) {
            const void* slot = _slots[index];
            if (slot == pointer) {
                return true;
            }
            if (!slot) {
                return false;
            }
        }
    }

    void insert(void* pointer)
    {
        if ((_count + 1) * 2 > _slots.size()) {
            if (_slots.size() >= kMaximumSlots) {
                // Mostly actions that are gone: start again, each live one is looked up once more.
                clear();
            }
            grow();
        }
        size_t index = slotOf(pointer);
        while (_slots[index]) {
            if (_slots[index] == pointer) {
                return;
            }
            index = (index + 1) & _mask;
        }
        _slots[index] = pointer;
        ++_count;
    }

    void erase(const void* pointer)
    {
        if (_slots.empty()) {
            return;
        }
        size_t index = slotOf(pointer);
        while (_slots[index] != pointer) {
            if (!_slots[index]) {
                return;
            }
            index = (index + 1) & _mask;
        }
        // Pull back every later entry of the run that may sit in the freed slot.
        size_t hole = index;
        for (size_t next = (hole + 1) & _mask; _slots[next]; next = (next + 1) & _mask) {
            const size_t home = slotOf(_slots[next]);
            const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
            if (movable) {
                _slots[hole] = _slots[next];
                hole = next;
            }
        }
        _slots[hole] = nullptr;
        --_count;
    }

    void clear()
    {
        _slots.assign(_slots.size(), nullptr);
        _count = 0;
    }

private:
    static constexpr size_t kInitialSlots = 1024;
    static constexpr size_t kMaximumSlots = size_t(1) << 19;

    size_t slotOf(const void* pointer) const
    {
        const auto bits = reinterpret_cast<uintptr_t>(pointer);
        return static_cast<size_t>((bits >> 4) * UINT64_C(0x9E3779B97F4A7C15) >> 32) & _mask;
    }

    void grow()
    {
        std::vector<void*> old;
        old.swap(_slots);
        const size_t size = old.empty() ? kInitialSlots : (_count * 2 >= old.size() ? old.size() * 2 : old.size());
        _slots.assign(size, nullptr);
        _mask = size - 1;
        _count = 0;
        for (void* pointer : old) {
            if (pointer) {
                insert(pointer);
            }
        }
    }

    std::vector<void*> _slots;
    size_t _mask = 0;
    size_t _count = 0;
};

// The functions through which a script can give an existing object an "update" without assigning
// it. keyArgument: the index of the property key, or -1 when any call may change the lookup.
struct WrappedFunction {
    const char* holder;
    const char* name;
    int keyArgument;
};

const WrappedFunction kWrappedFunctions[] = {
    {"Object", "defineProperty", 1},
    {"Object", "defineProperties", -1},
    {"Object", "setPrototypeOf", -1},
    {"Reflect", "defineProperty", 1},
    {"Reflect", "set", 1},
    {"Reflect", "setPrototypeOf", -1},
    {"Object.prototype", "__defineGetter__", 0},
    {"Object.prototype", "__defineSetter__", 0},
};

struct Original {
    JSObjectRef wrapper;
    JSObjectRef function;
    int keyArgument;
};

// Per script machine; the values are protected while it runs.
struct GuardState {
    uint32_t vmId = 0;
    PointerSet absent;
    JSObjectRef root = nullptr;
    // Set once the guard and every wrapper are in place: only then is a looked-up action remembered.
    bool complete = false;
    JSValueRef rootUpdate = nullptr;
    // The root's own update found at install, kept whatever the root is given later.
    JSValueRef defaultUpdate = nullptr;
    JSObjectRef hasOwnProperty = nullptr;
    JSObjectRef defineProperty = nullptr;
    std::vector<Original> originals;
};

GuardState s_state;

JSStringRef updateName()
{
    static JSStringRef name = JSStringCreateWithUTF8CString("update");
    return name;
}

void release()
{
    JSContextRef cx = ScriptEngine::getInstance()->_getContext();
    if (cx) {
        for (const Original& original : s_state.originals) {
            JSValueUnprotect(cx, original.function);
        }
        for (JSValueRef value : {s_state.rootUpdate, s_state.defaultUpdate,
                                 static_cast<JSValueRef>(s_state.hasOwnProperty),
                                 static_cast<JSValueRef>(s_state.defineProperty)}) {
            if (value) {
                JSValueUnprotect(cx, value);
            }
        }
    }
    s_state = GuardState();
}

// The state of the running machine: a new machine starts from nothing.
GuardState& state()
{
    const uint32_t vmId = ScriptEngine::getInstance()->getVMId();
    if (s_state.vmId != vmId) {
        s_state = GuardState();
        s_state.vmId = vmId;
    }
    return s_state;
}

// Whether a key argument may name "update"; an object may convert to anything.
bool mayBeUpdateKey(JSContextRef cx, JSValueRef key)
{
    if (JSValueIsString(cx, key)) {
        JSStringRef text = JSValueToStringCopy(cx, key, nullptr);
        const bool same = text && JSStringIsEqual(text, updateName());
        if (text) {
            JSStringRelease(text);
        }
        return same;
    }
    return JSValueIsObject(cx, key);
}

JSValueRef callWrapped(JSContextRef cx, JSObjectRef function, JSObjectRef thisObject, size_t argc,
                       const JSValueRef argv[], JSValueRef* exception)
{
    for (const Original& original : s_state.originals) {
        if (original.wrapper != function) {
            continue;
        }
        const auto key = static_cast<size_t>(original.keyArgument);
        if (original.keyArgument < 0 || (key < argc && mayBeUpdateKey(cx, argv[key]))) {
            ActionUpdateGuard::forgetAll();
        }
        return JSObjectCallAsFunction(cx, original.function, thisObject, argc, argv, exception);
    }
    return JSValueMakeUndefined(cx);
}

struct DescriptorField {
    const char* name;
    JSValueRef value;
};

// Object.defineProperty(target, name, {fields}) through the saved original, which no script can
// have replaced; what it throws lands in exception (which may be null).
void defineWithOriginal(JSContextRef cx, JSObjectRef target, JSStringRef name,
                        std::initializer_list<DescriptorField> fields, JSValueRef* exception)
{
    JSObjectRef descriptor = JSObjectMake(cx, nullptr, nullptr);
    for (const DescriptorField& field : fields) {
        JSStringRef key = JSStringCreateWithUTF8CString(field.name);
        JSObjectSetProperty(cx, descriptor, key, field.value, kJSPropertyAttributeNone, nullptr);
        JSStringRelease(key);
    }
    const JSValueRef args[] = {target, JSValueMakeString(cx, name), descriptor};
    JSObjectCallAsFunction(cx, s_state.defineProperty, nullptr, 3, args, exception);
}

JSValueRef guardGet(JSContextRef cx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return s_state.rootUpdate ? s_state.rootUpdate : JSValueMakeUndefined(cx);
}

// What an assignment to a plain data property does: the root keeps the value in the guard, any
// other receiver gets an own writable, enumerable and configurable property.
JSValueRef guardSet(JSContextRef cx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                    JSValueRef* exception)
{
    ActionUpdateGuard::forgetAll();
    const JSValueRef value = argc > 0 ? argv[0] : JSValueMakeUndefined(cx);
    if (thisObject == s_state.root) {
        JSValueProtect(cx, value);
        if (s_state.rootUpdate) {
            JSValueUnprotect(cx, s_state.rootUpdate);
        }
        s_state.rootUpdate = value;
        return JSValueMakeUndefined(cx);
    }
    const JSValueRef yes = JSValueMakeBoolean(cx, true);
    defineWithOriginal(cx, thisObject, updateName(),
                       {{"value", value}, {"writable", yes}, {"enumerable", yes}, {"configurable", yes}}, exception);
    return JSValueMakeUndefined(cx);
}

JSObjectRef holderObject(JSContextRef cx, const char* path)
{
    JSObjectRef global = JSContextGetGlobalObject(cx);
    if (std::string(path) == "Object.prototype") {
        return objectProperty(cx, objectProperty(cx, global, "Object"), "prototype");
    }
    return objectProperty(cx, global, path);
}

bool defineAccessor(JSContextRef cx, JSObjectRef target, const char* name, JSValueRef getter, JSValueRef setter,
                    bool configurable)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSValueRef exception = nullptr;
    defineWithOriginal(cx, target, key,
                       {{"get", getter}, {"set", setter}, {"configurable", JSValueMakeBoolean(cx, configurable)}},
                       &exception);
    JSStringRelease(key);
    return !exception;
}

// A native function standing in for original under its name and length.
JSObjectRef makeWrapper(JSContextRef cx, const char* name, JSObjectRef original, int keyArgument)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectRef wrapper = JSObjectMakeFunctionWithCallback(cx, key, callWrapped);
    JSStringRelease(key);
    if (!wrapper) {
        return nullptr;
    }
    JSStringRef lengthName = JSStringCreateWithUTF8CString("length");
    JSValueRef length = JSObjectGetProperty(cx, original, lengthName, nullptr);
    defineWithOriginal(cx, wrapper, lengthName, {{"value", length ? length : JSValueMakeNumber(cx, 0)}}, nullptr);
    JSStringRelease(lengthName);
    JSValueProtect(cx, original);
    s_state.originals.push_back({wrapper, original, keyArgument});
    return wrapper;
}

bool wrapFunction(JSContextRef cx, const WrappedFunction& entry)
{
    JSObjectRef holder = holderObject(cx, entry.holder);
    JSObjectRef original = objectProperty(cx, holder, entry.name);
    if (!original || !JSObjectIsFunction(cx, original)) {
        return false;
    }
    JSObjectRef wrapper = makeWrapper(cx, entry.name, original, entry.keyArgument);
    JSStringRef key = JSStringCreateWithUTF8CString(entry.name);
    JSValueRef exception = nullptr;
    if (wrapper) {
        JSObjectSetProperty(cx, holder, key, wrapper, kJSPropertyAttributeDontEnum, &exception);
    }
    JSStringRelease(key);
    return wrapper && !exception;
}

// Object.prototype.__proto__ keeps its getter; its setter is wrapped like the functions.
bool wrapProtoSetter(JSContextRef cx)
{
    JSObjectRef objectPrototype = holderObject(cx, "Object.prototype");
    JSObjectRef describe = objectProperty(cx, objectProperty(cx, JSContextGetGlobalObject(cx), "Object"),
                                          "getOwnPropertyDescriptor");
    if (!objectPrototype || !describe) {
        return false;
    }
    JSStringRef key = JSStringCreateWithUTF8CString("__proto__");
    const JSValueRef args[] = {objectPrototype, JSValueMakeString(cx, key)};
    JSStringRelease(key);
    JSValueRef exception = nullptr;
    JSValueRef descriptorValue = JSObjectCallAsFunction(cx, describe, nullptr, 2, args, &exception);
    JSObjectRef descriptor = !exception && descriptorValue && JSValueIsObject(cx, descriptorValue)
                                 ? JSValueToObject(cx, descriptorValue, nullptr)
                                 : nullptr;
    JSObjectRef getter = objectProperty(cx, descriptor, "get");
    JSObjectRef setter = objectProperty(cx, descriptor, "set");
    if (!getter || !setter) {
        return false;
    }
    JSObjectRef wrapper = makeWrapper(cx, "set __proto__", setter, -1);
    return wrapper && defineAccessor(cx, objectPrototype, "__proto__", getter, wrapper, true);
}

// Whether nothing from object up to the root (not included) has an own "update" and every step up
// is an ordinary prototype link (a proxy has none), so that a lookup ends at the guard.
bool lookupEndsAtGuard(JSContextRef cx, JSObjectRef object)
{
    constexpr int kMaximumDepth = 64;
    const JSValueRef key = JSValueMakeString(cx, updateName());
    JSObjectRef current = object;
    for (int depth = 0; depth < kMaximumDepth && current; ++depth) {
        if (current == s_state.root) {
            return true;
        }
        JSValueRef exception = nullptr;
        JSValueRef own = JSObjectCallAsFunction(cx, s_state.hasOwnProperty, current, 1, &key, &exception);
        if (exception || !own || JSValueToBoolean(cx, own)) {
            return false;
        }
        JSValueRef next = JSObjectGetPrototype(cx, current);
        current = next && JSValueIsObject(cx, next) ? JSValueToObject(cx, next, nullptr) : nullptr;
    }
    return false;
}

} // namespace

bool ActionUpdateGuard::install(Object* rootPrototype)
{
    ScriptEngine* engine = ScriptEngine::getInstance();
    JSContextRef cx = engine->_getContext();
    GuardState& guard = state();
    if (!cx || !rootPrototype || guard.root) {
        return guard.complete;
    }
    JSObjectRef global = JSContextGetGlobalObject(cx);
    guard.defineProperty = objectProperty(cx, objectProperty(cx, global, "Object"), "defineProperty");
    guard.hasOwnProperty = objectProperty(cx, holderObject(cx, "Object.prototype"), "hasOwnProperty");
    if (!guard.defineProperty || !guard.hasOwnProperty) {
        qf::log("ERROR: the action update guard found no Object.defineProperty or hasOwnProperty");
        guard.defineProperty = guard.hasOwnProperty = nullptr;
        return false;
    }
    JSValueProtect(cx, guard.defineProperty);
    JSValueProtect(cx, guard.hasOwnProperty);
    engine->addBeforeCleanupHook(release);

    // The root's own "update", if any, moves into the guard.
    JSObjectRef root = rootPrototype->_getJSObject();
    JSValueRef exception = nullptr;
    JSValueRef current = JSObjectGetProperty(cx, root, updateName(), &exception);
    if (!exception && current && !JSValueIsUndefined(cx, current)) {
        JSValueProtect(cx, current);
        guard.rootUpdate = current;
        JSValueProtect(cx, current);
        guard.defaultUpdate = current;
    }
    // Not configurable: nothing may take the guard away from under remembered actions.
    JSObjectRef getter = JSObjectMakeFunctionWithCallback(cx, nullptr, guardGet);
    JSObjectRef setter = JSObjectMakeFunctionWithCallback(cx, nullptr, guardSet);
    if (!getter || !setter || !defineAccessor(cx, root, "update", getter, setter, false)) {
        qf::log("ERROR: the action update guard could not be installed");
        return false;
    }
    guard.root = root;
    for (const WrappedFunction& entry : kWrappedFunctions) {
        if (!wrapFunction(cx, entry)) {
            qf::log("ERROR: the action update guard could not wrap %s.%s", entry.holder, entry.name);
            return false;
        }
    }
    if (!wrapProtoSetter(cx)) {
        qf::log("ERROR: the action update guard could not wrap the __proto__ setter");
        return false;
    }
    guard.complete = true;
    return true;
}

bool ActionUpdateGuard::isKnownAbsent(void* native)
{
    return s_state.absent.contains(native);
}

void ActionUpdateGuard::noteNoScriptObject(void* native)
{
    state().absent.insert(native);
}

bool ActionUpdateGuard::isDefaultUpdate(JSValueRef function)
{
    return function && function == s_state.defaultUpdate;
}

void ActionUpdateGuard::noteLookupFoundNothing(JSContextRef cx, void* native, JSObjectRef object)
{
    GuardState& guard = state();
    if (!guard.complete
        || (guard.rootUpdate && guard.rootUpdate != guard.defaultUpdate && JSValueIsObject(cx, guard.rootUpdate)
            && JSObjectIsFunction(cx, JSValueToObject(cx, guard.rootUpdate, nullptr)))) {
        return;
    }
    if (lookupEndsAtGuard(cx, object)) {
        guard.absent.insert(native);
    }
}

void ActionUpdateGuard::forget(void* native)
{
    s_state.absent.erase(native);
}

void ActionUpdateGuard::forgetAll()
{
    s_state.absent.clear();
}

} // namespace se
