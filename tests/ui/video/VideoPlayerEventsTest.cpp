// The video player's events as a game hears them: from a file in each container the tests can
// encode and over local HTTP, seeking and the clock, stopping and releasing while playing, two
// players at once, leaving and entering the scene, a new source, the error path of a missing,
// unreadable, truncated or corrupt file or an unreachable URL, and a line for a file cut short that
// still plays.

#include "ui/video/VideoTestSupport.h"

#include "scene/actions/PositionActions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace qf::test {
namespace {

const std::vector<int> kLoadThenPlayToEnd = {kMetadata, kReady, kPlaying, kCompleted};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FormatCase {
    ClipFormat format;
    const char* name;
};

const FormatCase kFormats[] = {
    {ClipFormat::OggTheoraVorbis, "Ogg Theora/Vorbis"},
    {ClipFormat::WebmVp8, "WebM VP8/Vorbis"},
    {ClipFormat::Mp4H264, "MP4 H.264"},
};

TEST_F(VideoPlayerTest, EveryContainerLoadsPlaysAndCompletesInOrderFromAFile)
{
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        if (!canEncode(format.format)) {
            continue;  // no encoder for it on this system (H.264 needs x264enc or openh264enc)
        }
        ClipRecipe recipe;
        recipe.format = format.format;
        recipe.seconds = 0.5;
        const std::string path = clip(std::string("clip") + clipSuffix(format.format), recipe);
        std::vector<int> events;
        VideoPlayer* player = addPlayer(&events);
        player->setFileName(path);
        EXPECT_EQ(player->getFileName(), path);
        ASSERT_TRUE(runUntil([&] { return has(events, kReady) && has(events, kMetadata); }));
        EXPECT_FALSE(player->isPlaying());
        player->play();
        EXPECT_TRUE(player->isPlaying());
        ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));
        EXPECT_EQ(events, kLoadThenPlayToEnd);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_NEAR(player->currentTime(), player->duration(), 0.05f);
        dropPlayer(player);
    }
}

// A frame that takes longer than the whole clip (the first web page, a level load): the game still
// hears the clip load, play and end, in that order.
TEST_F(VideoPlayerTest, AClipThatPlaysThroughWithinOneLongFrameIsToldInOrder)
{
    ClipRecipe recipe;
    recipe.seconds = 0.5;
    const std::string path = clip("short.ogv", recipe);
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    player->setFileName(path);
    player->play();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));
    EXPECT_EQ(events, kLoadThenPlayToEnd);
    dropPlayer(player);
}

TEST_F(VideoPlayerTest, AClipOverLocalHttpLoadsPlaysAndCompletes)
{
    // WebM only: GStreamer 1.22's Theora decoder now and then fails to negotiate when an Ogg stream
    // comes over HTTP (the player then reports the error path, as for any unreadable movie).
    for (ClipFormat format : {ClipFormat::WebmVp8}) {
        ClipRecipe recipe;
        recipe.format = format;
        recipe.seconds = 0.5;
        const std::string name = std::string("served") + clipSuffix(format);
        clip(name, recipe);
        LocalHttpServer server(documents.path());
        ASSERT_NE(server.port(), 0);
        std::vector<int> events;
        VideoPlayer* player = addPlayer(&events);
        player->setURL(server.url(name));
        EXPECT_EQ(player->getURL(), server.url(name));
        ASSERT_TRUE(runUntil([&] { return has(events, kReady) || player->getWrapper()->moviePlayer()->hasFailed(); }));
        ASSERT_FALSE(player->getWrapper()->moviePlayer()->hasFailed());
        player->play();
        ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); })) << name;
        // Buffering may report ready more than once; the duration comes once and the end last.
        EXPECT_EQ(std::count(events.begin(), events.end(), kMetadata), 1) << name;
        EXPECT_EQ(events.back(), kCompleted);
        const auto playing = std::find(events.begin(), events.end(), kPlaying);
        ASSERT_NE(playing, events.end());
        EXPECT_LT(std::find(events.begin(), events.end(), kReady), playing);
        EXPECT_FALSE(has(events, kStopped));
        EXPECT_FALSE(has(events, kPaused));
        dropPlayer(player);
    }
}

