/*
 * Adds hand-written functions to the script prototypes of nodes and schedulers, and passes a
 * node's events on to its script object. Calls from script check and convert their arguments, then
 * go to the native node or to the schedule tables, where a script object is the target. In the
 * other direction, the event listener runs a script override of a life-cycle step if there is one,
 * then moves the node's script schedules to match. Registration needs both prototypes to exist; it
 * installs the functions, reads the life-cycle ones back to tell them from overrides, and sets the
 * listener last.
 */
#include "scripting/js-bindings/manual/jsb_node.h"

#include "jsb_qf_auto.hpp"

#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "scene/Node.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/BindingClass.h"
#include "scripting/js-bindings/manual/ScheduleTables.h"
#include "scripting/js-bindings/manual/ScriptSchedules.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/ScriptingCore.h"

#include <JavaScriptCore/JavaScript.h>

namespace {

using jsb::Site;
namespace schedules = jsb::schedules;

// The node events by code, as the engine offers them to the script.
struct LifeCycleStep {
    // Looked up on the script object for each event, so it must be spelled as in kNodeFunctions.
    const char* name;
    void (qf::Node::*run)();
};

// The row is the event code. The same order is assumed by the codes 0 to 4 in the functions below,
// by the first five rows of kScheduleSteps and by s_nativeSteps, so a row can only be moved or
// added together with those.
constexpr LifeCycleStep kLifeCycleSteps[] = {
    {"onEnter", &qf::Node::onEnter},
    {"onExit", &qf::Node::onExit},
    {"onEnterTransitionDidFinish", &qf::Node::onEnterTransitionDidFinish},
    {"onExitTransitionDidStart", &qf::Node::onExitTransitionDidStart},
    {"cleanup", &qf::Node::cleanup},
};
// Codes below this count have a script method and a native step; codes from here up to
// kNodeEventCount are notices only.
constexpr int kLifeCycleStepCount = sizeof kLifeCycleSteps / sizeof kLifeCycleSteps[0];

// What each node event, by code, does to the node's script timers and update: the five life-cycle
// steps, then the notices of a pause, a resume and a change of scheduler (no script method is
// offered those).
enum class ScheduleStep { none, resume, pause, remove, leave };
// Both remove and leave unschedule everything of the node; they differ in that leave also logs
// what was removed.
constexpr ScheduleStep kScheduleSteps[] = {
    ScheduleStep::resume, // onEnter
    ScheduleStep::pause,  // onExit
    ScheduleStep::none,   // onEnterTransitionDidFinish
    ScheduleStep::none,   // onExitTransitionDidStart
    ScheduleStep::remove, // cleanup
    ScheduleStep::pause,  // paused
    ScheduleStep::resume, // resumed
    ScheduleStep::leave,  // leavingScheduler
};
constexpr int kNodeEventCount = sizeof kScheduleSteps / sizeof kScheduleSteps[0];

// The prototype's own life-cycle functions: a script object whose method is one of them has no
// override of its own. Read back after they are installed.
JSObjectRef s_nativeSteps[kLifeCycleStepCount] = {};

// The life-cycle functions script calls (the base method of an override): the native step runs
// without being offered to the script again.
bool runLifeCycleStep(se::State& s, const Site& site, int code)
{
    // The code is not range-checked here; the callers pass fixed rows of kLifeCycleSteps.
    qf::Node* node = jsb::nativeThis<qf::Node>(s, site, jsb_Node_class);
    if (!node) {
        return false;
    }
    // Must come just before the native step. Without it an override of onEnter that calls the base
    // onEnter would be offered the same event again and call itself without end.
    ScriptingCore::getInstance()->setCallFromScript(true);
    (node->*kLifeCycleSteps[code].run)();
    return true;
}

bool Node_onEnter(se::State& s)
{
    return runLifeCycleStep(s, {"Node_onEnter", __FILE__, __LINE__}, 0);
}
SE_BIND_FUNCTION(Node_onEnter)

bool Node_onExit(se::State& s)
{
    return runLifeCycleStep(s, {"Node_onExit", __FILE__, __LINE__}, 1);
}
SE_BIND_FUNCTION(Node_onExit)

bool Node_onEnterTransitionDidFinish(se::State& s)
{
    return runLifeCycleStep(s, {"Node_onEnterTransitionDidFinish", __FILE__, __LINE__}, 2);
}
SE_BIND_FUNCTION(Node_onEnterTransitionDidFinish)

bool Node_onExitTransitionDidStart(se::State& s)
{
    return runLifeCycleStep(s, {"Node_onExitTransitionDidStart", __FILE__, __LINE__}, 3);
}
SE_BIND_FUNCTION(Node_onExitTransitionDidStart)

bool Node_cleanup(se::State& s)
{
    return runLifeCycleStep(s, {"Node_cleanup", __FILE__, __LINE__}, 4);
}
SE_BIND_FUNCTION(Node_cleanup)

// The fast setters: two numbers (a component that is no number is 0, unreported), or one record.
template <typename Record>
bool setFromNumbersOrRecord(se::State& s, const Site& site, bool (*convertRecord)(const se::Value&, Record*),
                            void (*setNumbers)(qf::Node*, float, float), void (*setRecord)(qf::Node*, const Record&))
{
    // The receiver is checked before the arguments, so a call on a wrong object fails the same way
    // whatever was passed.
    qf::Node* node = jsb::nativeThis<qf::Node>(s, site, jsb_Node_class);
    if (!node) {
        return false;
    }
    const se::ValueArray& args = s.args();
    // The argument count alone picks the form: setPosition(3, 4) takes this branch,
    // setPosition({x: 3, y: 4}) the next one.
    if (args.size() == 2) {
        float first = 0.0f;
        float second = 0.0f;
        // The results are left unchecked on purpose of the two-number form: a bad component does
        // not stop the call. The record form below is strict and reports a failed conversion.
        seval_to_float(args[0], &first);
        seval_to_float(args[1], &second);
        setNumbers(node, first, second);
        return true;
    }
    if (args.size() == 1) {
        Record record;
        if (!convertRecord(args[0], &record)) {
            return jsb::reportConversionFailure(site, "Error processing arguments");
        }
        setRecord(node, record);
        return true;
    }
    // Reached with no argument or with three and more; the report names 2 as the expected count
    // although one record is accepted too.
    return jsb::reportWrongCount(site, args.size(), 2);
}

bool Node_setPosition(se::State& s)
{
    // The record type is given explicitly because the lambdas have to convert to plain function
    // pointers, from which it could not be deduced.
    return setFromNumbersOrRecord<qf::Vec2>(
        s, {"Node_setPosition", __FILE__, __LINE__}, seval_to_Vec2,
        [](qf::Node* node, float x, float y) { node->setPosition(x, y); },
        [](qf::Node* node, const qf::Vec2& position) { node->setPosition(position); });
}
SE_BIND_FUNCTION(Node_setPosition)

bool Node_setAnchorPoint(se::State& s)
{
    // Unlike the position, the anchor has both forms end in the same record setter; two numbers
    // are packed into a Vec2 first.
    return setFromNumbersOrRecord<qf::Vec2>(
        s, {"Node_setAnchorPoint", __FILE__, __LINE__}, seval_to_Vec2,
        [](qf::Node* node, float x, float y) { node->setAnchorPoint(qf::Vec2(x, y)); },
        [](qf::Node* node, const qf::Vec2& anchor) { node->setAnchorPoint(anchor); });
}
SE_BIND_FUNCTION(Node_setAnchorPoint)

bool Node_setContentSize(se::State& s)
{
    // Two numbers are taken as width, then height.
    return setFromNumbersOrRecord<qf::Size>(
        s, {"Node_setContentSize", __FILE__, __LINE__}, seval_to_Size,
        [](qf::Node* node, float width, float height) { node->setContentSize(qf::Size(width, height)); },
        [](qf::Node* node, const qf::Size& size) { node->setContentSize(size); });
}
SE_BIND_FUNCTION(Node_setContentSize)

// Scheduling on a node: the node's script object is the target, its scheduler the scheduler.

// The node, its scheduler and its script object, or null after the failure report.
qf::Node* schedulingNode(se::State& s, const Site& site)
{
    qf::Node* node = jsb::nativeThis<qf::Node>(s, site, jsb_Node_class);
    // Checked here once, so the callers can use node->getScheduler() without testing it again.
    if (node && !node->getScheduler()) {
        jsb::reportBindingError(site, "the node has no scheduler");
        return nullptr;
    }
    return node;
}

// A scheduled callback must be a script function.
bool isCallback(const se::Value& v)
{
    // Used to test arguments before they reach the schedule tables; a value without a function
    // behind it is refused by the callers.
    return jsb::functionOf(v) != nullptr;
}

bool Node_schedule(se::State& s)
{
    const Site site{"Node_schedule", __FILE__, __LINE__};
    qf::Node* node = schedulingNode(s, site);
    if (!node) {
        return false;
    }
    const se::ValueArray& args = s.args();
    // Only the callback is required; the arguments after it may be left out from the end, and more
    // than four are ignored.
    if (args.empty()) {
        return jsb::reportWrongCountExpecting(site, args.size(), ">=1");
    }
    float interval = 0.0f;
    // The defaults stand for each argument left out: schedule(f) gives interval 0, endless repeat
    // and no delay, while schedule(f, 0.5, 3) gives interval 0.5, repeat 3 and no delay.
    unsigned int repeat = qf::Scheduler::REPEAT_ALWAYS;
    float delay = 0.0f;
    if (!isCallback(args[0])) {
        return jsb::reportConversionFailure(site, "Converting 'callback' argument failed");
    }
    if (args.size() > 1 && !seval_to_float(args[1], &interval)) {
        return jsb::reportConversionFailure(site, "Converting 'interval' argument failed");
    }
    if (args.size() > 2 && !seval_to_uint32(args[2], &repeat)) {
        return jsb::reportConversionFailure(site, "Converting 'repeat' argument failed");
    }
    if (args.size() > 3 && !seval_to_float(args[3], &delay)) {
        return jsb::reportConversionFailure(site, "Converting 'delay' argument failed");
    }
    // The target is the script object, not the native node, so the same object must be used to
    // unschedule. On a node that is not running the timer starts paused; the onEnter event resumes
    // it through keepSchedulesInStep.
    schedules::schedule(node->getScheduler(), "qf.Node.schedule", se::Value(s.thisObject()), args[0], interval,
                        repeat, delay, !node->isRunning());
    return true;
}
SE_BIND_FUNCTION(Node_schedule)

bool Node_scheduleOnce(se::State& s)
{
    const Site site{"Node_scheduleOnce", __FILE__, __LINE__};
    qf::Node* node = schedulingNode(s, site);
    if (!node) {
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        return jsb::reportWrongCountExpecting(site, args.size(), ">=1");
    }
    float delay = 0.0f;
    if (!isCallback(args[0])) {
        return jsb::reportConversionFailure(site, "Converting 'callback' argument failed");
    }
    // The second argument is the delay here, whereas in Node_schedule it is the interval.
    if (args.size() > 1 && !seval_to_float(args[1], &delay)) {
        return jsb::reportConversionFailure(site, "Converting 'delay' argument failed");
    }
    // Interval 0 and repeat 0 leave the delay as the only timing: scheduleOnce(f, 2) asks for a
    // single run after a delay of 2.
    schedules::schedule(node->getScheduler(), "qf.Node.scheduleOnce", se::Value(s.thisObject()), args[0], 0.0f, 0,
                        delay, !node->isRunning());
    return true;
}
SE_BIND_FUNCTION(Node_scheduleOnce)

bool Node_scheduleUpdate(se::State& s)
{
    qf::Node* node = schedulingNode(s, {"Node_scheduleUpdate", __FILE__, __LINE__});
    if (!node) {
        return false;
    }
    // Priority 0 and, as with timers, paused until the node runs. Arguments are not looked at, so
    // extra ones do no harm.
    schedules::scheduleUpdate(node->getScheduler(), se::Value(s.thisObject()), 0, !node->isRunning());
    return true;
}
SE_BIND_FUNCTION(Node_scheduleUpdate)

bool Node_scheduleUpdateWithPriority(se::State& s)
{
    const Site site{"Node_scheduleUpdateWithPriority", __FILE__, __LINE__};
    qf::Node* node = schedulingNode(s, site);
    if (!node) {
        return false;
    }
    // The count is exact here: a call without a priority is an error and does not fall back to 0.
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    int32_t priority = 0;
    if (!seval_to_int32(s.args()[0], &priority)) {
        return jsb::reportConversionFailure(site, "Converting priority failed!");
    }
    schedules::scheduleUpdate(node->getScheduler(), se::Value(s.thisObject()), priority, !node->isRunning());
    return true;
}
SE_BIND_FUNCTION(Node_scheduleUpdateWithPriority)

bool Node_unscheduleUpdate(se::State& s)
{
    const Site site{"Node_unscheduleUpdate", __FILE__, __LINE__};
    qf::Node* node = schedulingNode(s, site);
    if (!node) {
        return false;
    }
    if (!s.args().empty()) {
        return jsb::reportWrongCount(site, s.args().size(), 0);
    }
    // Takes off the update only; timers of the same script object are removed by Node_unschedule
    // or Node_unscheduleAllCallbacks.
    schedules::unscheduleUpdate(node->getScheduler(), s.thisObject());
    return true;
}
SE_BIND_FUNCTION(Node_unscheduleUpdate)

bool Node_unschedule(se::State& s)
{
    const Site site{"Node_unschedule", __FILE__, __LINE__};
    qf::Node* node = schedulingNode(s, site);
    if (!node) {
        return false;
    }
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    // The argument is handed over unconverted; what it may be is decided by the schedule tables,
    // not here.
    schedules::unschedule(node->getScheduler(), s.thisObject(), s.args()[0]);
    return true;
}
SE_BIND_FUNCTION(Node_unschedule)

bool Node_isScheduled(se::State& s)
{
    const Site site{"Node_isScheduled", __FILE__, __LINE__};
    qf::Node* node = schedulingNode(s, site);
    if (!node) {
        return false;
    }
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    // As in Node_unschedule, the argument goes to the tables as it is, so the two agree on what
    // names a timer.
    s.rval().setBoolean(schedules::isScheduled(node->getScheduler(), s.thisObject(), s.args()[0]));
    return true;
}
SE_BIND_FUNCTION(Node_isScheduled)

bool Node_unscheduleAllCallbacks(se::State& s)
{
    const Site site{"Node_unscheduleAllCallbacks", __FILE__, __LINE__};
    qf::Node* node = schedulingNode(s, site);
    if (!node) {
        return false;
    }
    if (!s.args().empty()) {
        return jsb::reportWrongCount(site, s.args().size(), 0);
    }
    // Removes the timers and the update of this script object and leaves other targets on the same
    // scheduler alone.
    schedules::unscheduleAllForTarget(node->getScheduler(), s.thisObject());
    return true;
}
SE_BIND_FUNCTION(Node_unscheduleAllCallbacks)

// Scheduling on a scheduler: any script object can be the target.

qf::Scheduler* thisScheduler(se::State& s, const Site& site)
{
    return jsb::nativeThis<qf::Scheduler>(s, site, jsb_Scheduler_class);
}

// The target argument: a script object.
se::Object* targetOf(const se::Value& v)
{
    // Null stands for a value that is no object. Some callers report that as a failure, others
    // treat it as nothing to do, so each has to test it.
    return v.isObject() ? v.toObject() : nullptr;
}

// Serves both scheduleUpdateForTarget and scheduleUpdate, as (target, priority, paused) with the
// last two optional.
bool js_qf_Scheduler_scheduleUpdateForTarget(se::State& s)
{
    const Site site{"js_qf_Scheduler_scheduleUpdateForTarget", __FILE__, __LINE__};
    qf::Scheduler* scheduler = thisScheduler(s, site);
    if (!scheduler) {
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        return jsb::reportWrongCountExpecting(site, args.size(), ">=1");
    }
    int32_t priority = 0;
    bool paused = false;
    // A missing argument passes by the size test and keeps its default: (t) gives priority 0 and
    // not paused, (t, 5) gives priority 5 and not paused. The first failure stops the chain, and
    // nothing has been scheduled by then.
    const bool converted = targetOf(args[0]) && (args.size() < 2 || seval_to_int32(args[1], &priority))
                           && (args.size() < 3 || seval_to_boolean(args[2], &paused));
    if (!converted) {
        return jsb::reportConversionFailure(site, "Error processing arguments");
    }
    // The paused state comes from the caller, since a target here need not be a node whose running
    // state could be asked.
    schedules::scheduleUpdate(scheduler, args[0], priority, paused);
    return true;
}
SE_BIND_FUNCTION(js_qf_Scheduler_scheduleUpdateForTarget)

bool js_qf_Scheduler_unscheduleUpdate(se::State& s)
{
    const Site site{"js_qf_Scheduler_unscheduleUpdate", __FILE__, __LINE__};
    qf::Scheduler* scheduler = thisScheduler(s, site);
    if (!scheduler) {
        return false;
    }
    if (s.args().empty()) {
        return jsb::reportWrongCountExpecting(site, s.args().size(), "1");
    }
    // A target that is no object cannot have an update, so the call succeeds without doing
    // anything.
    if (se::Object* target = targetOf(s.args()[0])) {
        schedules::unscheduleUpdate(scheduler, target);
    }
    return true;
}
SE_BIND_FUNCTION(js_qf_Scheduler_unscheduleUpdate)

bool js_qf_Scheduler_schedule(se::State& s)
{
    const Site site{"js_qf_Scheduler_schedule", __FILE__, __LINE__};
    qf::Scheduler* scheduler = thisScheduler(s, site);
    if (!scheduler) {
        return false;
    }
    const se::ValueArray& args = s.args();
    // The callback, the target, the interval and at least one more argument are required.
    if (args.size() < 4) {
        return jsb::reportWrongCountExpecting(site, args.size(), ">=4");
    }
    // Callback and target are accepted in either order. If the first argument is a function it is
    // the callback, even when the second is a function too.
    const bool callbackFirst = isCallback(args[0]);
    const se::Value& function = callbackFirst ? args[0] : args[1];
    const se::Value& target = callbackFirst ? args[1] : args[0];
    // Tests the pair after sorting: two plain objects fail for want of a callback, and a function
    // with a number fails for want of a target.
    if (!isCallback(function) || !targetOf(target)) {
        return jsb::reportConversionFailure(site, "Converting 'callback' or 'target' argument failed");
    }
    float interval = 0.0f;
    unsigned int repeat = qf::Scheduler::REPEAT_ALWAYS;
    float delay = 0.0f;
    bool paused = false;
    if (!seval_to_float(args[2], &interval)) {
        return jsb::reportConversionFailure(site, "Converting 'interval' argument failed");
    }
    // The fourth argument changes meaning with the count. Four are (…, interval, paused), so a
    // timer with 0.5 and true repeats endlessly and starts paused. Six or more are (…, interval,
    // repeat, delay, paused). With exactly five neither branch runs and the defaults stand.
    if (args.size() == 4) {
        // The result is not checked, so a paused argument that does not convert does not make the
        // call fail; the same holds for the six-argument form.
        seval_to_boolean(args[3], &paused);
    } else if (args.size() >= 6) {
        if (!seval_to_uint32(args[3], &repeat)) {
            return jsb::reportConversionFailure(site, "Converting 'repeat' argument failed");
        }
        if (!seval_to_float(args[4], &delay)) {
            return jsb::reportConversionFailure(site, "Converting 'delay' argument failed");
        }
        seval_to_boolean(args[5], &paused);
    }
    // The order changes here: the tables take the target before the function.
    schedules::schedule(scheduler, "qf.Scheduler.schedule", target, function, interval, repeat, delay, paused);
    return true;
}
SE_BIND_FUNCTION(js_qf_Scheduler_schedule)

bool js_qf_Scheduler_unschedule(se::State& s)
{
    const Site site{"js_qf_Scheduler_unschedule", __FILE__, __LINE__};
    qf::Scheduler* scheduler = thisScheduler(s, site);
    if (!scheduler) {
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        return jsb::reportWrongCountExpecting(site, args.size(), ">=2");
    }
    // A string counts as a key, so unschedule("tick", obj) and unschedule(obj, "tick") do the
    // same. The test looks at the first argument alone; if it is neither string nor function, it
    // is taken as the target.
    const bool functionOrKeyFirst = args[0].isString() || isCallback(args[0]);
    se::Object* target = targetOf(functionOrKeyFirst ? args[1] : args[0]);
    // Without a target object nothing is removed, and the call still succeeds.
    if (target) {
        schedules::unschedule(scheduler, target, functionOrKeyFirst ? args[0] : args[1]);
    }
    return true;
}
SE_BIND_FUNCTION(js_qf_Scheduler_unschedule)

// The functions of the scheduler that take only a target.
template <typename Action>
bool withTarget(se::State& s, const Site& site, Action action)
{
    // Shared checks for these functions: receiver first, then exactly one argument. The action
    // runs only if both hold.
    qf::Scheduler* scheduler = thisScheduler(s, site);
    if (!scheduler) {
        return false;
    }
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    // The target may be null here, when the argument is no object; each action has to deal with
    // that itself.
    action(scheduler, targetOf(s.args()[0]));
    return true;
}

// Turns a script target into the pointer-shaped key under which the native scheduler is asked
// about it. The result carries an id, not an address, and must never be dereferenced. No target
// gives id 0, and an id the tables do not know gives null.
void* knownTarget(qf::Scheduler* scheduler, se::Object* target)
{
    const uint32_t id = target ? schedules::targetIdOf(target) : 0;
    return schedules::isTargetKnown(scheduler, id) ? reinterpret_cast<void*>(static_cast<uintptr_t>(id)) : nullptr;
}

bool js_qf_Scheduler_unscheduleAllForTarget(se::State& s)
{
    return withTarget(s, {"js_qf_Scheduler_unscheduleAllForTarget", __FILE__, __LINE__},
                      [](qf::Scheduler* scheduler, se::Object* target) {
                          // The tables need an object here, so a null target is dropped; pausing
                          // and resuming below pass id 0 instead.
                          if (target) {
                              schedules::unscheduleAllForTarget(scheduler, target);
                          }
                      });
}
SE_BIND_FUNCTION(js_qf_Scheduler_unscheduleAllForTarget)

bool js_qf_Scheduler_pauseTarget(se::State& s)
{
    return withTarget(s, {"js_qf_Scheduler_pauseTarget", __FILE__, __LINE__},
                      [](qf::Scheduler* scheduler, se::Object* target) {
                          // Pausing works on the target's id, with 0 when there is no object.
                          schedules::pauseTarget(scheduler, target ? schedules::targetIdOf(target) : 0);
                      });
}
SE_BIND_FUNCTION(js_qf_Scheduler_pauseTarget)

bool js_qf_Scheduler_resumeTarget(se::State& s)
{
    return withTarget(s, {"js_qf_Scheduler_resumeTarget", __FILE__, __LINE__},
                      [](qf::Scheduler* scheduler, se::Object* target) {
                          // Uses the same id as js_qf_Scheduler_pauseTarget, so a resume meets the
                          // target that was paused.
                          schedules::resumeTarget(scheduler, target ? schedules::targetIdOf(target) : 0);
                      });
}
SE_BIND_FUNCTION(js_qf_Scheduler_resumeTarget)

bool js_qf_Scheduler_isTargetPaused(se::State& s)
{
    // Filled in by the action through the reference; withTarget runs the action before it returns,
    // so the value is ready for the lines below.
    bool paused = false;
    const bool ok = withTarget(s, {"js_qf_Scheduler_isTargetPaused", __FILE__, __LINE__},
                               [&paused](qf::Scheduler* scheduler, se::Object* target) {
                                   void* known = knownTarget(scheduler, target);
                                   // An unknown target counts as not paused, and the native
                                   // scheduler is not asked about it.
                                   paused = known && scheduler->isTargetPaused(known);
                               });
    // The return value is set only when the checks passed; otherwise the failure has been reported
    // and the result is passed on.
    if (ok) {
        s.rval().setBoolean(paused);
    }
    return ok;
}
SE_BIND_FUNCTION(js_qf_Scheduler_isTargetPaused)

bool js_qf_Scheduler_unscheduleAllCallbacks(se::State& s)
{
    const Site site{"js_qf_Scheduler_unscheduleAllCallbacks", __FILE__, __LINE__};
    qf::Scheduler* scheduler = thisScheduler(s, site);
    if (!scheduler) {
        return false;
    }
    if (!s.args().empty()) {
        return jsb::reportWrongCount(site, s.args().size(), 0);
    }
    // Takes no target: this clears the script schedules of the whole scheduler, not those of a
    // single object.
    schedules::unscheduleAll(scheduler);
    return true;
}
SE_BIND_FUNCTION(js_qf_Scheduler_unscheduleAllCallbacks)

bool js_qf_Scheduler_unscheduleAllCallbacksWithMinPriority(se::State& s)
{
    const Site site{"js_qf_Scheduler_unscheduleAllCallbacksWithMinPriority", __FILE__, __LINE__};
    qf::Scheduler* scheduler = thisScheduler(s, site);
    if (!scheduler) {
        return false;
    }
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    int32_t minPriority = 0;
    // Converted before anything is removed, so a bad priority leaves the schedules as they were.
    if (!seval_to_int32(s.args()[0], &minPriority)) {
        return jsb::reportConversionFailure(site, "Converting minPriority failed!");
    }
    schedules::unscheduleAllWithMinPriority(scheduler, minPriority);
    return true;
}
SE_BIND_FUNCTION(js_qf_Scheduler_unscheduleAllCallbacksWithMinPriority)

bool js_qf_Scheduler_isScheduled(se::State& s)
{
    const Site site{"js_qf_Scheduler_isScheduled", __FILE__, __LINE__};
    qf::Scheduler* scheduler = thisScheduler(s, site);
    if (!scheduler) {
        return false;
    }
    if (s.args().size() != 2) {
        return jsb::reportWrongCount(site, s.args().size(), 2);
    }
    // The order is fixed here, function or key first and target second, while
    // js_qf_Scheduler_schedule and js_qf_Scheduler_unschedule accept both orders.
    se::Object* target = targetOf(s.args()[1]);
    // Without a target object the answer is false and no error.
    s.rval().setBoolean(target && schedules::isScheduled(scheduler, target, s.args()[0]));
    return true;
}
SE_BIND_FUNCTION(js_qf_Scheduler_isScheduled)

const jsb::FunctionEntry kNodeFunctions[] = {
    {"onEnter", SE_CALLBACK(Node_onEnter)},
    {"onExit", SE_CALLBACK(Node_onExit)},
    {"onEnterTransitionDidFinish", SE_CALLBACK(Node_onEnterTransitionDidFinish)},
    {"onExitTransitionDidStart", SE_CALLBACK(Node_onExitTransitionDidStart)},
    {"cleanup", SE_CALLBACK(Node_cleanup)},
    {"setContentSize", SE_CALLBACK(Node_setContentSize)},
    {"setAnchorPoint", SE_CALLBACK(Node_setAnchorPoint)},
    {"setPosition", SE_CALLBACK(Node_setPosition)},
    {"schedule", SE_CALLBACK(Node_schedule)},
    {"scheduleOnce", SE_CALLBACK(Node_scheduleOnce)},
    {"scheduleUpdate", SE_CALLBACK(Node_scheduleUpdate)},
    {"scheduleUpdateWithPriority", SE_CALLBACK(Node_scheduleUpdateWithPriority)},
    {"unscheduleUpdate", SE_CALLBACK(Node_unscheduleUpdate)},
    {"unschedule", SE_CALLBACK(Node_unschedule)},
    {"isScheduled", SE_CALLBACK(Node_isScheduled)},
    {"unscheduleAllCallbacks", SE_CALLBACK(Node_unscheduleAllCallbacks)},
};

// Three callbacks are installed under two names each: the ones for scheduling an update,
// scheduling a timer and unscheduling a timer. A change to one of them changes both script
// functions.
const jsb::FunctionEntry kSchedulerFunctions[] = {
    {"scheduleUpdateForTarget", SE_CALLBACK(js_qf_Scheduler_scheduleUpdateForTarget)},
    {"scheduleUpdate", SE_CALLBACK(js_qf_Scheduler_scheduleUpdateForTarget)},
    {"unscheduleUpdate", SE_CALLBACK(js_qf_Scheduler_unscheduleUpdate)},
    {"schedule", SE_CALLBACK(js_qf_Scheduler_schedule)},
    {"scheduleCallbackForTarget", SE_CALLBACK(js_qf_Scheduler_schedule)},
    {"unschedule", SE_CALLBACK(js_qf_Scheduler_unschedule)},
    {"unscheduleCallbackForTarget", SE_CALLBACK(js_qf_Scheduler_unschedule)},
    {"unscheduleAllForTarget", SE_CALLBACK(js_qf_Scheduler_unscheduleAllForTarget)},
    {"unscheduleAllCallbacks", SE_CALLBACK(js_qf_Scheduler_unscheduleAllCallbacks)},
    {"unscheduleAllCallbacksWithMinPriority", SE_CALLBACK(js_qf_Scheduler_unscheduleAllCallbacksWithMinPriority)},
    {"isScheduled", SE_CALLBACK(js_qf_Scheduler_isScheduled)},
    {"pauseTarget", SE_CALLBACK(js_qf_Scheduler_pauseTarget)},
    {"resumeTarget", SE_CALLBACK(js_qf_Scheduler_resumeTarget)},
    {"isTargetPaused", SE_CALLBACK(js_qf_Scheduler_isTargetPaused)},
};

// The table's length is deduced from the array, so adding a row to a table is enough to have it
// installed.
template <size_t N>
void installFunctions(se::Object* proto, const jsb::FunctionEntry (&functions)[N])
{
    for (const jsb::FunctionEntry& function : functions) {
        proto->defineFunction(function.name, function.callback);
    }
}

// Tells a step that script has not overridden. The first test finds the prototype's own function;
// the second rules out native functions in general, so only a function written in script is run as
// an override.
bool isOwnNativeStep(se::Object* method, int code)
{
    return method->_getJSObject() == s_nativeSteps[code] || method->isNativeFunction();
}

// Keeps the node's script timers and update in step with the node (kScheduleSteps).
void keepSchedulesInStep(qf::Node* node, se::Object* script, int code)
{
    // The code must already be in range; onNodeScriptEvent checks it before calling.
    const ScheduleStep step = kScheduleSteps[code];
    qf::Scheduler* scheduler = node->getScheduler();
    // A node without a scheduler has no schedules to move, and this is no error.
    if (step == ScheduleStep::none || !scheduler) {
        return;
    }
    const uint32_t targetId = schedules::targetIdOf(script);
    // Ends the work early for nodes that have nothing in the tables, which then take no further
    // step here.
    if (!schedules::isTargetKnown(scheduler, targetId)) {
        return;
    }
    // For leave, the number removed picks the wording of the log: 1 gives "1 script schedule … is
    // removed", 3 gives "3 script schedules … are removed", and 0 logs nothing.
    if (step == ScheduleStep::resume) {
        schedules::resumeTarget(scheduler, targetId);
    } else if (step == ScheduleStep::pause) {
        schedules::pauseTarget(scheduler, targetId);
    } else if (step == ScheduleStep::remove) {
        // Removal at cleanup is silent, as the node is being taken down and no new scheduler is
        // involved.
        schedules::unscheduleAllForTarget(scheduler, script);
    } else if (const size_t removed = schedules::unscheduleAllForTarget(scheduler, script)) {
        // They go with the node's engine ones: left on the scheduler it leaves, they would run on
        // there and hold the node. The game is told, since it may expect them to move.
        qf::log("qf.Node.setScheduler: %zu script schedule%s of the node (timers, update) on the scheduler it "
                "leaves %s removed, as its engine ones are; schedule them again on the new scheduler to keep them",
                removed, removed == 1 ? "" : "s", removed == 1 ? "is" : "are");
    }
}

// The engine offers every life-cycle step of a node to the script first: a script object with its
// own method of that name runs it instead (true), unless it failed. A notice only moves the node's
// script schedules.
bool onNodeScriptEvent(qf::Node* node, int32_t code)
{
    // Guards the table lookups that follow: -1 and 8 are refused, while 6, the resumed notice,
    // passes and only moves schedules.
    if (code < 0 || code >= kNodeEventCount) {
        return false;
    }
    // False tells the engine that script did not handle the step. A node without a living script
    // object has neither an override nor script schedules that could be found through it.
    se::Object* script = native_conversion::findMappedObject(node);
    if (!script || !script->isAlive()) {
        return false;
    }
    // Rooted for the step: the script may let go of the node's last script reference.
    const se::Value holder(script, true);
    // An exception still pending from earlier script must not disturb the property lookup and the
    // call below.
    se::ScriptEngine::getInstance()->clearException();
    bool handled = false;
    se::Value method;
    // The code test has to come first, because kLifeCycleSteps has only five rows and a notice
    // such as code 5 would read past its end. The last test keeps the installed native function
    // from being called as if it were an override.
    if (code < kLifeCycleStepCount && script->getProperty(kLifeCycleSteps[code].name, &method) && method.isObject()
        && method.toObject()->isFunction() && !isOwnNativeStep(method.toObject(), code)) {
        // The override takes the place of the native step, so it has to call the base method if
        // that step is to run. A failed call gives false, as if there were no override.
        handled = method.toObject()->call(se::EmptyValueArray, script);
    }
    // Comes after the override on purpose of the order: a timer scheduled in an onEnter override
    // before the node is running starts paused and is resumed here, and one added in a cleanup
    // override is still removed. It runs whether or not there was an override.
    keepSchedulesInStep(node, script, code);
    return handled;
}

} // namespace

