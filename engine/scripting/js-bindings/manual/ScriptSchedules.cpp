#include "scripting/js-bindings/manual/ScriptSchedules.h"

#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/base/StringUtils.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/js-bindings/manual/ScheduleTables.h"
#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/WeakHandle.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace jsb {
namespace schedules {

namespace {

using se::internal::WeakHandle;

JSContextRef context()
{
    return se::ScriptEngine::getInstance()->_getContext();
}

uint32_t machine()
{
    return se::ScriptEngine::getInstance()->getVMId();
}

bool isCollecting()
{
    return se::ScriptEngine::getInstance()->isGarbageCollecting();
}

// Whether script objects of the given machine may be touched now; during a collection they may not
// change (callers defer to the frame's end).
bool isMachineUsable(uint32_t made)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    return engine->isValid() && !engine->isInCleanup() && context() && made == machine();
}

// Runs work now, or at the frame's end when a collection is under way.
template <typename Work>
void outsideCollections(Work work)
{
    if (isCollecting()) {
        CleanupTask::pushTaskToAutoReleasePool(std::move(work));
    } else {
        work();
    }
}

// Protects a script object, if no collection has condemned it, for as long as the pin lives: only a
// pinned object is handed to script or to the machine.
class Pin {
public:
    Pin() = default;
    // watch: a weak handle on object, or null for an object the caller knows to be alive.
    Pin(se::Object* object, WeakHandle watch)
    {
        if (object && object->isAlive() && isMachineUsable(machine()) && !isCollecting()
            && se::internal::protectIfLive(context(), object->_getJSObject(), watch)) {
            object->incRef();
            _object = object;
            _machine = machine();
        }
    }
    Pin(Pin&& other) noexcept : _object(std::exchange(other._object, nullptr)), _machine(other._machine) {}
    Pin& operator=(Pin&& other) noexcept
    {
        std::swap(_object, other._object);
        std::swap(_machine, other._machine);
        return *this;
    }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    ~Pin()
    {
        se::Object* object = std::exchange(_object, nullptr);
        if (object) {
            outsideCollections([object, made = _machine] {
                if (isMachineUsable(made)) {
                    JSValueUnprotect(context(), object->_getJSObject());
                }
                object->decRef();
            });
        }
    }

    se::Object* get() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    se::Object* _object = nullptr;
    uint32_t _machine = 0;
};

// A script object a record names without keeping it alive. Its weak handle belongs to the machine
// it was made on and is let go of before that machine's cleanup (records outlive it: the scheduler
// drops their timers later); a watch without one answers empty pins.
class Watched {
public:
    explicit Watched(se::Object* object) : _object(object), _machine(machine())
    {
        _object->incRef();
        _watch = se::internal::createWeakHandle(context(), object->_getJSObject());
        watchCleanupOf(_machine);
        live().insert(this);
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    ~Watched()
    {
        live().erase(this);
        outsideCollections([object = _object, watch = _watch, made = _machine] {
            if (watch && isMachineUsable(made)) {
                se::internal::releaseWeakHandle(context(), watch);
            }
            object->decRef();
        });
    }

    // Pinned while it lives; an empty pin once collected.
    Pin pin() const { return _watch ? Pin(_object, _watch) : Pin(); }

private:
    static std::unordered_set<Watched*>& live()
    {
        static auto* watches = new std::unordered_set<Watched*>();
        return *watches;
    }

    static void letGoOfHandles()
    {
        for (Watched* watched : live()) {
            se::internal::releaseWeakHandle(context(), watched->_watch);
            watched->_watch = nullptr;
        }
    }

    static void watchCleanupOf(uint32_t made)
    {
        static uint32_t watchedMachine = 0;
        if (watchedMachine != made) {
            watchedMachine = made;
            se::ScriptEngine::getInstance()->addBeforeCleanupHook(letGoOfHandles);
        }
    }

    se::Object* _object;
    WeakHandle _watch = nullptr;
    uint32_t _machine;
};

struct TimerRecord {
    // Shared with an untie put off to the frame's end.
    std::shared_ptr<Watched> target;
    std::shared_ptr<Watched> function;
    std::string key;
    // Firings still to come; kForever for a timer that repeats for ever. A function scheduled again
    // from inside its last firing replaces nothing that was still to run.
    uint64_t firingsLeft;
};

constexpr uint64_t kForever = UINT64_MAX;

struct UpdateRecord {
    int32_t priority;
    std::shared_ptr<Watched> target;
    // Tells this record from a later one of the same target.
    uint64_t serial;
};

using TimerRecords = std::unordered_map<uint32_t, std::unordered_map<uint32_t, TimerRecord>>;

// What one scheduler runs for script.
struct Registry {
    TimerRecords timers;
    std::unordered_map<uint32_t, UpdateRecord> updates;
    // The targets whose schedules run, pinned: work under way keeps its target, and through it the
    // functions tied to it. A paused target is kept only by what else holds it.
    std::unordered_map<uint32_t, Pin> running;

