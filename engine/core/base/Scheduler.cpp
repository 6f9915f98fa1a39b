/*
 * Runs callbacks against a frame clock. Per-frame entries sit in three linked lists (negative,
 * zero and positive priority) with a hash from target to entry; timers sit in one array per
 * target, found through a second hash. An update scales the time, walks the three lists, then the
 * timers, then the functions queued by other threads. Callbacks may change these structures while
 * they are walked, so per-frame removals only set marks that the outermost update sweeps, whereas
 * timer removals happen at once and correct every recorded pass.
 */
#include "core/base/Scheduler.h"

#include "core/base/Log.h"
#include "core/base/qfArray.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

// Both tables hash the target pointer with Jenkins' hash and end the process when they cannot grow.
#define HASH_FUNCTION(keyptr, keylen, hashv) HASH_JEN(keyptr, keylen, hashv)
#define uthash_fatal(message) std::exit(-1)
#include <uthash.h>
#include <utlist.h>

namespace qf {

struct UpdateListEntry {
    // utlist keeps the tail in the head's prev, while the tail's next is null; insertByPriority
    // relies on this.
    UpdateListEntry* prev;
    UpdateListEntry* next;
    std::function<void(float)> callback;
    void* target;
    int priority;
    bool paused;
    bool markedForDeletion;
    // While its callback runs: an update run from inside it skips it.
    bool running;
};

// Finds a target's list entry without a walk. It stores the address of the head pointer, because
// deleting the first entry must change the head itself.
struct UpdateHashEntry {
    UpdateListEntry** list;
    UpdateListEntry* entry;
    void* target;
    UT_hash_handle hh;
};

struct TimerHashEntry {
    qfArray* timers;
    void* target;
    bool paused;
    UT_hash_handle hh;
};

namespace {

constexpr int kInitialTimerCapacity = 10;
constexpr size_t kInitialFunctionQueueCapacity = 30;

Timer* timerAt(const TimerHashEntry* entry, int index)
{
    return static_cast<Timer*>(entry->timers->arr[index]);
}

// Gives null when the timer is of another kind, so keyed and selector timers can share one array
// and each search passes over the other's.
template <class Kind>
const Kind* timerOfKindAt(const TimerHashEntry* entry, int index)
{
    return dynamic_cast<const Kind*>(entry->timers->arr[index]);
}

int indexOfKeyedTimer(const TimerHashEntry* entry, const std::string& key)
{
    for (int index = 0; index < entry->timers->num; ++index) {
        const auto* timer = timerOfKindAt<TimerTargetCallback>(entry, index);
        if (timer && timer->getKey() == key) {
            return index;
        }
    }
    return qfArrayInvalidIndex;
}

int indexOfSelectorTimer(const TimerHashEntry* entry, SEL_SCHEDULE selector)
{
    for (int index = 0; index < entry->timers->num; ++index) {
        const auto* timer = timerOfKindAt<TimerTargetSelector>(entry, index);
        if (timer && timer->getSelector() == selector) {
            return index;
        }
    }
    return qfArrayInvalidIndex;
}

// Releases objects only after they left the array: their destructors may schedule or unschedule.
void releaseAllTimers(qfArray* timers)
{
    std::vector<Ref*> released(timers->arr, timers->arr + timers->num);
    // Emptying the list before the releases lets a pass still running over it stop at its next
    // loop test.
    timers->num = 0;
    for (auto it = released.rbegin(); it != released.rend(); ++it) {
        (*it)->release();
    }
}

} // namespace

Scheduler::Scheduler()
{
    _functionsToPerform.reserve(kInitialFunctionQueueCapacity);
}

Scheduler::~Scheduler()
{
    // A running update holds a reference to the scheduler, so the depth is zero here and per-frame
    // entries are freed at once instead of marked.
    unscheduleAll();
}

TimerHashEntry* Scheduler::findTimerEntry(const void* target) const
{
    TimerHashEntry* entry = nullptr;
    // The macro takes the address of the key: the pointer's own bytes are hashed, and the target
    // is not dereferenced.
    HASH_FIND_PTR(_hashForTimers, &target, entry);
    return entry;
}

UpdateHashEntry* Scheduler::findUpdateEntry(const void* target) const
{
    UpdateHashEntry* entry = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, entry);
    return entry;
}

bool Scheduler::isTimerUnscheduled(const Timer* timer) const
{
    // Only the timer that the innermost pass is updating can give true; for another timer the
    // answer is false, even if it was removed.
    return !_timerPasses.empty() && _timerPasses.back().timer == timer && _timerPasses.back().timerSalvaged;
}

