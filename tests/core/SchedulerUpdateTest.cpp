/*
 * Registers callbacks with qf::Scheduler and checks which of them one update() call runs, and in
 * what order. Each named callback appends to the fixture's calls list, and frame() clears that
 * list, runs a single pass and returns a copy. The scheduler lives for the whole test, so a second
 * frame() shows what the first one left behind. Several tests change registrations from inside a
 * running callback, where the outcome depends on how far the pass has got.
 */
#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Targets are plain addresses: the scheduler never dereferences them.
struct Targets {
    // Each byte gives one distinct address, so indexes must stay within 0 to 15; the highest used
    // below is 10.
    char slots[16] = {};
    void* operator[](int index) { return &slots[index]; }
};

class SchedulerUpdateTest : public testing::Test {
protected:
    // Registers a per-frame update that records its name.
    void scheduleNamed(const std::string& name, void* target, int priority, bool paused = false)
    {
        // The name is captured by copy because the callback outlives the argument. Calling this
        // again with the same target changes its existing entry instead of adding a second one.
        scheduler.schedulePerFrame([this, name](float) { calls.push_back(name); }, target, priority, paused);
    }

    std::vector<std::string> frame(float dt = 0.016f)
    {
        calls.clear();
        scheduler.update(dt);
        return calls;
    }

    qf::Scheduler scheduler;
    Targets targets;
    std::vector<std::string> calls;
};

using Names = std::vector<std::string>;

TEST_F(SchedulerUpdateTest, RunsByPriorityThenRegistrationOrder)
{
    const struct {
        const char* name;
        int priority;
    } registrations[] = {
        {"pos5a", 5}, {"neg3a", -3}, {"zeroA", 0}, {"min", INT_MIN},
        {"zeroB", 0}, {"pos5b", 5}, {"neg3b", -3}, {"pos1", 1},
    };
    int index = 0;
    for (const auto& registration : registrations) {
        scheduleNamed(registration.name, targets[index++], registration.priority);
    }
    EXPECT_EQ(frame(), (Names{"min", "neg3a", "neg3b", "zeroA", "zeroB", "pos1", "pos5a", "pos5b"}));
}

// If the entry were taken out and appended again, "b" would land behind "c" and give a, c, b.
TEST_F(SchedulerUpdateTest, ReRegisteringAtOwnPriorityKeepsPlace)
{
    scheduleNamed("a", targets[0], 1);
    scheduleNamed("b", targets[1], 5);
    scheduleNamed("c", targets[2], 5);
    scheduleNamed("b", targets[1], 5);
    EXPECT_EQ(frame(), (Names{"a", "b", "c"}));
}

// The new priority 1 equals that of the first entry, so "b" must go behind "a" but ahead of "c",
// which has 3.
TEST_F(SchedulerUpdateTest, ReRegisteringAtHeadPriorityMovesEntry)
{
    scheduleNamed("a", targets[0], 1);
    scheduleNamed("c", targets[2], 3);
    scheduleNamed("b", targets[1], 5);
    scheduleNamed("b", targets[1], 1);
    EXPECT_EQ(frame(), (Names{"a", "b", "c"}));
}

TEST_F(SchedulerUpdateTest, MovesEntryAcrossLists)
{
    scheduleNamed("a", targets[0], 0);
    scheduleNamed("b", targets[1], 2);
    // Going from 0 to 7 puts "a" behind "b" at 2, and the later -7 puts it in front; a leftover
    // entry would show up as a second "a".
    scheduleNamed("a", targets[0], 7);
    EXPECT_EQ(frame(), (Names{"b", "a"}));
    scheduleNamed("a", targets[0], -7);
    EXPECT_EQ(frame(), (Names{"a", "b"}));
}

TEST_F(SchedulerUpdateTest, CallsTargetUpdateWithDeltaTime)
{
    struct Updatable {
        std::vector<float> times;
        void update(float dt) { times.push_back(dt); }
    } updatable;
    scheduler.scheduleUpdate(&updatable, 0, false);
    scheduler.update(0.25f);
    scheduler.update(0.5f);
    EXPECT_EQ(updatable.times, (std::vector<float>{0.25f, 0.5f}));
}

