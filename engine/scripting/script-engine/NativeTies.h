#pragma once

#include "core/base/TieReason.h"

namespace qf {
class Ref;
}

namespace se {

class Object;

// The ties the engine makes between its objects (a parent and its child, a manager and its action,
// a dispatcher and its listener, an action and what it stores) and what they mean for script: while
// the tie stands, held's script object lives at least as long as owner's, because owner's script
// object keeps it (the engine's own tie book, TieBook.h, which the collector traces: a held object
// whose callbacks refer back to its owner never keeps the owner alive). A pair is tied for each
// reason it was tied for, and stays tied until the last of them is untied.
//
// The engine reports a tie whether or not either object has a script object yet, often while it
// builds the owner natively (a map its layers, an armature its displays, a label its letters), long
// before script sees either. So each tie is remembered by address until it is undone or either
// object is destroyed, and carried out whenever both have script objects:
// - a tie made when both have one is carried out at once; one made when only the owner has one
//   makes held's at once (of the class registered for held's type);
// - a script object made later is attached to the script objects of its owners, and attaches those
//   of what it holds;
// - an owner without one that is tied in turn gets one at once, made on demand up the chain of
//   owners, so that held's lives as long as the engine keeps held. An owner nothing ties is held by
//   native code alone, which keeps no script object alive: it gets none, and neither does its tie.
// So a script object, once made, lives as long as the ties keep its native object, and a native
// object that only script holds is collectable again. Nothing is made or attached while the script
// engine cleans up or collects. Main thread only.
namespace ties {

void tie(qf::Ref* owner, qf::Ref* held, qf::TieReason reason);
// A tie that never makes held's script object, only keeps the one script asks for: for an owner
// that holds every object of a kind the engine makes (the director's scene stack and services, an
// action manager's actions, a dispatcher's listeners, a cache's textures), whose script objects
// nothing asked for. Undone by untie.
void keep(qf::Ref* owner, qf::Ref* held, qf::TieReason reason);
// A tie that makes no script object on either side: carried out only while owner and held both
// have one that script asked for (an action and its target). Undone by untie.
void follow(qf::Ref* owner, qf::Ref* held, qf::TieReason reason);
// Undoes reason's tie; the pair stays tied while it has another reason.
void untie(qf::Ref* owner, qf::Ref* held, qf::TieReason reason);
// The references on native that script holds (ScriptEngineProtocol::scriptReferenceCount): its
// script objects' (native_conversion::scriptObjectsReferencesOn), and one for each owner tied to it
// that nothing but its own script objects holds (the owner's reference is then as good as
// script's). Owners are weighed one step up only: an object held through a longer chain of such
// owners counts as used.
unsigned int scriptReferencesOn(qf::Ref* native);
// Called when wrapper becomes the script object mapped for native: carries out the ties that wait
// for it.
void wrapperMapped(void* native, Object* wrapper);

} // namespace ties
} // namespace se