bool Scheduler::isPassedOver(const TimerHashEntry* entry) const
{
    return std::any_of(_timerPasses.begin(), _timerPasses.end(),
                       [entry](const TimerPass& pass) { return pass.entry == entry; });
}

bool Scheduler::isFiring(const Timer* timer) const
{
    return std::any_of(_timerPasses.begin(), _timerPasses.end(),
                       [timer](const TimerPass& pass) { return pass.timer == timer; });
}

// Timers

TimerHashEntry* Scheduler::timerEntryForScheduling(void* target, bool paused)
{
    TimerHashEntry* entry = findTimerEntry(target);
    if (!entry) {
        entry = new TimerHashEntry{};
        entry->target = target;
        // The second argument names the entry's field, not the parameter, so the field must be
        // filled in before this line.
        HASH_ADD_PTR(_hashForTimers, target, entry);
        entry->paused = paused;
    }
    if (!entry->timers) {
        entry->timers = qfArrayNew(kInitialTimerCapacity);
        if (!entry->timers) {
            log("Scheduler: out of memory for a timer list");
            std::exit(-1);
        }
    }
    return entry;
}

void Scheduler::addTimer(TimerHashEntry* entry, Timer* timer, float interval, unsigned int repeat,
                         float delay)
{
    timer->setup(interval, repeat, delay);
    qfArrayEnsureExtraCapacity(entry->timers, 1);
    qfArrayAppendObject(entry->timers, timer);
    // Gives up the reference the timer was born with. The array's own reference remains, and
    // removeTimerAt or the freeing of the list ends it.
    timer->release();
}

bool Scheduler::acceptsTiming(const char* caller, float interval, float delay)
{
    if (std::isfinite(interval) && std::isfinite(delay)) {
        return true;
    }
    log("%s: an interval of %g s after a delay of %g s is refused: times must be finite numbers of seconds; nothing "
        "is scheduled",
        caller, static_cast<double>(interval), static_cast<double>(delay));
    return false;
}

void Scheduler::schedule(const std::function<void(float)>& callback, void* target, float interval,
                         unsigned int repeat, float delay, bool paused, const std::string& key)
{
    // Tested before the entry is looked up, so that a refused call does not leave an empty entry
    // in the table.
    if (!acceptsTiming("Scheduler::schedule", interval, delay)) {
        return;
    }
    TimerHashEntry* entry = timerEntryForScheduling(target, paused);
    const int existing = indexOfKeyedTimer(entry, key);
    if (existing != qfArrayInvalidIndex) {
        // A timer scheduled at 0.5 s and scheduled again at 2 s keeps its first callback and
        // repeat count; only the interval becomes 2.
        timerAt(entry, existing)->setInterval(interval);
        return;
    }
    addTimer(entry, new TimerTargetCallback(this, callback, target, key), interval, repeat, delay);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat,
                         float delay, bool paused)
{
    if (!acceptsTiming("Scheduler::schedule", interval, delay)) {
        return;
    }
    // The key is the address of the Ref part of the target; calls that take a void* must pass that
    // same address to reach these timers.
    TimerHashEntry* entry = timerEntryForScheduling(target, paused);
    const int existing = indexOfSelectorTimer(entry, selector);
    if (existing != qfArrayInvalidIndex) {
        timerAt(entry, existing)->setInterval(interval);
        return;
    }
    addTimer(entry, new TimerTargetSelector(this, selector, target), interval, repeat, delay);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused)
{
    schedule(selector, target, interval, REPEAT_ALWAYS, 0.0f, paused);
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    if (!target || key.empty()) {
        return;
    }
    if (TimerHashEntry* entry = findTimerEntry(target)) {
        const int index = indexOfKeyedTimer(entry, key);
        if (index != qfArrayInvalidIndex) {
            removeTimerAt(entry, index);
        }
    }
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target)
{
    if (!target || !selector) {
        return;
    }
    if (TimerHashEntry* entry = findTimerEntry(target)) {
        const int index = indexOfSelectorTimer(entry, selector);
        if (index != qfArrayInvalidIndex) {
            removeTimerAt(entry, index);
        }
    }
}

