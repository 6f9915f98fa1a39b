/*
 * Builds the results that need more than one conversion call: number records, records that arrive
 * by pointer, and script objects for newly created native ones.
 */
#include "scripting/js-bindings/frame/BindingResults.h"

#include "core/events/Acceleration.h"
#include "renderer/GLProgram.h"
#include "scripting/script-engine/NumberRecord.h"
#include "scripting/script-engine/Object.h"

namespace jsb {

namespace {

// The names Vec2_to_seval, Size_to_seval and Rect_to_seval give their records.
const char* const kVec2Names[] = {"x", "y"};
const char* const kSizeNames[] = {"width", "height"};
const char* const kRectNames[] = {"x", "y", "width", "height"};

} // namespace

JSObjectRef makeVec2Record(double x, double y)
{
    // The shape is built on the first call and reused; numbers match names by position, so both
    // arrays must keep one order.
    static const se::NumberRecordShape shape(kVec2Names);
    const double numbers[] = {x, y};
    return shape.make(numbers);
}

JSObjectRef makeSizeRecord(double width, double height)
{
    static const se::NumberRecordShape shape(kSizeNames);
    const double numbers[] = {width, height};
    return shape.make(numbers);
}

JSObjectRef makeRectRecord(const qf::Rect& rect)
{
    static const se::NumberRecordShape shape(kRectNames);
    const double numbers[] = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    return shape.make(numbers);
}

bool ResultConverter<qf::Acceleration*>::convert(const qf::Acceleration* v, se::Value* out)
{
    // A null pointer is a valid result, so it converts to null and succeeds.
    if (!v) {
        out->setNull();
        return true;
    }
    return Acceleration_to_seval(*v, out);
}

bool ResultConverter<qf::Uniform*>::convert(const qf::Uniform* v, se::Value* out)
{
    if (!v) {
        out->setNull();
        return true;
    }
    return uniform_to_seval(*v, out);
}

// The object comes in twice because native is stored as the private data while ref is the base
// that counts references.
bool convertNewObject(void* native, qf::Ref* ref, se::Class* cls, se::Value* out)
{
    if (!native) {
        out->setNull();
        return true;
    }
    se::Object* obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    // Checked before the retain, so a missing class or a failed creation leaves the native
    // reference count as it was.
    if (!obj) {
        out->setNull();
        return false;
    }
    // The wrapper's own reference and the retain below belong to the script object.
    ref->retain();
    out->setObject(obj, true);
    obj->setPrivateData(native);
    return true;
}

} // namespace jsb
