/*
 * Moves raw bytes between native code and script: builds array buffers and typed arrays from
 * native memory, and tells which binary type a wrapped object has and where its bytes lie.
 * Creation copies the caller's bytes into a heap block that the script machine then owns, and
 * wraps the result with an unknown kind. The type queries ask the machine and remember a positive
 * answer in _kind, which later calls read first. The data getters hand out the machine's own
 * memory, not a copy. All of it works in the shared context s_cx, which must be set beforehand.
 */
#include "scripting/script-engine/Object.h"

#include "core/base/Log.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <cstdlib>
#include <cstring>

namespace se {

namespace {

void report(JSValueRef exception)
{
    ScriptEngine::getInstance()->_clearException(exception);
}

// Must stay the counterpart of the allocation in copyBytes. The unused second argument is the
// context pointer, passed as null at creation.
void freeBytes(void* bytes, void*)
{
    std::free(bytes);
}

// A heap copy that the script machine takes over; never null, even for zero bytes.
void* copyBytes(const void* data, size_t byteLength)
{
    // calloc may return null for a size of zero, so at least one byte is requested and null is
    // left to mean that memory ran out. Zeroing gives defined contents when data is null but
    // byteLength is not zero.
    void* copy = std::calloc(byteLength > 0 ? byteLength : 1, 1);
    if (copy && data && byteLength > 0) {
        std::memcpy(copy, data, byteLength);
    }
    return copy;
}

// Indexed by Object::TypedArrayType; NONE and UINT8_CLAMPED are refused before the lookup.
const JSTypedArrayType kMachineTypes[] = {
    kJSTypedArrayTypeNone,        kJSTypedArrayTypeInt8Array,    kJSTypedArrayTypeInt16Array,
    kJSTypedArrayTypeInt32Array,  kJSTypedArrayTypeUint8Array,   kJSTypedArrayTypeUint8ClampedArray,
    kJSTypedArrayTypeUint16Array, kJSTypedArrayTypeUint32Array,  kJSTypedArrayTypeFloat32Array,
    kJSTypedArrayTypeFloat64Array,
};

} // namespace

Object* Object::createArrayBufferObject(const void* data, size_t byteLength)
{
    void* copy = copyBytes(data, byteLength);
    if (!copy) {
        return nullptr;
    }
    JSValueRef exception = nullptr;
    // The machine frees the copy when the buffer dies, or at once when this fails.
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(s_cx, copy, byteLength, freeBytes,
                                                                nullptr, &exception);
    return wrapNew(buffer, Kind::Unknown, exception);
}

// byteLength counts bytes, not elements: 12 bytes with INT16 make an array of six.
Object* Object::createTypedArray(TypedArrayType type, const void* data, size_t byteLength)
{
    if (type == TypedArrayType::NONE) {
        qf::log("Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!");
        return nullptr;
    }
    if (type == TypedArrayType::UINT8_CLAMPED) {
        qf::log("Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!");
        return nullptr;
    }
    const auto index = static_cast<size_t>(type);
    // The table ends at FLOAT64, index 9, so FLOAT16 (10) is turned away here instead of reading
    // past the end.
    if (index >= sizeof(kMachineTypes) / sizeof(kMachineTypes[0])) {
        return nullptr;
    }
    void* copy = copyBytes(data, byteLength);
    if (!copy) {
        return nullptr;
    }
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeTypedArrayWithBytesNoCopy(s_cx, kMachineTypes[index], copy, byteLength,
                                                              freeBytes, nullptr, &exception);
    return wrapNew(array, Kind::Unknown, exception);
}

// Relies on the typed array kinds being contiguous; Unknown and ArrayBuffer lie below the range.
bool Object::isCachedTypedArray() const
{
    return _kind >= Kind::FirstTypedArray && _kind <= Kind::LastTypedArray;
}

bool Object::isArrayBuffer() const
{
    if (_kind == Kind::ArrayBuffer) {
        return true;
    }
    JSValueRef exception = nullptr;
    const JSTypedArrayType type = JSValueGetTypedArrayType(s_cx, _obj, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    if (type != kJSTypedArrayTypeArrayBuffer) {
        return false;
    }
    // An object's type never changes, so a positive answer can be kept. A negative one or an
    // exception leaves _kind alone, and the next call asks the machine again.
    _kind = Kind::ArrayBuffer;
    return true;
}

bool Object::isTypedArray() const
{
    if (isCachedTypedArray()) {
        return true;
    }
    JSValueRef exception = nullptr;
    const JSTypedArrayType type = JSValueGetTypedArrayType(s_cx, _obj, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    if (type == kJSTypedArrayTypeNone || type == kJSTypedArrayTypeArrayBuffer) {
        return false;
    }
    // The nine element types up to Float64Array have a kind of their own; newer ones stay uncached.
    const unsigned kind = static_cast<unsigned>(type) + static_cast<unsigned>(Kind::FirstTypedArray);
    // Float64Array is 8 in the machine's order, giving 8 + 4 = 12, the last kind. The BigInt
    // arrays come out above that.
    if (kind <= static_cast<unsigned>(Kind::LastTypedArray)) {
        _kind = static_cast<Kind>(kind);
    }
    return true;
}

Object::TypedArrayType Object::getTypedArrayType() const
{
    if (isTypedArray()) {
        // A typed array without a cached kind has no matching TypedArrayType.
        if (!isCachedTypedArray()) {
            return TypedArrayType::NONE;
        }
        // The cached kinds follow the machine's order, which TypedArrayType also follows from INT8 on.
        const int offset = static_cast<int>(_kind) - static_cast<int>(Kind::FirstTypedArray);
        // For a Uint8Array the kind is 7, the offset 3, and 1 + 3 gives UINT8.
        return static_cast<TypedArrayType>(static_cast<int>(TypedArrayType::INT8) + offset);
    }
    // The interface gives a Float16Array no type of its own: it is the unnamed view whose elements take
    // two bytes each (a DataView's length counts bytes).
    JSValueRef exception = nullptr;
    size_t length = 0;
    size_t byteLength = 0;
    if (JSObjectGetTypedArrayBytesPtr(s_cx, _obj, &exception) && !exception) {
        length = JSObjectGetTypedArrayLength(s_cx, _obj, &exception);
    }
    if (length > 0 && !exception) {
        byteLength = JSObjectGetTypedArrayByteLength(s_cx, _obj, &exception);
    }
    if (exception) {
        report(exception);
        return TypedArrayType::NONE;
    }
    // Four half floats report length 4 and 8 bytes, so they match; a DataView over 8 bytes reports
    // 8 and 8, so it does not.
    return length > 0 && byteLength == 2 * length ? TypedArrayType::FLOAT16 : TypedArrayType::NONE;
}

bool Object::getTypedArrayData(uint8_t** ptr, size_t* length) const
{
    JSValueRef exception = nullptr;
    auto* bytes = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(s_cx, _obj, &exception));
    size_t offset = 0;
    size_t byteLength = 0;
    if (!exception && bytes) {
        // The bytes pointer marks the start of the backing buffer, so a view that begins 4 bytes
        // in needs its offset added. The length handed out is in bytes, whatever the element type.
        offset = JSObjectGetTypedArrayByteOffset(s_cx, _obj, &exception);
    }
    if (!exception && bytes) {
        byteLength = JSObjectGetTypedArrayByteLength(s_cx, _obj, &exception);
    }
    if (exception) {
        report(exception);
        return false;
    }
    if (!bytes) {
        *ptr = nullptr;
        *length = 0;
        return false;
    }
    *ptr = bytes + offset;
    *length = byteLength;
    return true;
}

bool Object::getArrayBufferData(uint8_t** ptr, size_t* length) const
{
    JSValueRef exception = nullptr;
    auto* bytes = static_cast<uint8_t*>(JSObjectGetArrayBufferBytesPtr(s_cx, _obj, &exception));
    size_t byteLength = 0;
    if (!exception && bytes) {
        byteLength = JSObjectGetArrayBufferByteLength(s_cx, _obj, &exception);
    }
    if (exception) {
        report(exception);
        return false;
    }
    // The outputs stay untouched on failure here, whereas getTypedArrayData clears them when there
    // are no bytes; read them only after a true result.
    if (!bytes) {
        return false;
    }
    *ptr = bytes;
    *length = byteLength;
    return true;
}

} // namespace se
