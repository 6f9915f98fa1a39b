// The movie's picture in the overlay layer, read back: fitted with its aspect ratio kept (the bars
// show the scene), stretched over the node's box, covering the window in full screen; and taps
// inside the picture reach the player as clicks while taps outside reach the scene. The picture shows
// only in frames that draw its node (not under a hidden ancestor, nor once the node left the running
// scene), a turned, skewed or flipped player's picture covers the upright box of its node's
// corners, and neither a camera nor a clipping node changes where it is drawn.

#include "ui/video/VideoTestSupport.h"

#include "platform/ios/overlay/VideoOverlayView.h"
#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerTouch.h"
#include "editor/CameraNode.h"
#include "scene/Scene.h"
#include "scene/draw/ClippingNode.h"
#include "scene/draw/DrawNode.h"
#include "scene/layers/LayerColor.h"

#include <functional>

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
    // Counts into *count the touches that reach the scene; remove the listener when done.
    EventListener* countSceneTouches(int* count)
    {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [count](Touch*, Event*) {
            ++*count;
            return true;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        return listener;
    }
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
    EventListener* listener = countSceneTouches(&sceneTouches);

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

// Where a player 160 × 80 around the view's centre (window pixels 160 to 320 across, 120 to 200
// down) shows its blue picture over a green scene, as a node tree holds it.
struct Placement {
    const char* what;
    // The player is anchored at its centre, at the centre of a plain parent, itself in a plain
    // grandparent in the running scene. What the row does to them before the movie plays (it may
    // add nodes to the scene), and once it shows.
    using Change = std::function<void(VideoPlayer* player, Node* parent, Node* grandparent, Scene* scene)>;
    Change before;
    Change after;
    // Window pixels, and whether each shows the picture.
    std::vector<Probe> probes;
};

const std::vector<Probe> kAtItsBox = {{240, 160, true}, {170, 130, true}, {310, 190, true},
                                      {150, 160, false}, {240, 110, false}, {330, 160, false}};
const std::vector<Probe> kNowhere = {{240, 160, false}, {170, 130, false}, {310, 190, false}};

const Placement kPlacements[] = {
    {"in the scene", nullptr, nullptr, kAtItsBox},
    {"its parent hidden", nullptr, [](VideoPlayer*, Node* parent, Node*, Scene*) { parent->setVisible(false); },
     kNowhere},
    {"an ancestor further up hidden", nullptr,
     [](VideoPlayer*, Node*, Node* grandparent, Scene*) { grandparent->setVisible(false); }, kNowhere},
    {"its parent hidden and shown again", nullptr,
     [](VideoPlayer*, Node* parent, Node*, Scene*) {
         parent->setVisible(false);
         Director::getInstance()->mainLoop();
         parent->setVisible(true);
     },
     kAtItsBox},
    {"its parent removed", nullptr, [](VideoPlayer*, Node* parent, Node*, Scene*) { parent->removeFromParent(); },
     kNowhere},
    // Upright, the turned box spans 200 to 280 across and 80 to 240 down.
    {"turned a quarter", nullptr, [](VideoPlayer* player, Node*, Node*, Scene*) { player->setRotation(90.0f); },
     {{240, 160, true}, {240, 90, true}, {240, 230, true}, {170, 160, false}, {310, 160, false}}},
    {"turned half", nullptr, [](VideoPlayer* player, Node*, Node*, Scene*) { player->setRotation(180.0f); },
     kAtItsBox},
    // A 100 × 100 square turned by 45° spans 71 pixels each way from the centre.
    {"turned by 45 degrees", nullptr,
     [](VideoPlayer* player, Node*, Node*, Scene*) {
         player->setContentSize(Size(100.0f, 100.0f));
         player->setRotation(45.0f);
     },
     {{240, 160, true}, {300, 220, true}, {180, 100, true}, {320, 160, false}, {240, 240, false}}},
    {"flipped", nullptr, [](VideoPlayer* player, Node*, Node*, Scene*) { player->setScaleX(-1.0f); }, kAtItsBox},
    // Skewed by 20°, a 100 × 80 box leans 29 pixels: upright, it spans 175 to 305 across.
    {"skewed", nullptr,
     [](VideoPlayer* player, Node*, Node*, Scene*) {
         player->setContentSize(Size(100.0f, 80.0f));
         player->setSkewX(20.0f);
     },
     {{240, 160, true}, {180, 125, true}, {300, 195, true}, {170, 160, false}, {310, 160, false}}},
    // The camera moves what its target draws 100 pixels right; the picture stays at the node's box.
    {"under a camera that moves its target", nullptr,
     [](VideoPlayer*, Node*, Node* grandparent, Scene* scene) {
         auto* camera = new editor::CameraNode();
         camera->autorelease();
         scene->addChild(camera);
         camera->setTransform(1.0f, 0.0f, 0.0f, 1.0f, 100.0f, 0.0f);
         camera->addTarget(grandparent);
         camera->setEnable(true);
     },
     kAtItsBox},
    // The stencil covers the box's left half only; the picture is not cut.
    {"in a clipping node",
     [](VideoPlayer*, Node* parent, Node* grandparent, Scene*) {
         DrawNode* stencil = DrawNode::create();
         stencil->drawSolidRect(Vec2(160.0f, 120.0f), Vec2(240.0f, 200.0f), Color4F(1.0f, 1.0f, 1.0f, 1.0f));
         ClippingNode* clipping = ClippingNode::create(stencil);
         parent->retain();
         parent->removeFromParent();
         clipping->addChild(parent);
         parent->release();
         grandparent->addChild(clipping);
     },
     nullptr, kAtItsBox},
};

TEST_F(VideoPictureTest, ThePictureShowsWhereItsNodeIsDrawnAtTheUprightBoxOfItsCorners)
{
    ClipRecipe recipe;
    recipe.seconds = 5.0;
    const std::string blue = clip("blue.ogv", recipe);
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.what);
        Scene* scene = director->getRunningScene();
        scene->addChild(LayerColor::create(Color4B(0, 255, 0, 255)), -1);
        Node* grandparent = Node::create();
        Node* parent = Node::create();
        parent->setPosition(Vec2(240.0f, 160.0f));
        grandparent->addChild(parent);
        scene->addChild(grandparent);
        std::vector<int> events;
        VideoPlayer* player = addPlayer(&events, 0.0f, 0.0f, 160.0f, 80.0f);
        player->setAnchorPoint(Vec2(0.5f, 0.5f));
        player->retain();
        player->removeFromParent();
        parent->addChild(player);
        player->release();
        if (placement.before) {
            placement.before(player, parent, grandparent, scene);
        }
        player->setFileName(blue);
        player->play();
        ASSERT_TRUE(runUntil([&] { return has(events, kPlaying) && viewOf(player)->uploads() > 0; }));
        if (placement.after) {
            placement.after(player, parent, grandparent, scene);
        }
        drawFrame();
        drawFrame();
        for (const Probe& probe : placement.probes) {
            const uint32_t pixel = windowPixel(probe.x, probe.y);
            EXPECT_EQ(isBlue(pixel), probe.video) << "at " << probe.x << "," << probe.y << ": " << std::hex << pixel;
        }
        if (editor::CameraNode* camera = editor::CameraNode::getInstance()) {
            camera->removeTarget(grandparent);
            camera->setEnable(false);
        }
        dropPlayer(player);
        scene->removeAllChildren();
    }
}

