#include "scripting/js-bindings/frame/BindingResults.h"

#include "core/events/Acceleration.h"
#include "renderer/GLProgram.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <algorithm>
#include <vector>

namespace jsb {

namespace {

// The singleton objects rooted in the current run of the machine, with that run's id.
struct RootedSingletons {
    uint32_t vmId = 0;
    std::vector<se::Object*> objects;
};

RootedSingletons& rootedSingletons()
{
    static RootedSingletons rooted;
    return rooted;
}

} // namespace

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

void rootOnce(se::Object* obj)
{
    if (!obj) {
        return;
    }
    RootedSingletons& rooted = rootedSingletons();
    const uint32_t vmId = se::ScriptEngine::getInstance()->getVMId();
    if (rooted.vmId != vmId) {
        rooted.vmId = vmId;
        rooted.objects.clear();
    }
    if (std::find(rooted.objects.begin(), rooted.objects.end(), obj) != rooted.objects.end()) {
        return;
    }
    obj->root();
    rooted.objects.push_back(obj);
}

} // namespace jsb
