/*
 * Checks what is torn down and what survives when the game asks for an end or a restart. Both
 * calls only record the request and the next mainLoop() carries it out, so tests clear the log in
 * between to tell the two apart. An end destroys the director and its view, and a test must then
 * drop its pointer or fetch a new instance. A restart keeps the director, its core objects and the
 * view but discards scenes, listeners and queued work. The worker tests add a second thread whose
 * task is still running when the reset begins.
 */
#include "DirectorFixture.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/Configuration.h"
#include "core/base/DirectorReset.h"
#include "core/base/RefPtr.h"
#include "core/base/Scheduler.h"
#include "core/base/Value.h"
#include "core/files/FileUtils.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qf::test {
namespace {

class DirectorResetTest : public DirectorTest {
protected:
    // Returns a filtered copy and leaves the log alone. An entry is dropped if the text occurs
    // anywhere in it, not just at its start.
    CallLog entriesWithout(const std::string& excluded) const
    {
        CallLog kept;
        for (const auto& entry : log) {
            if (entry.find(excluded) == std::string::npos) {
                kept.push_back(entry);
            }
        }
        return kept;
    }
};

TEST_F(DirectorResetTest, EndTearsDownAtNextTick)
{
    director->runWithScene(RecordingScene::create("a", &log));
    director->mainLoop();
    recordDirectorEvents();
    log.clear();

    director->end();
    // So far only the request is recorded: no scene has exited and the view has not been ended.
    EXPECT_TRUE(director->isPurgeDirectorInNextLoop());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(viewRecord.endCalls, 0);

    director->mainLoop();
    // The director was destroyed in the frame above, so the pointer must not be used until
    // getInstance() has created a new one.
    director = nullptr;
    // The scene exits and is cleaned up before the reset event, so listeners to that event find it
    // already gone.
    EXPECT_EQ(log, (CallLog{"a.onExit", "a.cleanup", "director_reset"}));
    EXPECT_EQ(viewRecord.endCalls, 1);
    EXPECT_TRUE(viewRecord.destroyed);

    director = Director::getInstance();
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_EQ(director->getOpenGLView(), nullptr);
    EXPECT_EQ(director->getTotalFrames(), 0u);
    EXPECT_TRUE(director->isValid());
}

TEST_F(DirectorResetTest, RestartKeepsCoreObjectsAndStartsAfresh)
{
    installScriptEngine();
    director->runWithScene(RecordingScene::create("a", &log));
    director->mainLoop();
    recordDirectorEvents();

    Scheduler* scheduler = director->getScheduler();
    ActionManager* actionManager = director->getActionManager();
    EventDispatcher* dispatcher = director->getEventDispatcher();
    Renderer* renderer = director->getRenderer();
    // One counter serves three kinds of work, a per-frame callback, a timer and a function queued
    // for the engine thread, since none of them may run after the restart.
    int scheduledWorkRuns = 0;
    scheduler->schedulePerFrame([&scheduledWorkRuns](float) { scheduledWorkRuns++; }, this, 0, false);
    scheduler->schedule([&scheduledWorkRuns](float) { scheduledWorkRuns++; }, this, 0.0f, Scheduler::REPEAT_ALWAYS,
                        0.0f, false, "timer");
    scheduler->performFunctionInEngineThread([&scheduledWorkRuns] { scheduledWorkRuns++; });
    log.clear();

    director->restart();
    EXPECT_TRUE(log.empty());
    director->mainLoop();

    EXPECT_EQ(entriesWithout("link:"), (CallLog{"a.onExit", "a.cleanup", "director_reset", "event:11"}));
    // These are the same objects as before, not equal replacements, so pointers taken before a
    // restart stay usable after it.
    EXPECT_EQ(director->getScheduler(), scheduler);
    EXPECT_EQ(director->getActionManager(), actionManager);
    EXPECT_EQ(director->getEventDispatcher(), dispatcher);
    EXPECT_EQ(director->getRenderer(), renderer);
    EXPECT_NE(director->getTextureCache(), nullptr);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_EQ(director->getOpenGLView(), view);
    EXPECT_EQ(viewRecord.endCalls, 0);
    EXPECT_TRUE(director->isValid());
    EXPECT_TRUE(director->isNextDeltaTimeZero());

    log.clear();
    // Only runs from here on count, in the two frames that follow the restart.
    scheduledWorkRuns = 0;
    director->mainLoop();
    director->mainLoop();
    EXPECT_EQ(scheduledWorkRuns, 0);
    EXPECT_TRUE(log.empty()); // the listeners went with the reset
    // One swap comes from the frame before the restart and two from the frames after it. The frame
    // that carries out the restart swaps nothing.
    EXPECT_EQ(viewRecord.swapBuffersCalls, 3);
}

// The game learns it is going from the moment it asks for an end or a restart to the end of that
// reset, the reset's own listeners included; the next game starts with nothing asked.
TEST_F(DirectorResetTest, TheGameIsTheOneGoingUntilItsResetIsOver)
{
    installScriptEngine();
    // The restart pass goes on with the same director. The end pass destroys it, hence the new
    // instance fetched before the last check.
    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "restart" : "end");
        director->runWithScene(RecordingScene::create("a", &log));
        director->mainLoop();
        EXPECT_FALSE(isGameEndingOrRestarting());
        // A list instead of a flag also shows that the listener ran exactly once.
        std::vector<bool> duringReset;
        director->getEventDispatcher()->addCustomEventListener(
            Director::EVENT_RESET, [&duringReset](EventCustom*) { duringReset.push_back(isGameEndingOrRestarting()); });
        restart ? director->restart() : director->end();
        EXPECT_TRUE(isGameEndingOrRestarting());
        director->mainLoop();
        EXPECT_EQ(duringReset, std::vector<bool>{true});
        if (!restart) {
            director = Director::getInstance();
        }
        EXPECT_FALSE(isGameEndingOrRestarting());
    }
}

