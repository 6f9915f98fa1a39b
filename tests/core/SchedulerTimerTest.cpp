/*
 * Pins down when timers fire, what time they receive, and how the scheduler copes with callbacks
 * that change its timers while it walks them. The fixture's scheduleNamed adds a timer that logs
 * its key and time, and frame runs one update and returns just that update's log. A timer's first
 * update only starts its clock, so most tests begin with a frame of zero length before they
 * measure anything. Later tests cover member function timers, arguments that match nothing, and
 * callbacks whose destruction calls back into the scheduler.
 */
#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kForever = qf::Scheduler::REPEAT_ALWAYS;

struct Firing {
    std::string name;
    float time;
    // Exact float comparison works because a timer is expected to receive its interval, its delay
    // or the frame time itself, not a sum of frame times.
    bool operator==(const Firing& other) const { return name == other.name && time == other.time; }
};

std::ostream& operator<<(std::ostream& out, const Firing& firing)
{
    return out << firing.name << "@" << firing.time;
}

using Firings = std::vector<Firing>;

class SchedulerTimerTest : public testing::Test {
protected:
    // The name serves as both the timer's key and its label in the log, and is copied into the
    // callback because the caller's string may be a temporary.
    void scheduleNamed(const std::string& name, void* target, float interval, unsigned int repeat = kForever,
                       float delay = 0.0f, bool paused = false)
    {
        scheduler.schedule([this, name](float time) { firings.push_back({name, time}); }, target, interval,
                           repeat, delay, paused, name);
    }

    Firings frame(float dt)
    {
        firings.clear();
        scheduler.update(dt);
        return firings;
    }

    qf::Scheduler scheduler;
    // Only the addresses matter: each element stands for a separate target, and nothing is stored
    // in it.
    char targets[8] = {};
    Firings firings;
};

TEST_F(SchedulerTimerTest, FirstUpdateOnlyStartsTheClock)
{
    // Repeat 0 means a single firing. The 5 s frame counts for nothing, then 0.5 + 0.6 = 1.1
    // passes the interval and the callback gets 1.0, not the 1.1 elapsed. The timer is then
    // removed.
    scheduleNamed("once", &targets[0], 1.0f, 0);
    EXPECT_EQ(frame(5.0f), Firings{});
    EXPECT_EQ(frame(0.5f), Firings{});
    EXPECT_EQ(frame(0.6f), (Firings{{"once", 1.0f}}));
    EXPECT_FALSE(scheduler.isScheduled("once", &targets[0]));
    EXPECT_EQ(frame(5.0f), Firings{});
}

TEST_F(SchedulerTimerTest, LongFrameFiresSeveralTimesAndKeepsRemainder)
{
    scheduleNamed("half", &targets[0], 0.5f);
    frame(0.0f);
    // 1.6 s holds three intervals of 0.5 and leaves 0.1. Adding 0.39 gives 0.49, still short, and
    // 0.02 more gives 0.51, which fires.
    EXPECT_EQ(frame(1.6f), (Firings{{"half", 0.5f}, {"half", 0.5f}, {"half", 0.5f}}));
    EXPECT_EQ(frame(0.39f), Firings{});
    EXPECT_EQ(frame(0.02f), (Firings{{"half", 0.5f}}));
}

TEST_F(SchedulerTimerTest, DelayedTimerCountsDelayedFiringAsOne)
{
    // Repeat 1 allows two firings: the first when the 2 s delay is over, with the delay as its
    // time, the second one interval later. The delayed one uses up part of the count.
    scheduleNamed("delayed", &targets[0], 1.0f, 1, 2.0f);
    frame(0.0f);
    EXPECT_EQ(frame(1.0f), Firings{});
    EXPECT_EQ(frame(1.0f), (Firings{{"delayed", 2.0f}}));
    EXPECT_EQ(frame(0.5f), Firings{});
    EXPECT_EQ(frame(0.5f), (Firings{{"delayed", 1.0f}}));
    EXPECT_FALSE(scheduler.isScheduled("delayed", &targets[0]));
    EXPECT_EQ(frame(5.0f), Firings{});
}

TEST_F(SchedulerTimerTest, RepeatCountGivesRepeatPlusOneFirings)
{
    const unsigned int repeats[] = {0, 1, 4};
    for (unsigned int repeat : repeats) {
        qf::Scheduler local;
        int count = 0;
        local.schedule([&](float) { ++count; }, &targets[0], 0.0f, repeat, 0.0f, false, "counted");
        // The first update only starts the clock, leaving nine that could fire. Even repeat 4
        // needs only five, so it is the repeat count that ends each timer.
        for (int i = 0; i < 10; ++i) {
            local.update(0.1f);
        }
        EXPECT_EQ(count, static_cast<int>(repeat) + 1) << "repeat " << repeat;
    }
}

