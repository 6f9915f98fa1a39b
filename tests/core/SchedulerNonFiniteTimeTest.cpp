// A time that is not a finite number never reaches a timer's clock: a clock that once passed NaN (or
// infinity) would never fire again. Every call that takes a time refuses one with a line, and the
// scheduler goes on as before.

#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr unsigned int kForever = qf::Scheduler::REPEAT_ALWAYS;

const float kNonFinite[] = {kNaN, kInfinity, -kInfinity};

std::string captured(const std::function<void()>& function)
{
    testing::internal::CaptureStdout();
    function();
    return testing::internal::GetCapturedStdout();
}

class Counter : public qf::Ref {
public:
    void tick(float) { ++ticks; }
    int ticks = 0;
};

struct Refusal {
    const char* call;
    // Makes the call on the scheduler with the value; the target is a fresh one.
    std::function<void(qf::Scheduler&, float, Counter*)> make;
    const char* line;
};

// Every call that takes a time, given the value where it takes one.
const Refusal kRefusals[] = {
    {"keyed timer interval",
     [](qf::Scheduler& s, float v, Counter* c) { s.schedule([c](float) { ++c->ticks; }, c, v, kForever, 0.0f, false, "k"); },
     "Scheduler::schedule: an interval of"},
    {"keyed timer delay",
     [](qf::Scheduler& s, float v, Counter* c) { s.schedule([c](float) { ++c->ticks; }, c, 0.1f, 0, v, false, "k"); },
     "Scheduler::schedule: an interval of"},
    {"selector timer interval",
     [](qf::Scheduler& s, float v, Counter* c) { s.schedule(static_cast<qf::SEL_SCHEDULE>(&Counter::tick), c, v, false); },
     "Scheduler::schedule: an interval of"},
    {"selector timer delay",
     [](qf::Scheduler& s, float v, Counter* c) {
         s.schedule(static_cast<qf::SEL_SCHEDULE>(&Counter::tick), c, 0.1f, 2, v, false);
     },
     "Scheduler::schedule: an interval of"},
    {"update", [](qf::Scheduler& s, float v, Counter*) { s.update(v); }, "Scheduler::update: a time of"},
    {"time scale", [](qf::Scheduler& s, float v, Counter*) { s.setTimeScale(v); },
     "Scheduler::setTimeScale: a time scale of"},
};

// A witness timer every 0.1 s and a per-frame update: both run on, on time, after the refusal.
TEST(SchedulerNonFiniteTime, EveryCallRefusesANonFiniteTimeAndTheTimersRunOn)
{
    for (const Refusal& refusal : kRefusals) {
        for (const float value : kNonFinite) {
            SCOPED_TRACE(std::string(refusal.call) + " " + std::to_string(value));
            qf::Scheduler scheduler;
            Counter witness;
            Counter refused;
            int updates = 0;
            float lastDt = 0.0f;
            scheduler.schedule([&witness](float) { ++witness.ticks; }, &witness, 0.1f, kForever, 0.0f, false, "w");
            scheduler.schedulePerFrame([&](float dt) { ++updates; lastDt = dt; }, &updates, 0, false);
            scheduler.update(0.05f); // starts the witness's clock
            const std::string line = captured([&] { refusal.make(scheduler, value, &refused); });
            EXPECT_EQ(line.find(refusal.line), 0u) << line;
            EXPECT_NE(line.find("finite"), std::string::npos) << line;
            EXPECT_FALSE(scheduler.isScheduled("k", &refused));
            EXPECT_EQ(scheduler.getTimeScale(), 1.0f);
            for (int frame = 0; frame < 10; ++frame) {
                scheduler.update(0.1f);
            }
            EXPECT_EQ(witness.ticks, 10);
            EXPECT_EQ(refused.ticks, 0);
            EXPECT_EQ(updates, 11);
            EXPECT_FLOAT_EQ(lastDt, 0.1f);
        }
    }
}

// A time that only the scale makes infinite is refused too; a finite scale still applies.
TEST(SchedulerNonFiniteTime, AScaleThatOverflowsTheTimeIsRefusedForThatUpdate)
{
    qf::Scheduler scheduler;
    int ticks = 0;
    scheduler.schedule([&ticks](float) { ++ticks; }, &ticks, 0.0f, kForever, 0.0f, false, "every frame");
    scheduler.update(0.0f);
    scheduler.setTimeScale(1e38f);
    const std::string line = captured([&] { scheduler.update(1000.0f); });
    EXPECT_EQ(line.find("Scheduler::update: a time of 1000 s (scaled by 1e+38) is refused"), 0u) << line;
    EXPECT_EQ(ticks, 0);
    scheduler.setTimeScale(0.5f);
    std::vector<float> times;
    scheduler.unschedule("every frame", &ticks);
    scheduler.schedule([&times](float t) { times.push_back(t); }, &ticks, 0.0f, kForever, 0.0f, false, "halved");
    scheduler.update(0.2f);
    scheduler.update(0.2f);
    EXPECT_EQ(times, std::vector<float>{0.1f});
}

// Scheduling again a key that has a timer with a refused interval keeps the timer as it was.
TEST(SchedulerNonFiniteTime, ARefusedRescheduleKeepsTheEarlierTimer)
{
    qf::Scheduler scheduler;
    std::vector<float> times;
    const auto record = [&times](float t) { times.push_back(t); };
    scheduler.schedule(record, &times, 0.5f, kForever, 0.0f, false, "key");
    captured([&] { scheduler.schedule(record, &times, kNaN, kForever, 0.0f, false, "key"); });
    scheduler.update(0.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(times, (std::vector<float>{0.5f, 0.5f}));
}

} // namespace
