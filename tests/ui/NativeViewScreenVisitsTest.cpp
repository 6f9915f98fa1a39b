// A video, a web page and an open edit field are placed and shown only by the visits that draw their
// nodes on the screen. A visit into a render texture (the snapshot of a level moved and scaled for it
// and put back, textures inside one another, a camera target stamped into a texture, the views
// visited alone) neither moves them nor shows them, whether it comes between frames or after the
// scene's visit, with the director running or paused; a move that only such a visit saw is placed
// by the next frame; and a view under a node hidden on the screen stays hidden, however often it is
// drawn into textures.

#include "ui/WebViewFixture.h"

#include "support/PixelAssertions.h"

#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "editor/CameraNode.h"
#include "platform/ios/overlay/EditFieldView.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/overlay/VideoOverlayView.h"
#include "scene/draw/RenderTexture.h"
#include "ui/EditBox.h"
#include "ui/EditBoxImplIOS.h"
#include "ui/Helper.h"
#include "ui/Scale9Sprite.h"
#include "ui/UIWebViewWrapper.h"
#include "ui/WebViewImpl.h"
#include "ui/video/VideoTestSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// A level node "world" holding a web view (200 × 100 at (40, 60)), a video player (80 × 40 at
// (260, 40)) and an edit box (120 × 40 at (300, 200)) being edited, each anchored at its lower-left
// corner, in the running scene.
class NativeViewScreenVisitsTest : public WebViewTest {
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        if (!canEncode(ClipFormat::OggTheoraVorbis)) {
            GTEST_SKIP() << "GStreamer cannot encode Theora and Vorbis here";
        }
        world = Node::create();
        director->getRunningScene()->addChild(world);
        webView = makeWebView();
        moveInto(webView, world);

        const std::string clip = processFolder() + "screen-visits.ogv";
        std::string error;
        ASSERT_TRUE(makeClip(clip, ClipRecipe(), &error)) << error;
        player = VideoPlayer::create();
        ASSERT_NE(player, nullptr);
        player->setAnchorPoint(Vec2::ZERO);
        player->setContentSize(Size(80.0f, 40.0f));
        player->setPosition(Vec2(260.0f, 40.0f));
        world->addChild(player);
        player->setFileName(clip);

        editBox = ui::EditBox::create(Size(120.0f, 40.0f), ui::Scale9Sprite::create());
        ASSERT_NE(editBox, nullptr);
        editBox->setAnchorPoint(Vec2::ZERO);
        editBox->setPosition(Vec2(300.0f, 200.0f));
        world->addChild(editBox);
        frame();
        editBox->openKeyboard();
        frame();

