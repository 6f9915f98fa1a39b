/*
 * Wraps JavaScriptCore objects for native code: makes them, reads, writes and calls them, and
 * decides how long they live. A wrapper given private data enters the native-pointer map and
 * watches its script object through a weak handle. When a look-up finds that script object
 * condemned, the wrapper moves from the map to a waiting list, where its finalizer finds it.
 * Rooting protects a script object from collection, while attaching one to another goes through
 * the tie book. The work runs on one shared context, set by setContext before use and nulled when
 * the engine has cleaned up.
 */
#include "scripting/script-engine/Object.h"

#include "core/base/Log.h"
#include "scripting/script-engine/ActionUpdateGuard.h"
#include "scripting/script-engine/Builtins.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/NativeTies.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/WeakHandle.h"

#include <unordered_map>

// Exported by the library without a public header (CMakeLists.txt checks that they link): the
// properties of a class instance that script cannot reach.
extern "C" bool JSObjectSetPrivateProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value);
extern "C" bool JSObjectDeletePrivateProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name);

namespace se {

JSContextRef Object::s_cx = nullptr;

namespace {

// Wrappers whose script objects the collector condemned while they were mapped, by native
// pointer, waiting for their finalizers. Holds no reference.
struct CondemnedWrapper {
    Object* wrapper;
    // Set by _nativeDestroyed; from then on the entry no longer counts as a reference of the
    // native object.
    bool nativeGone;
};

// A multimap, since one address can wait more than once: a native object whose wrapper was
// condemned may get a new one that is condemned too before the first finalizer has run.
std::unordered_multimap<void*, CondemnedWrapper>& condemnedWrappers()
{
    static std::unordered_multimap<void*, CondemnedWrapper> wrappers;
    return wrappers;
}

void report(JSValueRef exception)
{
    ScriptEngine::getInstance()->_clearException(exception);
}

// JSStringRef owner for one property name.
class PropertyName {
public:
    explicit PropertyName(const char* name) : _str(JSStringCreateWithUTF8CString(name)) {}
    ~PropertyName() { JSStringRelease(_str); }
    // A copy would release the same string twice.
    PropertyName(const PropertyName&) = delete;
    PropertyName& operator=(const PropertyName&) = delete;
    operator JSStringRef() const { return _str; }

private:
    JSStringRef _str;
};

} // namespace

// The VM id stored here binds the wrapper to the machine it was made on. A different id later
// tells isAlive, isInstanceOf, unroot and _cleanup that the script object belonged to an earlier
// machine.
Object::Object(Class* cls, JSObjectRef obj, Kind kind)
    : _cls(cls),
      _obj(obj),
      _privateData(nullptr),
      _finalizeCb(nullptr),
      _weak(nullptr),
      _rootCount(0),
      _currentVMId(ScriptEngine::getInstance()->getVMId()),
      _isCleanup(false),
      _isProtected(false),
      _kind(kind)
{
}

// The second unwatch matters when _cleanup returns early, because it ran before or the machine
// changed; otherwise the handle is already null and it does nothing.
Object::~Object()
{
    _cleanup(nullptr);
    unwatch();
}

void Object::watch()
{
    if (!_weak && s_cx && !ScriptEngine::getInstance()->isInCleanup()) {
        _weak = internal::createWeakHandle(s_cx, _obj);
    }
}

void Object::unwatch()
{
    if (_weak) {
        internal::releaseWeakHandle(s_cx, _weak);
        _weak = nullptr;
    }
}

// Without a weak handle the answer is false. That covers a wrapper that was never mapped and one
// that _condemn has already moved to the waiting list.
bool Object::_isCondemned() const
{
    return _weak && !internal::isWeakHandleLive(_weak);
}

// Frees the map's place for a new wrapper of the same native object, but keeps this one findable
// for its finalizer. The entry is erased only while it still names this wrapper, so a newer
// mapping survives.
void Object::_condemn(void* nativePtr, Object* wrapper)
{
    auto it = NativePtrToObjectMap::findAny(nativePtr);
    if (it != NativePtrToObjectMap::end() && it->second == wrapper) {
        NativePtrToObjectMap::erase(it);
    }
    wrapper->unwatch();
    condemnedWrappers().emplace(nativePtr, CondemnedWrapper{wrapper, false});
}

// The waiting list is asked before the map: after a condemnation the map may already name a newer
// wrapper for the same address, whose script object is not the one being finalized. An entry is
// removed as it is handed out. The map answers when the script object was collected before any
// look-up noticed, and its entry stays in place.
Object* Object::_wrapperOfFinalized(void* nativePtr, bool* nativeGone)
{
    *nativeGone = false;
    auto& condemned = condemnedWrappers();
    auto found = condemned.find(nativePtr);
    if (found != condemned.end()) {
        Object* wrapper = found->second.wrapper;
        *nativeGone = found->second.nativeGone;
        condemned.erase(found);
        return wrapper;
    }
    auto it = NativePtrToObjectMap::findAny(nativePtr);
    return it == NativePtrToObjectMap::end() ? nullptr : it->second;
}

// Marks the entries instead of erasing them: their finalizers are still to come and must learn
// that the native object is gone.
void Object::_nativeDestroyed(void* nativePtr)
{
    auto range = condemnedWrappers().equal_range(nativePtr);
    for (auto it = range.first; it != range.second; ++it) {
        it->second.nativeGone = true;
    }
}

// Counts the mapped wrapper unless it is rooted, since a rooted one stands for an object owned
// elsewhere and holds no reference, and each waiting entry whose native object still exists. An
// unrooted mapped wrapper with two waiting entries, one of them marked gone, gives 1 + 1 = 2.
// Using findAny keeps the count from moving a condemned wrapper.
unsigned int Object::_referencesOn(void* nativePtr)
{
    auto mapped = NativePtrToObjectMap::findAny(nativePtr);
    unsigned int count = mapped != NativePtrToObjectMap::end() && mapped->second->getRootCount() == 0 ? 1 : 0;
    const auto range = condemnedWrappers().equal_range(nativePtr);
    for (auto it = range.first; it != range.second; ++it) {
        if (!it->second.nativeGone) {
            ++count;
        }
    }
    return count;
}

// Takes the machine's result unchecked: an exception is reported and gives null, and so does a
// missing object. The wrapper gets no class, so isInstanceOf is false for it.
Object* Object::wrapNew(JSObjectRef obj, Kind kind, JSValueRef exception)
{
    if (exception) {
        report(exception);
        return nullptr;
    }
    if (!obj) {
        return nullptr;
    }
    return new Object(nullptr, obj, kind);
}

Object* Object::createPlainObject()
{
    return wrapNew(JSObjectMake(s_cx, nullptr, nullptr), Kind::Plain, nullptr);
}

// The array starts empty whatever size is asked for and grows as setArrayElement writes to it.
Object* Object::createArrayObject(size_t)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(s_cx, 0, nullptr, &exception);
    return wrapNew(array, Kind::Array, exception);
}

