// A scheduler's callbacks may run its update again, at any depth, and unschedule, pause or schedule
// anything from inside it: every pass keeps its own place in a target's timers, a timer or a
// target's record lives while any pass still runs it, and per-frame updates removed meanwhile go
// once the outermost update ends. Under AddressSanitizer a lapse is a use after free.

#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kForever = qf::Scheduler::REPEAT_ALWAYS;

using Names = std::vector<std::string>;

// Who runs the update again from inside its own callback.
enum Reenterer : unsigned { kUpdate = 1, kReenter = 2, kOther = 4 };

// The target T holds the timers "reenter" and "other", in that order; the neighbour N holds "n";
// the per-frame update U (its own target) logs "u". Each of the three runs the update again when
// the row says so, once the first frame has started the timers' clocks; "other" then does the
// row's action when it fires at the row's depth.
struct World {
    qf::Scheduler scheduler;
    char targets[3] = {};
    void* t = &targets[0];
    void* n = &targets[1];
    void* u = &targets[2];
    Names fired;
    int depth = 0;
    unsigned reenterers = 0;
    // Every callback holds a share of it: once the scheduler has let go of them all, it is alone.
    std::shared_ptr<int> token = std::make_shared<int>(0);

    void reenterIf(Reenterer who)
    {
        if ((reenterers & who) != 0) {
            ++depth;
            scheduler.update(1.0f);
            --depth;
        }
    }

    void scheduleLogging(void* target, const std::string& name, const std::function<void()>& then = {})
    {
        scheduler.schedule(
            [this, name, then, keep = token](float) {
                fired.push_back(name);
                if (then) {
                    then();
                }
            },
            target, 0.0f, kForever, 0.0f, false, name);
    }

    Names frame()
    {
        fired.clear();
        scheduler.update(1.0f);
        return fired;
    }
};

struct Row {
    const char* name;
    unsigned reenterers;
    // The depth of the update in which "other" does the action, after running the update again
    // itself when it is one of the reenterers.
    int actionDepth;
    std::function<void(World&)> action;
    // The second frame (the first only starts the timers' clocks) and the third.
    Names secondFrame;
    Names thirdFrame;
};

const Row kRows[] = {
    {"unscheduleAllForTarget of the running target", kReenter, 1,
     [](World& w) { w.scheduler.unscheduleAllForTarget(w.t); },
     {"u", "reenter", "u", "other", "n", "n"},
     {"u", "n"}},
    // Every callback runs the update again, with no depth of its own to stop it: an update run
    // from inside a callback skips the callbacks under way, so it ends three deep. Two passes over
    // T are under way then: both stop, and T's record goes once the outer one is over.
    {"unscheduleAllForTarget two passes deep", kUpdate | kReenter | kOther, 2,
     [](World& w) { w.scheduler.unscheduleAllForTarget(w.t); },
     {"u", "reenter", "other", "n", "n", "n", "n"},
     {"u", "n", "n"}},
    {"unschedule of the timer the outer pass runs", kReenter, 1,
     [](World& w) { w.scheduler.unschedule("reenter", w.t); },
     {"u", "reenter", "u", "other", "n", "other", "n"},
     {"u", "other", "n"}},
    {"unschedule of the timer itself", kReenter, 1, [](World& w) { w.scheduler.unschedule("other", w.t); },
     {"u", "reenter", "u", "other", "n", "n"},
     {"u", "reenter", "u", "n", "n"}},
    {"unscheduleAll", kReenter, 1, [](World& w) { w.scheduler.unscheduleAll(); },
     {"u", "reenter", "u", "other"},
     {}},
    {"unscheduleAllForTarget of the target that follows", kReenter, 1,
     [](World& w) { w.scheduler.unscheduleAllForTarget(w.n); },
     {"u", "reenter", "u", "other", "other"},
     {"u", "reenter", "u", "other", "other"}},
    {"unscheduleUpdate of the per-frame update", kReenter, 1, [](World& w) { w.scheduler.unscheduleUpdate(w.u); },
     {"u", "reenter", "u", "other", "n", "other", "n"},
     {"reenter", "other", "n", "other", "n"}},
    {"pauseTarget of the running target", kReenter, 1, [](World& w) { w.scheduler.pauseTarget(w.t); },
     {"u", "reenter", "u", "other", "n", "other", "n"},
     {"u", "n"}},
    {"the per-frame update runs the update, which unschedules it and T", kUpdate, 1,
     [](World& w) {
         w.scheduler.unscheduleUpdate(w.u);
         w.scheduler.unscheduleAllForTarget(w.t);
     },
     {"u", "reenter", "other", "n", "n"},
     {"n"}},
};

