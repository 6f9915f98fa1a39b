/*
 * Drives the director frame by frame through mainLoop() and checks what a frame does: the order of
 * its phases, the work at its end, the delta time, the interval given to the application and the
 * draining of the autorelease pool. Several tests compare the fixture's log with an exact list, so
 * a missing or extra entry fails as surely as a wrong order. The log is filled by RecordingScene,
 * by the listeners of recordDirectorEvents() and by callbacks the tests schedule. The last test
 * ends the director, sets a configuration key and creates a new one, because those values take
 * effect at start-up.
 */
#include "DirectorFixture.h"

#include "core/base/Configuration.h"
#include "core/base/Scheduler.h"
#include "core/base/Value.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"

#include <gtest/gtest.h>

#include <functional>

namespace qf::test {
namespace {

class DirectorLoopTest : public DirectorTest {
protected:
    // The test object is the callback's target, and unscheduleUpdate(this) needs that same target
    // to remove it again.
    void schedulePerFrame(const std::function<void(float)>& callback)
    {
        director->getScheduler()->schedulePerFrame(callback, this, 0, false);
    }
};

// Sets a flag when destroyed.
class Probe : public Ref {
public:
    // The destructor writes through this pointer, so the flag has to outlive the probe.
    explicit Probe(bool* destroyed) : _destroyed(destroyed) {}
    ~Probe() override { *_destroyed = true; }

private:
    bool* _destroyed;
};

TEST_F(DirectorLoopTest, FrameRunsItsPhasesInOrder)
{
    recordDirectorEvents();
    schedulePerFrame([this](float) { log.push_back("update"); });
    director->runWithScene(RecordingScene::create("scene", &log));

    director->mainLoop();

    // runWithScene() only hands the scene over. It enters during the frame, after the update, so
    // the first update runs before the scene's onEnter, yet the scene is already drawn in that
    // same frame.
    const CallLog expected = {"director_before_update", "update", "director_after_update",
                              "scene.onEnter", "scene.onEnterTransitionDidFinish", "scene.render",
                              "director_after_visit", "director_after_draw"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(viewRecord.pollEventsCalls, 1);
    EXPECT_EQ(viewRecord.swapBuffersCalls, 1);
    EXPECT_EQ(director->getTotalFrames(), 1u);
}

TEST_F(DirectorLoopTest, FrameWithoutSceneStillUpdatesDrawsAndSwaps)
{
    recordDirectorEvents();
    director->mainLoop();

    // With no scene there is nothing to visit, so director_after_visit is absent, while the update
    // events, the after-draw event and the buffer swap still come.
    const CallLog expected = {"director_before_update", "director_after_update", "director_after_draw"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(viewRecord.swapBuffersCalls, 1);
}

TEST_F(DirectorLoopTest, PausedFramesDrawWithoutUpdates)
{
    director->runWithScene(RecordingScene::create("scene", &log));
    // This frame lets the scene enter. The listeners and the callback are added only afterwards
    // and the log is cleared, so it holds nothing but the paused frame.
    director->mainLoop();
    recordDirectorEvents();
    schedulePerFrame([this](float) { log.push_back("update"); });
    log.clear();

    director->pause();
    EXPECT_TRUE(director->isPaused());
    // Pausing drops the application to four frames a second, an interval of 0.25 s.
    EXPECT_FLOAT_EQ(application->intervals.back(), 0.25f);
    director->mainLoop();

    const CallLog expected = {"scene.render", "director_after_visit", "director_after_draw"};
    EXPECT_EQ(log, expected);
    // A paused frame still counts: one running frame and one paused frame make 2.
    EXPECT_EQ(director->getTotalFrames(), 2u);
}

// Work for the frame's end runs once, after the frame is drawn, whether or not the game's clock runs
// (a sound played in a paused frame starts there); work it queues waits for the next frame's end.
TEST_F(DirectorLoopTest, FrameEndWorkRunsLastInTheFramePausedOrNot)
{
    director->runWithScene(RecordingScene::create("scene", &log));
    director->mainLoop();
    // The running pass has to come first, as nothing in the loop resumes the director after the
    // paused one.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        if (paused) {
            director->pause();
        }
        recordDirectorEvents();
        log.clear();
        // Three frames follow. The first logs "frame end" and queues the inner call, the second
        // logs "next frame end", and the third logs only the drawing because nothing is queued any
        // more.
        director->performAtFrameEnd([this] {
            log.push_back("frame end");
            director->performAtFrameEnd([this] { log.push_back("next frame end"); });
        });
        director->mainLoop();
        const CallLog drawn = paused ? CallLog{"scene.render", "director_after_visit", "director_after_draw"}
                                     : CallLog{"director_before_update", "director_after_update", "scene.render",
                                               "director_after_visit", "director_after_draw"};
        CallLog expected = drawn;
        expected.push_back("frame end");
        EXPECT_EQ(log, expected);
        log.clear();
        director->mainLoop();
        expected = drawn;
        expected.push_back("next frame end");
        EXPECT_EQ(log, expected);
        log.clear();
        director->mainLoop();
        EXPECT_EQ(log, drawn);
        // The next pass calls recordDirectorEvents() again. With the old listeners still in place,
        // each event would be logged twice.
        director->getEventDispatcher()->removeAllEventListeners();
    }
}

TEST_F(DirectorLoopTest, DeltaTimeIsZeroAfterStartAndNonNegativeAfter)
{
    director->runWithScene(RecordingScene::create("scene", &log));
    // The application has been given no interval before this point, so the single entry comes from
    // runWithScene().
    EXPECT_EQ(application->intervals.size(), 1u);
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);

