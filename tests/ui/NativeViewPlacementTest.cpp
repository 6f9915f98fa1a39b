// The native views placed at their nodes' boxes, an edit box's field, a web page and a video, are
// placed at the upright box of their node's four corners however the node is moved, scaled, turned,
// skewed or flipped (for an upright node, the box its lower-left and upper-right corners span, to the
// bit), follow the GL view when its frame or its design resolution changes (a resized window, a
// design resolution set by script), whether or not their nodes moved, and web pages and videos are
// cut to the part of their boxes inside the GL view, however large and wherever the boxes are.

#include "ui/WebViewFixture.h"

#include "support/PixelAssertions.h"
#include "ui/EditBox.h"
#include "ui/EditBoxImplIOS.h"
#include "ui/Helper.h"
#include "ui/Scale9Sprite.h"
#include "ui/UIWebViewWrapper.h"
#include "ui/WebViewImpl.h"
#include "ui/video/VideoTestSupport.h"

#include <cmath>

namespace qf::test {
namespace {

// Web views, video players and edit boxes in the running scene.
class NativeViewPlacementTest : public WebViewTest {
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        if (!canEncode(ClipFormat::OggTheoraVorbis)) {
            GTEST_SKIP() << "GStreamer cannot encode Theora and Vorbis here";
        }
    }