TEST_F(VideoPlayerTest, SeekingMovesTheClockAndTheDurationIsTheClips)
{
    ClipRecipe recipe;
    recipe.seconds = 2.0;
    const std::string path = clip("long.ogv", recipe);
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    player->setFileName(path);
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    EXPECT_NEAR(player->duration(), 2.0f, 0.1f);
    EXPECT_NEAR(player->currentTime(), 0.0f, 0.05f);

    player->seekTo(1.25f);
    EXPECT_FLOAT_EQ(player->currentTime(), 1.25f);
    runUntil([] { return false; }, 0.3);
    EXPECT_NEAR(player->currentTime(), 1.25f, 0.05f);

    player->play();
    ASSERT_TRUE(runUntil([&] { return player->currentTime() > 1.45f; }, 5.0));
    ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));
    // A played-out movie plays again from the start.
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->currentTime() > 0.1f && player->currentTime() < 1.0f; }, 5.0));
}

TEST_F(VideoPlayerTest, StopReportsStoppedGoesBackToTheStartAndReleasingWhilePlayingEndsTheMovie)
{
    ClipRecipe recipe;
    recipe.seconds = 3.0;
    const std::string path = clip("stop.ogv", recipe);
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    player->setFileName(path);
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->currentTime() > 0.3f; }, 5.0));
    events.clear();
    player->stop();
    // The movie is paused and rewound without a paused event of its own.
    EXPECT_EQ(events, std::vector<int>{kStopped});
    EXPECT_FALSE(player->isPlaying());
    runUntil([] { return false; }, 0.3);
    EXPECT_NEAR(player->currentTime(), 0.0f, 0.05f);
    // Stopped again without playing: still reported.
    player->stop();
    EXPECT_EQ(events.back(), kStopped);

    player->play();
    ASSERT_TRUE(runUntil([&] { return player->currentTime() > 0.2f; }, 5.0));
    overlay::OverlayView* view = player->getWrapper()->moviePlayer()->view();
    ASSERT_TRUE(overlay::OverlayRegistry::getInstance().contains(view));
    events.clear();
    players.clear();
    player->removeFromParent();  // pauses the movie and hides its view
    EXPECT_EQ(events, std::vector<int>{kPaused});
    player->release();
    // The scene's script hooks gave the node a script object, which holds it until collected.
    collectGarbage();
    runFrames(2);
    EXPECT_FALSE(overlay::OverlayRegistry::getInstance().contains(view));
}

// Players loading one after another and all at once: each hears its own duration and readiness
// once, never another's, and all play at once.
TEST_F(VideoPlayerTest, PlayersEachHearOnlyTheirOwnDurationAndReadinessAndPlayAtOnce)
{
    struct Source {
        const char* name;
        ClipFormat format;
        double seconds;
    };
    const Source sources[] = {
        {"first.ogv", ClipFormat::OggTheoraVorbis, 0.5},
        {"second.webm", ClipFormat::WebmVp8, 1.0},
        {"third.ogv", ClipFormat::OggTheoraVorbis, 0.7},
        {"fourth.webm", ClipFormat::WebmVp8, 0.6},
    };
    std::vector<std::string> paths;
    for (const Source& source : sources) {
        ClipRecipe recipe;
        recipe.format = source.format;
        recipe.seconds = source.seconds;
        paths.push_back(clip(source.name, recipe));
    }
    for (const bool inTurn : {true, false}) {
        SCOPED_TRACE(inTurn ? "loaded in turn" : "loaded at once");
        std::vector<std::vector<int>> events(std::size(sources));
        std::vector<VideoPlayer*> made;
        for (size_t i = 0; i < std::size(sources); ++i) {
            made.push_back(addPlayer(&events[i], 10.0f + 115.0f * static_cast<float>(i), 10.0f, 110.0f, 80.0f));
        }
        for (size_t i = 0; i < made.size(); ++i) {
            made[i]->setFileName(paths[i]);
            if (inTurn) {
                ASSERT_TRUE(runUntil([&] { return has(events[i], kReady); }));
            }
        }
        ASSERT_TRUE(runUntil([&] {
            return std::all_of(events.begin(), events.end(),
                               [](const std::vector<int>& heard) { return has(heard, kReady); });
        }));
        // Time for any late report to arrive.
        runUntil([] { return false; }, 0.3);
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(events[i], (std::vector<int>{kMetadata, kReady})) << sources[i].name;
            EXPECT_NEAR(made[i]->duration(), sources[i].seconds, 0.1) << sources[i].name;
        }

        for (VideoPlayer* player : made) {
            player->play();
        }
        EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](VideoPlayer* player) { return player->isPlaying(); }));
        ASSERT_TRUE(runUntil([&] {
            return std::all_of(events.begin(), events.end(),
                               [](const std::vector<int>& heard) { return has(heard, kCompleted); });
        }));
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(events[i], kLoadThenPlayToEnd) << sources[i].name;
            dropPlayer(made[i]);
        }
    }
}