TEST_F(SchedulerUpdateTest, UnscheduleFromAnotherUpdateSkipsRestOfPass)
{
    scheduler.schedulePerFrame(
        [this](float) {
            calls.push_back("killer");
            scheduler.unscheduleUpdate(targets[1]);
            // The callback also removes its own entry while it is running, and the pass must still
            // go on to "bystander".
            scheduler.unscheduleUpdate(targets[0]);
        },
        targets[0], -1, false);
    scheduleNamed("victim", targets[1], 0);
    scheduleNamed("bystander", targets[2], 0);
    EXPECT_EQ(frame(), (Names{"killer", "bystander"}));
    EXPECT_EQ(frame(), (Names{"bystander"}));
    // The victim's entry is gone: registering it again adds a fresh one at the new priority.
    scheduleNamed("victim", targets[1], -2);
    EXPECT_EQ(frame(), (Names{"victim", "bystander"}));
}

TEST_F(SchedulerUpdateTest, RescheduleDuringUpdateRevivesWithOldPriority)
{
    scheduler.schedulePerFrame(
        [this](float) {
            calls.push_back("self");
            scheduler.unscheduleUpdate(targets[0]);
            // Both new arguments are dropped: with the new callback "replacement" would appear,
            // and with priority 9 the entry would run after "other".
            scheduleNamed("replacement", targets[0], 9);
        },
        targets[0], -1, false);
    scheduleNamed("other", targets[1], 0);
    EXPECT_EQ(frame(), (Names{"self", "other"}));
    // Still the first entry with its first callback: only the deletion mark was cleared.
    EXPECT_EQ(frame(), (Names{"self", "other"}));
}

TEST_F(SchedulerUpdateTest, ScheduleDuringUpdatePausesExistingEntry)
{
    scheduler.schedulePerFrame(
        [this](float) {
            calls.push_back("a");
            scheduleNamed("b", targets[1], 3, true);
        },
        targets[0], 0, false);
    scheduleNamed("b", targets[1], 3);
    EXPECT_EQ(frame(), (Names{"a"}));
    EXPECT_TRUE(scheduler.isTargetPaused(targets[1]));
}

TEST_F(SchedulerUpdateTest, EntriesAddedDuringUpdateRunWhenFurtherAlong)
{
    // Appended directly after the running entry: waits for the next pass.
    scheduler.schedulePerFrame(
        [this](float) {
            calls.push_back("a");
            // On the second frame the target already has an entry, so this call adds no duplicate.
            scheduleNamed("next", targets[1], 0);
        },
        targets[0], 0, false);
    EXPECT_EQ(frame(), (Names{"a"}));
    EXPECT_EQ(frame(), (Names{"a", "next"}));
}

TEST_F(SchedulerUpdateTest, EntriesAddedFurtherAlongRunInSamePass)
{
    scheduler.schedulePerFrame(
        [this](float) {
            calls.push_back("a");
            scheduleNamed("tail", targets[2], 0);
            scheduleNamed("positive", targets[3], 4);
            // The negative priorities are done by the time "a" runs at 0, so this entry waits a
            // frame, while 4 is still ahead.
            scheduleNamed("negative", targets[4], -4);
        },
        targets[0], 0, false);
    // "b" stands between "a" and the new "tail", so unlike in the test before, the addition is not
    // the running entry's direct successor and is still reached.
    scheduleNamed("b", targets[1], 0);
    EXPECT_EQ(frame(), (Names{"a", "b", "tail", "positive"}));
    EXPECT_EQ(frame(), (Names{"negative", "a", "b", "tail", "positive"}));
}

TEST_F(SchedulerUpdateTest, ZeroListFilledDuringNegativePassRunsSameFrame)
{
    // No priority 0 entry exists when the pass starts, so this one is found only if that part is
    // looked up after the negative part has finished.
    scheduler.schedulePerFrame(
        [this](float) {
            calls.push_back("neg");
            scheduleNamed("zero", targets[1], 0);
        },
        targets[0], -1, false);
    EXPECT_EQ(frame(), (Names{"neg", "zero"}));
}

TEST_F(SchedulerUpdateTest, PauseAndResume)
{
    scheduleNamed("a", targets[0], 0);
    scheduleNamed("b", targets[1], 0, true);
    EXPECT_TRUE(scheduler.isTargetPaused(targets[1]));
    EXPECT_EQ(frame(), (Names{"a"}));

    scheduler.pauseTarget(targets[0]);
    scheduler.resumeTarget(targets[1]);
    EXPECT_TRUE(scheduler.isTargetPaused(targets[0]));
    EXPECT_FALSE(scheduler.isTargetPaused(targets[1]));
    EXPECT_EQ(frame(), (Names{"b"}));

    // Targets with nothing scheduled are never paused, and pausing them changes nothing.
    scheduler.pauseTarget(targets[9]);
    EXPECT_FALSE(scheduler.isTargetPaused(targets[9]));
}