Object* Object::createJSONObject(const std::string& jsonText)
{
    JSStringRef text = JSStringCreateWithUTF8CString(jsonText.c_str());
    // Invalid text gives null here without an exception, so a failed parse is not reported.
    JSValueRef parsed = JSValueMakeFromJSONString(s_cx, text);
    JSStringRelease(text);
    // A text that parses to a number or a string is no object either.
    if (!parsed || !JSValueIsObject(s_cx, parsed)) {
        return nullptr;
    }
    return wrapNew(JSValueToObject(s_cx, parsed, nullptr), Kind::Plain, nullptr);
}

Object* Object::createObjectWithClass(Class* cls)
{
    JSObjectRef obj = cls ? cls->_createJSObjectWithClass() : nullptr;
    return obj ? _createJSObject(cls, obj) : nullptr;
}

Object* Object::_createJSObject(Class* cls, JSObjectRef obj)
{
    return new Object(cls, obj, Kind::Unknown);
}

// Finding a condemned wrapper changes the map: the wrapper goes to the waiting list and the answer
// is the same as for an unmapped pointer, so the caller makes a new one. Code that must see the
// entry as it stands uses findAny.
NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::find(void* nativeObj)
{
    auto it = findAny(nativeObj);
    if (it != end() && it->second->_isCondemned()) {
        Object::_condemn(nativeObj, it->second);
        return end();
    }
    return it;
}