void Scheduler::removeTimerAt(TimerHashEntry* entry, int index)
{
    Ref* timer = entry->timers->arr[index];
    // With false the array's reference is not released but passes to this function, which drops it
    // last, once all bookkeeping is consistent.
    qfArrayRemoveObjectAtIndex(entry->timers, index, false);
    const bool emptied = entry->timers->num == 0;
    for (TimerPass& pass : _timerPasses) {
        if (pass.entry != entry) {
            continue;
        }
        if (pass.timer == timer) {
            pass.timerSalvaged = true;
        }
        // Keeps the pass from skipping the timer that moved into the freed slot.
        if (pass.index >= index) {
            // With a pass at index 2, removing timer 2 sets it to 1; the loop's increment returns
            // it to 2, where the former timer 3 now sits. Removing timer 0 during its own update
            // gives -1, then 0 again.
            --pass.index;
        }
        pass.targetSalvaged = pass.targetSalvaged || emptied;
    }
    if (emptied && !isPassedOver(entry)) {
        removeTimerEntry(entry);
    }
    // A timer being updated is kept by its pass until its update returns.
    timer->release();
}

void Scheduler::removeTimerEntry(TimerHashEntry* entry)
{
    // Unlinked before anything is freed, so code that runs while the timers go cannot find this
    // entry.
    HASH_DEL(_hashForTimers, entry);
    qfArray* timers = entry->timers;
    delete entry;
    qfArrayFree(timers);
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const
{
    const TimerHashEntry* entry = findTimerEntry(target);
    return entry && indexOfKeyedTimer(entry, key) != qfArrayInvalidIndex;
}

// Per-frame updates

void Scheduler::schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority,
                                 bool paused)
{
    if (UpdateHashEntry* element = findUpdateEntry(target)) {
        // The target's own priority decides: re-registering it unchanged keeps its place in the list.
        if (element->entry->priority == priority || _updateDepth > 0) {
            // Takes back a removal marked earlier in the same update: unscheduling and scheduling
            // again inside a callback leaves the target registered, and the sweep finds no mark on
            // it.
            element->entry->markedForDeletion = false;
            element->entry->paused = paused;
            return;
        }
        // No update is running here, so the old entry is freed at once and the target never has
        // two.
        unscheduleUpdate(target);
    }

    if (priority == 0) {
        appendToZeroList(callback, target, paused);
    } else if (priority < 0) {
        insertByPriority(&_updatesNegList, callback, target, priority, paused);
    } else {
        insertByPriority(&_updatesPosList, callback, target, priority, paused);
    }
}

void Scheduler::addUpdateHashEntry(UpdateListEntry** list, UpdateListEntry* entry)
{
    auto* element = new UpdateHashEntry{};
    element->list = list;
    element->entry = entry;
    element->target = entry->target;
    HASH_ADD_PTR(_hashForUpdates, target, element);
}

void Scheduler::appendToZeroList(const std::function<void(float)>& callback, void* target, bool paused)
{
    auto* entry = new UpdateListEntry{nullptr, nullptr, callback, target, 0, paused, false, false};
    DL_APPEND(_updates0List, entry);
    addUpdateHashEntry(&_updates0List, entry);
}

void Scheduler::insertByPriority(UpdateListEntry** list, const std::function<void(float)>& callback,
                                 void* target, int priority, bool paused)
{
    auto* entry = new UpdateListEntry{nullptr, nullptr, callback, target, priority, paused, false, false};
    // Registrations mostly come in non-decreasing order: check the tail before walking.
    UpdateListEntry* successor = nullptr;
    if (*list && (*list)->prev->priority > priority) {
        // Needs no null test, since the tail is known to have a higher priority. Inserting 3 into
        // 1, 3, 3, 5 stops at 5 and goes before it, after both equal entries; inserting 5 would
        // skip the walk and append.
        for (successor = *list; successor->priority <= priority; successor = successor->next) {
        }
    }
    if (successor) {
        DL_PREPEND_ELEM(*list, successor, entry);
    } else {
        DL_APPEND(*list, entry);
    }
    addUpdateHashEntry(list, entry);
}

void Scheduler::unscheduleUpdate(void* target)
{
    if (!target) {
        return;
    }
    if (UpdateHashEntry* element = findUpdateEntry(target)) {
        if (_updateDepth > 0) {
            element->entry->markedForDeletion = true;
            _hasUpdatesMarkedForDeletion = true;
        } else {
            removeUpdateEntry(element->entry);
        }
    }
}

void Scheduler::removeUpdateEntry(UpdateListEntry* entry)
{
    UpdateHashEntry* element = findUpdateEntry(entry->target);
    DL_DELETE(*element->list, entry);
    HASH_DEL(_hashForUpdates, element);
    delete element;
    // Last: the callback's captures may unschedule other targets when they go.
    delete entry;
}

// Both

