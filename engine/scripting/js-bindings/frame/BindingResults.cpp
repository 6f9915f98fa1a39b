#include "scripting/js-bindings/frame/BindingResults.h"

#include "core/events/Acceleration.h"
#include "renderer/GLProgram.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/NativeCall.h"
#include "scripting/script-engine/NumberRecord.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <algorithm>
#include <vector>

namespace jsb {

namespace {

// The singleton objects rooted in the current run of the machine, with that run's id (0 once the
// run is cleaned up: a new engine counts runs from 1 again), and the native references those of
// classes without a finalizer hold.
struct RootedSingletons {
    uint32_t vmId = 0;
    std::vector<se::Object*> objects;
    std::vector<qf::Ref*> references;
};

RootedSingletons& rootedSingletons()
{
    static RootedSingletons rooted;
    return rooted;
}

// The names Vec2_to_seval, Size_to_seval and Rect_to_seval give their records.
const char* const kVec2Names[] = {"x", "y"};
const char* const kSizeNames[] = {"width", "height"};
const char* const kRectNames[] = {"x", "y", "width", "height"};

} // namespace

JSObjectRef makeVec2Record(double x, double y)
{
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

bool convertNewObject(void* native, qf::Ref* ref, se::Class* cls, se::Value* out)
{
    if (!native) {
        out->setNull();
        return true;
    }
    se::Object* obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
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

// A script object of a class without a finalizer never gives back the native reference it took:
// for a singleton that would keep, say, the director alive half torn down after its own purge once
// the machine is gone. The machine's cleanup gives those references back instead.
void giveBackSingletonReferences()
{
    RootedSingletons& rooted = rootedSingletons();
    std::vector<qf::Ref*> references = std::move(rooted.references);
    rooted = RootedSingletons();
    for (qf::Ref* ref : references) {
        ref->release();
    }
}

void forgetRootedSingleton(const se::Object* obj)
{
    std::vector<se::Object*>& objects = rootedSingletons().objects;
    objects.erase(std::remove(objects.begin(), objects.end(), obj), objects.end());
}

void rootOnce(se::Object* obj, qf::Ref* native)
{
    if (!obj) {
        return;
    }
    RootedSingletons& rooted = rootedSingletons();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (rooted.vmId != engine->getVMId()) {
        rooted.vmId = engine->getVMId();
        rooted.objects.clear();
        rooted.references.clear();
        engine->addAfterCleanupHook(giveBackSingletonReferences);
    }
    if (std::find(rooted.objects.begin(), rooted.objects.end(), obj) != rooted.objects.end()) {
        return;
    }
    obj->root();
    rooted.objects.push_back(obj);
    const se::Class* cls = obj->_getClass();
    if (native && cls && cls->_getFinalizeCallback() == se::internal::defaultFinalize) {
        rooted.references.push_back(native);
    }
}

} // namespace jsb