TEST_F(SchedulerTimerTest, IntervalZeroFiresOncePerFrameWithDeltaTime)
{
    scheduleNamed("every", &targets[0], 0.0f);
    frame(0.0f);
    EXPECT_EQ(frame(0.25f), (Firings{{"every", 0.25f}}));
    // With a zero interval there is nothing to catch up on, so even a 3 s frame gives one firing,
    // with the whole frame time.
    EXPECT_EQ(frame(3.0f), (Firings{{"every", 3.0f}}));
}

TEST_F(SchedulerTimerTest, SchedulingSameKeyOnlyChangesInterval)
{
    // Repeat 2 allows three firings in all. One at 1.0 s and two at 0.5 s use them up, so the key
    // is gone at the end although the second call asks for ten repeats.
    scheduleNamed("k", &targets[0], 1.0f, 2);
    frame(0.0f);
    EXPECT_EQ(frame(1.0f), (Firings{{"k", 1.0f}}));
    // New repeat and delay are ignored, the clock keeps running.
    scheduleNamed("k", &targets[0], 0.5f, 10, 3.0f);
    EXPECT_EQ(frame(0.5f), (Firings{{"k", 0.5f}}));
    EXPECT_EQ(frame(0.5f), (Firings{{"k", 0.5f}}));
    EXPECT_FALSE(scheduler.isScheduled("k", &targets[0]));
}

TEST_F(SchedulerTimerTest, PausedArgumentOnlyAppliesToNewTarget)
{
    scheduleNamed("running", &targets[0], 0.0f);
    scheduleNamed("added", &targets[0], 0.0f, kForever, 0.0f, true);
    EXPECT_FALSE(scheduler.isTargetPaused(&targets[0]));

    scheduleNamed("sleeper", &targets[1], 0.0f, kForever, 0.0f, true);
    EXPECT_TRUE(scheduler.isTargetPaused(&targets[1]));
    frame(0.0f);
    EXPECT_EQ(frame(1.0f), (Firings{{"running", 1.0f}, {"added", 1.0f}}));

    // No frame has reached the sleeper's clock while it was paused, so the first frame after
    // resuming only starts it and the firing comes one frame later.
    scheduler.resumeTarget(&targets[1]);
    EXPECT_EQ(frame(1.0f), (Firings{{"running", 1.0f}, {"added", 1.0f}}));
    EXPECT_EQ(frame(1.0f), (Firings{{"running", 1.0f}, {"added", 1.0f}, {"sleeper", 1.0f}}));
}

TEST_F(SchedulerTimerTest, PauseTargetStopsItsTimersAndUpdate)
{
    int updates = 0;
    scheduleNamed("t", &targets[0], 0.0f);
    scheduler.schedulePerFrame([&](float) { ++updates; }, &targets[0], 0, false);
    frame(0.0f);
    scheduler.pauseTarget(&targets[0]);
    EXPECT_TRUE(scheduler.isTargetPaused(&targets[0]));
    EXPECT_EQ(frame(1.0f), Firings{});
    // The one call comes from the zero-length frame before the pause: a per-frame update runs from
    // its first frame, with no clock to start.
    EXPECT_EQ(updates, 1);
    scheduler.resumeTarget(&targets[0]);
    // A paused target's clock stands still.
    EXPECT_EQ(frame(1.0f), (Firings{{"t", 1.0f}}));
    EXPECT_EQ(updates, 2);
}

TEST_F(SchedulerTimerTest, TimerUnschedulingItselfLetsTheOthersRun)
{
    scheduler.schedule(
        [this](float time) {
            firings.push_back({"self", time});
            // Removes the timer that is being run from the list being walked. The timers behind it
            // must still get their turn in this same frame.
            scheduler.unschedule("self", &targets[0]);
        },
        &targets[0], 0.0f, kForever, 0.0f, false, "self");
    scheduleNamed("second", &targets[0], 0.0f);
    scheduleNamed("third", &targets[0], 0.0f);
    frame(0.0f);
    EXPECT_EQ(frame(1.0f), (Firings{{"self", 1.0f}, {"second", 1.0f}, {"third", 1.0f}}));
    EXPECT_EQ(frame(1.0f), (Firings{{"second", 1.0f}, {"third", 1.0f}}));
}

TEST_F(SchedulerTimerTest, RemovingAnEarlierTimerDoesNotSkipTheNext)
{
    scheduleNamed("first", &targets[0], 0.0f);
    scheduler.schedule(
        [this](float time) {
            firings.push_back({"second", time});
            // The removed timer lies before the running one, so those behind move up a place, and
            // a walk that kept a plain index would skip "third". In the next frame the key is
            // already gone and the call does nothing.
            scheduler.unschedule("first", &targets[0]);
        },
        &targets[0], 0.0f, kForever, 0.0f, false, "second");
    scheduleNamed("third", &targets[0], 0.0f);
    frame(0.0f);
    EXPECT_EQ(frame(1.0f), (Firings{{"first", 1.0f}, {"second", 1.0f}, {"third", 1.0f}}));
    EXPECT_EQ(frame(1.0f), (Firings{{"second", 1.0f}, {"third", 1.0f}}));
}

