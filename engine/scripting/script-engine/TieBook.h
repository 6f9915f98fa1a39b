#pragma once

// The engine's own ties between script objects: while one stands, the held object stays reachable
// for the collector as long as its owner is. They live in a weak map made when the machine starts,
// from the built-ins as they are then, and held by native code alone: no game script can reach,
// replace or change the book, tying runs no game code (a weak map runs no trap of a proxy key), and
// a game's own ties (jsb.registerNativeRef, the boot scripts' table) are another table that the
// engine never reads or changes. A tie is counted by its reasons: tying a pair again for a reason it
// has changes nothing, and untying one reason leaves the pair tied while it has another.
//
// Main thread only, while the machine runs outside its clean-up and its collections (calls then do
// nothing and answer false). Objects passed in must be alive (rooted or reachable from script).

#include <cstdint>

namespace se {

class Object;

// Why the engine keeps one script object reachable from another.
enum class TieReason : uint8_t {
    // A tie between native objects (the native tie book counts those by their own reasons).
    Native,
    // What an owner that is not reference counted hands to script (a drawer, a contact record).
    Member,
    // A Spine track entry and its node, each way.
    TrackEntry,
    // Physics user data kept by its body, fixture or joint.
    UserData,
};

namespace tiebook {

// Makes the book for the running machine; false, logged, when it cannot be made (the engine's ties
// then hold nothing). Call once the context exists and before any game script runs.
bool make();
// Lets go of the book, before the machine's context goes.
void drop();
bool tie(Object* owner, Object* held, TieReason reason);
bool untie(Object* owner, Object* held, TieReason reason);
// Told of each tie and untie the book carried out, once it is done (for diagnostics and tests); it
// must not tie, untie or collect. Null for none.
using Watcher = void (*)(Object* owner, Object* held, TieReason reason, bool tied);
void setWatcher(Watcher watcher);

} // namespace tiebook
} // namespace se
