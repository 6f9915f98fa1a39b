#pragma once

// Skeleton data and atlases that every factory let go of without disposing them live for as long as
// script can reach them, and no longer: their script object, rooted while a factory holds them, is
// then left to the collector and holds the native object (SharedData::addHold) until it is
// collected; an object a factory takes back has its script object rooted again. Data that no script
// object stands for goes as soon as no armature uses it. Main thread only.

namespace dragonBones {
class BaseObject;
}

namespace se {
class State;
}

namespace jsb::dragonbones {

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