TEST_F(SchedulerTimerTest, TimerUnschedulingItsTargetStopsTheRestOfIt)
{
    bool salvagedInside = false;
    scheduler.schedule(
        [&](float time) {
            firings.push_back({"killer", time});
            scheduler.unscheduleAllForTarget(&targets[0]);
            // Read after the target has been unscheduled from within its own timer, when the flag
            // must be true.
            salvagedInside = scheduler.isCurrentTargetSalvaged();
        },
        &targets[0], 0.0f, kForever, 0.0f, false, "killer");
    scheduleNamed("victim", &targets[0], 0.0f);
    scheduleNamed("neighbour", &targets[1], 0.0f);
    frame(0.0f);
    // The victim is silenced within this very frame, while the walk still goes on to the next
    // target.
    EXPECT_EQ(frame(1.0f), (Firings{{"killer", 1.0f}, {"neighbour", 1.0f}}));
    EXPECT_TRUE(salvagedInside);
    EXPECT_FALSE(scheduler.isScheduled("victim", &targets[0]));
    EXPECT_EQ(frame(1.0f), (Firings{{"neighbour", 1.0f}}));
}

TEST_F(SchedulerTimerTest, TimerUnschedulingOtherTargets)
{
    scheduleNamed("before", &targets[0], 0.0f);
    scheduler.schedule(
        [this](float time) {
            firings.push_back({"middle", time});
            // The first target has already had its turn, so "before" fires once more in this
            // frame. The target after this one is removed before its turn, so "after" never fires,
            // and the walk must still find its way to "last".
            scheduler.unscheduleAllForTarget(&targets[0]);
            scheduler.unscheduleAllForTarget(&targets[2]);
        },
        &targets[1], 0.0f, kForever, 0.0f, false, "middle");
    scheduleNamed("after", &targets[2], 0.0f);
    scheduleNamed("last", &targets[3], 0.0f);
    frame(0.0f);
    EXPECT_EQ(frame(1.0f), (Firings{{"before", 1.0f}, {"middle", 1.0f}, {"last", 1.0f}}));
    EXPECT_EQ(frame(1.0f), (Firings{{"middle", 1.0f}, {"last", 1.0f}}));
}

TEST_F(SchedulerTimerTest, UnscheduledTimerDoesNotFireAgainInLongFrame)
{
    // The callback replaces its own timer under the same key; the old timer must neither fire again
    // nor, running out of repeats, remove the new one.
    scheduler.schedule(
        [this](float time) {
            firings.push_back({"old", time});
            scheduler.unschedule("k", &targets[0]);
            // The callback still uses its captured pointer after removing its own timer, so the
            // scheduler must keep the callback alive until it returns.
            scheduleNamed("k", &targets[0], 1.0f);
        },
        &targets[0], 0.1f, 1, 0.0f, false, "k");
    frame(0.0f);
    // 0.35 s spans three intervals and repeat 1 would allow two firings, but the first one removes
    // the timer.
    EXPECT_EQ(frame(0.35f), (Firings{{"old", 0.1f}}));
    EXPECT_TRUE(scheduler.isScheduled("k", &targets[0]));
}

TEST_F(SchedulerTimerTest, DelayedFiringThatUnschedulesStopsAtOnce)
{
    scheduler.schedule(
        [this](float time) {
            firings.push_back({"d", time});
            scheduler.unschedule("d", &targets[0]);
        },
        &targets[0], 0.0f, kForever, 1.0f, false, "d");
    frame(0.0f);
    // The frame runs 0.5 s past the delay. Since the delayed firing removes the timer, that rest
    // must not bring a second one.
    EXPECT_EQ(frame(1.5f), (Firings{{"d", 1.0f}}));
}

TEST_F(SchedulerTimerTest, TargetFirstScheduledDuringWalkRunsInSameWalk)
{
    scheduler.schedule(
        [this](float) {
            if (!scheduler.isScheduled("late", &targets[1])) {
                scheduleNamed("late", &targets[1], 0.0f);
            }
        },
        &targets[0], 0.0f, kForever, 0.0f, false, "spawner");
    frame(0.0f);
    frame(1.0f); // the spawner fires; the new timer's clock starts in this same walk
    // Firing here depends on the clock having started in the previous walk. Had the new target
    // waited for the next walk, this frame would only have started its clock.
    EXPECT_EQ(frame(1.0f), (Firings{{"late", 1.0f}}));
}