// A restart starts the new game as the first one started, whatever the old one left: running at its
// frame rate (a pause menu's Restart), at the time scale 1, with none of the work it queued for a
// frame's end, whether queued between frames or by the last frame's own end work.
TEST_F(DirectorResetTest, ARestartStartsRunningWithNothingOfTheOldGame)
{
    enum class State { Running, Paused, PausedThenResumed };
    struct Row {
        const char* name;
        State state;
        // When true, the counted work is queued from within the last frame's own end work, so it
        // is still waiting when the restart is asked for.
        bool queuedByFrameEnd;
    };
    const Row rows[] = {
        {"running", State::Running, false},
        {"paused", State::Paused, false},
        {"paused, then resumed", State::PausedThenResumed, false},
        {"running, work queued by the frame's end", State::Running, true},
        {"paused, work queued by the frame's end", State::Paused, true},
    };
    // The rows share one director, so each begins with what the previous restart left behind.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        director->runWithScene(RecordingScene::create("old", &log));
        director->mainLoop();
        // Read before any pause, because pause() replaces the interval with its own 0.25 s.
        const float interval = director->getAnimationInterval();
        Scheduler* scheduler = director->getScheduler();
        scheduler->setTimeScale(0.5f);
        if (row.state != State::Running) {
            director->pause();
        }
        if (row.state == State::PausedThenResumed) {
            director->resume();
        }
        int oldWork = 0;
        if (row.queuedByFrameEnd) {
            // The outer function runs at the end of the frame below and queues the inner one for
            // the end of the next frame, which is the one that carries out the restart.
            director->performAtFrameEnd([this, &oldWork] { director->performAtFrameEnd([&oldWork] { ++oldWork; }); });
            director->mainLoop();
        } else {
            director->performAtFrameEnd([&oldWork] { ++oldWork; });
        }
        director->restart();
        director->mainLoop();

        EXPECT_FALSE(director->isPaused());
        EXPECT_FLOAT_EQ(director->getAnimationInterval(), interval);
        EXPECT_FLOAT_EQ(application->intervals.back(), interval);
        EXPECT_EQ(scheduler->getTimeScale(), 1.0f);
        std::vector<float> updates;
        // Two frames must give two updates. A director still paused would give none.
        scheduler->schedulePerFrame([&updates](float dt) { updates.push_back(dt); }, this, 0, false);
        director->runWithScene(RecordingScene::create("new", &log));
        director->mainLoop();
        director->mainLoop();
        EXPECT_EQ(updates.size(), 2u);
        EXPECT_EQ(oldWork, 0);
        // The callback refers to a list that lives only for this pass, so it has to go before the
        // next one runs a frame.
        scheduler->unscheduleAllForTarget(this);
    }
}

