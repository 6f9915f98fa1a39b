/*
 * Checks in which order scene changes reach the scenes. The recording scenes write their lifecycle
 * calls into one shared log; frame() empties it, runs one pass of the director's main loop and
 * returns the calls without the render entries. A run, replace, push or pop is only a request
 * until the following frame, so a test makes the request, may look at the pending state, then runs
 * the frame and compares. Calls made between frames are wiped by the next frame(), so tests that
 * care about them read the log directly.
 */
#include "DirectorFixture.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

class DirectorSceneTest : public DirectorTest {
protected:
    RecordingScene* scene(const char* name) { return RecordingScene::create(name, &log); }

    // Runs one frame and returns what the scenes logged during it.
    CallLog frame()
    {
        // Without this, calls logged while the change was being requested would be counted as part
        // of the frame.
        log.clear();
        director->mainLoop();
        CallLog calls;
        for (const auto& entry : log) {
            if (entry.find(".render") == std::string::npos) {
                calls.push_back(entry);
            }
        }
        return calls;
    }
};

TEST_F(DirectorSceneTest, RunWithSceneEntersAtNextFrame)
{
    auto* first = scene("a");
    director->runWithScene(first);
    // The scene is only pending here; nothing has entered it yet.
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_FALSE(first->isRunning());

    EXPECT_EQ(frame(), (CallLog{"a.onEnter", "a.onEnterTransitionDidFinish"}));
    EXPECT_EQ(director->getRunningScene(), first);
    EXPECT_TRUE(first->isRunning());
}

TEST_F(DirectorSceneTest, ReplaceSceneSwitchesAtFrameStartWithCleanup)
{
    director->runWithScene(scene("a"));
    frame();

    auto* second = scene("b");
    director->replaceScene(second);
    EXPECT_TRUE(director->isSendCleanupToScene());
    EXPECT_NE(director->getRunningScene(), second);

    // The old scene is taken down completely, cleanup included, before the new one enters.
    EXPECT_EQ(frame(), (CallLog{"a.onExitTransitionDidStart", "a.onExit", "a.cleanup", "b.onEnter",
                                "b.onEnterTransitionDidFinish"}));
    EXPECT_EQ(director->getRunningScene(), second);
}

TEST_F(DirectorSceneTest, PushKeepsSceneAndPopReturnsToIt)
{
    director->runWithScene(scene("a"));
    frame();

    director->pushScene(scene("b"));
    EXPECT_FALSE(director->isSendCleanupToScene());
    // There is no a.cleanup, because a stays in the stack and will be entered again.
    EXPECT_EQ(frame(), (CallLog{"a.onExitTransitionDidStart", "a.onExit", "b.onEnter",
                                "b.onEnterTransitionDidFinish"}));

    director->popScene();
    EXPECT_EQ(frame(), (CallLog{"b.onExitTransitionDidStart", "b.onExit", "b.cleanup", "a.onEnter",
                                "a.onEnterTransitionDidFinish"}));
    // One scene was left under b, so this pop does not end the director.
    EXPECT_FALSE(director->isPurgeDirectorInNextLoop());
}

TEST_F(DirectorSceneTest, PushedSceneReplacedInSameFrameNeverRuns)
{
    director->runWithScene(scene("a"));
    frame();

    // The cleanup of b is expected inside replaceScene itself, so the log is cleared by hand and
    // read before any frame runs.
    log.clear();
    director->pushScene(scene("b"));
    director->replaceScene(scene("c"));
    EXPECT_EQ(log, (CallLog{"b.cleanup"}));

    // The last request was a replace, so a gets a cleanup that the push alone would have spared
    // it.
    EXPECT_EQ(frame(), (CallLog{"a.onExitTransitionDidStart", "a.onExit", "a.cleanup", "c.onEnter",
                                "c.onEnterTransitionDidFinish"}));
}

TEST_F(DirectorSceneTest, ReplacingWithPendingSceneChangesNothing)
{
    director->runWithScene(scene("a"));
    frame();
    auto* next = scene("b");
    director->replaceScene(next);
    log.clear();

    director->replaceScene(next);
    // Had the repeated request counted as a replacement, the pending b would have been cleaned up
    // here.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(frame(), (CallLog{"a.onExitTransitionDidStart", "a.onExit", "a.cleanup", "b.onEnter",
                                "b.onEnterTransitionDidFinish"}));
}

