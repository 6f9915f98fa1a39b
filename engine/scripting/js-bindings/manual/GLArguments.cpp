/*
 * Turns script values into the C++ arguments of GL calls and reports the calls that cannot be
 * made. The call template converts each argument through a convert function here, and a false from
 * any of them ends in reportArgumentFailure instead of the GL call. Lists end up in an ArrayData,
 * which either owns a malloc copy of a script array or points into a typed array's own storage.
 * That ownership flag decides what the destructor and move assignment free.
 */
#include "scripting/js-bindings/manual/GLArguments.h"

#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/Object.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace jsb::gl {

namespace {

// No GL call takes more 32-bit values than this from one list (uniform arrays are far smaller); a
// longer script array is refused before it is copied, so a huge sparse length costs nothing.
constexpr uint32_t kMaxListElements = 1u << 20;

// Adds no newline, since fputs writes the text as it stands. The flush gets it out of the buffer
// even if the process dies soon after.
void printFlushed(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// An element that cannot be read, or is neither number nor boolean, counts as 0.
template <typename Element>
Element listElement(const se::Value& element)
{
    if (element.isBoolean()) {
        return element.toBoolean() ? 1 : 0;
    }
    if (!element.isNumber()) {
        return 0;
    }
    if constexpr (std::is_same<Element, GLfloat>::value) {
        return element.toFloat();
    } else {
        return element.toInt32();
    }
}

// Fills *out from an array or typed array of Element. On false, *out keeps what it held, because
// adopt and borrow are reached only after every check has passed.
template <typename Element>
bool readList(const se::Value& v, ArrayData* out)
{
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    if (obj->isArray()) {
        uint32_t length = 0;
        if (!obj->getArrayLength(&length) || length == 0 || length > kMaxListElements) {
            printFlushed("Failed to get array data");
            return false;
        }
        // Must come from malloc, because ArrayData releases an owned buffer with free.
        auto* buffer = static_cast<Element*>(std::malloc(static_cast<size_t>(length) * sizeof(Element)));
        if (!buffer) {
            printFlushed("Failed to get array data");
            return false;
        }
        se::Value element;
        for (uint32_t i = 0; i < length; ++i) {
            // The same element value is reused for each read, so a failed read stores 0 rather
            // than the value left by the previous index.
            buffer[i] = obj->getArrayElement(i, &element) ? listElement<Element>(element) : 0;
        }
        out->adopt(buffer, length);
        return true;
    }
    if (obj->isTypedArray()) {
        uint8_t* bytes = nullptr;
        size_t byteLength = 0;
        if (!obj->getTypedArrayData(&bytes, &byteLength) || byteLength == 0) {
            printFlushed("Failed to get typed array data");
            return false;
        }
        // The bytes are taken as they lie, with no conversion per element. The division drops a
        // remainder: 10 bytes give a count of 2.
        out->borrow(bytes, static_cast<uint32_t>(byteLength / sizeof(Element)));
        return true;
    }
    return false;
}

void reportFailure(const Site& site, Reason reason, const char* what)
{
    if (reason == Reason::Named) {
        const std::string named = std::string(site.name) + ": " + what;
        reportConversionFailure(site, named.c_str());
    } else {
        reportConversionFailure(site, what);
    }
}

} // namespace

ArrayData::~ArrayData()
{
    if (_owned) {
        std::free(_data);
    }
}

// Clearing the source's ownership leaves one record to free the buffer.
ArrayData::ArrayData(ArrayData&& other) noexcept : _data(other._data), _count(other._count), _owned(other._owned)
{
    other._data = nullptr;
    other._owned = false;
}

ArrayData& ArrayData::operator=(ArrayData&& other) noexcept
{
    // Without this test a self-assignment would free its own buffer and then go on pointing at it.
    if (this != &other) {
        if (_owned) {
            std::free(_data);
        }
        _data = other._data;
        _count = other._count;
        _owned = other._owned;
        other._data = nullptr;
        other._owned = false;
    }
    return *this;
}

// Assigning an empty record first frees any buffer still owned from an earlier fill.
void ArrayData::adopt(void* buffer, uint32_t count)
{
    *this = ArrayData();
    _data = buffer;
    _count = count;
    _owned = true;
}

// The reset also leaves _owned false, so the borrowed memory is never freed here and has to
// outlive its use.
void ArrayData::borrow(void* data, uint32_t count)
{
    *this = ArrayData();
    _data = data;
    _count = count;
}

bool Arg<GLuint>::convert(const se::Value& v, GLuint* out)
{
    return seval_to_uint32(v, out);
}

bool Arg<GLint>::convert(const se::Value& v, GLint* out)
{
    return seval_to_int32(v, out);
}

bool Arg<GLfloat>::convert(const se::Value& v, GLfloat* out)
{
    if (v.isBoolean()) {
        *out = v.toBoolean() ? 1.0f : 0.0f;
        return true;
    }
    return seval_to_float(v, out);
}

bool Arg<GLboolean>::convert(const se::Value& v, GLboolean* out)
{
    // Starts at 0 so that *out gets a defined value even when the conversion fails without
    // writing. The mask keeps the low byte: 258 becomes 2.
    uint16_t number = 0;
    const bool ok = seval_to_uint16(v, &number);
    *out = static_cast<GLboolean>(number & 0xff);
    return ok;
}

bool Arg<std::string>::convert(const se::Value& v, std::string* out)
{
    return seval_to_std_string(v, out);
}

bool Arg<TypedArray>::convert(const se::Value& v, TypedArray* out)
{
    // The object test has to come first, as toObject is meant for objects alone.
    if (!v.isObject() || !v.toObject()->isTypedArray()) {
        return false;
    }
    uint8_t* bytes = nullptr;
    size_t byteLength = 0;
    // GL sizes are 32-bit: a larger array is refused rather than cut short.
    if (!v.toObject()->getTypedArrayData(&bytes, &byteLength) || byteLength == 0 || !bytes
        || byteLength > UINT32_MAX) {
        return false;
    }
    out->bytes = bytes;
    out->byteLength = static_cast<uint32_t>(byteLength);
    return true;
}

bool Arg<FloatList>::convert(const se::Value& v, FloatList* out)
{
    return readList<GLfloat>(v, out);
}

bool Arg<IntList>::convert(const se::Value& v, IntList* out)
{
    return readList<GLint>(v, out);
}

// Returns false in every case, so that call can return the result directly as its own failure.
bool reportCountFailure(const Site& site, Reason reason)
{
    reportFailure(site, reason, "Invalid number of arguments");
    return false;
}

bool reportArgumentFailure(const Site& site, Reason reason)
{
    reportFailure(site, reason, "Error processing arguments");
    return false;
}

} // namespace jsb::gl
