#pragma once

// The script-side tables behind script schedules, one set per run of the script machine: the ids of
// targets and functions, and the ties that keep a scheduled function alive as long as its target.
// Both are weak maps keyed by the object itself, so they work for any object script can pass —
// frozen, sealed or non-extensible objects, proxies (revoked or with throwing traps), arrays,
// functions — and run none of its code. A tie is counted: the engine unties only what it tied, and
// a function scheduled by two schedulers on one target stays tied until both let go. Ties the game
// makes with jsb.registerNativeRef are another table, never touched here.
//
// Main thread only, outside collections and the machine's cleanup (every call then does nothing and
// answers 0 or false). Objects passed in must be alive (rooted or reachable from script).

#include <cstdint>
#include <string>

namespace se {
class Object;
}

namespace jsb {
namespace schedules {

enum class IdKind { Target, Function };

// Makes the tables for the running machine (from the built-ins taken when it started, so a game
// naming its own WeakMap or Map changes nothing here). Later calls make them only for a new machine.
bool prepareTables();
// Why the last call that failed did, for the caller's line ("the script machine is not running", or
// what the engine's own script threw).
const std::string& failure();
// The object's id, or 0 when it has none.
uint32_t idOf(se::Object* object, IdKind kind);
// Records id for object; the number is also set as the object's visible property
// "__seScheTargetId" or "__seScheFuncId" where the object accepts one. False when it cannot be kept.
bool giveId(se::Object* object, IdKind kind, uint32_t id);
// Keeps held alive as long as owner (one count more); false when the tie cannot be made.
bool tie(se::Object* owner, se::Object* held);
// Takes one count of the tie back.
void untie(se::Object* owner, se::Object* held);

} // namespace schedules
} // namespace jsb