    bool empty() const { return timers.empty() && updates.empty() && running.empty(); }
};

// Never destroyed: the records would outlive the script engine at exit.
std::unordered_map<qf::Scheduler*, Registry>& registries()
{
    static auto* all = new std::unordered_map<qf::Scheduler*, Registry>();
    return *all;
}

// The scheduler's registry, or null when it has none.
Registry* registryOf(qf::Scheduler* scheduler)
{
    auto found = registries().find(scheduler);
    return found == registries().end() ? nullptr : &found->second;
}

// A scheduler with nothing left here leaves no entry behind (its address may be reused).
void forgetIfEmpty(qf::Scheduler* scheduler)
{
    auto found = registries().find(scheduler);
    if (found != registries().end() && found->second.empty()) {
        registries().erase(found);
    }
}

// Ids count up from 1; 0 is never one, also after the counter wraps.
uint32_t nextId(uint32_t* counter)
{
    *counter += 1;
    if (*counter == 0) {
        *counter = 1;
    }
    return *counter;
}

uint32_t s_targetIds = 0;
uint32_t s_functionIds = 0;
uint32_t s_keys = 0;
uint64_t s_updateSerials = 0;

void* schedulerTarget(uint32_t targetId)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(targetId));
}

TimerRecord* findTimerRecord(qf::Scheduler* scheduler, uint32_t targetId, uint32_t functionId)
{
    Registry* registry = registryOf(scheduler);
    auto targetRecords = registry ? registry->timers.find(targetId) : TimerRecords::iterator();
    if (!registry || targetRecords == registry->timers.end()) {
        return nullptr;
    }
    auto record = targetRecords->second.find(functionId);
    return record == targetRecords->second.end() ? nullptr : &record->second;
}

// The record of the target's timer with that key.
const TimerRecord* findTimerRecordByKey(qf::Scheduler* scheduler, uint32_t targetId, const std::string& key,
                                        uint32_t* functionId)
{
    Registry* registry = registryOf(scheduler);
    auto targetRecords = registry ? registry->timers.find(targetId) : TimerRecords::iterator();
    if (!registry || targetRecords == registry->timers.end()) {
        return nullptr;
    }
    for (const auto& record : targetRecords->second) {
        if (record.second.key == key) {
            *functionId = record.first;
            return &record.second;
        }
    }
    return nullptr;
}

// Takes back the tie a record's timer made, while both still live (a collected target took its ties
// with it). Untying runs script: it waits for the end of a collection.
void untie(const TimerRecord& record)
{
    outsideCollections([target = record.target, function = record.function] {
        const Pin pinnedTarget = target->pin();
        const Pin pinnedFunction = function->pin();
        if (pinnedTarget && pinnedFunction) {
            schedules::untie(pinnedTarget.get(), pinnedFunction.get());
        }
    });
}