// Nothing queued for a frame's end runs once the director has ended, nor keeps what it holds.
TEST_F(DirectorResetTest, AnEndDropsTheWorkQueuedForTheFramesEnd)
{
    director->runWithScene(RecordingScene::create("a", &log));
    director->mainLoop();
    bool destroyed = false;
    int ran = 0;
    struct Watch : Ref {
        explicit Watch(bool* flag) : flag(flag) {}
        ~Watch() override { *flag = true; }
        bool* flag;
    };
    auto* watch = new Watch(&destroyed);
    director->performAtFrameEnd([&ran, keep = RefPtr<Watch>(watch)] { ++ran; });
    // The queued function now holds the only reference: the count went from 1 to 2 with the RefPtr
    // and is back to 1 here. The flag can therefore turn true only when the function itself has
    // been destroyed.
    watch->release();
    director->end();
    director->mainLoop();
    director = nullptr;
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(destroyed);
}

TEST_F(DirectorResetTest, ResetReleasesStackAndNotificationNodeWithoutExitCalls)
{
    auto* bottom = RecordingScene::create("bottom", &log);
    auto* notification = RecordingScene::create("notification", &log);
    // The extra references keep both nodes alive past the reset, so their counts can be read
    // afterwards.
    bottom->retain();
    notification->retain();
    director->runWithScene(bottom);
    director->pushScene(RecordingScene::create("top", &log));
    director->setNotificationNode(notification);
    director->mainLoop();
    log.clear();

    director->restart();
    director->mainLoop();

    // Only the running scene gets its exit and cleanup calls. The scene below it and the
    // notification node are just released, which leaves each with the test's own reference.
    EXPECT_EQ(log, (CallLog{"top.onExit", "top.cleanup"}));
    EXPECT_EQ(bottom->getReferenceCount(), 1u);
    EXPECT_EQ(notification->getReferenceCount(), 1u);
    EXPECT_EQ(director->getNotificationNode(), nullptr);
    bottom->release();
    notification->release();
}

TEST_F(DirectorResetTest, ConfigurationLivesUntilDirectorEnds)
{
    Configuration::getInstance()->setValue("test.kept", Value(7));

    director->restart();
    director->mainLoop();
    // The second argument is the fallback. 7 means the key survived the restart, while the 0 read
    // after the end below means it is gone.
    EXPECT_EQ(Configuration::getInstance()->getValue("test.kept", Value(0)).asInt(), 7);

    endDirector();
    director = Director::getInstance();
    EXPECT_EQ(Configuration::getInstance()->getValue("test.kept", Value(0)).asInt(), 0);
}

