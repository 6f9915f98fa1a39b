// A director with a fixed step gives every frame exactly that delta time, the frames after a start
// and a resume included, however much time passed on the clock; without one it reads the clock.

#include "DirectorFixture.h"

#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

class DirectorFixedStepTest : public DirectorTest {
protected:
    // The delta time each update saw.
    std::vector<float> seen;

    void SetUp() override
    {
        DirectorTest::SetUp();
        director->getScheduler()->schedulePerFrame([this](float dt) { seen.push_back(dt); }, this, 0, false);
    }
};

TEST_F(DirectorFixedStepTest, EveryFrameTakesTheStepWhateverTheClockSays)
{
    const float step = 1.0f / 30.0f;
    director->setFixedDeltaTime(step);
    director->runWithScene(RecordingScene::create("scene", &log));
    director->mainLoop();
    // A slow frame on a loaded machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    director->mainLoop();
    director->pause();
    director->mainLoop();
    director->resume();
    director->mainLoop();
    director->stopAnimation();
    director->startAnimation();
    director->mainLoop();
    // Paused frames run no update; every other frame's step is exact.
    EXPECT_EQ(seen, (std::vector<float>{step, step, step, step}));
    EXPECT_EQ(director->getDeltaTime(), step);
}

TEST_F(DirectorFixedStepTest, WithoutAStepTheClockCountsAndStartsAtZero)
{
    director->setFixedDeltaTime(1.0f / 30.0f);
    director->setFixedDeltaTime(0.0f);
    director->runWithScene(RecordingScene::create("scene", &log));
    director->mainLoop();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    director->mainLoop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 0.0f);
    EXPECT_GE(seen[1], 0.12f);
}

} // namespace
} // namespace qf::test