TEST_F(SchedulerUpdateTest, TimeScaleMultipliesDeltaTime)
{
    std::vector<float> updateTimes;
    std::vector<float> timerTimes;
    scheduler.schedulePerFrame([&](float dt) { updateTimes.push_back(dt); }, targets[0], 0, false);
    // With interval 0 the timer fires on each update after the one that starts its clock, so it
    // misses the first 1.0 and gets 0.5 (1.0 * 0.5) and 0.25.
    scheduler.schedule([&](float dt) { timerTimes.push_back(dt); }, targets[1], 0.0f,
                       qf::Scheduler::REPEAT_ALWAYS, 0.0f, false, "tick");
    EXPECT_FLOAT_EQ(scheduler.getTimeScale(), 1.0f);

    scheduler.update(1.0f); // starts the timer's clock
    scheduler.setTimeScale(0.5f);
    scheduler.update(1.0f);
    scheduler.setTimeScale(1.0f);
    scheduler.update(0.25f);

    EXPECT_EQ(updateTimes, (std::vector<float>{1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(timerTimes, (std::vector<float>{0.5f, 0.25f}));
}

TEST_F(SchedulerUpdateTest, UnscheduleAllWithMinPriority)
{
    const std::vector<int> priorities = {-10, -5, 0, 1, 3};
    // Entries at or above the minimum go. For 1 that drops p1 and p3 and keeps p-10, p-5 and p0; 4
    // lies above every priority used and drops none of these five.
    const struct {
        int minimum;
        Names remaining;
    } cases[] = {
        {4, {"p-10", "p-5", "p0", "p1", "p3"}},
        {1, {"p-10", "p-5", "p0"}},
        {0, {"p-10", "p-5"}},
        {-5, {"p-10"}},
        {INT_MIN, {}},
    };
    for (const auto& testCase : cases) {
        qf::Scheduler local;
        std::vector<std::string> seen;
        int index = 0;
        for (int priority : priorities) {
            const std::string name = "p" + std::to_string(priority);
            local.schedulePerFrame([&seen, name](float) { seen.push_back(name); }, targets[index++], priority,
                                   false);
        }
        // A target with a timer loses its update too, whatever the update's priority.
        bool timerFired = false;
        bool timerTargetUpdated = false;
        // -100 lies below four of the five minimums, so there the priority alone would have kept
        // this update; the timer on the same target is what removes it.
        local.schedulePerFrame([&](float) { timerTargetUpdated = true; }, targets[10], -100, false);
        local.schedule([&](float) { timerFired = true; }, targets[10], 0.0f, qf::Scheduler::REPEAT_ALWAYS,
                       0.0f, false, "timer");

        local.unscheduleAllWithMinPriority(testCase.minimum);
        local.update(1.0f); // would start the timer's clock
        seen.clear();
        local.update(1.0f);
        EXPECT_EQ(seen, testCase.remaining) << "minimum " << testCase.minimum;
        EXPECT_FALSE(timerFired);
        EXPECT_FALSE(timerTargetUpdated);
        EXPECT_FALSE(local.isScheduled("timer", targets[10]));
    }
}

TEST_F(SchedulerUpdateTest, UnscheduleAllFromInsideUpdate)
{
    scheduler.schedulePerFrame(
        [this](float) {
            calls.push_back("first");
            // Entries the pass has not reached yet must be skipped as well, not just dropped from
            // the next frame.
            scheduler.unscheduleAll();
        },
        targets[0], -1, false);
    scheduleNamed("second", targets[1], 0);
    scheduleNamed("third", targets[2], 1);
    EXPECT_EQ(frame(), (Names{"first"}));
    EXPECT_EQ(frame(), (Names{}));
    scheduleNamed("again", targets[1], 0);
    EXPECT_EQ(frame(), (Names{"again"}));
}

TEST_F(SchedulerUpdateTest, NullTargetsAreIgnored)
{
    scheduleNamed("a", targets[0], 0);
    scheduler.unscheduleUpdate(nullptr);
    scheduler.unscheduleAllForTarget(nullptr);
    // No script entry was scheduled here, so 7 matches nothing and the call must leave "a" alone.
    scheduler.unscheduleScriptEntry(7);
    EXPECT_EQ(frame(), (Names{"a"}));
}

} // namespace
