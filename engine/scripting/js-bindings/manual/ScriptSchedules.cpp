#include "scripting/js-bindings/manual/ScriptSchedules.h"

#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/base/StringUtils.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/script-engine/Object.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace jsb {
namespace schedules {

namespace {

const char* const kTargetIdProperty = "__seScheTargetId";
const char* const kFunctionIdProperty = "__seScheFuncId";

// Holds one reference of a wrapper for a record.
class ObjectRef {
public:
    explicit ObjectRef(se::Object* obj = nullptr) : _obj(obj)
    {
        if (_obj) {
            _obj->incRef();
        }
    }
    ObjectRef(ObjectRef&& other) noexcept : _obj(other._obj) { other._obj = nullptr; }
    ObjectRef& operator=(ObjectRef&& other) noexcept
    {
        std::swap(_obj, other._obj);
        return *this;
    }
    ~ObjectRef()
    {
        if (_obj) {
            _obj->decRef();
        }
    }
    se::Object* get() const { return _obj; }

private:
    se::Object* _obj;
};

struct TimerRecord {
    ObjectRef target;
    ObjectRef function;
    std::string key;
    // Firings still to come; kForever for a timer that repeats for ever. A function scheduled again
    // from inside its last firing replaces nothing that was still to run.
    uint64_t firingsLeft;
};

constexpr uint64_t kForever = UINT64_MAX;

struct UpdateRecord {
    int32_t priority;
    ObjectRef target;
    // Tells this record from a later one of the same target.
    uint64_t serial;
};

using TimerRecords = std::unordered_map<uint32_t, std::unordered_map<uint32_t, TimerRecord>>;
using UpdateRecords = std::unordered_map<uint32_t, UpdateRecord>;

// Never destroyed: the records would outlive the script engine at exit.
TimerRecords& timers()
{
    static auto* records = new TimerRecords();
    return *records;
}

UpdateRecords& updates()
{
    static auto* records = new UpdateRecords();
    return *records;
}

// The targets whose schedules run, rooted by target id: work under way keeps its target, and through
// it the functions tied to it. A paused target is kept only by what else holds it.
std::unordered_map<uint32_t, ScriptHold>& runningTargets()
{
    static auto* targets = new std::unordered_map<uint32_t, ScriptHold>();
    return *targets;
}

se::Object* recordedTarget(uint32_t targetId)
{
    auto targetRecords = timers().find(targetId);
    if (targetRecords != timers().end() && !targetRecords->second.empty()) {
        return targetRecords->second.begin()->second.target.get();
    }
    auto update = updates().find(targetId);
    return update != updates().end() ? update->second.target.get() : nullptr;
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

uint32_t idOf(se::Object* obj, const char* property)
{
    se::Value id;
    return obj && obj->getProperty(property, &id) && id.isNumber() ? id.toUint32() : 0;
}

uint32_t giveId(se::Object* obj, const char* property, uint32_t* counter)
{
    const uint32_t id = nextId(counter);
    obj->setProperty(property, se::Value(id));
    return id;
}

// Unties a function its target no longer schedules: the tie a plain target's timer made (see
// ScheduledCall); a native object's script object let go of it with the timer's callback.
void untie(const TimerRecord& record)
{
    se::Object* target = record.target.get();
    se::Object* function = record.function.get();
    if (target && function && target->isAlive() && function->isAlive() && target->getPrivateData() == nullptr) {
        target->detachObject(function);
    }
}

// With a key, only the record of that timer: a timer replaced from inside its own callback is
// dropped after its successor's record was made, which keeps the successor's tie. The function is
// untied whichever way the record goes, the scheduler dropping its ended timer included.
void removeTimerRecord(uint32_t functionId, uint32_t targetId, const std::string* key = nullptr)
{
    auto targetRecords = timers().find(targetId);
    if (targetRecords == timers().end()) {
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
        timers().erase(targetRecords);
    }
    untie(removed);
}

// Every record of the target (every target's without one), each function untied.
void removeTimerRecords(const uint32_t* targetId = nullptr)
{
    TimerRecords removed;
    if (!targetId) {
        removed.swap(timers());
    } else if (auto targetRecords = timers().find(*targetId); targetRecords != timers().end()) {
        removed.emplace(*targetId, std::move(targetRecords->second));
        timers().erase(targetRecords);
    }
    for (const auto& targetRecords : removed) {
        for (const auto& record : targetRecords.second) {
            untie(record.second);
        }
    }
}

TimerRecord* findTimerRecord(uint32_t targetId, uint32_t functionId)
{
    auto targetRecords = timers().find(targetId);
    if (targetRecords == timers().end()) {
        return nullptr;
    }
    auto record = targetRecords->second.find(functionId);
    return record == targetRecords->second.end() ? nullptr : &record->second;
}

// The function's id under the target: the one written on it, else (a frozen or sealed function
// takes no property) the id of the target's record that holds this very function; 0 for none.
uint32_t functionIdOf(uint32_t targetId, se::Object* function)
{
    if (const uint32_t id = idOf(function, kFunctionIdProperty)) {
        return id;
    }
    auto targetRecords = timers().find(targetId);
    if (!function || targetRecords == timers().end()) {
        return 0;
    }
    for (const auto& entry : targetRecords->second) {
        const se::Object* held = entry.second.function.get();
        if (held && held->_getJSObject() == function->_getJSObject()) {
            return entry.first;
        }
    }
    return 0;
}

// The record of the target's timer with that key.
const TimerRecord* findTimerRecordByKey(uint32_t targetId, const std::string& key, uint32_t* functionId)
{
    auto targetRecords = timers().find(targetId);
    if (targetRecords == timers().end()) {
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

// A scheduled function, held so that it lives as long as its target and no longer: a hidden property
// of a native object's script object, or the boot scripts' tie on a plain object (which carries no
// hidden property; a root would keep the function, and what it names, once the target is gone).
// Either goes with the timer: the hidden property with the scheduler's copy of the callback, the tie
// with the timer's record.
class ScheduledCall {
public:
    ScheduledCall(se::Object* target, se::Object* function)
    {
        if (target->getPrivateData() == nullptr && target->attachObject(function)) {
            _target = ScriptHold(target, nullptr, ScriptHold::Tie::Root);
            _tiedByScript = ScriptHold(function, nullptr, ScriptHold::Tie::Root);
        } else {
            _target = ScriptHold(target, function, ScriptHold::Tie::Owner);
        }
    }

    // Null once collected.
    se::Object* target() const { return _target.self(); }
    se::Object* function() const { return _tiedByScript.self() ? _tiedByScript.self() : _target.held(); }

private:
    ScriptHold _target;
    // Only names the function, which the target's tie keeps.
    ScriptHold _tiedByScript;
};

bool hasRecords(uint32_t targetId)
{
    return timers().count(targetId) > 0 || updates().count(targetId) > 0;
}

// A target none of whose schedules is left is no longer kept by them.
void letGoUnlessKnown(uint32_t targetId)
{
    if (!hasRecords(targetId)) {
        runningTargets().erase(targetId);
    }
}

// Roots the target while it has schedules and the scheduler runs them; lets it go otherwise.
void keepWhileRunning(qf::Scheduler* scheduler, uint32_t targetId)
{
    const bool running = hasRecords(targetId) && !scheduler->isTargetPaused(schedulerTarget(targetId));
    if (!running) {
        runningTargets().erase(targetId);
        return;
    }
    se::Object* target = recordedTarget(targetId);
    if (target && runningTargets().count(targetId) == 0) {
        runningTargets().emplace(targetId, ScriptHold(nullptr, target, ScriptHold::Tie::Root));
    }
}

// Goes with the scheduler's copy of a timer's callback: when the scheduler drops the timer, the
// record goes too, and with the callback the hold on the function.
class TimerNotifier {
public:
    TimerNotifier(uint32_t functionId, uint32_t targetId, std::string key)
        : _functionId(functionId), _targetId(targetId), _key(std::move(key))
    {
    }
    TimerNotifier(const TimerNotifier&) = delete;
    TimerNotifier& operator=(const TimerNotifier&) = delete;
    ~TimerNotifier()
    {
        removeTimerRecord(_functionId, _targetId, &_key);
        letGoUnlessKnown(_targetId);
    }

private:
    uint32_t _functionId;
    uint32_t _targetId;
    std::string _key;
};

class UpdateNotifier {
public:
    UpdateNotifier(uint32_t targetId, uint64_t serial) : _targetId(targetId), _serial(serial) {}
    UpdateNotifier(const UpdateNotifier&) = delete;
    UpdateNotifier& operator=(const UpdateNotifier&) = delete;
    ~UpdateNotifier()
    {
        auto record = updates().find(_targetId);
        if (record != updates().end() && record->second.serial == _serial) {
            updates().erase(record);
        }
        letGoUnlessKnown(_targetId);
    }

private:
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

} // namespace

uint32_t targetIdOf(se::Object* target)
{
    return idOf(target, kTargetIdProperty);
}

bool isTargetKnown(uint32_t targetId)
{
    return targetId != 0 && hasRecords(targetId);
}

void schedule(qf::Scheduler* scheduler, const char* caller, const se::Value& target, const se::Value& function,
              float interval, unsigned int repeat, float delay, bool paused)
{
    se::Object* targetObject = target.toObject();
    se::Object* functionObject = function.toObject();
    uint32_t targetId = idOf(targetObject, kTargetIdProperty);
    uint32_t functionId = functionIdOf(targetId, functionObject);
    if (targetId != 0 && functionId != 0) {
        if (TimerRecord* earlier = findTimerRecord(targetId, functionId); earlier && !earlier->key.empty()) {
            if (earlier->firingsLeft > 0) {
                reportReplaced(caller, functionObject, interval, repeat, delay);
            }
            const std::string earlierKey = earlier->key;
            removeTimerRecord(functionId, targetId);
            scheduler->unschedule(earlierKey, schedulerTarget(targetId));
        }
    }
    if (targetId == 0) {
        targetId = giveId(targetObject, kTargetIdProperty, &s_targetIds);
    }
    if (functionId == 0) {
        functionId = giveId(functionObject, kFunctionIdProperty, &s_functionIds);
    }
    const std::string key = qf::StringUtils::format("__node_schedule_key:%u", s_keys++);
    const uint64_t firings = repeat == qf::Scheduler::REPEAT_ALWAYS ? kForever : uint64_t{repeat} + 1;
    timers()[targetId][functionId] = TimerRecord{ObjectRef(targetObject), ObjectRef(functionObject), key, firings};
    const ScheduledCall call(targetObject, functionObject);
    auto notifier = std::make_shared<TimerNotifier>(functionId, targetId, key);
    scheduler->schedule(
        [call, notifier, scheduler, targetId, functionId, key](float dt) {
            se::Object* function = call.function();
            if (!function || !call.target()) {
                // Collected with its target: the timer has nothing left to run.
                scheduler->unschedule(key, schedulerTarget(targetId));
                return;
            }
            if (TimerRecord* record = findTimerRecord(targetId, functionId);
                record && record->key == key && record->firingsLeft != kForever && record->firingsLeft > 0) {
                --record->firingsLeft;
            }
            callScriptFunction(se::Value(call.target()), se::Value(function), se::ValueArray{se::Value(dt)}, nullptr);
        },
        schedulerTarget(targetId), interval, repeat, delay, paused, key);
    keepWhileRunning(scheduler, targetId);
}

void scheduleUpdate(qf::Scheduler* scheduler, const se::Value& target, int priority, bool paused)
{
    se::Object* targetObject = target.toObject();
    uint32_t targetId = 0;
    unscheduleUpdate(scheduler, targetObject, &targetId);
    if (targetId == 0) {
        targetId = giveId(targetObject, kTargetIdProperty, &s_targetIds);
    }
    const uint64_t serial = ++s_updateSerials;
    updates()[targetId] = UpdateRecord{priority, ObjectRef(targetObject), serial};
    const ScriptHold updated(targetObject, nullptr, ScriptHold::Tie::Root);
    auto notifier = std::make_shared<UpdateNotifier>(targetId, serial);
    scheduler->schedulePerFrame(
        [updated, notifier](float dt) {
            se::Object* targetObject = updated.self();
            se::Value update;
            // Read every frame: a replaced "update" takes effect on the next one.
            if (targetObject && targetObject->getProperty("update", &update) && update.isObject()
                && update.toObject()->isFunction()) {
                callScriptFunction(se::Value(targetObject), update, se::ValueArray{se::Value(dt)}, nullptr);
            }
        },
        schedulerTarget(targetId), priority, paused);
    keepWhileRunning(scheduler, targetId);
}

void unscheduleUpdate(qf::Scheduler* scheduler, se::Object* target, uint32_t* targetId)
{
    const uint32_t id = idOf(target, kTargetIdProperty);
    if (targetId) {
        *targetId = id;
    }
    if (id != 0 && updates().count(id) > 0) {
        updates().erase(id);
        scheduler->unscheduleUpdate(schedulerTarget(id));
        keepWhileRunning(scheduler, id);
    }
}

void unschedule(qf::Scheduler* scheduler, se::Object* target, const se::Value& functionOrKey)
{
    const uint32_t targetId = idOf(target, kTargetIdProperty);
    if (targetId == 0) {
        return;
    }
    uint32_t functionId = 0;
    std::string key;
    if (isString(functionOrKey)) {
        const TimerRecord* record = findTimerRecordByKey(targetId, functionOrKey.toStringForce(), &functionId);
        key = record ? record->key : std::string();
    } else if (functionOrKey.isObject()) {
        functionId = functionIdOf(targetId, functionOrKey.toObject());
        if (functionId == 0) {
            return;
        }
        const TimerRecord* record = findTimerRecord(targetId, functionId);
        key = record ? record->key : std::string();
    } else {
        return;
    }
    if (key.empty()) {
        std::printf("WARNING: %s not found\n", "Scheduler_unscheduleCommon");
        std::fflush(stdout);
        return;
    }
    removeTimerRecord(functionId, targetId);
    scheduler->unschedule(key, schedulerTarget(targetId));
    keepWhileRunning(scheduler, targetId);
}

bool isScheduled(qf::Scheduler* scheduler, se::Object* target, const se::Value& functionOrKey)
{
    const uint32_t targetId = idOf(target, kTargetIdProperty);
    if (!isTargetKnown(targetId)) {
        return false;
    }
    if (isString(functionOrKey)) {
        return scheduler->isScheduled(functionOrKey.toStringForce(), schedulerTarget(targetId));
    }
    if (!functionOrKey.isObject()) {
        return false;
    }
    const TimerRecord* record = findTimerRecord(targetId, functionIdOf(targetId, functionOrKey.toObject()));
    return record && !record->key.empty() && scheduler->isScheduled(record->key, schedulerTarget(targetId));
}

void unscheduleAllForTarget(qf::Scheduler* scheduler, se::Object* target)
{
    const uint32_t targetId = idOf(target, kTargetIdProperty);
    if (!isTargetKnown(targetId)) {
        return;
    }
    removeTimerRecords(&targetId);
    updates().erase(targetId);
    runningTargets().erase(targetId);
    scheduler->unscheduleAllForTarget(schedulerTarget(targetId));
}

void pauseTarget(qf::Scheduler* scheduler, uint32_t targetId)
{
    if (isTargetKnown(targetId)) {
        scheduler->pauseTarget(schedulerTarget(targetId));
        keepWhileRunning(scheduler, targetId);
    }
}

void resumeTarget(qf::Scheduler* scheduler, uint32_t targetId)
{
    if (isTargetKnown(targetId)) {
        scheduler->resumeTarget(schedulerTarget(targetId));
        keepWhileRunning(scheduler, targetId);
    }
}

void unscheduleAll(qf::Scheduler* scheduler)
{
    removeTimerRecords();
    updates().clear();
    runningTargets().clear();
    scheduler->unscheduleAll();
}

void unscheduleAllWithMinPriority(qf::Scheduler* scheduler, int minPriority)
{
    removeTimerRecords();
    for (auto record = updates().begin(); record != updates().end();) {
        record = record->second.priority >= minPriority ? updates().erase(record) : std::next(record);
    }
    for (auto kept = runningTargets().begin(); kept != runningTargets().end();) {
        kept = hasRecords(kept->first) ? std::next(kept) : runningTargets().erase(kept);
    }
    scheduler->unscheduleAllWithMinPriority(minPriority);
}

} // namespace schedules
} // namespace jsb
