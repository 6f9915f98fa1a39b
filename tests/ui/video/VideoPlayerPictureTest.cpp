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
#include <vector>

namespace qf::test {
namespace {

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
    // Window pixel (x, y) counted from the top, read back.
    static uint32_t windowPixel(int x, int y) { return pixelAt(x, kHeight - 1 - y); }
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

// A picture of one-pixel stripes (red on odd columns, green on odd rows), handed out once.
class StripesSource : public overlay::VideoPictureSource {
public:
    static constexpr int kPictureWidth = 64;
    static constexpr int kPictureHeight = 32;

    static uint32_t texel(int x, int y)
    {
        return (x % 2 ? 0xff000000u : 0u) | (y % 2 ? 0x00ff0000u : 0u) | 0x8000u | 0xffu;
    }

    bool takeNewPicture(const Upload& upload) override
    {
        if (_given) {
            return false;
        }
        _given = true;
        std::vector<uint8_t> rgba;
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                const uint32_t value = texel(x, y);
                for (int shift = 24; shift >= 0; shift -= 8) {
                    rgba.push_back(static_cast<uint8_t>(value >> shift));
                }
            }
        }
        upload(kPictureWidth, kPictureHeight, kPictureWidth * 4, rgba.data());
        return true;
    }

private:
    bool _given = false;
};

TEST_F(VideoPictureTest, APictureLandingPixelForPixelIsShownExactlyAndAScaledOneFiltered)
{
    StripesSource source;
    overlay::VideoOverlayView view;
    view.setPictureSource(&source);
    overlay::OverlayRegistry::getInstance().add(&view);
    // Pixel for pixel first, then twice as large: the scaled picture must be filtered again.
    view.setPlacedFrame(Rect(10.0f, 20.0f, StripesSource::kPictureWidth, StripesSource::kPictureHeight));
    drawFrame();
    for (int y = 0; y < StripesSource::kPictureHeight; ++y) {
        for (int x = 0; x < StripesSource::kPictureWidth; ++x) {
            ASSERT_EQ(windowPixel(10 + x, 20 + y), StripesSource::texel(x, y)) << "at texel " << x << "," << y;
        }
    }
    view.setPlacedFrame(Rect(10.0f, 20.0f, StripesSource::kPictureWidth * 2, StripesSource::kPictureHeight * 2));
    drawFrame();
    // Inside the picture every pixel lies between two stripes, so no channel is fully on or off.
    for (int y = 4; y < StripesSource::kPictureHeight * 2 - 4; y += 7) {
        for (int x = 4; x < StripesSource::kPictureWidth * 2 - 4; x += 7) {
            const uint32_t pixel = windowPixel(10 + x, 20 + y);
            const uint32_t red = pixel >> 24;
            const uint32_t green = (pixel >> 16) & 0xff;
            EXPECT_TRUE(red > 20 && red < 235 && green > 20 && green < 235)
                << "at " << x << "," << y << ": " << std::hex << pixel;
        }
    }
    view.setPictureSource(nullptr);
    view.releaseTexture();
}

} // namespace
} // namespace qf::test