// With a key, only the record of that timer: a timer replaced from inside its own callback is
// dropped after its successor's record was made, which keeps the successor's tie. The function is
// untied whichever way the record goes, the scheduler dropping its ended timer included.
void removeTimerRecord(qf::Scheduler* scheduler, uint32_t functionId, uint32_t targetId,
                       const std::string* key = nullptr)
{
    Registry* registry = registryOf(scheduler);
    auto targetRecords = registry ? registry->timers.find(targetId) : TimerRecords::iterator();
    if (!registry || targetRecords == registry->timers.end()) {
        return;
    }
    auto record = targetRecords->second.find(functionId);
    if (record == targetRecords->second.end() || (key && record->second.key != *key)) {
        return;
    }
    // Untied once the registry is settled: untying runs script.
    const TimerRecord removed = std::move(record->second);
    targetRecords->second.erase(record);
    if (targetRecords->second.empty()) {
        registry->timers.erase(targetRecords);
    }
    untie(removed);
}

// Every record of the target (every target's without one), each function untied.
void removeTimerRecords(qf::Scheduler* scheduler, const uint32_t* targetId = nullptr)
{
    Registry* registry = registryOf(scheduler);
    if (!registry) {
        return;
    }
    TimerRecords removed;
    if (!targetId) {
        removed.swap(registry->timers);
    } else if (auto targetRecords = registry->timers.find(*targetId); targetRecords != registry->timers.end()) {
        removed.emplace(*targetId, std::move(targetRecords->second));
        registry->timers.erase(targetRecords);
    }
    for (const auto& targetRecords : removed) {
        for (const auto& record : targetRecords.second) {
            untie(record.second);
        }
    }
}

bool hasRecords(qf::Scheduler* scheduler, uint32_t targetId)
{
    const Registry* registry = registryOf(scheduler);
    return registry && (registry->timers.count(targetId) > 0 || registry->updates.count(targetId) > 0);
}

const Watched* recordedTarget(qf::Scheduler* scheduler, uint32_t targetId)
{
    Registry* registry = registryOf(scheduler);
    if (!registry) {
        return nullptr;
    }
    auto targetRecords = registry->timers.find(targetId);
    if (targetRecords != registry->timers.end() && !targetRecords->second.empty()) {
        return targetRecords->second.begin()->second.target.get();
    }
    auto update = registry->updates.find(targetId);
    return update != registry->updates.end() ? update->second.target.get() : nullptr;
}

// A target none of whose schedules is left is no longer kept by them.
void letGoUnlessKnown(qf::Scheduler* scheduler, uint32_t targetId)
{
    Registry* registry = registryOf(scheduler);
    if (registry && !hasRecords(scheduler, targetId)) {
        registry->running.erase(targetId);
        forgetIfEmpty(scheduler);
    }
}

// Pins the target while it has schedules and the scheduler runs them; lets it go otherwise.
void keepWhileRunning(qf::Scheduler* scheduler, uint32_t targetId)
{
    Registry* registry = registryOf(scheduler);
    if (!registry) {
        return;
    }
    const bool running = hasRecords(scheduler, targetId) && !scheduler->isTargetPaused(schedulerTarget(targetId));
    if (!running) {
        registry->running.erase(targetId);
        forgetIfEmpty(scheduler);
        return;
    }
    const Watched* target = recordedTarget(scheduler, targetId);
    if (target && registry->running.count(targetId) == 0) {
        if (Pin pinned = target->pin()) {
            registry->running.emplace(targetId, std::move(pinned));
        }
    }
}

// Goes with the scheduler's copy of a timer's callback: when the scheduler drops the timer, the
// record goes too.
class TimerNotifier {
public:
    TimerNotifier(qf::Scheduler* scheduler, uint32_t functionId, uint32_t targetId, std::string key)
        : _scheduler(scheduler), _functionId(functionId), _targetId(targetId), _key(std::move(key))
    {
    }
    TimerNotifier(const TimerNotifier&) = delete;
    TimerNotifier& operator=(const TimerNotifier&) = delete;
    ~TimerNotifier()
    {
        removeTimerRecord(_scheduler, _functionId, _targetId, &_key);
        letGoUnlessKnown(_scheduler, _targetId);
    }

private:
    qf::Scheduler* _scheduler;
    uint32_t _functionId;
    uint32_t _targetId;
    std::string _key;
};