// A player whose node is not drawn takes no touch: the scene below gets it.
TEST_F(VideoPictureTest, APlayerUnderAHiddenParentTakesNoTouch)
{
    Node* parent = Node::create();
    director->getRunningScene()->addChild(parent);
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events, 40.0f, 40.0f, 400.0f, 100.0f);
    player->retain();
    player->removeFromParent();
    parent->addChild(player);
    player->release();
    ClipRecipe recipe;
    recipe.seconds = 5.0;
    player->setFileName(clip("blue.ogv", recipe));
    player->play();
    ASSERT_TRUE(runUntil([&] { return has(events, kPlaying); }));
    int sceneTouches = 0;
    EventListener* listener = countSceneTouches(&sceneTouches);
    parent->setVisible(false);
    drawFrame();
    began(240.0f, 90.0f);
    ended(240.0f, 90.0f);
    EXPECT_FALSE(viewOf(player)->isShown());
    EXPECT_EQ(std::count(events.begin(), events.end(), kClicked), 0);
    EXPECT_EQ(sceneTouches, 1);
    parent->setVisible(true);
    drawFrame();
    began(240.0f, 90.0f);
    ended(240.0f, 90.0f);
    EXPECT_EQ(std::count(events.begin(), events.end(), kClicked), 1);
    EXPECT_EQ(sceneTouches, 1);
    director->getEventDispatcher()->removeEventListener(listener);
}

} // namespace
} // namespace qf::test