// The wrapper comes with an added reference, which the caller gives back with decRef.
Object* Object::getObjectWithPtr(void* nativePtr)
{
    auto it = NativePtrToObjectMap::find(nativePtr);
    if (it == NativePtrToObjectMap::end()) {
        return nullptr;
    }
    it->second->incRef();
    return it->second;
}

// When scriptThis is the mapped script object, the running call is using it, so the condemned
// check is skipped. In the other cases getObjectWithPtr decides and may answer null. A wrapper
// returned either way carries a reference for the caller.
Object* Object::_mappedWrapperOf(void* nativePtr, JSObjectRef scriptThis)
{
    auto it = NativePtrToObjectMap::findAny(nativePtr);
    if (it == NativePtrToObjectMap::end()) {
        return nullptr;
    }
    if (!scriptThis || it->second->_obj != scriptThis) {
        return getObjectWithPtr(nativePtr);
    }
    it->second->incRef();
    return it->second;
}

// Answers only when scriptThis is the very object mapped for nativePtr, and takes no reference.
const Class* Object::_classOfCallThis(void* nativePtr, JSObjectRef scriptThis)
{
    Object** mapped = NativePtrToObjectMap::findValue(nativePtr);
    return mapped && scriptThis && (*mapped)->_obj == scriptThis ? (*mapped)->_cls : nullptr;
}

bool Object::getProperty(const char* name, Value* data)
{
    bool threw = false;
    return readProperty(name, data, true, &threw);
}

// A throw gives false with threw set and leaves data alone. A missing property gives false with
// data undefined, and one that exists with the value undefined gives true: for {a: undefined},
// reading a returns true and reading b returns false.
bool Object::readProperty(const char* name, Value* data, bool reportThrown, bool* threw)
{
    PropertyName jsName(name);
    JSValueRef exception = nullptr;
    JSValueRef jsValue = JSObjectGetProperty(s_cx, _obj, jsName, &exception);
    *threw = exception != nullptr;
    if (exception || !jsValue) {
        if (reportThrown) {
            report(exception);
        }
        return false;
    }
    // Only an undefined result leaves open whether the property exists at all.
    if (JSValueIsUndefined(s_cx, jsValue)) {
        // JSObjectHasProperty has no exception argument, so a throw from, say, a proxy's trap has
        // to be fetched separately.
        const bool exists = JSObjectHasProperty(s_cx, _obj, jsName);
        // What the look-up left pending.
        JSValueRef pending = internal::takePendingException(s_cx);
        if (pending) {
            *threw = true;
            if (reportThrown) {
                report(pending);
            }
            return false;
        }
        data->setUndefined();
        return exists;
    }
    internal::jsToSeValue(s_cx, jsValue, data);
    return true;
}