        ASSERT_NE(webView->getImpl()->getWrapper()->uiWebView(), nullptr);
        ASSERT_NE(player->getWrapper()->moviePlayer(), nullptr);
        ASSERT_NE(field(), nullptr);
        ASSERT_TRUE(field()->isEditing());
        texture = RenderTexture::create(kWidth, kHeight);
        ASSERT_NE(texture, nullptr);
        texture->retain();
    }

    void TearDown() override
    {
        if (texture) {
            texture->release();
        }
        if (director->isPaused()) {
            director->resume();
        }
        stopAfterEachVisit();
        if (world) {
            world->removeFromParent();
        }
        WebViewTest::TearDown();
    }

    static void moveInto(Node* node, Node* parent)
    {
        node->retain();
        node->removeFromParentAndCleanup(false);
        parent->addChild(node);
        node->release();
    }

    overlay::EditFieldView* field() const
    {
        return static_cast<ui::EditBoxImplIOS*>(editBox->getImplementation())->getField();
    }

    // The three views, and where each is placed now (window pixels).
    struct Placed {
        const char* what;
        const overlay::OverlayView* view;
        Rect frame;
    };
    std::vector<Placed> placed() const
    {
        const overlay::WebOverlayView* page = webView->getImpl()->getWrapper()->uiWebView();
        const overlay::VideoOverlayView* video = player->getWrapper()->moviePlayer()->view();
        return {{"the web page", page, page->getPlacedFrame()},
                {"the video", video, video->getPlacedFrame()},
                {"the edit field", field(), field()->getFrame()}};
    }

    // A frame as the platform's view shows it: the scene, then the overlay pass.
    void frame()
    {
        runFrames(1);
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    }

    // Runs action after the scene's visit of each frame, before the overlay pass.
    void afterEachVisit(std::function<void()> action)
    {
        afterVisit = director->getEventDispatcher()->addCustomEventListener(
            Director::EVENT_AFTER_VISIT, [action](EventCustom*) { action(); });
    }

    void stopAfterEachVisit()
    {
        if (afterVisit) {
            director->getEventDispatcher()->removeEventListener(afterVisit);
            afterVisit = nullptr;
        }
    }

    // The render texture recipe for a snapshot: the level moved and scaled for it, visited into the
    // texture, and put back.
    void snapshot(const std::function<void()>& visits)
    {
        const Vec2 place = world->getPosition();
        const float scale = world->getScale();
        world->setPosition(Vec2(300.0f, 200.0f));
        world->setScale(0.25f);
        visits();
        world->setPosition(place);
        world->setScale(scale);
    }

    std::vector<Node*> views() const { return {webView, player, editBox}; }

    void intoTexture(Node* node)
    {
        texture->begin();
        node->visit();
        texture->end();
    }

    Node* world = nullptr;
    WebView* webView = nullptr;
    VideoPlayer* player = nullptr;
    ui::EditBox* editBox = nullptr;
    RenderTexture* texture = nullptr;
    EventListenerCustom* afterVisit = nullptr;
};

TEST_F(NativeViewScreenVisitsTest, VisitsIntoRenderTexturesNeitherMoveNorShowTheViews)
{
    const std::vector<Placed> onScreen = placed();
    for (const Placed& view : onScreen) {
        ASSERT_TRUE(view.view->isShown()) << view.what;
    }
    RenderTexture* inner = RenderTexture::create(kWidth / 2, kHeight / 2);
    ASSERT_NE(inner, nullptr);
    inner->retain();
    auto* camera = new editor::CameraNode();

    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> eachFrame;
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"a snapshot of the level", nothing, [&] { snapshot([&] { intoTexture(world); }); }},
        {"a snapshot in a texture inside another", nothing,
         [&] {
             snapshot([&] {
                 texture->begin();
                 inner->begin();
                 world->visit();
                 inner->end();
                 texture->end();
             });
         }},
        {"the views visited alone", nothing,
         [&] {
             snapshot([&] {
                 texture->begin();
                 for (Node* view : views()) {
                     view->visit();
                 }
                 texture->end();
             });
         }},
        {"a snapshot of a camera's target, the camera moving the level on the screen",
         [&] {
             camera->setTransform(2, 0, 0, 2, -100, -50);
             camera->addTarget(world);
         },
         [&] { snapshot([&] { intoTexture(world); }); }},
        {"a snapshot with the director paused", [&] { director->pause(); },
         [&] { snapshot([&] { intoTexture(world); }); }},
    };
    for (const Case& c : cases) {
        for (const bool afterTheVisit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (afterTheVisit ? ", after the scene's visit" : ", between frames"));
            c.setUp();
            if (afterTheVisit) {
                afterEachVisit(c.eachFrame);
            }
            for (int i = 0; i < 3; ++i) {
                if (!afterTheVisit) {
                    c.eachFrame();
                }
                frame();
                const std::vector<Placed> now = placed();
                for (size_t v = 0; v < now.size(); ++v) {
                    EXPECT_TRUE(rectIs(now[v].frame, onScreen[v].frame)) << now[v].what << ", frame " << i;
                    EXPECT_TRUE(now[v].view->isShown()) << now[v].what << ", frame " << i;
                }
            }
            stopAfterEachVisit();
            camera->removeTarget(world);
            if (director->isPaused()) {
                director->resume();
            }
        }
    }
    camera->release();
    inner->release();
}

