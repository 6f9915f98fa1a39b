#pragma once

#include "scripting/script-engine/RefCounter.h"
#include "scripting/script-engine/TieBook.h"
#include "scripting/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OpaqueJSWeak;

namespace se {

class Class;

// The native handle of one script object. The reference count says how long this wrapper lives;
// the root count says whether the script object may be collected. A wrapper does not keep its
// script object alive by itself: hold it rooted (or in an auto-rooted Value) while you use it.
// Every create* function returns a wrapper with one reference that the caller owns.
// Main thread only; script exceptions are reported by the engine and turn into false or null.
class Object final : public RefCounter {
public:
    enum class TypedArrayType {
        NONE = 0,
        INT8 = 1,
        INT16 = 2,
        INT32 = 3,
        UINT8 = 4,
        UINT8_CLAMPED = 5,
        UINT16 = 6,
        UINT32 = 7,
        FLOAT32 = 8,
        FLOAT64 = 9,
        // Read only (getTypedArrayType): the machine's interface names no Float16Array.
        FLOAT16 = 10,
    };

    static Object* createPlainObject();
    // The new array is empty whatever the length says; fill it by index.
    static Object* createArrayObject(size_t length);
    static Object* createArrayBufferObject(const void* data, size_t byteLength);
    static Object* createTypedArray(TypedArrayType type, const void* data, size_t byteLength);
    // Null when the text does not parse to an object; nothing is reported.
    static Object* createJSONObject(const std::string& jsonText);
    static Object* createObjectWithClass(Class* cls);
    static Object* _createJSObject(Class* cls, JSObjectRef obj);
    // The wrapper mapped to the native pointer, with one reference for the caller; null if none.
    static Object* getObjectWithPtr(void* nativePtr);
    // getObjectWithPtr for the native `this` of a call: when the mapped wrapper stands for
    // scriptThis, a script object the call itself keeps alive, it cannot be condemned and the
    // liveness check is skipped.
    static Object* _mappedWrapperOf(void* nativePtr, JSObjectRef scriptThis);
    // The class of the wrapper mapped to nativePtr when that wrapper stands for scriptThis, the
    // `this` of a running call (which keeps it alive); null otherwise. Takes no reference.
    static const Class* _classOfCallThis(void* nativePtr, JSObjectRef scriptThis);

    bool getProperty(const char* name, Value* data);
    // As getProperty, but what the read throws (a getter, a proxy's trap) is reported only when
    // report is true; *threw tells whether it threw. For a read repeated every frame, whose error
    // is told once.
    bool readProperty(const char* name, Value* data, bool report, bool* threw);
    bool setProperty(const char* name, const Value& data);
    bool defineProperty(const char* name, JSObjectCallAsFunctionCallback getter,
                        JSObjectCallAsFunctionCallback setter);
    bool defineFunction(const char* name, JSObjectCallAsFunctionCallback func);
    // Appends the enumerable property names; false when listing them throws (a proxy's trap).
    bool getAllKeys(std::vector<std::string>* keys) const;

    bool isFunction() const;
    // thisObject null means the global object. An undefined result leaves rval untouched. False
    // without calling while the game is being stopped (ScriptEngine::requestTermination).
    bool call(const ValueArray& args, Object* thisObject, Value* rval = nullptr);
    bool isNativeFunction() const;

    bool isArray() const;
    bool getArrayLength(uint32_t* length) const;
    bool getArrayElement(uint32_t index, Value* data) const;
    bool setArrayElement(uint32_t index, const Value& data);

    bool isArrayBuffer() const;
    // The machine's own bytes, valid while the script object lives; no copy is made.
    bool getArrayBufferData(uint8_t** ptr, size_t* length) const;
    // True for the typed arrays the machine's interface names: not for a Float16Array.
    bool isTypedArray() const;
    // The element type of a typed array, a Float16Array included; NONE for any other object, for the
    // BigInt arrays, whose elements have no type here, and for an empty Float16Array, which cannot be
    // told from a DataView.
    TypedArrayType getTypedArrayType() const;
    bool getTypedArrayData(uint8_t** ptr, size_t* length) const;

    // Ties a native pointer to the script object and maps pointer -> this wrapper (the first
    // wrapper mapped for a pointer keeps the entry).
    void setPrivateData(void* data);
    void* getPrivateData() const;
    void clearPrivateData();
    // The finalizer handed to the private-data holder when the script object has no private slot;
    // by default the finalizer of the wrapper's class.
    void _setFinalizeCallback(JSObjectFinalizeCallback finalizeCb);

