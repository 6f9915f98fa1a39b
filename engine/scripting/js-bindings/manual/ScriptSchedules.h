#pragma once

// Script functions scheduled on the engine's scheduler, and script objects updated every frame.
//
// Every script target (a node's script object, or any object given to the scheduler's functions)
// gets a numeric id on first use, and every scheduled function one (ScheduleTables.h: any object
// script can pass has one, a frozen object or a proxy included). The scheduler knows a target only
// by that id (the number stands for its target pointer). Each scheduler has registries of its own
// (a record belongs to the scheduler that runs its timer): timer records by (target id, function
// id), with their scheduler keys, and per-frame update records by target id. A record names its
// target and function without keeping them; it goes when its timer or update is unscheduled,
// replaced, or dropped by the scheduler. While its timer exists, and no longer, a scheduled
// function is tied to its target (the engine's own tie, never the game's): it lives as long as the
// target, and a timer that ends by itself (once, or after its last repeat) lets go of it. One rule
// for every target, a node's or a plain object's, timers and updates alike: while the scheduler
// runs a target's schedules the target is kept alive (work under way), and with it its functions;
// once they are paused (a node that left the scene or was paused, pauseTarget) the target lives
// only as long as something else holds it; unscheduling lets both go. A timer whose target has
// been collected unschedules itself when it fires. Nothing here runs script during a collection:
// what would is done at the frame's end.
//
// Main thread only (the scheduler's callbacks run there too). Id counters live for the whole
// process.

#include "scripting/script-engine/Value.h"

#include <cstddef>
#include <cstdint>

namespace qf {
class Scheduler;
}
namespace se {
class Object;
}

namespace jsb {
namespace schedules {

// The object's target id, or 0 when it has none.
uint32_t targetIdOf(se::Object* target);
// Whether either registry of the scheduler has an entry for the id.
bool isTargetKnown(qf::Scheduler* scheduler, uint32_t targetId);

// Schedules function on target (replacing the same function's earlier timer on that target and
// scheduler, with a line naming caller, the script function called, when that timer still had
// firings to come). Refused with a line naming caller when the target cannot be given an id, or the
// interval or delay is not finite (the earlier timer then stays).
void schedule(qf::Scheduler* scheduler, const char* caller, const se::Value& target, const se::Value& function,
              float interval, unsigned int repeat, float delay, bool paused);
// The target's "update" method every frame, at priority (replacing its earlier update).
void scheduleUpdate(qf::Scheduler* scheduler, const se::Value& target, int priority, bool paused);
// Removes the target's update; the target's id (0 when it has none) goes to *targetId.
void unscheduleUpdate(qf::Scheduler* scheduler, se::Object* target, uint32_t* targetId = nullptr);
// Removes the timer of a function (an object) or of a key (a string or a number) on target.
void unschedule(qf::Scheduler* scheduler, se::Object* target, const se::Value& functionOrKey);
bool isScheduled(qf::Scheduler* scheduler, se::Object* target, const se::Value& functionOrKey);
// Every timer and the update of target; how many of them there were.
size_t unscheduleAllForTarget(qf::Scheduler* scheduler, se::Object* target);
// Pauses or resumes every timer and the update of a known target id (nothing for another).
void pauseTarget(qf::Scheduler* scheduler, uint32_t targetId);
void resumeTarget(qf::Scheduler* scheduler, uint32_t targetId);
// Every script timer and update of the scheduler, then everything else it runs.
void unscheduleAll(qf::Scheduler* scheduler);
// Every script timer of the scheduler and its updates from minPriority up, then the scheduler's own.
void unscheduleAllWithMinPriority(qf::Scheduler* scheduler, int minPriority);

} // namespace schedules
} // namespace jsb
