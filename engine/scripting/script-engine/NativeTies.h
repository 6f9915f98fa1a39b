#pragma once

namespace qf {
class Ref;
}

namespace se {

class Object;

// The ties the engine makes between its objects (a parent and its child, a manager and its action,
// a dispatcher and its listener, an action and what it stores) and what they mean for script: while
// the tie stands, held's script object lives at least as long as owner's, because owner's script
// object keeps it (Object::attachObject, which the collector traces: a held object whose callbacks
// refer back to its owner never keeps the owner alive).
//
// The engine reports a tie whether or not either object has a script object yet, often while it
// builds the owner natively (a map its layers, an armature its displays, a label its letters), long
// before script sees either. So each tie is remembered by address until it is undone or either
// object is destroyed, and carried out whenever both have script objects:
// - a tie made when both have one is carried out at once; one made when only the owner has one
//   makes held's at once (its class is the one registered for its type);
// - when held gets a script object later, it is attached to each owner that has one;
// - an owner without one gets one at the end of the frame (not at once: the owner may still be being
//   built, and its creation function makes its script object); until then held's script object is
//   rooted. An owner made that way is attached to its own owners in the same way, up the chain.
// So a script object, once made, lives as long as any tie keeps its native object, and a native
// object that only script holds is collectable again. Nothing is made or attached while the script
// engine cleans up or collects. Main thread only.
namespace ties {

void tie(qf::Ref* owner, qf::Ref* held);
void untie(qf::Ref* owner, qf::Ref* held);
// Called when wrapper becomes the script object mapped for native: carries out the ties that wait
// for it.
void wrapperMapped(void* native, Object* wrapper);

} // namespace ties
} // namespace se