void Scheduler::unscheduleAllForTarget(void* target)
{
    if (!target) {
        return;
    }
    if (TimerHashEntry* entry = findTimerEntry(target)) {
        bool passedOver = false;
        for (TimerPass& pass : _timerPasses) {
            if (pass.entry == entry) {
                passedOver = true;
                // Between two timers a pass has no current one, so there is nothing to flag then.
                pass.timerSalvaged = pass.timerSalvaged || pass.timer != nullptr;
                pass.targetSalvaged = true;
            }
        }
        // A timer being updated is kept by its pass until its update returns.
        if (passedOver) {
            // The entry and its emptied array stay, because the passes still read them; runTimers
            // removes the entry once no pass is left.
            releaseAllTimers(entry->timers);
        } else {
            removeTimerEntry(entry);
        }
    }
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll()
{
    unscheduleAllWithMinPriority(INT_MIN);
}

void Scheduler::unscheduleAllWithMinPriority(int minPriority)
{
    // Targets are collected first: a released callback may unschedule further targets while we go.
    std::vector<void*> targets;
    for (TimerHashEntry* entry = _hashForTimers; entry; entry = static_cast<TimerHashEntry*>(entry->hh.next)) {
        targets.push_back(entry->target);
    }
    for (void* target : targets) {
        unscheduleAllForTarget(target);
    }

    targets.clear();
    UpdateListEntry* entry = nullptr;
    // Lists that cannot hold a matching priority are skipped: a minimum of 1 leaves out both the
    // negative and the zero list, a minimum of 0 only the negative one.
    if (minPriority < 0) {
        DL_FOREACH(_updatesNegList, entry) {
            if (entry->priority >= minPriority) {
                targets.push_back(entry->target);
            }
        }
    }
    if (minPriority <= 0) {
        DL_FOREACH(_updates0List, entry) {
            targets.push_back(entry->target);
        }
    }
    DL_FOREACH(_updatesPosList, entry) {
        if (entry->priority >= minPriority) {
            targets.push_back(entry->target);
        }
    }
    for (void* target : targets) {
        unscheduleUpdate(target);
    }
}

void Scheduler::pauseTarget(void* target)
{
    if (TimerHashEntry* entry = findTimerEntry(target)) {
        entry->paused = true;
    }
    if (UpdateHashEntry* element = findUpdateEntry(target)) {
        element->entry->paused = true;
    }
}

void Scheduler::resumeTarget(void* target)
{
    if (TimerHashEntry* entry = findTimerEntry(target)) {
        entry->paused = false;
    }
    if (UpdateHashEntry* element = findUpdateEntry(target)) {
        element->entry->paused = false;
    }
}

bool Scheduler::isTargetPaused(void* target) const
{
    // The timers' flag answers first; the per-frame one counts only for a target without a timer
    // entry. A target with neither is reported as not paused.
    if (const TimerHashEntry* entry = findTimerEntry(target)) {
        return entry->paused;
    }
    if (const UpdateHashEntry* element = findUpdateEntry(target)) {
        return element->entry->paused;
    }
    return false;
}

void Scheduler::unscheduleScriptEntry(unsigned int /*id*/)
{
}

// Cross-thread

void Scheduler::performFunctionInEngineThread(const std::function<void()>& function)
{
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(function);
    // Set while the lock is held, so that the flag and the queue change together for other threads
    // that lock.
    _hasFunctionsToPerform.store(true, std::memory_order_release);
}

void Scheduler::removeAllFunctionsToBePerformedInEngineThread()
{
    std::lock_guard<std::mutex> lock(_performMutex);
    // Functions that runQueuedFunctions has already swapped out are no longer in this queue and
    // still run.
    _functionsToPerform.clear();
    _hasFunctionsToPerform.store(false, std::memory_order_release);
}

void Scheduler::setTimeScale(float timeScale)
{
    if (!std::isfinite(timeScale)) {
        log("Scheduler::setTimeScale: a time scale of %g is refused: it must be a finite number; the scale stays %g",
            static_cast<double>(timeScale), static_cast<double>(_timeScale));
        return;
    }
    _timeScale = timeScale;
}

// Frame

void Scheduler::update(float dt)
{
    const float scaled = _timeScale != 1.0f ? dt * _timeScale : dt;
    // Tested after the multiplication, because two finite factors can overflow: 1e30 times 1e30 is
    // infinite in a float.
    if (!std::isfinite(scaled)) {
        log("Scheduler::update: a time of %g s (scaled by %g) is refused: it must be a finite number of seconds; "
            "nothing runs",
            static_cast<double>(dt), static_cast<double>(_timeScale));
        return;
    }
    dt = scaled;
    // A callback may let go of the last reference to this scheduler (give the director another).
    retain();
    ++_updateDepth;

    UpdateListEntry* entry = nullptr;
    UpdateListEntry* next = nullptr;
    // Each head is read when its walk starts: earlier callbacks may have filled an empty list.
    for (UpdateListEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        // The following entry is read before the callback runs. It stays valid because no
        // per-frame entry is freed while _updateDepth is above zero.
        DL_FOREACH_SAFE(*list, entry, next) {
            if (!entry->paused && !entry->markedForDeletion && !entry->running) {
                entry->running = true;
                entry->callback(dt);
                entry->running = false;
            }
        }
    }

    runTimers(dt);
    // An update run from a callback leaves the entries to the outermost one, whose walks hold them.
    if (_updateDepth == 1) {
        // Runs while the depth is still 1: if destroying a callback's captures unschedules another
        // target, that entry is only marked, and the sweep's saved next pointer stays valid.
        removeUpdatesMarkedForDeletion();
    }
    --_updateDepth;

    // The depth has been lowered by now, so in an outermost update queued functions that
    // unschedule per-frame updates free them immediately.
    runQueuedFunctions();
    // May destroy the scheduler, so no member may be touched after it.
    release();
}

void Scheduler::runTimers(float dt)
{
    // Targets that get their first timer during this walk are appended to the table and run too.
    for (TimerHashEntry* entry = _hashForTimers; entry;) {
        // The pass recorded inside keeps the entry allocated even when a callback unschedules the
        // whole target, so its link can still be read afterwards.
        runTimersOf(entry, dt);
        // Read once the pass is over: its callbacks may have freed the entry that followed.
        auto* following = static_cast<TimerHashEntry*>(entry->hh.next);
        // In a nested update an outer pass may still be using the entry; the outer walk then
        // removes it.
        if (entry->timers->num == 0 && !isPassedOver(entry)) {
            removeTimerEntry(entry);
        }
        entry = following;
    }
}

void Scheduler::runTimersOf(TimerHashEntry* entry, float dt)
{
    _timerPasses.push_back({entry, 0, nullptr, false, false});
    // An index, not a reference: passes started by the callbacks may move the vector.
    const size_t depth = _timerPasses.size() - 1;
    // Read once per pass: a timer callback that pauses its own target does not stop the target's
    // later timers in this pass.
    if (!entry->paused) {
        // The count is read again each time, so timers that a callback adds to this target are
        // reached in the same pass.
        for (; _timerPasses[depth].index < entry->timers->num; ++_timerPasses[depth].index) {
            Timer* timer = timerAt(entry, _timerPasses[depth].index);
            // A timer whose callback runs this update does not run again inside itself: its clock
            // is the outer pass's, and a callback that updates its own scheduler would not end.
            if (depth > 0 && isFiring(timer)) {
                continue;
            }
            // Kept while it runs: its callback, or one run deeper, may unschedule it.
            timer->retain();
            _timerPasses[depth].timer = timer;
            _timerPasses[depth].timerSalvaged = false;
            timer->update(dt);
            // Cleared before the release, which may destroy an unscheduled timer: the pass must
            // not keep the address of a dead object.
            _timerPasses[depth].timer = nullptr;
            timer->release();
        }
    }
    _timerPasses.pop_back();
}

void Scheduler::removeUpdatesMarkedForDeletion()
{
    // Most frames remove nothing: skip the second walk over every entry then.
    if (!_hasUpdatesMarkedForDeletion) {
        return;
    }
    // Cleared before the walk, not after: a removal marked during the sweep sets it again, so an
    // entry the walk has already passed is taken by the next sweep.
    _hasUpdatesMarkedForDeletion = false;
    UpdateListEntry* entry = nullptr;
    UpdateListEntry* next = nullptr;
    for (UpdateListEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        DL_FOREACH_SAFE(*list, entry, next) {
            if (entry->markedForDeletion) {
                removeUpdateEntry(entry);
            }
        }
    }
}

void Scheduler::runQueuedFunctions()
{
    if (!_hasFunctionsToPerform.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        // The batch runs after the lock is let go, so a function may queue another without
        // deadlock; that one lands in the fresh queue and waits for a later run.
        functions.swap(_functionsToPerform);
        _functionsToPerform.reserve(kInitialFunctionQueueCapacity);
        _hasFunctionsToPerform.store(false, std::memory_order_release);
    }
    for (const std::function<void()>& function : functions) {
        function();
    }
}

} // namespace qf