class UpdateNotifier {
public:
    UpdateNotifier(qf::Scheduler* scheduler, uint32_t targetId, uint64_t serial)
        : _scheduler(scheduler), _targetId(targetId), _serial(serial)
    {
    }
    UpdateNotifier(const UpdateNotifier&) = delete;
    UpdateNotifier& operator=(const UpdateNotifier&) = delete;
    ~UpdateNotifier()
    {
        if (Registry* registry = registryOf(_scheduler)) {
            auto record = registry->updates.find(_targetId);
            if (record != registry->updates.end() && record->second.serial == _serial) {
                registry->updates.erase(record);
            }
        }
        letGoUnlessKnown(_scheduler, _targetId);
    }

private:
    qf::Scheduler* _scheduler;
    uint32_t _targetId;
    uint64_t _serial;
};

bool isString(const se::Value& v)
{
    return v.isString() || v.isNumber();
}

// "once after 1.5 s", "every 0.5 s, 3 times, first after 2 s": when a timer set up so fires.
std::string describeTiming(float interval, unsigned int repeat, float delay)
{
    if (repeat == 0) {
        return qf::StringUtils::format("once after %g s", delay > 0.0f ? delay : interval);
    }
    std::string text = interval > 0.0f ? qf::StringUtils::format("every %g s", interval) : "every frame";
    if (repeat != qf::Scheduler::REPEAT_ALWAYS) {
        text += qf::StringUtils::format(", %llu times", static_cast<unsigned long long>(repeat) + 1);
    }
    if (delay > 0.0f) {
        text += qf::StringUtils::format(", first after %g s", delay);
    }
    return text;
}

// A function scheduled again on its target while its earlier timer still had firings to come: only
// the new timer runs, which a game that schedules waves through one function would not expect.
void reportReplaced(const char* caller, se::Object* function, float interval, unsigned int repeat, float delay)
{
    se::Value name;
    const std::string called = function->getProperty("name", &name) && name.isString() && !name.toString().empty()
                                   ? " \"" + name.toString() + "\""
                                   : "";
    qf::log("%s: the function%s is already scheduled on this target; the earlier schedule is dropped and it now "
            "runs %s",
            caller, called.c_str(), describeTiming(interval, repeat, delay).c_str());
}

// The object's id of that kind, given now when it has none; 0 when it cannot have one.
uint32_t ensureId(se::Object* object, IdKind kind, uint32_t* counter)
{
    if (const uint32_t id = idOf(object, kind)) {
        return id;
    }
    const uint32_t id = nextId(counter);
    return giveId(object, kind, id) ? id : 0;
}

// Runs a timer's function on its target, both pinned for the call; false once either was collected.
bool fire(qf::Scheduler* scheduler, uint32_t targetId, uint32_t functionId, const std::string& key, float dt)
{
    TimerRecord* record = findTimerRecord(scheduler, targetId, functionId);
    if (!record || record->key != key) {
        // Replaced or unscheduled: the scheduler drops this timer.
        return true;
    }
    const Pin target = record->target->pin();
    const Pin function = record->function->pin();
    if (!target || !function) {
        return false;
    }
    if (record->firingsLeft != kForever && record->firingsLeft > 0) {
        record->firingsLeft -= 1;
    }
    callScriptFunction(se::Value(target.get()), se::Value(function.get()), se::ValueArray{se::Value(dt)}, nullptr);
    return true;
}

} // namespace

uint32_t targetIdOf(se::Object* target)
{
    return idOf(target, IdKind::Target);
}

bool isTargetKnown(qf::Scheduler* scheduler, uint32_t targetId)
{
    return targetId != 0 && hasRecords(scheduler, targetId);
}