    // A wrapper whose script object the collector has already condemned, or that was cleaned up, is
    // counted but not protected: its script object stays collected (isAlive and _isCondemned tell).
    // Check a wrapper found by its native pointer after rooting it, not before: until it is rooted
    // the collector may take its script object at any moment.
    void root();
    void unroot();
    uint32_t getRootCount() const { return _rootCount; }
    // Keeps child reachable from this object for reason, in the engine's own tie book (see TieBook.h),
    // until detachObject with the same reason; false when the tie could not be made or undone.
    bool attachObject(Object* child, TieReason reason);
    bool detachObject(Object* child, TieReason reason);
    // A property that script can neither see nor change and that the collector traces: the value
    // stays reachable for as long as this object is. Only objects of a bound class hold one, and
    // instances of script subclasses once a native object is tied to them (on the holder of their
    // private data, which lives as long as they do: reading it is the only script that may run);
    // false for any other.
    bool setHiddenProperty(const char* name, const Value& value);
    bool deleteHiddenProperty(const char* name);

    // Runs once: unmaps the native pointer and lifts this wrapper's protection.
    void _cleanup(void* nativeObject = nullptr);
    // False once the wrapper was cleaned up (its script object collected, or the engine torn down)
    // or when it belongs to an earlier run of the engine: its script object must not be used.
    bool isAlive() const;
    // Registers the engine's after-cleanup hook that releases every wrapper still mapped.
    static void cleanup();

    // True once a collection found this mapped wrapper's script object dead; its finalizer may
    // not have run yet. Such an object must not be touched again.
    bool _isCondemned() const;
    // Sets the entry of a condemned wrapper aside for its finalizer (see NativePtrToObjectMap::find).
    static void _condemn(void* nativePtr, Object* wrapper);
    // For the finalizer of a script object carrying nativePtr: the wrapper set aside for it, else
    // the mapped one, without a reference. nativeGone tells that the native object was destroyed
    // while the script object waited for its finalizer.
    static Object* _wrapperOfFinalized(void* nativePtr, bool* nativeGone);
    // The native object is being destroyed: finalizers still to come for its condemned script
    // objects leave it alone.
    static void _nativeDestroyed(void* nativePtr);
    // The native references nativePtr's script objects hold, each given back by its finalizer: the
    // mapped wrapper's unless it is rooted (a singleton's, rooted from the start, holds none), and
    // one for each condemned wrapper still waiting for its finalizer.
    static unsigned int _referencesOn(void* nativePtr);

    std::string toString() const;
    // The script's own string conversion of the object; false, with the exception reported and
    // text cleared, when it throws.
    bool convertToString(std::string* text) const;
    JSObjectRef _getJSObject() const { return _obj; }
    Class* _getClass() const { return _cls; }
    // For a wrapper whose native object was replaced by one of another class: the bindings then
    // check calls against the new object's class.
    void _setClass(Class* cls) { _cls = cls; }
    // True when this wrapper was made for an instance of cls or of a class derived from it.
    bool isInstanceOf(const Class* cls) const;

    static void setContext(JSContextRef cx);

private:
    enum class Kind : uint8_t {
        Unknown = 0,
        Plain = 1,
        Array = 2,
        ArrayBuffer = 3,
        // 4 to 12: the typed arrays, Int8Array to Float64Array.
        FirstTypedArray = 4,
        LastTypedArray = 12,
    };

    Object(Class* cls, JSObjectRef obj, Kind kind);
    ~Object() override;

    static Object* wrapNew(JSObjectRef obj, Kind kind, JSValueRef exception);
    bool isCachedTypedArray() const;
    bool isEngineChanged(const char* operation) const;
    bool mayUnprotect() const;
    void watch();
    void unwatch();

    static JSContextRef s_cx;

    Class* _cls;
    JSObjectRef _obj;
    mutable void* _privateData;
    JSObjectFinalizeCallback _finalizeCb;
    // Set while this wrapper is the mapped one for its native pointer.
    const ::OpaqueJSWeak* _weak;
    uint32_t _rootCount;
    uint32_t _currentVMId;
    bool _isCleanup;
    // This wrapper holds one protection of its script object.
    bool _isProtected;
    mutable Kind _kind;
};

} // namespace se