    director->mainLoop();
    EXPECT_GE(director->getDeltaTime(), 0.0f);
    EXPECT_FALSE(director->isNextDeltaTimeZero());
}

TEST_F(DirectorLoopTest, StoppedAnimationIdlesUntilStarted)
{
    // While stopped, mainLoop() neither swaps buffers nor counts a frame.
    director->stopAnimation();
    EXPECT_FALSE(director->isValid());
    director->mainLoop();
    EXPECT_EQ(viewRecord.swapBuffersCalls, 0);
    EXPECT_EQ(director->getTotalFrames(), 0u);

    director->setAnimationInterval(1.0f / 30);
    // An interval set while stopped is only remembered. startAnimation() passes it on, so 1/30
    // shows up as the last entry below.
    EXPECT_TRUE(application->intervals.empty());

    director->startAnimation();
    EXPECT_TRUE(director->isValid());
    EXPECT_FLOAT_EQ(application->intervals.back(), 1.0f / 30);
    director->mainLoop();
    EXPECT_EQ(viewRecord.swapBuffersCalls, 1);
}

TEST_F(DirectorLoopTest, RunningAnimationTakesNewIntervalAtOnce)
{
    director->setAnimationInterval(1.0f / 20);
    // An ASSERT stops the test here if the list is empty, since the next line reads its first
    // element.
    ASSERT_EQ(application->intervals.size(), 1u);
    EXPECT_FLOAT_EQ(application->intervals[0], 1.0f / 20);
}

TEST_F(DirectorLoopTest, AutoreleasePoolDrainsAfterEachFrame)
{
    bool beforeFrameDestroyed = false;
    bool duringFrameDestroyed = false;
    bool retainedDestroyed = false;
    (new Probe(&beforeFrameDestroyed))->autorelease();
    auto* retained = new Probe(&retainedDestroyed);
    retained->autorelease();
    // The object starts with one reference, which autorelease() leaves for the pool to release.
    // This retain makes two, so the drain leaves one and the probe lives until the release() at
    // the end.
    retained->retain();
    schedulePerFrame([&duringFrameDestroyed](float) { (new Probe(&duringFrameDestroyed))->autorelease(); });

    director->mainLoop();

    EXPECT_TRUE(beforeFrameDestroyed);
    EXPECT_TRUE(duringFrameDestroyed);
    EXPECT_FALSE(retainedDestroyed);
    EXPECT_EQ(retained->getReferenceCount(), 1u);
    // The callback holds a reference to a local flag, so it must be off the scheduler before the
    // test body returns.
    director->getScheduler()->unscheduleUpdate(this);
    retained->release();
    EXPECT_TRUE(retainedDestroyed);
}

TEST_F(DirectorLoopTest, NotificationNodeEntersIsDrawnAndLeaves)
{
    auto* first = RecordingScene::create("first", &log);
    director->setNotificationNode(first);
    EXPECT_EQ(director->getNotificationNode(), first);
    EXPECT_TRUE(first->isRunning());

    auto* second = RecordingScene::create("second", &log);
    director->setNotificationNode(second);
    // No frame runs in this test, so the setter itself makes these calls. The old node leaves
    // completely, cleanup included, before the new one enters.
    const CallLog expected = {"first.onEnter", "first.onEnterTransitionDidFinish",
                              "first.onExitTransitionDidStart", "first.onExit", "first.cleanup",
                              "second.onEnter", "second.onEnterTransitionDidFinish"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(first->isRunning());

    director->setNotificationNode(nullptr);
    EXPECT_EQ(director->getNotificationNode(), nullptr);
}

TEST_F(DirectorLoopTest, SecondsPerFrameIsMeasuredOnlyWithStatistics)
{
    director->mainLoop();
    // 1.0 is the value a new director starts with, and a frame without statistics leaves it
    // untouched, which is why an exact comparison works.
    EXPECT_EQ(director->getSecondsPerFrame(), 1.0f);

    director->setDisplayStats(true);
    director->mainLoop();
    EXPECT_LT(director->getSecondsPerFrame(), 1.0f);
    EXPECT_GE(director->getSecondsPerFrame(), 0.0f);
}

TEST_F(DirectorLoopTest, ComponentSettersSwapReferences)
{
    auto* scheduler = new Scheduler();
    Scheduler* original = director->getScheduler();
    // The swap makes the director give up its reference to the original scheduler. This extra one
    // keeps it alive: its count goes from 2 to 1 while the new scheduler goes from 1 to 2.
    original->retain();

    director->setScheduler(scheduler);
    EXPECT_EQ(director->getScheduler(), scheduler);
    EXPECT_EQ(scheduler->getReferenceCount(), 2u);
    EXPECT_EQ(original->getReferenceCount(), 1u);

    director->setScheduler(original);
    EXPECT_EQ(scheduler->getReferenceCount(), 1u);
    scheduler->release();
    original->release();
}

// One configuration key, the value to set before the director starts, and the check of what the
// new director made of it.
struct DefaultValuesCase {
    const char* key;
    Value value;
    std::function<void(Director*)> check;
};

class DirectorDefaultValuesTest : public DirectorTest {};

TEST_F(DirectorDefaultValuesTest, ConfigurationKeysSetStartUpValues)
{
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::AUTO);
    // The order of the rows matters for the texture format, which is static and outlives a
    // director. "rgb888" changes nothing, so its row expects the RGB5A1 left by the row before.
    // Projection names are case-sensitive: "2D" is not "2d" and gives the 3D default.
    const std::vector<DefaultValuesCase> cases = {
        {"qf.x.fps", Value(30), [](Director* d) { EXPECT_FLOAT_EQ(d->getAnimationInterval(), 1.0f / 30); }},
        {"qf.x.display_fps", Value(true), [](Director* d) { EXPECT_TRUE(d->isDisplayStats()); }},
        {"qf.x.gl.projection", Value("2d"),
         [](Director* d) { EXPECT_EQ(d->getProjection(), Director::ProjectionKind::ORTHOGRAPHIC_2D); }},
        {"qf.x.gl.projection", Value("custom"),
         [](Director* d) { EXPECT_EQ(d->getProjection(), Director::ProjectionKind::CUSTOM); }},
        {"qf.x.gl.projection", Value("2D"),
         [](Director* d) { EXPECT_EQ(d->getProjection(), Director::ProjectionKind::PERSPECTIVE_3D); }},
        {"qf.x.texture.pixel_format_for_png", Value("rgba4444"),
         [](Director*) {
             EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGBA4444);
         }},
        {"qf.x.texture.pixel_format_for_png", Value("rgba5551"),
         [](Director*) { EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGB5A1); }},
        {"qf.x.texture.pixel_format_for_png", Value("rgb888"),
         [](Director*) { EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGB5A1); }},
        {"qf.x.texture.pvrv2_has_alpha_premultiplied", Value(true),
         [](Director*) { EXPECT_TRUE(Image::isPVRImagesHavePremultipliedAlpha()); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        // Ending the director also drops the configuration, so the key must be set after this call
        // and before getInstance(). Each row thus sees only its own key.
        endDirector();
        Configuration::getInstance()->setValue(testCase.key, testCase.value);
        director = Director::getInstance();
        testCase.check(director);
    }

    // With no key set, a new director returns everything to its defaults, including the static
    // texture and image settings changed by the rows above.
    endDirector();
    director = Director::getInstance();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getProjection(), Director::ProjectionKind::PERSPECTIVE_3D);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    EXPECT_FALSE(Image::isPVRImagesHavePremultipliedAlpha());
}

} // namespace
} // namespace qf::test
