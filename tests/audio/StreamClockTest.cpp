#include "audio/StreamClock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qf::test {
namespace {

using experimental::StreamClock;

// At 1000 frames a second a frame is a millisecond.
constexpr uint32_t kRate = 1000;

// What the refill thread did to the source's queue, in order: a span of the file queued, or (for
// kUnqueue) the first buffer taken back.
struct Step {
    uint32_t firstFrame;
    uint32_t frames;
};
constexpr Step kUnqueue{0, 0};

struct ClockCase {
    const char* name;
    std::vector<Step> steps;
    // Sample offsets into the queue, and the time each reads.
    std::vector<std::pair<int64_t, float>> readings;
    float atEnd;
};

class StreamClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(StreamClockTest, TheOffsetIntoTheQueueReadsAsTheSpanItFallsIn)
{
    const ClockCase& test = GetParam();
    StreamClock clock(kRate);
    for (const Step& step : test.steps) {
        if (step.frames == 0) {
            clock.unqueued();
        } else {
            clock.queued(step.firstFrame, step.frames);
        }
    }
    for (const auto& reading : test.readings) {
        EXPECT_FLOAT_EQ(clock.timeAt(reading.first), reading.second) << "offset " << reading.first;
    }
    EXPECT_FLOAT_EQ(clock.timeAtEnd(), test.atEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Queues, StreamClockTest,
    ::testing::Values(
        // Three buffers of 100 frames from the start of the file.
        ClockCase{"FromTheStart",
                  {{0, 100}, {100, 100}, {200, 100}},
                  {{0, 0.0f}, {1, 0.001f}, {99, 0.099f}, {100, 0.1f}, {250, 0.25f}, {299, 0.299f}, {300, 0.3f},
                   {5000, 0.3f}, {-5, 0.0f}},
                  0.3f},
        // Played buffers taken back and refilled: the offset counts from the first one still queued.
        ClockCase{"AfterRefills",
                  {{0, 100}, {100, 100}, {200, 100}, kUnqueue, {300, 100}, kUnqueue, {400, 100}},
                  {{0, 0.2f}, {150, 0.35f}, {299, 0.499f}},
                  0.5f},
        ClockCase{"TakenBackNotYetRefilled", {{0, 100}, {100, 100}, {200, 100}, kUnqueue, kUnqueue},
                  {{0, 0.2f}, {50, 0.25f}}, 0.3f},
        // A looping stream of 950 frames wraps inside the queue, after its short last chunk.
        ClockCase{"AcrossALoop",
                  {{800, 100}, {900, 50}, {0, 100}},
                  {{99, 0.899f}, {100, 0.9f}, {149, 0.949f}, {150, 0.0f}, {200, 0.05f}},
                  0.1f},
        // A seek replaced the queue with buffers from frame 7000.
        ClockCase{"AtASeek", {{7000, 100}, {7100, 100}, {7200, 100}}, {{0, 7.0f}, {120, 7.12f}}, 7.3f},
        // Every buffer played and taken back: the clock stays at the end of the last one.
        ClockCase{"Drained", {{0, 100}, {100, 100}, {200, 40}, kUnqueue, kUnqueue, kUnqueue},
                  {{0, 0.24f}, {80, 0.24f}}, 0.24f},
        ClockCase{"NothingQueuedYet", {}, {{0, 0.0f}, {10, 0.0f}}, 0.0f}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST(StreamClockTest, ClearedItWaitsAtWhatWasHeardLastUntilTheNextQueue)
{
    StreamClock clock(kRate);
    clock.queued(1000, 100);
    clock.queued(1100, 100);
    clock.clear();
    EXPECT_FLOAT_EQ(clock.timeAt(0), 1.2f);
    EXPECT_FLOAT_EQ(clock.timeAtEnd(), 1.2f);
    clock.queued(300, 100);
    EXPECT_FLOAT_EQ(clock.timeAt(10), 0.31f);
}

} // namespace
} // namespace qf::test