bool registerNodeManualBindings(se::Object* /*global*/)
{
    // If either class has no prototype, neither gets its functions and no listener is set;
    // registration still counts as successful.
    if (!jsb_Node_proto || !jsb_Scheduler_proto) {
        return true;
    }
    // Must come before the loop below, which reads the life-cycle functions back from this
    // prototype.
    installFunctions(jsb_Node_proto, kNodeFunctions);
    installFunctions(jsb_Scheduler_proto, kSchedulerFunctions);
    // Made before any game script runs (see prepareTables).
    schedules::prepareTables();
    // Done while the prototype still holds the functions just installed. Once a game script has
    // replaced one, reading it back would record the script's function as the native step.
    for (int code = 0; code < kLifeCycleStepCount; ++code) {
        se::Value step;
        jsb_Node_proto->getProperty(kLifeCycleSteps[code].name, &step);
        // Null when the property is no object; isOwnNativeStep then relies on its second test.
        s_nativeSteps[code] = step.isObject() ? step.toObject()->_getJSObject() : nullptr;
    }
    // Set after the native steps are known, since the listener compares against them from its
    // first event on.
    ScriptingCore::getInstance()->setNodeEventListener(onNodeScriptEvent);
    // Leaves no exception from the lookups above for the code that runs after registration.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