void schedule(qf::Scheduler* scheduler, const char* caller, const se::Value& target, const se::Value& function,
              float interval, unsigned int repeat, float delay, bool paused)
{
    // Refused before anything changes: an earlier timer of the function stays.
    if (!qf::Scheduler::acceptsTiming(caller, interval, delay)) {
        return;
    }
    se::Object* targetObject = target.toObject();
    se::Object* functionObject = function.toObject();
    const uint32_t targetId = ensureId(targetObject, IdKind::Target, &s_targetIds);
    const uint32_t functionId = ensureId(functionObject, IdKind::Function, &s_functionIds);
    // Tied before an earlier timer of the pair lets go of its own tie.
    if (targetId == 0 || functionId == 0 || !tie(targetObject, functionObject)) {
        qf::log("%s: the target cannot be scheduled on (%s); nothing is scheduled", caller, failure().c_str());
        return;
    }
    if (const TimerRecord* earlier = findTimerRecord(scheduler, targetId, functionId)) {
        if (earlier->firingsLeft > 0) {
            reportReplaced(caller, functionObject, interval, repeat, delay);
        }
        const std::string earlierKey = earlier->key;
        removeTimerRecord(scheduler, functionId, targetId);
        scheduler->unschedule(earlierKey, schedulerTarget(targetId));
    }
    const std::string key = qf::StringUtils::format("__node_schedule_key:%u", s_keys++);
    const uint64_t firings = repeat == qf::Scheduler::REPEAT_ALWAYS ? kForever : uint64_t{repeat} + 1;
    registries()[scheduler].timers[targetId][functionId] = TimerRecord{
        std::make_shared<Watched>(targetObject), std::make_shared<Watched>(functionObject), key, firings};
    auto notifier = std::make_shared<TimerNotifier>(scheduler, functionId, targetId, key);
    scheduler->schedule(
        [notifier, scheduler, targetId, functionId, key](float dt) {
            if (!fire(scheduler, targetId, functionId, key, dt)) {
                // Collected with its target: the timer has nothing left to run.
                scheduler->unschedule(key, schedulerTarget(targetId));
            }
        },
        schedulerTarget(targetId), interval, repeat, delay, paused, key);
    keepWhileRunning(scheduler, targetId);
}

void scheduleUpdate(qf::Scheduler* scheduler, const se::Value& target, int priority, bool paused)
{
    se::Object* targetObject = target.toObject();
    unscheduleUpdate(scheduler, targetObject);
    const uint32_t targetId = ensureId(targetObject, IdKind::Target, &s_targetIds);
    if (targetId == 0) {
        qf::log("qf.Scheduler.scheduleUpdate: the target cannot be updated (%s)", failure().c_str());
        return;
    }
    const uint64_t serial = ++s_updateSerials;
    auto watched = std::make_shared<Watched>(targetObject);
    registries()[scheduler].updates[targetId] = UpdateRecord{priority, watched, serial};
    auto notifier = std::make_shared<UpdateNotifier>(scheduler, targetId, serial);
    // A read that throws (a getter, a proxy's trap) is reported the first time only.
    auto readThrew = std::make_shared<bool>(false);
    scheduler->schedulePerFrame(
        [watched, notifier, readThrew](float dt) {
            const Pin pinned = watched->pin();
            se::Value update;
            bool threw = false;
            // Read every frame: a replaced "update" takes effect on the next one.
            const bool read = pinned && pinned.get()->readProperty("update", &update, !*readThrew, &threw);
            *readThrew = *readThrew || threw;
            if (read && update.isObject() && update.toObject()->isFunction()) {
                callScriptFunction(se::Value(pinned.get()), update, se::ValueArray{se::Value(dt)}, nullptr);
            }
        },
        schedulerTarget(targetId), priority, paused);
    keepWhileRunning(scheduler, targetId);
}

void unscheduleUpdate(qf::Scheduler* scheduler, se::Object* target, uint32_t* targetId)
{
    const uint32_t id = targetIdOf(target);
    if (targetId) {
        *targetId = id;
    }
    Registry* registry = registryOf(scheduler);
    if (id != 0 && registry && registry->updates.count(id) > 0) {
        registry->updates.erase(id);
        scheduler->unscheduleUpdate(schedulerTarget(id));
        keepWhileRunning(scheduler, id);
    }
}

