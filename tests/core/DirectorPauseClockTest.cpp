// The game's clock across a pause: paused frames run no update and the time paused never reaches
// one, while the time the game ran before the pause and runs after the resume does. So a game that
// pauses and resumes every frame still sees its time pass: its timers fire, its sounds are
// answered. Each delta time is held between bounds read from the clock around the calls, so a
// loaded machine only widens them.

#include "DirectorFixture.h"

#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void sleepMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// When a call began and ended.
struct Span {
    Clock::time_point begin;
    Clock::time_point end;
};

class DirectorPauseClockTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        director->runWithScene(RecordingScene::create("scene", &log));
        director->getScheduler()->schedulePerFrame([this](float dt) { seen.push_back(dt); }, this, 0, false);
        frame();
        seen.clear();
    }

    template <class Call>
    static Span timed(Call&& call)
    {
        Span span{Clock::now(), {}};
        call();
        span.end = Clock::now();
        return span;
    }

    Span frame()
    {
        return timed([this] { director->mainLoop(); });
    }

    void expectBetween(double value, double low, double high)
    {
        EXPECT_GE(value, low - 1e-6);
        EXPECT_LE(value, high + 1e-6);
    }

    // The delta time each update saw.
    std::vector<float> seen;
};

TEST_F(DirectorPauseClockTest, ResumeRestoresTheFrameRateOfBeforeThePause)
{
    const float interval = director->getAnimationInterval();
    director->pause();
    director->pause();
    EXPECT_TRUE(director->isPaused());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.25f);
    EXPECT_FLOAT_EQ(application->intervals.back(), 0.25f);
    director->resume();
    director->resume();
    EXPECT_FALSE(director->isPaused());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), interval);
    EXPECT_FLOAT_EQ(application->intervals.back(), interval);
}

// Paused over several frames and resumed between frames: the next update sees the time since the
// resume, none of the time paused.
TEST_F(DirectorPauseClockTest, PausedFramesGiveTheNextUpdateNothing)
{
    director->pause();
    for (int i = 0; i < 3; ++i) {
        sleepMs(50);
        frame();
    }
    EXPECT_TRUE(seen.empty());
    const Span resume = timed([this] { director->resume(); });
    sleepMs(30);
    const Span next = frame();
    ASSERT_EQ(seen.size(), 1u);
    expectBetween(seen[0], seconds(next.begin - resume.end), seconds(next.end - resume.begin));
}

// Paused and resumed between two frames: the next update sees the time between them without the
// pause's.
TEST_F(DirectorPauseClockTest, APauseBetweenTwoFramesTakesOnlyItsOwnTime)
{
    const Span first = frame();
    seen.clear();
    sleepMs(30);
    const Span pause = timed([this] { director->pause(); });
    sleepMs(100);
    const Span resume = timed([this] { director->resume(); });
    sleepMs(30);
    const Span next = frame();
    ASSERT_EQ(seen.size(), 1u);
    expectBetween(seen[0], seconds(next.begin - first.end) - seconds(resume.end - pause.begin),
                  seconds(next.end - first.begin) - seconds(resume.begin - pause.end));
}

// Resumed by input in a paused frame (a pause menu's button): that frame's update sees 0, as its
// delta time was measured while paused; the next one the time since the resume.
TEST_F(DirectorPauseClockTest, AResumeFromInputStartsTheClockThere)
{
    director->pause();
    sleepMs(50);
    frame();
    sleepMs(50);
    viewRecord.duringPollEvents = [this] {
        director->resume();
        viewRecord.duringPollEvents = nullptr;
    };
    const Span resumed = frame();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 0.0f);
    sleepMs(30);
    const Span next = frame();
    ASSERT_EQ(seen.size(), 2u);
    expectBetween(seen[1], seconds(next.begin - resumed.end), seconds(next.end - resumed.begin));
}

// A pause and a resume at every frame's end (a game that toggles its pause each frame): the updates
// together see all the time between them but the moments paused, and a timer fires by that time.
TEST_F(DirectorPauseClockTest, PausingAndResumingEveryFrameKeepsTheClockRunning)
{
    int timerFirings = 0;
    director->getScheduler()->schedule([&timerFirings](float) { ++timerFirings; }, this, 0.05f,
                                       Scheduler::REPEAT_ALWAYS, 0.0f, false, "timer");
    double pausedAtMost = 0.0;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](EventCustom*) {
        const Span toggle = timed([this] {
            director->pause();
            director->resume();
        });
        pausedAtMost += seconds(toggle.end - toggle.begin);
    });
    const Span first = frame();
    seen.clear();
    pausedAtMost = 0.0;
    Span last{};
    for (int i = 0; i < 20; ++i) {
        sleepMs(10);
        last = frame();
    }
    ASSERT_EQ(seen.size(), 20u);
    const double total = std::accumulate(seen.begin(), seen.end(), 0.0);
    expectBetween(total, seconds(last.begin - first.end) - pausedAtMost, seconds(last.end - first.begin));
    // The timer's clock started at the first frame; it fired once for every 0.05 s seen since.
    EXPECT_NEAR(timerFirings, std::floor(total / 0.05), 1.0);
    EXPECT_GE(timerFirings, 2);
}

} // namespace
} // namespace qf::test