// Moved and then visited into a texture before the frame: the texture's visit takes the move's
// transform-dirty flag, and the screen's visit, which sees none, still places the views at the new
// place; with the director running and paused alike.
TEST_F(NativeViewScreenVisitsTest, AMoveOnlyARenderTextureSawIsPlacedByTheNextFrame)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        if (paused) {
            director->pause();
        }
        world->setPosition(world->getPosition() + Vec2(30.0f, -20.0f));
        intoTexture(world);
        frame();
        const Rect expected[] = {ui::Helper::convertUprightBoxToScreen(webView),
                                 ui::Helper::convertUprightBoxToScreen(player),
                                 ui::Helper::convertUprightBoxToScreen(editBox)};
        const std::vector<Placed> now = placed();
        EXPECT_TRUE(rectIs(now[0].frame, expected[0])) << now[0].what;
        // A video's box is cut to whole points.
        EXPECT_TRUE(rectIs(now[1].frame, Rect(std::trunc(expected[1].origin.x), std::trunc(expected[1].origin.y),
                                                std::trunc(expected[1].size.width),
                                                std::trunc(expected[1].size.height))))
            << now[1].what;
        EXPECT_TRUE(rectIs(now[2].frame, expected[2])) << now[2].what;
    }
}

// Under a node hidden on the screen, the views stay hidden however they are drawn into a texture:
// visited alone, their parent shown just for the texture's visit, or held by a texture that draws
// its children itself. Shown again on the screen, they show where they are.
TEST_F(NativeViewScreenVisitsTest, ViewsUnderANodeHiddenOnTheScreenStayHiddenWhenDrawnIntoATexture)
{
    const std::vector<Placed> onScreen = placed();
    world->setVisible(false);
    frame();
    for (const Placed& view : placed()) {
        ASSERT_FALSE(view.view->isShown()) << view.what;
    }
    const struct {
        const char* name;
        std::function<void()> eachFrame;
    } cases[] = {
        {"the views visited alone",
         [&] {
             texture->begin();
             for (Node* view : views()) {
                 view->visit();
             }
             texture->end();
         }},
        {"their parent shown for the texture's visit",
         [&] {
             world->setVisible(true);
             intoTexture(world);
             world->setVisible(false);
         }},
        {"a snapshot of their parent shown for it",
         [&] {
             world->setVisible(true);
             snapshot([&] { intoTexture(world); });
             world->setVisible(false);
         }},
    };
    for (const auto& c : cases) {
        for (const bool afterTheVisit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (afterTheVisit ? ", after the scene's visit" : ", between frames"));
            if (afterTheVisit) {
                afterEachVisit(c.eachFrame);
            }
            for (int i = 0; i < 2; ++i) {
                if (!afterTheVisit) {
                    c.eachFrame();
                }
                frame();
                for (const Placed& view : placed()) {
                    EXPECT_FALSE(view.view->isShown()) << view.what << ", frame " << i;
                }
            }
            stopAfterEachVisit();
        }
    }

    // Held by a texture that draws its children itself, in the scene: never on the screen. (Leaving the
    // scene ends the editing, and the video loads its movie anew.)
    texture->setAutoDraw(true);
    director->getRunningScene()->addChild(texture);
    moveInto(world, texture);
    world->setVisible(true);
    editBox->openKeyboard();
    for (int i = 0; i < 2; ++i) {
        frame();
        for (const Placed& view : placed()) {
            EXPECT_FALSE(view.view->isShown()) << view.what << " in a texture drawing its children, frame " << i;
        }
    }
    moveInto(world, director->getRunningScene());
    texture->removeFromParent();
    editBox->openKeyboard();
    frame();
    const std::vector<Placed> now = placed();
    for (size_t v = 0; v < now.size(); ++v) {
        EXPECT_TRUE(now[v].view->isShown()) << now[v].what << " back on the screen";
        EXPECT_TRUE(rectIs(now[v].frame, onScreen[v].frame)) << now[v].what << " back on the screen";
    }
}

} // namespace
} // namespace qf::test
