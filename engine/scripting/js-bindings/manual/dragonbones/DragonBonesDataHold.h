#pragma once

// Skeleton data and atlases that every factory let go of without disposing them live for as long as
// script can reach them, and no longer: their script object, rooted while a factory holds them, is
// then left to the collector and holds the native object (SharedData::addHold) until it is
// collected; an object a factory takes back has its script object rooted again. Data that no script
// object stands for goes as soon as no armature uses it. Data a parse from script hands out (parsed
// again under a name in use) is its script object's alike from the start. Main thread only.

#include "dragonBones/runtime/model/SharedData.h"
#include "scripting/script-engine/NativeConversions.h"

namespace se {
class State;
}

namespace jsb::dragonbones {

// The script object's hold replaces the caller's on data a factory handed out.
void holdHandedOutForScript(dragonBones::SharedData* data);

// What a parse called from script returns: data the factory handed out gets its script object now,
// which holds it from then on.
template <class Data>
Data* handedToScript(Data* data)
{
    se::Value value;
    if (data != nullptr && data->isReleased() && native_ptr_to_rooted_seval(data, &value)) {
        holdHandedOutForScript(data);
    }
    return data;
}

// Hands the release callback to the runtime; every start of the script engine does it again.
void installReleaseHook();
// The finalizer step of the skeleton data and atlas classes: a collected script object's hold goes
// at the end of the frame (data let go inside a finalizer would free engine objects there).
bool finalizeSharedData(se::State& s);
// The pool took the object back: a hold on it is void.
void forgetHold(dragonBones::BaseObject* object);
// The script engine ends, and every held object's script object with it: every hold goes.
void releaseHolds();

} // namespace jsb::dragonbones