TEST_F(VideoPlayerTest, PausingThePlayerKeepsTheNodesActionsPausedAndResumingRunsBoth)
{
    ClipRecipe recipe;
    recipe.seconds = 3.0;
    const std::string path = clip("pause.ogv", recipe);
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    player->setFileName(path);
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    player->play();
    ASSERT_TRUE(runUntil([&] { return has(events, kPlaying); }));
    player->runAction(MoveBy::create(10.0f, Vec2(200.0f, 0.0f)));
    runFrames(2);

    player->pause();
    EXPECT_EQ(events.back(), kPaused);
    EXPECT_FALSE(player->isPlaying());
    const Vec2 pausedAt = player->getPosition();
    const float pausedTime = player->currentTime();
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(player->getPosition(), pausedAt);
    // The decoder may finish the picture it was on.
    EXPECT_NEAR(player->currentTime(), pausedTime, 0.15f);
    const float heldTime = player->currentTime();

    player->resume();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(runUntil([&] { return player->getPosition().x > pausedAt.x && player->currentTime() > heldTime + 0.1f; }, 5.0));
}

// Leaving lets the movie go (what that frees is VideoPlayerLeavingTheSceneTest's business); entering
// again loads the same source anew with the same settings, to play when asked.
TEST_F(VideoPlayerTest, LeavingTheScenePausesAndEndsTheMovieAndEnteringAgainLoadsItAnewWithItsSettings)
{
    ClipRecipe recipe;
    recipe.seconds = 3.0;
    const std::string path = clip("scene.ogv", recipe);
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    player->setFileName(path);
    player->setKeepAspectRatioEnabled(true);
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    player->play();
    ASSERT_TRUE(runUntil([&] { return has(events, kPlaying) && player->currentTime() > 0.2f; }));
    player->setFullScreenEnabled(true);
    overlay::OverlayView* view = player->getWrapper()->moviePlayer()->view();

    events.clear();
    player->removeFromParent();
    EXPECT_EQ(events, std::vector<int>{kPaused});
    EXPECT_FALSE(overlay::OverlayRegistry::getInstance().contains(view));
    EXPECT_EQ(player->getWrapper()->moviePlayer(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), -1.0f);
    // Nothing to play off the scene.
    player->play();
    EXPECT_FALSE(player->isPlaying());

    director->getRunningScene()->addChild(player);
    video::MoviePlayer* movie = player->getWrapper()->moviePlayer();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->view()->isVisible());
    EXPECT_TRUE(overlay::OverlayRegistry::getInstance().contains(movie->view()));
    EXPECT_EQ(movie->getContentURL(), video::MoviePlayer::fileURL(path));
    EXPECT_EQ(movie->scalingMode(), video::MovieScalingMode::AspectFit);
    EXPECT_TRUE(player->isFullScreenEnabled());
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    EXPECT_EQ(events, (std::vector<int>{kPaused, kMetadata, kReady}));
    EXPECT_NEAR(player->currentTime(), 0.0f, 0.05f);
    player->play();
    ASSERT_TRUE(runUntil([&] { return has(events, kPlaying); }));
    player->pause();
    EXPECT_EQ(events, (std::vector<int>{kPaused, kMetadata, kReady, kPlaying, kPaused}));

    // A hidden node comes back hidden and does not play.
    player->setVisible(false);
    player->removeFromParent();
    director->getRunningScene()->addChild(player);
    ASSERT_NE(player->getWrapper()->moviePlayer(), nullptr);
    EXPECT_FALSE(player->getWrapper()->moviePlayer()->view()->isVisible());
    player->play();
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(VideoPlayerTest, ANewSourceEndsThePreviousMovieWithoutStoppedOrCompleted)
{
    ClipRecipe recipe;
    recipe.seconds = 3.0;
    const std::string first = clip("a.ogv", recipe);
    recipe.seconds = 0.5;
    const std::string second = clip("b.ogv", recipe);
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    player->setFileName(first);
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    player->play();
    ASSERT_TRUE(runUntil([&] { return has(events, kPlaying); }));
    events.clear();
    player->setFileName(second);
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    EXPECT_EQ(events, (std::vector<int>{kMetadata, kReady}));
    EXPECT_NEAR(player->duration(), 0.5f, 0.1f);
}

