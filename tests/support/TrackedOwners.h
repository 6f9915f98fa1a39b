#pragma once

// Whether the script objects a test let go of are collected. Script tracks each with a WeakRef
// (track(owner) answers owner); collectTracked then collects until none is alive: each round from
// a zeroed native stack and another depth of the script stack, after garbage that overwrites what
// the collector might find conservatively, and runs a frame after it (a native object a finalizer gives back goes with the
// frame's autorelease pool, and what its callbacks held with it). Unforced, a round only makes
// garbage, as a game does, and the collector runs when it will.

#include "platform/ios/MainContext.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/Value.h"

#include <chrono>
#include <string>
#include <thread>

namespace qf::test {

inline const char* const kTrackedOwnersScript = R"JS(
var trackedOwners = [];
function track(owner) {
    trackedOwners.push(new WeakRef(owner));
    return owner;
}
function trackedAlive() {
    return trackedOwners.filter(function (ref) { return ref.deref() !== undefined; }).length;
}
function makeGarbage(count) {
    var junk = [];
    for (var i = 0; i < count; ++i) junk.push({i: i, list: [i, i + 1]});
    return junk.length;
}
function collectFrom(depth) {
    if (depth > 0) return collectFrom(depth - 1);
    makeGarbage(5000);
    __jsc__.garbageCollect();
    __jsc__.garbageCollect();
}
)JS";

// The script that ends a frame of a test: a collection from another depth of the stack, or
// (unforced) the garbage of a frame of play.
inline std::string collectionScript(int frame, bool forced)
{
    return forced ? "collectFrom(" + std::to_string(frame * 7 % 40) + "); undefined;"
                  : "makeGarbage(20000); undefined;";
}

// Rounds enough to see every tracked object go: forced, each round collects; unforced, the collector
// runs a full collection every 20 to 40 rounds of a frame's garbage here, and later on a loaded
// machine. The rounds stop once nothing tracked is alive.
inline int collectionRounds(bool forced)
{
    return forced ? 12 : 200;
}

// What a game's frame gives the script machine besides the frame itself: a refresh's time, and its
// timers run as the main run loop runs them (the collections it schedules for itself among them).
inline void passFrameTime()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    MainContext::dispatchPending();
}

// How many tracked objects are still alive after up to `rounds` rounds of collection. eval runs
// script and answers its completion value; frame runs one frame.
template <typename Eval, typename Frame>
int collectTracked(Eval&& eval, Frame&& frame, int rounds = 12, bool forced = true)
{
    int alive = 0;
    for (int round = 0; round < rounds; ++round) {
        // The script run's frames and the collection's reach over what earlier calls left below
        // here; which of those words they leave unwritten depends on the build.
        se::ScriptEngine::clearStackBelowCaller();
        eval(collectionScript(round, forced));
        frame();
        if (!forced) {
            passFrameTime();
        }
        alive = eval("trackedAlive()").toInt32();
        if (alive == 0) {
            break;
        }
    }
    return alive;
}

} // namespace qf::test