void unschedule(qf::Scheduler* scheduler, se::Object* target, const se::Value& functionOrKey)
{
    const uint32_t targetId = targetIdOf(target);
    if (targetId == 0) {
        return;
    }
    uint32_t functionId = 0;
    std::string key;
    if (isString(functionOrKey)) {
        const TimerRecord* record = findTimerRecordByKey(scheduler, targetId, functionOrKey.toStringForce(), &functionId);
        key = record ? record->key : std::string();
    } else if (functionOrKey.isObject()) {
        functionId = idOf(functionOrKey.toObject(), IdKind::Function);
        if (functionId == 0) {
            return;
        }
        const TimerRecord* record = findTimerRecord(scheduler, targetId, functionId);
        key = record ? record->key : std::string();
    } else {
        return;
    }
    if (key.empty()) {
        std::printf("WARNING: %s not found\n", "Scheduler_unscheduleCommon");
        std::fflush(stdout);
        return;
    }
    removeTimerRecord(scheduler, functionId, targetId);
    scheduler->unschedule(key, schedulerTarget(targetId));
    keepWhileRunning(scheduler, targetId);
}

bool isScheduled(qf::Scheduler* scheduler, se::Object* target, const se::Value& functionOrKey)
{
    const uint32_t targetId = targetIdOf(target);
    if (!isTargetKnown(scheduler, targetId)) {
        return false;
    }
    if (isString(functionOrKey)) {
        return scheduler->isScheduled(functionOrKey.toStringForce(), schedulerTarget(targetId));
    }
    if (!functionOrKey.isObject()) {
        return false;
    }
    const TimerRecord* record =
        findTimerRecord(scheduler, targetId, idOf(functionOrKey.toObject(), IdKind::Function));
    return record && scheduler->isScheduled(record->key, schedulerTarget(targetId));
}

size_t unscheduleAllForTarget(qf::Scheduler* scheduler, se::Object* target)
{
    const uint32_t targetId = targetIdOf(target);
    if (!isTargetKnown(scheduler, targetId)) {
        return 0;
    }
    size_t removed = 0;
    if (Registry* registry = registryOf(scheduler)) {
        auto timers = registry->timers.find(targetId);
        removed = (timers != registry->timers.end() ? timers->second.size() : 0) + registry->updates.count(targetId);
    }
    removeTimerRecords(scheduler, &targetId);
    if (Registry* registry = registryOf(scheduler)) {
        registry->updates.erase(targetId);
        registry->running.erase(targetId);
        forgetIfEmpty(scheduler);
    }
    scheduler->unscheduleAllForTarget(schedulerTarget(targetId));
    return removed;
}

void pauseTarget(qf::Scheduler* scheduler, uint32_t targetId)
{
    if (isTargetKnown(scheduler, targetId)) {
        scheduler->pauseTarget(schedulerTarget(targetId));
        keepWhileRunning(scheduler, targetId);
    }
}

void resumeTarget(qf::Scheduler* scheduler, uint32_t targetId)
{
    if (isTargetKnown(scheduler, targetId)) {
        scheduler->resumeTarget(schedulerTarget(targetId));
        keepWhileRunning(scheduler, targetId);
    }
}

void unscheduleAll(qf::Scheduler* scheduler)
{
    removeTimerRecords(scheduler);
    if (Registry* registry = registryOf(scheduler)) {
        registry->updates.clear();
        registry->running.clear();
        forgetIfEmpty(scheduler);
    }
    scheduler->unscheduleAll();
}

void unscheduleAllWithMinPriority(qf::Scheduler* scheduler, int minPriority)
{
    removeTimerRecords(scheduler);
    if (Registry* registry = registryOf(scheduler)) {
        for (auto record = registry->updates.begin(); record != registry->updates.end();) {
            record = record->second.priority >= minPriority ? registry->updates.erase(record) : std::next(record);
        }
        for (auto kept = registry->running.begin(); kept != registry->running.end();) {
            kept = hasRecords(scheduler, kept->first) ? std::next(kept) : registry->running.erase(kept);
        }
        forgetIfEmpty(scheduler);
    }
    scheduler->unscheduleAllWithMinPriority(minPriority);
}

} // namespace schedules
} // namespace jsb
