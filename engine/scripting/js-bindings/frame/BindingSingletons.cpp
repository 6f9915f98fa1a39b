#include "scripting/js-bindings/frame/BindingSingletons.h"

#include "core/base/InstanceWatch.h"
#include "core/base/Ref.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/NativeCall.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/PointerTable.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <vector>

namespace jsb {

namespace {

// The singleton objects rooted in the current run of the machine, with that run's id (0 once the
// run is cleaned up: a new engine counts runs from 1 again), and the native references those of
// classes without a finalizer hold.
struct RootedSingletons {
    uint32_t vmId = 0;
    se::detail::PointerTable<bool> objects;
    std::vector<qf::Ref*> references;
};

RootedSingletons& rootedSingletons()
{
    static RootedSingletons rooted;
    return rooted;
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

// The engine reports a singleton that is not counted gone, before it is deleted: its script object,
// if any, must never reach it again, nor keep a later one made at the same address from being
// rooted.
void letGoOfInstance(void* native)
{
    if (se::Object* obj = native_conversion::findMappedObject(native)) {
        obj->clearPrivateData();
        auto& objects = rootedSingletons().objects;
        const auto rooted = objects.find(obj);
        if (rooted != objects.end()) {
            objects.erase(rooted);
            obj->unroot();
        }
        // Without its native object the script object's finalizer no longer finds this wrapper:
        // give back the creation reference the finalizer would have dropped.
        obj->decRef();
    }
    // A condemned script object's finalizer still comes, with this pointer: it must not use it.
    se::Object::_nativeDestroyed(native);
}

} // namespace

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
    if (rooted.objects.findValue(obj)) {
        return;
    }
    obj->root();
    rooted.objects.emplace(obj, true);
    const se::Class* cls = obj->_getClass();
    if (native && cls && cls->_getFinalizeCallback() == se::internal::defaultFinalize) {
        rooted.references.push_back(native);
    }
}

JSObjectRef rootedSingletonObject(void* native)
{
    // Rooted for the run, so never condemned: no second look is needed, as it is for other objects.
    se::Object** mapped = se::NativePtrToObjectMap::findValue(native);
    RootedSingletons& rooted = rootedSingletons();
    if (!mapped || !rooted.objects.findValue(*mapped) || rooted.vmId != se::ScriptEngine::getInstance()->getVMId()) {
        return nullptr;
    }
    return (*mapped)->_getJSObject();
}

void rootUntilGone(se::Object* obj)
{
    static const bool watching = (qf::setInstanceGoneHook(letGoOfInstance), true);
    (void)watching;
    rootOnce(obj, nullptr);
}

} // namespace jsb
