#pragma once

#include "core/base/Ref.h"
#include "core/base/Timer.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qf {

struct UpdateListEntry;
struct UpdateHashEntry;
struct TimerHashEntry;

// Runs the main thread's frame-time work: per-frame updates (one per target, by priority), timers
// (any number per target) and functions handed over by other threads. Targets are not retained.
// Main thread only, except performFunctionInEngineThread and
// removeAllFunctionsToBePerformedInEngineThread, which any thread may call.
// Callbacks may schedule and unschedule anything, themselves included, and run update again (of
// this scheduler or another) at any depth: removals of per-frame updates wait until the outermost
// update ends, a running timer stays alive until it returns, and so does a target's record while
// any pass runs its timers. An update run from inside a callback skips the callbacks under way (so
// it ends), and the scheduler itself is kept while its update runs.
class Scheduler : public Ref {
public:
    static constexpr unsigned int REPEAT_ALWAYS = 0xFFFFFFFEu;

    Scheduler();
    ~Scheduler() override;

    // Keyed timer: fires interval seconds apart (0: every frame) after delay, repeat + 1 times in all.
    // Scheduling a key the target already has only changes that timer's interval. paused applies only
    // when the target has no timers yet. A non-finite interval or delay is refused (acceptsTiming).
    void schedule(const std::function<void(float)>& callback, void* target, float interval,
                  unsigned int repeat, float delay, bool paused, const std::string& key);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                  bool paused);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);
    void unschedule(const std::string& key, void* target);
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    bool isScheduled(const std::string& key, const void* target) const;

    // One per-frame callback per target; lower priorities run first, equal ones in registration order.
    void schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority,
                          bool paused);
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused)
    {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    void unscheduleUpdate(void* target);

    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    // Removes every timer, and the per-frame updates whose priority is at least minPriority.
    void unscheduleAllWithMinPriority(int minPriority);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // True once the target whose timers the innermost pass runs was unscheduled by one of its own
    // callbacks (or by a deeper pass).
    bool isCurrentTargetSalvaged() const { return !_timerPasses.empty() && _timerPasses.back().targetSalvaged; }
    // Factor applied to every delta time passed to update. A non-finite one is refused with a line:
    // the scale stays.
    void setTimeScale(float timeScale);
    float getTimeScale() const { return _timeScale; }
    // Script handler entries do not exist here; kept for the script interface.
    void unscheduleScriptEntry(unsigned int id);

    // Queues function to run on the main thread at the end of the next update. Any thread.
    void performFunctionInEngineThread(const std::function<void()>& function);
    // Drops the queued functions that have not run yet. Any thread.
    void removeAllFunctionsToBePerformedInEngineThread();

    // One frame: per-frame updates, then timers, then the queued functions. Main thread only. A
    // non-finite dt, or one the time scale makes so, is refused with a line and runs nothing: a clock
    // that once passed NaN or infinity would never fire again.
    void update(float dt);

    // Whether a timer of that interval and delay may be scheduled: both finite. Otherwise false,
    // with a line naming caller.
    static bool acceptsTiming(const char* caller, float interval, float delay);

private:
    friend class Timer;

    // One pass over one target's timers. A callback that runs update again starts passes inside
    // it, over the same target too: each has its own place, and a removal adjusts every pass.
    struct TimerPass {
        TimerHashEntry* entry;
        // The timer's place in the target's list, and the timer while it is updated.
        int index;
        Timer* timer;
        bool timerSalvaged;
        bool targetSalvaged;
    };

    bool isTimerUnscheduled(const Timer* timer) const;
    // Whether a pass runs the entry's timers; such an entry outlives its last timer until they end.
    bool isPassedOver(const TimerHashEntry* entry) const;
    // Whether an outer pass is updating the timer.
    bool isFiring(const Timer* timer) const;
    TimerHashEntry* findTimerEntry(const void* target) const;
    UpdateHashEntry* findUpdateEntry(const void* target) const;
    TimerHashEntry* timerEntryForScheduling(void* target, bool paused);
    void addTimer(TimerHashEntry* entry, Timer* timer, float interval, unsigned int repeat, float delay);
    void removeTimerAt(TimerHashEntry* entry, int index);
    void removeTimerEntry(TimerHashEntry* entry);
    void appendToZeroList(const std::function<void(float)>& callback, void* target, bool paused);
    void insertByPriority(UpdateListEntry** list, const std::function<void(float)>& callback,
                          void* target, int priority, bool paused);
    void addUpdateHashEntry(UpdateListEntry** list, UpdateListEntry* entry);
    void removeUpdateEntry(UpdateListEntry* entry);
    void runTimers(float dt);
    void runTimersOf(TimerHashEntry* entry, float dt);
    void removeUpdatesMarkedForDeletion();
    void runQueuedFunctions();

    float _timeScale = 1.0f;
    UpdateListEntry* _updatesNegList = nullptr;
    UpdateListEntry* _updates0List = nullptr;
    UpdateListEntry* _updatesPosList = nullptr;
    UpdateHashEntry* _hashForUpdates = nullptr;
    TimerHashEntry* _hashForTimers = nullptr;
    // The passes under way, the innermost last.
    std::vector<TimerPass> _timerPasses;
    // How many updates run (nested ones included); while any does, removals of per-frame updates
    // only mark them.
    int _updateDepth = 0;
    bool _hasUpdatesMarkedForDeletion = false;

    std::vector<std::function<void()>> _functionsToPerform;
    // Mirrors whether the queue holds anything, so that quiet frames read it without locking.
    std::atomic<bool> _hasFunctionsToPerform{false};
    std::mutex _performMutex;
};

} // namespace qf