TEST_F(VideoPlayerTest, NothingBeforeASourceAndAMissingFileLeavesTheSourceEmpty)
{
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    EXPECT_EQ(player->currentTime(), -1.0f);
    EXPECT_EQ(player->duration(), -1.0f);
    EXPECT_FALSE(player->isPlaying());
    player->setFullScreenEnabled(true);
    EXPECT_FALSE(player->isFullScreenEnabled());
    player->stop();
    player->play();
    EXPECT_TRUE(events.empty());

    const std::string logged = output([&] {
        player->setFileName("no-such-movie.ogv");
        player->play();
        player->stop();
        runUntil([] { return false; }, 0.2);
    });
    EXPECT_EQ(player->getFileName(), "");
    EXPECT_TRUE(events.empty());
    // One line, naming the file as the game gave it.
    EXPECT_EQ(logged, "Video: the file \"no-such-movie.ogv\" was not found\n");
}

TEST_F(VideoPlayerTest, ACloneCopiesTheSourceTheAspectChoiceAndTheListenerButLoadsNothing)
{
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    player->setURL("http://127.0.0.1:1/movie.webm");
    player->setKeepAspectRatioEnabled(true);
    auto* copy = dynamic_cast<VideoPlayer*>(player->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getURL(), "http://127.0.0.1:1/movie.webm");
    EXPECT_TRUE(copy->isKeepAspectRatioEnabled());
    EXPECT_EQ(copy->getWrapper()->moviePlayer(), nullptr);
    EXPECT_EQ(copy->duration(), -1.0f);
    copy->onPlayEvent(static_cast<int>(VideoPlayer::EventType::CLICKED));
    EXPECT_EQ(events, std::vector<int>{5});
    copy->addEventListener(nullptr);
}