TEST_F(DirectorSceneTest, PoppingLastSceneEndsDirectorAtNextTick)
{
    director->runWithScene(scene("a"));
    frame();

    director->popScene();
    EXPECT_TRUE(director->isPurgeDirectorInNextLoop());
    EXPECT_EQ(viewRecord.endCalls, 0);

    frame();
    // The tick has ended the director, so the fixture's pointer to it is dropped.
    director = nullptr;
    EXPECT_EQ(viewRecord.endCalls, 1);
    EXPECT_TRUE(viewRecord.destroyed);
    // The unfiltered log shows that this last tick rendered no scene and skipped
    // onExitTransitionDidStart.
    EXPECT_EQ(log, (CallLog{"a.onExit", "a.cleanup"}));
}

TEST_F(DirectorSceneTest, PopToSceneStackLevelLimits)
{
    director->runWithScene(scene("a"));
    director->pushScene(scene("b"));
    frame();

    // With two scenes in the stack, level 2 is the present depth, 3 lies above it and -1 is out of
    // range, so none of them pops anything.
    for (int level : {2, 3, -1}) {
        SCOPED_TRACE(level);
        director->popToSceneStackLevel(level);
        EXPECT_EQ(frame(), CallLog{});
        EXPECT_FALSE(director->isPurgeDirectorInNextLoop());
    }

    director->popToSceneStackLevel(0);
    EXPECT_TRUE(director->isPurgeDirectorInNextLoop());
}

TEST_F(DirectorSceneTest, PopToRootCleansEveryHigherScene)
{
    director->runWithScene(scene("root"));
    frame();
    director->pushScene(scene("middle"));
    director->pushScene(scene("top"));
    frame();

    log.clear();
    director->popToRootScene();
    // middle is not running, so it is cleaned up at once, while top has to wait for the frame to
    // exit first.
    EXPECT_EQ(log, (CallLog{"middle.cleanup"}));
    EXPECT_EQ(frame(), (CallLog{"top.onExitTransitionDidStart", "top.onExit", "top.cleanup", "root.onEnter",
                                "root.onEnterTransitionDidFinish"}));
}

TEST_F(DirectorSceneTest, TransitionsManageTheirScenesEnterAndExit)
{
    director->runWithScene(scene("a"));
    frame();

    director->replaceScene(RecordingTransition::create("transition", &log));
    // a gets no exit calls from the director when a transition comes in.
    EXPECT_EQ(frame(), (CallLog{"transition.onEnter", "transition.onEnterTransitionDidFinish"}));

    auto* target = scene("target");
    director->replaceScene(target);
    // Likewise target becomes the running scene without an enter call from the director, since it
    // follows a transition.
    EXPECT_EQ(frame(), (CallLog{"transition.onExitTransitionDidStart", "transition.onExit",
                                "transition.cleanup"}));
    EXPECT_EQ(director->getRunningScene(), target);
}

TEST_F(DirectorSceneTest, ScenesAreLinkedToDirectorInScriptEngine)
{
    RecordingScriptEngine* engine = installScriptEngine();
    auto* first = scene("a");
    engine->names = {{first, "a"}};
    director->runWithScene(first);
    // The main loop is called directly because frame() would clear the log, and the links are
    // gathered over all three ticks.
    director->mainLoop();

    auto* second = scene("b");
    engine->names.emplace_back(second, "b");
    director->pushScene(second);
    director->mainLoop();
    director->popScene();
    director->mainLoop();

    // a stays in the stack under b, so it stays linked; b is unlinked once, when it stops running.
    const CallLog expected = {"link:a", "link:b", "unlink:b"};
    CallLog links;
    for (const auto& entry : log) {
        // Calling rfind with position 0 matches only at the start, so this is a prefix test.
        if (entry.rfind("link:", 0) == 0 || entry.rfind("unlink:", 0) == 0) {
            links.push_back(entry);
        }
    }
    EXPECT_EQ(links, expected);
}

} // namespace
} // namespace qf::test