    // A player of a clip made as clipName, anchored at its box's lower-left corner, in the running
    // scene; null (the failure reported) when the clip or the player cannot be made.
    VideoPlayer* addClipPlayer(const std::string& clipName)
    {
        const std::string clip = processFolder() + clipName;
        std::string error;
        if (!makeClip(clip, ClipRecipe(), &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        VideoPlayer* player = VideoPlayer::create();
        if (!player) {
            ADD_FAILURE() << "no video player";
            return nullptr;
        }
        player->setAnchorPoint(Vec2::ZERO);
        player->setFileName(clip);
        director->getRunningScene()->addChild(player);
        return player;
    }
};

TEST_F(NativeViewPlacementTest, WebPagesAndVideosFollowTheGLViewsFrameAndDesignResolution)
{
    // The web view covers (40, 60) to (240, 160) of the scene, the video (20, 10) to (100, 50).
    WebView* webView = makeWebView();
    VideoPlayer* player = addClipPlayer("placement.ogv");
    ASSERT_NE(player, nullptr);
    player->setContentSize(Size(80.0f, 40.0f));
    player->setPosition(Vec2(20.0f, 10.0f));
    runFrames(1);
    const overlay::OverlayView* page = webView->getImpl()->getWrapper()->uiWebView();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(player->getWrapper()->moviePlayer(), nullptr);
    const overlay::OverlayView* video = player->getWrapper()->moviePlayer()->view();
    EXPECT_TRUE(rectIs(page->getFrame(), Rect(40.0f, 160.0f, 200.0f, 100.0f)));
    EXPECT_TRUE(rectIs(video->getFrame(), Rect(20.0f, 270.0f, 80.0f, 40.0f)));

    struct Change {
        const char* name;
        std::function<void(GLView*)> apply;
        Rect page;
        Rect video;
    };
    const Change changes[] = {
        // The window shrinks to 400 × 250; the design resolution, never set, follows it: the boxes
        // keep their scene coordinates, 70 pixels nearer the window's top.
        {"a smaller window", [](GLView* view) { view->surfaceSizeChanged(400.0f, 250.0f); },
         Rect(40.0f, 90.0f, 200.0f, 100.0f), Rect(20.0f, 200.0f, 80.0f, 40.0f)},
        // Half the frame as design resolution: every box twice as large. The page's box, (80, -70) to
        // (480, 130), is cut to the window's 400 × 250.
        {"a design resolution",
         [](GLView* view) { view->setDesignResolutionSize(200.0f, 125.0f, ResolutionPolicy::SHOW_ALL); },
         Rect(80.0f, 0.0f, 320.0f, 130.0f), Rect(40.0f, 150.0f, 160.0f, 80.0f)},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(director->getOpenGLView());
        runFrames(1);
        EXPECT_TRUE(rectIs(page->getFrame(), change.page));
        EXPECT_TRUE(rectIs(video->getFrame(), change.video));
    }
    player->removeFromParent();
}

TEST_F(NativeViewPlacementTest, WebPagesAndVideosAreCutToTheirBoxesPartInTheGLView)
{
    WebView* webView = makeWebView();
    VideoPlayer* player = addClipPlayer("huge.ogv");
    ASSERT_NE(player, nullptr);
    runFrames(1);
    const overlay::WebOverlayView* page = webView->getImpl()->getWrapper()->uiWebView();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(player->getWrapper()->moviePlayer(), nullptr);
    const overlay::VideoOverlayView* video = player->getWrapper()->moviePlayer()->view();

    struct Case {
        const char* name;
        // Both nodes get this box (scene coordinates of the 480 × 320 view, y up).
        Rect box;
        float scale;
        // The box in window pixels (y down) and its part in the view.
        Rect placed;
        Rect shown;
    };
    const Case cases[] = {
        {"inside", Rect(40.0f, 60.0f, 200.0f, 100.0f), 1.0f, Rect(40.0f, 160.0f, 200.0f, 100.0f),
         Rect(40.0f, 160.0f, 200.0f, 100.0f)},
        {"40,000 pixels beyond the right and bottom", Rect(100.0f, -39800.0f, 40000.0f, 40000.0f), 1.0f,
         Rect(100.0f, 120.0f, 40000.0f, 40000.0f), Rect(100.0f, 120.0f, 380.0f, 200.0f)},
        {"around the whole view", Rect(-20000.0f, -20000.0f, 40000.0f, 40000.0f), 1.0f,
         Rect(-20000.0f, -19680.0f, 40000.0f, 40000.0f), Rect(0.0f, 0.0f, 480.0f, 320.0f)},
        {"scaled beyond the left and top", Rect(-100.0f, 200.0f, 1000.0f, 1000.0f), 3.0f,
         Rect(-100.0f, -2880.0f, 3000.0f, 3000.0f), Rect(0.0f, 0.0f, 480.0f, 120.0f)},
        {"wholly outside", Rect(1000.0f, 1000.0f, 50.0f, 50.0f), 1.0f, Rect(1000.0f, -730.0f, 50.0f, 50.0f),
         Rect(480.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (qf::ui::Widget* node : {static_cast<qf::ui::Widget*>(webView), static_cast<qf::ui::Widget*>(player)}) {
            node->setPosition(c.box.origin);
            node->setContentSize(c.box.size);
            node->setScale(c.scale);
        }
        runFrames(1);
        EXPECT_TRUE(rectIs(page->getPlacedFrame(), c.placed));
        EXPECT_TRUE(rectIs(page->getFrame(), c.shown));
        EXPECT_TRUE(rectIs(video->getFrame(), c.shown));
        // The picture keeps its place in the whole box; only its part in the view is drawn.
        EXPECT_TRUE(rectIs(video->pictureRect(), c.placed));
    }
    player->removeFromParent();
}

// A node of 120 × 60 anchored at its centre, in a plain parent at the centre of the 480 × 320 view,
// placed one way: where its native view goes, in window pixels (y down).
struct Placement {
    const char* what;
    std::function<void(Node* node, Node* parent)> apply;
    Rect box;
    // Whether the node stays upright: its box is then the one its lower-left and upper-right corners
    // span, exactly.
    bool upright;
    // How much larger the node shows than its content size: its field's text grows as much.
    float scale;
};

// A 120 × 60 box turned by 45° spans 90 × √½ pixels each way from its centre; skewed by −20° (its top
// leaning left, so that its lower-left and upper-right corners are not its outermost) it leans
// 30 × tan 20° each way.
const float kTurned45 = 90.0f * std::sqrt(0.5f);
const float kLean20 = 30.0f * std::tan(20.0f * 3.14159265f / 180.0f);

const Placement kPlacements[] = {
    {"upright", [](Node*, Node*) {}, Rect(180.0f, 130.0f, 120.0f, 60.0f), true, 1.0f},
    {"moved", [](Node* node, Node*) { node->setPosition(Vec2(30.0f, 40.0f)); }, Rect(210.0f, 90.0f, 120.0f, 60.0f),
     true, 1.0f},
    {"scaled", [](Node* node, Node*) { node->setScale(1.5f); }, Rect(150.0f, 115.0f, 180.0f, 90.0f), true, 1.5f},
    {"turned a quarter", [](Node* node, Node*) { node->setRotation(90.0f); }, Rect(210.0f, 100.0f, 60.0f, 120.0f),
     false, 1.0f},
    {"turned a half", [](Node* node, Node*) { node->setRotation(180.0f); }, Rect(180.0f, 130.0f, 120.0f, 60.0f),
     false, 1.0f},
    {"turned by 45 degrees", [](Node* node, Node*) { node->setRotation(45.0f); },
     Rect(240.0f - kTurned45, 160.0f - kTurned45, 2.0f * kTurned45, 2.0f * kTurned45), false, 1.0f},
    {"skewed", [](Node* node, Node*) { node->setSkewX(-20.0f); },
     Rect(180.0f - kLean20, 130.0f, 120.0f + 2.0f * kLean20, 60.0f), false, 1.0f},
    {"flipped across", [](Node* node, Node*) { node->setScaleX(-1.0f); }, Rect(180.0f, 130.0f, 120.0f, 60.0f), false,
     1.0f},
    {"flipped upside down", [](Node* node, Node*) { node->setScaleY(-1.0f); }, Rect(180.0f, 130.0f, 120.0f, 60.0f),
     false, 1.0f},
    {"under a scaled parent", [](Node*, Node* parent) { parent->setScale(2.0f); },
     Rect(120.0f, 100.0f, 240.0f, 120.0f), true, 2.0f},
};

::testing::AssertionResult rectNear(const Rect& actual, const Rect& expected, float tolerance)
{
    const float differences[] = {actual.origin.x - expected.origin.x, actual.origin.y - expected.origin.y,
                                 actual.size.width - expected.size.width, actual.size.height - expected.size.height};
    for (float difference : differences) {
        if (!(std::fabs(difference) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "(" << actual.origin.x << ", " << actual.origin.y << ", " << actual.size.width << " x "
                   << actual.size.height << "), expected (" << expected.origin.x << ", " << expected.origin.y << ", "
                   << expected.size.width << " x " << expected.size.height << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(NativeViewPlacementTest, EveryViewIsPlacedAtTheUprightBoxOfItsNodesCorners)
{
    WebView* webView = makeWebView();
    VideoPlayer* player = addClipPlayer("placed.ogv");
    ASSERT_NE(player, nullptr);
    ui::EditBox* editBox = ui::EditBox::create(Size(120.0f, 60.0f), ui::Scale9Sprite::create());
    ASSERT_NE(editBox, nullptr);
    director->getRunningScene()->addChild(editBox);

    // Each node in a parent of its own.
    ui::Widget* const nodes[] = {webView, player, editBox};
    std::vector<Node*> parents;
    for (ui::Widget* node : nodes) {
        Node* parent = Node::create();
        director->getRunningScene()->addChild(parent);
        node->retain();
        node->removeFromParentAndCleanup(false);
        parent->addChild(node);
        node->release();
        parents.push_back(parent);
    }
    // Taken once the nodes are in their parents: a player that leaves the scene lets go of its movie
    // and loads a new one when it comes back.
    runFrames(1);
    const overlay::WebOverlayView* page = webView->getImpl()->getWrapper()->uiWebView();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(player->getWrapper()->moviePlayer(), nullptr);
    const overlay::VideoOverlayView* video = player->getWrapper()->moviePlayer()->view();
    const overlay::EditFieldView* field = static_cast<ui::EditBoxImplIOS*>(editBox->getImplementation())->getField();
    ASSERT_NE(field, nullptr);
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.what);
        for (size_t i = 0; i < parents.size(); ++i) {
            Node* node = nodes[i];
            node->setAnchorPoint(Vec2(0.5f, 0.5f));
            node->setContentSize(Size(120.0f, 60.0f));
            node->setPosition(Vec2::ZERO);
            node->setScale(1.0f);
            node->setRotation(0.0f);
            node->setSkewX(0.0f);
            parents[i]->setPosition(Vec2(240.0f, 160.0f));
            parents[i]->setScale(1.0f);
            placement.apply(node, parents[i]);
        }
        // The field's font is sized when it is set.
        editBox->setFont("", 20);
        runFrames(1);
        EXPECT_TRUE(rectNear(page->getPlacedFrame(), placement.box, 0.001f)) << "the web page";
        EXPECT_TRUE(rectNear(field->getFrame(), placement.box, 0.001f)) << "the edit field";
        // A video's box is in whole pixels, each side cut to them.
        EXPECT_TRUE(rectNear(video->getPlacedFrame(), placement.box, 1.0f)) << "the video";
        // Cut to whole points, a turned scale of a hair below 1 loses one.
        EXPECT_NEAR(field->qfui_font().size, 20.0f * placement.scale, 1.0f) << "the edit field's text";
        if (placement.upright) {
            const auto same = [](const Rect& a, const Rect& b) {
                return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width
                       && a.size.height == b.size.height;
            };
            const auto whole = [](const Rect& r) {
                return Rect(std::trunc(r.origin.x), std::trunc(r.origin.y), std::trunc(r.size.width),
                            std::trunc(r.size.height));
            };
            EXPECT_TRUE(same(page->getPlacedFrame(), ui::Helper::convertBoundingBoxToScreen(webView)));
            EXPECT_TRUE(same(field->getFrame(), ui::Helper::convertBoundingBoxToScreen(editBox)));
            EXPECT_TRUE(same(video->getPlacedFrame(), whole(ui::Helper::convertBoundingBoxToScreen(player))));
        }
    }
    for (Node* parent : parents) {
        parent->removeFromParent();
    }
}

} // namespace
} // namespace qf::test