TEST_F(VideoPlayerTest, AnUnreadableMovieOrAnUnreachableUrlEndsPlaybackWithoutPlayingOrHanging)
{
    // GStreamer now and then loses the error of a truncated or corrupt file, which then fails by
    // the load limit: a short one keeps such a run short.
    struct ShortLoadLimit {
        const std::chrono::milliseconds previous = video::MoviePlayer::setLoadLimit(std::chrono::seconds(2));
        ~ShortLoadLimit() { video::MoviePlayer::setLoadLimit(previous); }
    } shortLoadLimit;
    ClipRecipe recipe;
    recipe.seconds = 0.5;
    const std::string ogg = readFile(clip("whole.ogv", recipe));
    recipe.format = ClipFormat::WebmVp8;
    const std::string webm = readFile(clip("whole.webm", recipe));
    // The first third of the clip, then bytes that mean nothing.
    std::string corrupt = ogg;
    for (size_t i = corrupt.size() / 3; i < corrupt.size(); ++i) {
        corrupt[i] = static_cast<char>(i * 7);
    }
    LocalHttpServer server(documents.path());
    ASSERT_NE(server.port(), 0);
    const std::string sources[] = {
        "file://" + documents.path() + "absent.ogv",
        "file://" + documents.write("garbage.ogv", std::string(4096, 'x')),
        "file://" + documents.write("notes.mp4", "These are notes, not a movie.\n"),
        "file://" + documents.write("headers.ogv", ogg.substr(0, 3000)),
        "file://" + documents.write("headers.webm", webm.substr(0, 400)),
        "file://" + documents.write("corrupt.ogv", corrupt),
        server.url("absent.webm"),
        "http://127.0.0.1:" + std::to_string(closedPort()) + "/clip.ogv",
    };
    for (const std::string& source : sources) {
        // Played at once, while the source is still loading, and once its failure is known.
        for (const bool playAtOnce : {true, false}) {
            SCOPED_TRACE(source + (playAtOnce ? ", played at once" : ", played after failing"));
            std::vector<int> events;
            VideoPlayer* player = addPlayer(&events);
            const std::string logged = output([&] {
                player->setURL(source);
                if (!playAtOnce) {
                    EXPECT_TRUE(runUntil([&] { return player->getWrapper()->moviePlayer()->hasFailed(); }));
                    EXPECT_TRUE(events.empty());
                }
                player->play();
                EXPECT_TRUE(runUntil([&] { return has(events, kCompleted); }));
                runFrames(3);
            });
            EXPECT_EQ(events, std::vector<int>{kCompleted});
            EXPECT_TRUE(contains(logged, "Video: cannot play " + source)) << logged;
            EXPECT_FALSE(player->isPlaying());
            dropPlayer(player);
        }
    }
}

// A file cut short that still plays ends early: it completes as any movie, and where its container
// gives its length (WebM, MP4), a line says the file ended before it; whole files say nothing. (An
// Ogg file's length is read from its data: one cut short plays as a shorter movie, or cannot be
// played at all, with the line of that.)
TEST_F(VideoPlayerTest, AFileCutShortCompletesWithALineWhereItsContainerGivesItsLength)
{
    const struct {
        const char* what;
        ClipFormat format;
        // The part of the file's bytes kept.
        double kept;
        bool endedEarly;
    } rows[] = {
        {"a whole WebM clip", ClipFormat::WebmVp8, 1.0, false},
        {"a WebM clip cut after 60% of its bytes", ClipFormat::WebmVp8, 0.6, true},
        {"a whole MP4 clip", ClipFormat::Mp4H264, 1.0, false},
        {"a whole Ogg clip", ClipFormat::OggTheoraVorbis, 1.0, false},
    };
    for (size_t index = 0; index < std::size(rows); ++index) {
        const auto& row = rows[index];
        SCOPED_TRACE(row.what);
        if (!canEncode(row.format)) {
            std::printf("%s: not tried, GStreamer cannot encode it here\n", row.what);
            continue;
        }
        ClipRecipe recipe;
        recipe.format = row.format;
        recipe.seconds = 2.0;
        const std::string name = "row" + std::to_string(index);
        const std::string whole = readFile(clip(name + "-whole" + clipSuffix(row.format), recipe));
        const std::string path = documents.write(name + clipSuffix(row.format),
                                                 whole.substr(0, static_cast<size_t>(whole.size() * row.kept)));
        std::vector<int> events;
        VideoPlayer* player = addPlayer(&events);
        float duration = 0.0f;
        const std::string logged = output([&] {
            player->setFileName(path);
            player->play();
            EXPECT_TRUE(runUntil([&] { return has(events, kCompleted); }));
            duration = player->duration();
        });
        EXPECT_EQ(events, kLoadThenPlayToEnd) << logged;
        EXPECT_EQ(contains(logged, "Video: file://" + path + " ended early, at "), row.endedEarly) << logged;
        EXPECT_NEAR(duration, 2.0f, 0.1f) << "the length the container gives";
        dropPlayer(player);
    }
}

} // namespace
} // namespace qf::test
