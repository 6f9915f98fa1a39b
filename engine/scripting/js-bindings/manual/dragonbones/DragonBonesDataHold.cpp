#include "scripting/js-bindings/manual/dragonbones/DragonBonesDataHold.h"

#include "dragonBones/runtime/model/SharedData.h"
#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/State.h"

#include <cstdint>
#include <unordered_map>

namespace jsb::dragonbones {

namespace {

struct Hold {
    dragonBones::SharedData* data;
    // The holding script object's wrapper, with one reference of the hold; null once collected.
    se::Object* wrapper;
    // Tells this hold from a later one on the same address, for the task its collection leaves.
    std::uint64_t serial;
};

// Keyed by the native pointer as script objects carry it.
std::unordered_map<const void*, Hold>& holds()
{
    static std::unordered_map<const void*, Hold> byNative;
    return byNative;
}

// Whether the data's script object took a hold on it.
bool takeHold(dragonBones::SharedData* data)
{
    static std::uint64_t serials = 0;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (holds().count(data) != 0 || engine == nullptr || !engine->isValid()) {
        return false;
    }
    se::Object* obj = native_conversion::findMappedObject(data);
    if (obj == nullptr || obj->getRootCount() == 0) {
        return false;
    }
    obj->unroot();
    obj->incRef();
    holds().emplace(data, Hold{data, obj, ++serials});
    data->addHold();
    return true;
}

// A factory took the object back: its script object, when still there, is rooted again.
void giveHoldBack(dragonBones::SharedData* data)
{
    const auto found = holds().find(data);
    if (found == holds().end()) {
        return;
    }
    const Hold hold = found->second;
    holds().erase(found);
    if (hold.wrapper != nullptr) {
        if (native_conversion::findMappedObject(data) == hold.wrapper) {
            hold.wrapper->root();
        }
        hold.wrapper->decRef();
    }
    data->removeHold();
}

void dropCollectedHold(const void* native, std::uint64_t serial)
{
    const auto found = holds().find(native);
    if (found == holds().end() || found->second.serial != serial) {
        return;
    }
    dragonBones::SharedData* data = found->second.data;
    holds().erase(found);
    data->removeHold();
}

} // namespace

void installReleaseHook()
{
    dragonBones::SharedData::setReleaseCallback([](dragonBones::SharedData* data, bool released) {
        if (released) {
            takeHold(data);
        } else {
            giveHoldBack(data);
        }
    });
}

void holdHandedOutForScript(dragonBones::SharedData* data)
{
    if (takeHold(data)) {
        data->removeHold();
    }
}

bool finalizeSharedData(se::State& s)
{
    const void* native = s.nativeThisObject();
    const auto found = holds().find(native);
    if (found == holds().end() || found->second.wrapper == nullptr || found->second.wrapper != s.thisObject()) {
        return true;
    }
    // The finalizer keeps its own reference until it ends.
    found->second.wrapper->decRef();
    found->second.wrapper = nullptr;
    const std::uint64_t serial = found->second.serial;
    CleanupTask::pushTaskToAutoReleasePool([native, serial] { dropCollectedHold(native, serial); });
    return true;
}

void forgetHold(dragonBones::BaseObject* object)
{
    const auto found = holds().find(object);
    if (found == holds().end()) {
        return;
    }
    if (found->second.wrapper != nullptr) {
        found->second.wrapper->decRef();
    }
    holds().erase(found);
}

void releaseHolds()
{
    std::unordered_map<const void*, Hold> all;
    all.swap(holds());
    for (const auto& entry : all) {
        if (entry.second.wrapper != nullptr) {
            entry.second.wrapper->decRef();
        }
    }
    for (const auto& entry : all) {
        entry.second.data->removeHold();
    }
}

} // namespace jsb::dragonbones