TEST_F(DirectorResetTest, PurgeCachedDataReportsTexturesOnlyWithView)
{
    // The report goes to standard output, so it is captured and searched for the line about
    // textures. Without a view the same call prints nothing at all.
    testing::internal::CaptureStdout();
    director->purgeCachedData();
    const std::string withView = testing::internal::GetCapturedStdout();
    EXPECT_NE(withView.find("TextureCache dumpDebugInfo: 0 textures, for 0 KB (0.00 MB)\n"), std::string::npos);

    startFreshDirectorWithoutView();
    testing::internal::CaptureStdout();
    director->purgeCachedData();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// What a worker task saw while a reset ran on the main thread.
struct WorkerObservation {
    // Guards the three flags below. Whoever sets one that the other thread waits for does so under
    // this lock and then notifies. The completion counter is atomic instead, as it is raised
    // without the lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool taskStarted = false;
    bool fileUtilsDestroyed = false;
    bool taskSawFileUtilsDestroyed = false;
    std::atomic<int> completionRuns{0};
};

// File utilities that report their destruction.
class ObservedFileUtils : public FileUtils {
public:
    // The destructor writes to the observation, so that must outlive this object.
    explicit ObservedFileUtils(WorkerObservation* observation) : _observation(observation) {}
    ~ObservedFileUtils() override
    {
        // Taking the lock makes the change visible to a task waiting on the condition and keeps it
        // from slipping in between the task's check and its wait.
        std::lock_guard<std::mutex> lock(_observation->mutex);
        _observation->fileUtilsDestroyed = true;
        _observation->changed.notify_all();
    }
    std::string getWritablePath() const override { return ""; }

protected:
    bool isFileExistInternal(const std::string& /*filePath*/) const override { return false; }

private:
    WorkerObservation* _observation;
};

class DirectorResetWorkerTest : public DirectorResetTest {
protected:
    // Starts a task that is still running when the reset begins; it keeps working for a while,
    // watching whether the file utilities disappear under it.
    void restartWhileTaskRuns()
    {
        // The test does not delete this object. It is destroyed in the course of the reset, and
        // that moment is what the task watches for.
        FileUtils::setDelegate(new ObservedFileUtils(&observation));
        AsyncTaskPool::getInstance()->enqueue(
            AsyncTaskPool::TaskType::TASK_OTHER, [this](void*) { observation.completionRuns++; }, nullptr,
            [this] {
                std::unique_lock<std::mutex> lock(observation.mutex);
                observation.taskStarted = true;
                observation.changed.notify_all();
                // The wait gives up the lock, so the destructor can take it meanwhile. It ends
                // early if the file utilities go, or after 300 ms if they are still there.
                observation.changed.wait_for(lock, std::chrono::milliseconds(300),
                                             [this] { return observation.fileUtilsDestroyed; });
                observation.taskSawFileUtilsDestroyed = observation.fileUtilsDestroyed;
            });
        {
            // Without this wait the reset could begin before the task is running. The lock must be
            // released again before the restart: the task needs it to return from its own wait,
            // and a reset waiting for the task would otherwise hang.
            std::unique_lock<std::mutex> lock(observation.mutex);
            observation.changed.wait(lock, [this] { return observation.taskStarted; });
        }
        director->restart();
        director->mainLoop();
    }

    // The worker task and the file utilities both reach this member by address, so it belongs to
    // the test object and not to the helper's stack.
    WorkerObservation observation;
};

TEST_F(DirectorResetWorkerTest, WorkersEndBeforeFileUtilitiesGo)
{
    restartWhileTaskRuns();
    // Both results are needed: the file utilities did go during the reset, but the task had
    // finished its wait before that.
    EXPECT_TRUE(observation.fileUtilsDestroyed);
    EXPECT_FALSE(observation.taskSawFileUtilsDestroyed);
}

TEST_F(DirectorResetWorkerTest, CompletionsHandedOverDuringResetNeverRun)
{
    restartWhileTaskRuns();
    // A completion left in a queue would run in a later frame, so a few frames are given the
    // chance to run it before the count is checked.
    for (int frame = 0; frame < 3; ++frame) {
        director->mainLoop();
    }
    EXPECT_EQ(observation.completionRuns, 0);
}

} // namespace
} // namespace qf::test