TEST(SchedulerReentryTest, UpdatesRunFromCallbacksWhileTheyAreUnscheduled)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::weak_ptr<int> token;
        {
            World w;
            token = w.token;
            w.scheduler.schedulePerFrame(
                [&w, keep = w.token](float) {
                    w.fired.push_back("u");
                    w.reenterIf(kUpdate);
                },
                w.u, 0, false);
            w.scheduleLogging(w.t, "reenter", [&w] { w.reenterIf(kReenter); });
            w.scheduleLogging(w.t, "other", [&w, &row] {
                w.reenterIf(kOther);
                if (w.depth == row.actionDepth) {
                    row.action(w);
                }
            });
            w.scheduleLogging(w.n, "n");
            w.frame();
            w.reenterers = row.reenterers;
            EXPECT_EQ(w.frame(), row.secondFrame);
            EXPECT_EQ(w.frame(), row.thirdFrame);
            w.scheduler.unscheduleAll();
            // Every timer and update let go of its callback.
            EXPECT_EQ(w.token.use_count(), 1);
        }
        EXPECT_TRUE(token.expired());
    }
}

// What a pass leaves for later: a target paused from a deeper pass runs no timer until resumed, and
// timers scheduled from one run in the passes still under way when they come after the running one.
TEST(SchedulerReentryTest, PausedAndNewTimersAfterAReentry)
{
    World w;
    w.reenterers = kReenter;
    w.scheduleLogging(w.t, "reenter", [&w] { w.reenterIf(kReenter); });
    w.scheduleLogging(w.t, "other", [&w] {
        if (w.depth == 1 && !w.scheduler.isScheduled("late", w.t)) {
            w.scheduleLogging(w.t, "late");
        }
    });
    w.frame();
    // The inner pass adds "late", whose first update there only starts its clock; the outer pass,
    // still on the same target, fires it.
    EXPECT_EQ(w.frame(), (Names{"reenter", "other", "other", "late"}));
    EXPECT_EQ(w.frame(), (Names{"reenter", "other", "late", "other", "late"}));

    w.scheduler.pauseTarget(w.t);
    EXPECT_EQ(w.frame(), Names{});
    EXPECT_TRUE(w.scheduler.isTargetPaused(w.t));
    w.scheduler.resumeTarget(w.t);
    EXPECT_EQ(w.frame(), (Names{"reenter", "other", "late", "other", "late"}));
}

// A callback of a scheduler that drops the last reference to it (the game gives the director
// another) leaves it alive until its update has returned.
TEST(SchedulerReentryTest, ASchedulerReleasedByItsOwnCallbackLivesUntilItsUpdateEnds)
{
    auto* scheduler = new qf::Scheduler();
    char target = 0;
    int firings = 0;
    scheduler->schedule(
        [&](float) {
            ++firings;
            scheduler->release();
            // Still usable here and afterwards in the same update.
            scheduler->unscheduleAllForTarget(&target);
        },
        &target, 0.0f, kForever, 0.0f, false, "last");
    scheduler->schedule([&](float) { ++firings; }, &target, 0.0f, kForever, 0.0f, false, "after");
    scheduler->update(0.0f);
    scheduler->update(1.0f);
    EXPECT_EQ(firings, 1);
}

} // namespace
