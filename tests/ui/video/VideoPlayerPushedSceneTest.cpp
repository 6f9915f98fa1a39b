// A player whose scene is pushed away (a pause menu over a cut-scene) lets its pipeline go while
// away and, when the scene is popped back to, takes its movie up where it stood: playing if it
// played, paused or stopped if it was, without telling the game again that the movie loaded and
// without a stopped or completed event that nothing caused.

#include "ui/video/VideoTestSupport.h"

#include "platform/ios/video/MoviePipeline.h"
#include "scene/Scene.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

void nothing(VideoPlayer*) {}

// Where a case's movie is back: at the time it left at, or at these seconds.
constexpr float kWhereItLeft = -1.0f;

struct PushedCase {
    const char* what;
    // Brings the player, playing from the start, to the state it leaves in.
    void (*prepare)(VideoPlayer* player);
    // The events of prepare.
    std::vector<int> eventsBeforePush;
    // What the game asks of it while its scene is away (a pause menu's buttons).
    void (*whileAway)(VideoPlayer* player);
    // Whether it plays once back, and where it is then.
    bool playsWhenBack;
    float backAt;
};

const PushedCase kPushedCases[] = {
    {"playing", nothing, {}, nothing, true, kWhereItLeft},
    {"paused by the game", [](VideoPlayer* player) { player->pause(); }, {kPaused}, nothing, false, kWhereItLeft},
    {"stopped", [](VideoPlayer* player) { player->stop(); }, {kStopped}, nothing, false, 0.0f},
    {"playing, stopped from the menu", nothing, {}, [](VideoPlayer* player) { player->stop(); }, false, 0.0f},
    {"paused, played from the menu", [](VideoPlayer* player) { player->pause(); }, {kPaused},
     [](VideoPlayer* player) { player->play(); }, true, kWhereItLeft},
    {"playing, paused and sent to 2 s from the menu", nothing, {},
     [](VideoPlayer* player) {
         player->pause();
         player->seekTo(2.0f);
     },
     false, 2.0f},
};

class VideoPlayerPushedSceneTest : public VideoPlayerTest {
protected:
    // A clip of that many seconds.
    std::string clipOf(const std::string& name, double seconds)
    {
        ClipRecipe recipe;
        recipe.seconds = seconds;
        return clip(name, recipe);
    }

    // A player in the running scene, asked to play the file; its events in *events.
    VideoPlayer* playerPlaying(const std::string& path, std::vector<int>* events)
    {
        VideoPlayer* player = addPlayer(events);
        player->setFileName(path);
        player->play();
        return player;
    }

    // Frames until the scene change has happened.
    void changeScene() { runUntil([] { return false; }, 0.05); }
    void pushScene()
    {
        director->pushScene(Scene::create());
        changeScene();
    }
    void popScene()
    {
        director->popScene();
        changeScene();
    }
};

TEST_F(VideoPlayerPushedSceneTest, APoppedBackToSceneTakesItsMovieUpWhereItStood)
{
    const std::string path = clipOf("cutscene.ogv", 3.0);
    for (const PushedCase& testCase : kPushedCases) {
        SCOPED_TRACE(testCase.what);
        std::vector<int> events;
        VideoPlayer* player = playerPlaying(path, &events);
        ASSERT_TRUE(runUntil([&] { return has(events, kPlaying) && player->currentTime() > 0.8f; }));
        events.clear();
        testCase.prepare(player);
        EXPECT_EQ(events, testCase.eventsBeforePush);
        const float leftAt = player->currentTime();

        const bool playingAtPush = player->isPlaying();
        events.clear();
        pushScene();
        EXPECT_EQ(events, playingAtPush ? std::vector<int>{kPaused} : std::vector<int>{});
        EXPECT_TRUE(runUntil([] { return video::MoviePipeline::liveCount() == 0; })) << "the pipeline is kept away";
        runUntil([] { return false; }, 0.5);
        events.clear();
        testCase.whileAway(player);
        popScene();
        ASSERT_NE(player->getWrapper()->moviePlayer(), nullptr);
        const float expectedTime = testCase.backAt == kWhereItLeft ? leftAt : testCase.backAt;
        if (testCase.playsWhenBack) {
            ASSERT_TRUE(runUntil([&] { return has(events, kPlaying); }));
            EXPECT_TRUE(player->isPlaying());
            EXPECT_GE(player->currentTime(), expectedTime - 0.05f);
            EXPECT_LT(player->currentTime(), expectedTime + 0.5f);
            ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));
            EXPECT_EQ(events, (std::vector<int>{kPlaying, kCompleted}));
        } else {
            ASSERT_TRUE(runUntil([&] { return player->getWrapper()->moviePlayer()->loadState() != 0; }));
            runUntil([] { return false; }, 0.5);
            EXPECT_FALSE(player->isPlaying());
            EXPECT_NEAR(player->currentTime(), expectedTime, 0.05f);
            EXPECT_EQ(events, std::vector<int>{});
            // Asked to go on, it goes on from there.
            player->resume();
            player->play();
            ASSERT_TRUE(runUntil([&] { return has(events, kPlaying); }));
            EXPECT_GE(player->currentTime(), expectedTime - 0.05f);
            EXPECT_LT(player->currentTime(), expectedTime + 0.5f);
        }
        dropPlayer(player);
    }
}

// A movie that had played to its end before the push waits at its start when back, as one played
// again after its end starts there: played, it plays through once more.
TEST_F(VideoPlayerPushedSceneTest, AMovieThatEndedBeforeThePushPlaysFromTheStartWhenAskedBack)
{
    std::vector<int> events;
    VideoPlayer* player = playerPlaying(clipOf("short.ogv", 0.5), &events);
    ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));

    events.clear();
    pushScene();
    popScene();
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(events, std::vector<int>{});
    EXPECT_FALSE(player->isPlaying());
    player->play();
    ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));
    EXPECT_EQ(events, (std::vector<int>{kPlaying, kCompleted}));
    dropPlayer(player);
}

// Only a scene set aside whole takes its movie up again: a player removed (and so cleaned up) while
// its scene is away leaves as any removal does, and added again loads its movie anew from the start,
// to play when asked.
TEST_F(VideoPlayerPushedSceneTest, APlayerRemovedWhileItsSceneIsAwayStartsOver)
{
    std::vector<int> events;
    VideoPlayer* player = playerPlaying(clipOf("level.ogv", 3.0), &events);
    ASSERT_TRUE(runUntil([&] { return has(events, kPlaying) && player->currentTime() > 0.5f; }));
    events.clear();
    pushScene();
    popScene();
    ASSERT_TRUE(runUntil([&] { return has(events, kPlaying); })) << "set aside and back, it plays on";
    const float playedTo = player->currentTime();
    EXPECT_GT(playedTo, 0.5f);

    pushScene();
    player->removeFromParent();
    popScene();
    events.clear();
    director->getRunningScene()->addChild(player);
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    EXPECT_EQ(events, (std::vector<int>{kMetadata, kReady}));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.0f, 0.05f);
    dropPlayer(player);
}

} // namespace
} // namespace qf::test
