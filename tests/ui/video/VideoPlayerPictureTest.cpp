// The movie's picture in the overlay layer, read back: fitted with its aspect ratio kept (the bars
// show the scene), stretched over the node's box, covering the window in full screen; and taps
// inside the picture reach the player as clicks while taps outside reach the scene.

#include "ui/video/VideoTestSupport.h"

#include "platform/ios/overlay/VideoOverlayView.h"
#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerTouch.h"
#include "scene/layers/LayerColor.h"

#include <cstdlib>

namespace qf::test {
namespace {

constexpr int kClicked = 5;
constexpr int kPlaying = 0;

struct Probe {
    int x;
    int y;
    bool video;
};

struct PictureCase {
    const char* name;
    bool keepAspect;
    bool fullScreen;
    std::vector<Probe> probes;
};

// The node covers (40, 40)–(440, 140) in GL coordinates; the clip is 4:3.
const PictureCase kPictureCases[] = {
    {"stretched over the node", false, false,
     {{60, 90, true}, {240, 90, true}, {430, 130, true}, {20, 90, false}, {450, 90, false}, {240, 160, false}}},
    {"fitted into the node", true, false,
     {{240, 90, true}, {180, 50, true}, {300, 130, true}, {60, 90, false}, {160, 90, false}, {320, 90, false}}},
    {"stretched over the window", false, true, {{5, 5, true}, {475, 315, true}, {240, 200, true}}},
    {"fitted into the window", true, true, {{240, 160, true}, {40, 160, true}, {10, 160, false}, {472, 160, false}}},
};

bool isBlue(uint32_t rgba)
{
    return (rgba >> 24) < 40 && ((rgba >> 16) & 0xff) < 40 && ((rgba >> 8) & 0xff) > 200;
}
bool isGreen(uint32_t rgba)
{
    return (rgba >> 24) < 40 && ((rgba >> 16) & 0xff) > 200 && ((rgba >> 8) & 0xff) < 40;
}

class VideoPictureTest : public VideoPlayerTest {
protected:
    // A green backdrop under a blue movie playing in the node's box.
    VideoPlayer* playBlueMovie(std::vector<int>* events)
    {
        director->getRunningScene()->addChild(LayerColor::create(Color4B(0, 255, 0, 255)), -1);
        ClipRecipe recipe;
        recipe.seconds = 5.0;
        recipe.pattern = "blue";
        const std::string path = clip("blue.ogv", recipe);
        VideoPlayer* player = addPlayer(events, 40.0f, 40.0f, 400.0f, 100.0f);
        player->setFileName(path);
        player->play();
        return player;
    }

    overlay::VideoOverlayView* viewOf(VideoPlayer* player) { return player->getWrapper()->moviePlayer()->view(); }
};

TEST_F(VideoPictureTest, ThePictureIsFittedStretchedOrFullScreenAsAsked)
{
    for (const PictureCase& testCase : kPictureCases) {
        SCOPED_TRACE(testCase.name);
        std::vector<int> events;
        VideoPlayer* player = playBlueMovie(&events);
        player->setKeepAspectRatioEnabled(testCase.keepAspect);
        player->setFullScreenEnabled(testCase.fullScreen);
        EXPECT_EQ(player->isFullScreenEnabled(), testCase.fullScreen);
        EXPECT_EQ(player->isKeepAspectRatioEnabled(), testCase.keepAspect);
        overlay::VideoOverlayView* view = viewOf(player);
        const uint64_t before = view->uploads();
        ASSERT_TRUE(runUntil([&] {
            overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
            return view->uploads() > before + 2;
        }));
        drawFrame();
        for (const Probe& probe : testCase.probes) {
            const uint32_t pixel = pixelAt(probe.x, probe.y);
            EXPECT_TRUE(probe.video ? isBlue(pixel) : isGreen(pixel))
                << "at " << probe.x << "," << probe.y << ": " << std::hex << pixel;
        }
        dropPlayer(player);
    }
}

TEST_F(VideoPictureTest, FramesAreUploadedOnlyWhenANewOneArrived)
{
    std::vector<int> events;
    VideoPlayer* player = playBlueMovie(&events);
    overlay::VideoOverlayView* view = viewOf(player);
    ASSERT_TRUE(runUntil([&] {
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
        return view->uploads() > 3;
    }));
    player->pause();
    runUntil([] { return false; }, 0.2);
    drawFrame();
    const uint64_t paused = view->uploads();
    for (int i = 0; i < 5; ++i) {
        drawFrame();
    }
    EXPECT_EQ(view->uploads(), paused);
    EXPECT_EQ(view->pictureWidth(), 160);
    EXPECT_EQ(view->pictureHeight(), 120);
}

TEST_F(VideoPictureTest, ATapInsideThePictureIsAClickAndOneOutsideReachesTheScene)
{
    std::vector<int> events;
    VideoPlayer* player = playBlueMovie(&events);
    ASSERT_TRUE(runUntil([&] { return std::find(events.begin(), events.end(), kPlaying) != events.end(); }));
    int sceneTouches = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        ++sceneTouches;
        return true;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    began(240.0f, 90.0f);
    ended(240.0f, 90.0f);
    EXPECT_EQ(std::count(events.begin(), events.end(), kClicked), 1);
    EXPECT_EQ(sceneTouches, 0);

    began(240.0f, 250.0f);
    ended(240.0f, 250.0f);
    EXPECT_EQ(std::count(events.begin(), events.end(), kClicked), 1);
    EXPECT_EQ(sceneTouches, 1);

    // A touch that leaves the picture before it ends is no click.
    began(240.0f, 90.0f);
    ended(240.0f, 250.0f);
    EXPECT_EQ(std::count(events.begin(), events.end(), kClicked), 1);

    // In full screen the whole window is the picture.
    player->setFullScreenEnabled(true);
    drawFrame();
    began(10.0f, 300.0f);
    ended(10.0f, 300.0f);
    EXPECT_EQ(std::count(events.begin(), events.end(), kClicked), 2);
    director->getEventDispatcher()->removeEventListener(listener);
}

} // namespace
} // namespace qf::test