TEST_F(SchedulerTimerTest, TinyIntervalDoesNotHang)
{
    int count = 0;
    // Firing once per interval would take about a million million calls for 1 s. Subtracting 1e-12
    // from a float near 1 does not even change it, so a loop counting down that way would never
    // end. How many firings happen is left open, as long as there is one.
    scheduler.schedule([&](float) { ++count; }, &targets[0], 1e-12f, kForever, 0.0f, false, "tiny");
    frame(0.0f);
    frame(1.0f);
    EXPECT_GE(count, 1);
}

// Derives from qf::Ref so that its methods can be cast to the selector type and its address passed
// as the target.
struct SelectorTarget : qf::Ref {
    std::vector<float> ticks;
    std::vector<float> tocks;
    void tick(float time) { ticks.push_back(time); }
    void tock(float time) { tocks.push_back(time); }
};

TEST_F(SchedulerTimerTest, SelectorTimers)
{
    auto* target = new SelectorTarget();
    const auto tick = static_cast<qf::SEL_SCHEDULE>(&SelectorTarget::tick);
    const auto tock = static_cast<qf::SEL_SCHEDULE>(&SelectorTarget::tock);
    scheduler.schedule(tick, target, 0.0f, false);
    // Repeat 0 with a 1 s delay fires once, at 1.0, so the 0.5 s interval never comes into play.
    scheduler.schedule(tock, target, 0.5f, 0, 1.0f, false);
    scheduler.update(0.0f);
    scheduler.update(1.0f);
    scheduler.update(0.5f);
    EXPECT_EQ(target->ticks, (std::vector<float>{1.0f, 0.5f}));
    EXPECT_EQ(target->tocks, (std::vector<float>{1.0f}));

    // Same selector again: only the interval changes.
    scheduler.schedule(tick, target, 2.0f, true);
    // Under the new 2 s interval the first second is too short and the next one completes it,
    // giving a single firing with 2.0. The paused argument of true has no effect, as the target is
    // already known.
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(target->ticks, (std::vector<float>{1.0f, 0.5f, 2.0f}));

    scheduler.unschedule(tick, target);
    scheduler.update(5.0f);
    EXPECT_EQ(target->ticks.size(), 3u);
    // Gives up the test's own reference only once the timers are done with the target and its
    // records have been read.
    target->release();
}

TEST_F(SchedulerTimerTest, InvalidUnscheduleArgumentsDoNothing)
{
    scheduleNamed("k", &targets[0], 0.0f);
    scheduler.unschedule("", &targets[0]);
    scheduler.unschedule("k", nullptr);
    // The address is not a real qf::Ref, so the null selector has to be turned away before the
    // target is used as an object.
    scheduler.unschedule(static_cast<qf::SEL_SCHEDULE>(nullptr), reinterpret_cast<qf::Ref*>(&targets[0]));
    scheduler.unschedule("missing", &targets[0]);
    scheduler.unschedule("k", &targets[5]);
    EXPECT_TRUE(scheduler.isScheduled("k", &targets[0]));
    // Keys are case-sensitive and belong to one target: the same key on another target is a
    // different timer.
    EXPECT_FALSE(scheduler.isScheduled("K", &targets[0]));
    EXPECT_FALSE(scheduler.isScheduled("k", &targets[1]));
}

// Holds a callback of the scheduler; when it dies it unschedules another target, as engine objects
// captured by timers do in their destructors.
struct UnschedulesOnDestruction {
    UnschedulesOnDestruction(qf::Scheduler* scheduler, void* other)
        : scheduler(scheduler)
        , other(other)
    {
    }
    // Runs while the scheduler is letting go of a callback, so the scheduler gets a call that
    // changes its records in the middle of removing others.
    ~UnschedulesOnDestruction() { scheduler->unscheduleAllForTarget(other); }

    qf::Scheduler* scheduler;
    void* other;
};

TEST_F(SchedulerTimerTest, ReleasedCallbacksMayUnscheduleOtherTargets)
{
    // Round 0 removes everything with unscheduleAll, while round 1 leaves it to the scheduler's
    // own destruction. Nothing is compared: the test passes if both come through without a crash.
    for (int round = 0; round < 2; ++round) {
        auto* local = new qf::Scheduler();
        for (int i = 0; i < 4; ++i) {
            // The guards form a ring, 0 to 1, 1 to 2, 2 to 3 and 3 to 0, so letting go of one
            // target reaches for the next. The timer and the per-frame update share a guard, which
            // dies when the later of the two is released.
            auto guard = std::make_shared<UnschedulesOnDestruction>(local, &targets[(i + 1) % 4]);
            local->schedule([guard](float) {}, &targets[i], 0.0f, kForever, 0.0f, false, "g");
            local->schedulePerFrame([guard](float) {}, &targets[i], i, false);
        }
        if (round == 0) {
            local->unscheduleAll();
        }
        local->release();
    }
}

} // namespace