bool Object::setProperty(const char* name, const Value& data)
{
    PropertyName jsName(name);
    JSValueRef jsValue = nullptr;
    internal::seToJsValue(s_cx, data, &jsValue);
    JSValueRef exception = nullptr;
    JSObjectSetProperty(s_cx, _obj, jsName, jsValue, kJSPropertyAttributeNone, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    return true;
}

// The machine accepts private properties only on class instances. For another object the value
// goes to the holder that carries its private data; without a holder the result is false.
bool Object::setHiddenProperty(const char* name, const Value& value)
{
    PropertyName jsName(name);
    JSValueRef jsValue = nullptr;
    internal::seToJsValue(s_cx, value, &jsValue);
    if (JSObjectSetPrivateProperty(s_cx, _obj, jsName, jsValue)) {
        return true;
    }
    JSObjectRef holder = internal::privateDataHolderOf(s_cx, _obj);
    return holder && JSObjectSetPrivateProperty(s_cx, holder, jsName, jsValue);
}

// Looks in the same two places as setHiddenProperty, in the same order.
bool Object::deleteHiddenProperty(const char* name)
{
    PropertyName jsName(name);
    if (JSObjectDeletePrivateProperty(s_cx, _obj, jsName)) {
        return true;
    }
    JSObjectRef holder = internal::privateDataHolderOf(s_cx, _obj);
    return holder && JSObjectDeletePrivateProperty(s_cx, holder, jsName);
}

bool Object::defineProperty(const char* name, JSObjectCallAsFunctionCallback getter,
                            JSObjectCallAsFunctionCallback setter)
{
    return internal::defineAccessorProperty(this, name, getter, setter);
}

bool Object::defineFunction(const char* name, JSObjectCallAsFunctionCallback func)
{
    PropertyName jsName(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(s_cx, jsName, func);
    JSValueRef exception = nullptr;
    JSObjectSetProperty(s_cx, _obj, jsName, function, kJSPropertyAttributeNone, &exception);
    if (exception) {
        report(exception);
    }
    return true;
}

// Appends to keys, so earlier content stays. JSObjectCopyPropertyNames has no exception argument,
// so a throw is asked for right after it; keys is then untouched and any name array is still
// released.
bool Object::getAllKeys(std::vector<std::string>* keys) const
{
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(s_cx, _obj);
    if (internal::reportPendingException(s_cx) || !names) {
        if (names) {
            JSPropertyNameArrayRelease(names);
        }
        return false;
    }
    const size_t count = JSPropertyNameArrayGetCount(names);
    keys->reserve(keys->size() + count);
    for (size_t i = 0; i < count; ++i) {
        std::string key;
        internal::jsStringToStdString(s_cx, JSPropertyNameArrayGetNameAtIndex(names, i), &key);
        keys->push_back(std::move(key));
    }
    JSPropertyNameArrayRelease(names);
    return true;
}

bool Object::isFunction() const
{
    return JSObjectIsFunction(s_cx, _obj);
}

// Starts nothing once termination is requested. A null thisObject makes the global object this.
// rval is written only for a result other than undefined, so a caller that reads it afterwards
// must set it beforehand.
bool Object::call(const ValueArray& args, Object* thisObject, Value* rval)
{
    if (ScriptEngine::isTerminationRequested()) {
        return false;
    }
    internal::JsArgs jsArgs(s_cx, args);
    JSObjectRef jsThis = thisObject ? thisObject->_obj : nullptr;
    JSValueRef exception = nullptr;
    JSValueRef result = nullptr;
    {
        // The entry spans the call alone and ends before the exception is reported or the result
        // converted.
        const ScriptEntry entry;
        result = JSObjectCallAsFunction(s_cx, _obj, jsThis, jsArgs.size(), jsArgs.data(), &exception);
    }
    if (exception) {
        report(exception);
        return false;
    }
    if (rval && result && !JSValueIsUndefined(s_cx, result)) {
        internal::jsToSeValue(s_cx, result, rval);
    }
    return true;
}

// A throw is not reported: the text then stays empty and the answer is false, as it is for an
// object that is no function.
bool Object::isNativeFunction() const
{
    JSObjectRef toString = builtins::getObject(builtins::Builtin::FunctionToString);
    if (!toString || !isFunction()) {
        return false;
    }
    // The machine's own text of the function: a game's Function.prototype.toString is never asked.
    JSValueRef exception = nullptr;
    JSValueRef text = JSObjectCallAsFunction(s_cx, toString, _obj, 0, nullptr, &exception);
    std::string source;
    if (!exception && text) {
        internal::forceConvertJsValueToStdString(s_cx, text, &source);
    }
    return source.find("[native code]") != std::string::npos;
}

bool Object::isArray() const
{
    // The kind settles it for arrays made by createArrayObject; for others the machine is asked.
    return _kind == Kind::Array || JSValueIsArray(s_cx, _obj);
}

// Reads length as script would, so array-like objects answer too, and both the read and the
// conversion to a number may run script and throw.
bool Object::getArrayLength(uint32_t* length) const
{
    PropertyName jsName("length");
    JSValueRef exception = nullptr;
    JSValueRef jsLength = JSObjectGetProperty(s_cx, _obj, jsName, &exception);
    double number = 0;
    if (!exception) {
        number = JSValueToNumber(s_cx, jsLength, &exception);
    }
    if (exception) {
        report(exception);
        *length = 0;
        return false;
    }
    *length = Value(number).toUint32();
    return true;
}

// An index past the end is no failure: the element reads as undefined and the result is true.
bool Object::getArrayElement(uint32_t index, Value* data) const
{
    JSValueRef exception = nullptr;
    JSValueRef element = JSObjectGetPropertyAtIndex(s_cx, _obj, index, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    internal::jsToSeValue(s_cx, element, data);
    return true;
}

bool Object::setArrayElement(uint32_t index, const Value& data)
{
    JSValueRef jsValue = nullptr;
    internal::seToJsValue(s_cx, data, &jsValue);
    JSValueRef exception = nullptr;
    JSObjectSetPropertyAtIndex(s_cx, _obj, index, jsValue, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    return true;
}

// Null clears the pointer, and a different pointer first takes the old one's mapping away. If the
// script object cannot store the new pointer, the wrapper stays unmapped.
void Object::setPrivateData(void* data)
{
    if (!data) {
        clearPrivateData();
        return;
    }
    if (_privateData && _privateData != data) {
        clearPrivateData();
    }
    // A callback given through _setFinalizeCallback goes before the class's own, so it must be set
    // before this runs.
    JSObjectFinalizeCallback finalizeCb = _finalizeCb;
    if (!finalizeCb && _cls) {
        finalizeCb = _cls->_getFinalizeCallback();
    }
    if (!internal::setPrivateDataOfObject(_obj, data, finalizeCb)) {
        return;
    }
    NativePtrToObjectMap::emplace(data, this);
    // A stepping action looks its new script object up again.
    ActionUpdateGuard::forget(data);
    _privateData = data;
    // Another wrapper may hold the entry for this pointer; this one then carries the pointer but
    // is neither watched nor tied. Watching comes before wrapperMapped, because attaching ties
    // runs script, which may collect, and a condemned script object must be recognisable by then.
    auto it = NativePtrToObjectMap::findAny(data);
    if (it != NativePtrToObjectMap::end() && it->second == this) {
        watch();
        ties::wrapperMapped(data, this);
    }
}

// Caches the pointer on first request, which a wrapper made around an existing script object
// relies on. This does not enter the wrapper in the map; setPrivateData does.
void* Object::getPrivateData() const
{
    if (!_privateData) {
        _privateData = internal::getPrivateDataOfObject(s_cx, _obj);
    }
    return _privateData;
}

void Object::clearPrivateData()
{
    if (!_privateData) {
        return;
    }
    // This look-up may itself move the wrapper to the waiting list when its script object is
    // condemned; nothing is then left to erase.
    auto it = NativePtrToObjectMap::find(_privateData);
    // Another wrapper may own the entry for this pointer: leave it to that wrapper.
    if (it != NativePtrToObjectMap::end() && it->second == this) {
        NativePtrToObjectMap::erase(it);
    }
    unwatch();
    internal::clearPrivateDataOfObject(_obj);
    _privateData = nullptr;
}

void Object::_setFinalizeCallback(JSObjectFinalizeCallback finalizeCb)
{
    _finalizeCb = finalizeCb;
}

// True after a restart: with a stored id of 1 and an engine id of 2, the script object went with
// the first machine and must not be unprotected in the second one's context.
bool Object::isEngineChanged(const char* operation) const
{
    const uint32_t engineVMId = ScriptEngine::getInstance()->getVMId();
    if (engineVMId == _currentVMId) {
        return false;
    }
    qf::log("Object::%s, ScriptEngine was initialized again, ignore cleanup work, oldVMId: %u, newVMId: %u",
            operation, _currentVMId, engineVMId);
    return true;
}

// JavaScriptCore forbids finalizers to make calls that may allocate or collect, so unprotecting is
// skipped during a collection.
bool Object::mayUnprotect() const
{
    const ScriptEngine* engine = ScriptEngine::getInstance();
    // Without a context (between cleanup and the next start) there is nothing left to unprotect.
    return s_cx && !engine->isInCleanup() && !engine->isGarbageCollecting();
}

// Roots nest: after two roots and one unroot the count is 1 and the protection stands. The count
// also rises when a condemned script object could not be protected, so each root still needs its
// unroot.
void Object::root()
{
    if (_rootCount == 0 && !_isProtected && isAlive()) {
        _isProtected = internal::protectIfLive(s_cx, _obj, _weak);
    }
    ++_rootCount;
}

void Object::unroot()
{
    if (_rootCount == 0) {
        return;
    }
    if (--_rootCount > 0) {
        return;
    }
    if (isEngineChanged("unroot")) {
        return;
    }
    // If unprotecting is not allowed now, _isProtected stays set: a later root does not protect a
    // second time, and _cleanup can still undo the protection.
    if (_isProtected && mayUnprotect()) {
        JSValueUnprotect(s_cx, _obj);
        _isProtected = false;
    }
}

// Goes to the tie book, which the collector traces, instead of protecting the child: a child that
// refers back to this object does not keep it alive.
bool Object::attachObject(Object* child, TieReason reason)
{
    return tiebook::tie(this, child, reason);
}

bool Object::detachObject(Object* child, TieReason reason)
{
    return tiebook::untie(this, child, reason);
}

// Runs once; the flag is set before the machine check, so a wrapper of an earlier machine counts
// as done too. Clearing the root count turns later unroot calls into no-ops.
void Object::_cleanup(void* nativeObject)
{
    if (_isCleanup) {
        return;
    }
    _isCleanup = true;
    if (isEngineChanged("_cleanup")) {
        return;
    }
    if (_privateData) {
        // The cached pointer stands in for a missing argument: the script object may be gone.
        void* mapped = nativeObject ? nativeObject : _privateData;
        // findAny matters here: find would put a condemned wrapper on the waiting list while it is
        // being destroyed, leaving a dangling pointer there.
        auto it = NativePtrToObjectMap::findAny(mapped);
        if (it != NativePtrToObjectMap::end() && it->second == this) {
            NativePtrToObjectMap::erase(it);
        }
    }
    unwatch();
    _rootCount = 0;
    if (_isProtected && mayUnprotect()) {
        JSValueUnprotect(s_cx, _obj);
        _isProtected = false;
    }
}

// Tells whether the wrapper belongs to the current machine and has not been cleaned up, not
// whether its script object is condemned.
bool Object::isAlive() const
{
    return !_isCleanup && s_cx && _currentVMId == ScriptEngine::getInstance()->getVMId();
}

void Object::cleanup()
{
    // Weak handles go before the context that owns them.
    for (const auto& entry : NativePtrToObjectMap::instance()) {
        entry.second->unwatch();
    }
    // The wrappers are let go after the engine's clean-up, so that finalizers running during it
    // can still find them.
    ScriptEngine::getInstance()->addAfterCleanupHook([]() {
        for (const auto& entry : NativePtrToObjectMap::instance()) {
            Object* wrapper = entry.second;
            // Set before decRef: if that destroys the wrapper, its _cleanup returns at once and
            // does not erase from the map this loop is walking.
            wrapper->_isCleanup = true;
            wrapper->decRef();
        }
        NativePtrToObjectMap::clear();
        // Moved out first, so that nothing a decRef sets off can change the list being walked.
        auto condemned = std::move(condemnedWrappers());
        condemnedWrappers().clear();
        for (const auto& entry : condemned) {
            entry.second.wrapper->_isCleanup = true;
            entry.second.wrapper->decRef();
        }
        NonRefNativePtrCreatedByCtorMap::clear();
        s_cx = nullptr;
    });
}

// Plain objects get a fixed text without running a toString defined by script; convertToString
// does ask the object.
std::string Object::toString() const
{
    if (isFunction() || isArray() || isTypedArray()) {
        std::string text;
        internal::forceConvertJsValueToStdString(s_cx, _obj, &text);
        return text;
    }
    if (isArrayBuffer()) {
        return "[object ArrayBuffer]";
    }
    return "[object Object]";
}

// The conversion may run script and throw; text is emptied first, so a failure leaves it empty.
bool Object::convertToString(std::string* text) const
{
    text->clear();
    JSValueRef exception = nullptr;
    JSStringRef jsStr = JSValueToStringCopy(s_cx, _obj, &exception);
    if (exception || !jsStr) {
        if (jsStr) {
            JSStringRelease(jsStr);
        }
        report(exception);
        return false;
    }
    internal::jsStringToStdString(s_cx, jsStr, text);
    JSStringRelease(jsStr);
    return true;
}

bool Object::isInstanceOf(const Class* cls) const
{
    // A wrapper from an earlier machine points at classes that are gone.
    if (!_cls || !cls || _currentVMId != ScriptEngine::getInstance()->getVMId()) {
        return false;
    }
    return _cls->isSameOrSubclassOf(cls);
}

void Object::setContext(JSContextRef cx)
{
    s_cx = cx;
}

} // namespace se
