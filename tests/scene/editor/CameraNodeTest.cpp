#include "scene/SceneFixture.h"

#include "editor/CameraNode.h"
#include "editor/Scale9SpriteV2.h"

#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using editor::CameraNode;

// No camera is left active between tests.
class CameraNodeTest : public SceneDrawTest {
protected:
    void TearDown() override
    {
        if (CameraNode::getInstance()) {
            CameraNode::getInstance()->setEnable(false);
        }
        SceneDrawTest::TearDown();
    }

    // A camera in a new scene (which owns it) with one target, the plain node "world".
    void makeScene()
    {
        scene = Scene::create();
        world = Node::create();
        scene->addChild(world);
        camera = new CameraNode();
        scene->addChild(camera);
        camera->release();
        camera->addTarget(world);
    }

    Node* addProbe(Node* parent, float x, std::vector<bool>* results)
    {
        auto* probe = new VisibilityProbe(results);
        probe->setPosition(x, 4);
        parent->addChild(probe);
        probe->release();
        return probe;
    }

    Node* addSquare(Node* parent, float x, float y)
    {
        auto* square = new editor::Scale9SpriteV2();
        square->setAnchorPoint(Vec2(0, 0));
        square->setTexture(makeTexture("white", 2, 2, texels({kWhite, kWhite, kWhite, kWhite})));
        square->setContentSize(Size(8, 8));
        square->setPosition(x, y);
        parent->addChild(square);
        square->release();
        return square;
    }

    bool white(int x, int y) const { return pixelNear(pixel(x, y), kWhite, 8); }

    Scene* scene = nullptr;
    Node* world = nullptr;
    CameraNode* camera = nullptr;
};

TEST_F(CameraNodeTest, VisibleRectangleIsTheViewMappedBack)
{
    struct Case {
        float a, b, c, d, tx, ty;
        Rect expected;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 0, 0, Rect(0, 0, 64, 64)},
        {1, 0, 0, 1, -16, 0, Rect(16, 0, 64, 64)},
        {2, 0, 0, 2, 0, 0, Rect(0, 0, 32, 32)},
        {0.5f, 0, 0, 0.5f, 0, -8, Rect(0, 16, 128, 128)},
    };
    CameraNode camera;
    EXPECT_TRUE(rectIs(camera.getVisibleRect(), Rect(0, 0, 0, 0)));
    for (const Case& each : cases) {
        camera.setTransform(each.a, each.b, each.c, each.d, each.tx, each.ty);
        EXPECT_TRUE(rectIs(camera.getVisibleRect(), each.expected));
    }
    // A transform without an inverse leaves the inverse as the matrix itself.
    camera.setTransform(0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(rectIs(camera.getVisibleRect(), Rect(0, 0, 0, 0)));
}

TEST_F(CameraNodeTest, TheLastEnabledCameraIsActiveAndDisablingAnyLeavesNone)
{
    CameraNode first;
    CameraNode second;
    EXPECT_EQ(CameraNode::getInstance(), nullptr);
    first.setEnable(true);
    second.setEnable(true);
    EXPECT_EQ(CameraNode::getInstance(), &second);
    first.setEnable(false);
    EXPECT_EQ(CameraNode::getInstance(), nullptr);
    EXPECT_EQ(Node::getActiveCameraVisitDepth(), nullptr);
}

TEST_F(CameraNodeTest, ACameraDestroyedWhileEnabledIsNoLongerActive)
{
    auto* camera = new CameraNode();
    camera->setEnable(true);
    ASSERT_NE(Node::getActiveCameraVisitDepth(), nullptr);
    camera->release();
    EXPECT_EQ(CameraNode::getInstance(), nullptr);
    EXPECT_EQ(Node::getActiveCameraVisitDepth(), nullptr);

    // Culling and visits no longer reach the destroyed camera.
    std::vector<bool> visible;
    Scene* scene = Scene::create();
    Node* target = Node::create();
    target->setCameraMask(1, false);
    scene->addChild(target);
    addProbe(target, 8, &visible);
    drawFrame(scene);
    EXPECT_EQ(visible, std::vector<bool>{true});
}

TEST_F(CameraNodeTest, ACameraDestroyedBeforeItsTargetsLeavesThemDrawingWithoutIt)
{
    makeScene();
    camera->setTransform(1, 0, 0, 1, -32, 0);
    addSquare(world, 40, 4);
    drawFrame(scene);
    ASSERT_TRUE(white(12, 8));
    scene->removeChild(camera);
    camera = nullptr;
    // The target keeps callbacks that no longer reach the camera or its commands.
    EXPECT_TRUE(world->getBeforeVisitCallback());
    drawFrame(scene);
    EXPECT_TRUE(white(44, 8));
    EXPECT_FALSE(white(12, 8));
}

TEST_F(CameraNodeTest, TargetsAreKeptOnceAndFoundThroughAncestors)
{
    makeScene();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    world->addChild(child);
    child->addChild(grandchild);
    camera->addTarget(world);
    EXPECT_EQ(camera->getTargets().size(), 1u);
    EXPECT_EQ(world->getCameraMask(), 1);
    EXPECT_EQ(child->getCameraMask(), 0) << "only the target itself";
    EXPECT_TRUE(camera->containsNode(grandchild));
    EXPECT_FALSE(camera->containsNode(camera));
    EXPECT_FALSE(camera->containsNode(nullptr));

    camera->removeTarget(world);
    EXPECT_TRUE(camera->getTargets().empty());
    EXPECT_EQ(world->getCameraMask(), 0);
    EXPECT_FALSE(world->getBeforeVisitCallback());
    EXPECT_FALSE(camera->containsNode(grandchild));

    // A node that never was a target loses its callbacks and mask all the same.
    Node* stranger = Node::create();
    stranger->setCameraMask(1, false);
    stranger->setBeforeVisitCallback([](Renderer*) {});
    camera->removeTarget(stranger);
    EXPECT_EQ(stranger->getCameraMask(), 0);
    EXPECT_FALSE(stranger->getBeforeVisitCallback());
}

TEST_F(CameraNodeTest, TargetsAreDrawnThroughTheCameraAndTheRestIsNot)
{
    makeScene();
    camera->setTransform(1, 0, 0, 1, -32, 0);
    addSquare(world, 40, 4);
    addSquare(world, 10, 20);
    addSquare(scene, 40, 40);
    drawFrame(scene);
    EXPECT_TRUE(white(12, 8)) << "the target's square moves 32 to the left";
    EXPECT_FALSE(white(44, 8));
    EXPECT_FALSE(white(14, 24));
    EXPECT_TRUE(white(44, 44)) << "a node outside the targets stays";

    camera->setTransform(2, 0, 0, 2, 0, 0);
    drawFrame(scene);
    EXPECT_TRUE(white(22, 42)) << "10..18 × 20..28 doubles to 20..36 × 40..56";
    EXPECT_TRUE(white(34, 54));
    EXPECT_FALSE(white(14, 24));
    EXPECT_TRUE(white(44, 44));
}

TEST_F(CameraNodeTest, CullingGoesThroughTheCameraOnlyInsideTargets)
{
    makeScene();
    camera->setTransform(1, 0, 0, 1, -32, 0);  // shows (32, 0, 64, 64)
    camera->setEnable(true);
    std::vector<bool> underTarget;
    std::vector<bool> outside;
    addProbe(world, 70, &underTarget);  // outside the view, inside the camera's rectangle
    addProbe(world, 4, &underTarget);   // inside the view, outside the camera's rectangle
    addProbe(scene, 70, &outside);
    addProbe(scene, 4, &outside);
    drawFrame(scene);
    EXPECT_EQ(underTarget, (std::vector<bool>{true, false}));
    EXPECT_EQ(outside, (std::vector<bool>{false, true}));
    EXPECT_EQ(camera->getVisitDepth(), 0) << "back to 0 after the frame";

    // Disabled, the camera still moves its targets, and culling still follows what it shows.
    camera->setEnable(false);
    underTarget.clear();
    drawFrame(scene);
    EXPECT_EQ(underTarget, (std::vector<bool>{true, false}));
}

TEST_F(CameraNodeTest, ASpriteUnderTheCameraIsCulledAgainstWhatTheCameraShows)
{
    makeScene();
    camera->setTransform(1, 0, 0, 1, -32, 0);
    camera->setEnable(true);
    addSquare(world, 70, 4);  // off the view in the world, on screen through the camera
    drawFrame(scene);
    EXPECT_TRUE(white(42, 8));
}

TEST_F(CameraNodeTest, AnEnabledCameraWithoutTransformShowsItsTargetsWhereTheyAre)
{
    makeScene();
    camera->setEnable(true);
    std::vector<bool> visible;
    addProbe(world, 4, &visible);
    addProbe(world, 70, &visible);
    drawFrame(scene);
    EXPECT_EQ(visible, (std::vector<bool>{true, false}));
}

TEST_F(CameraNodeTest, ACameraThatFlattensItsTargetsCullsThem)
{
    makeScene();
    camera->setTransform(0, 0, 0, 0, 0, 0);
    std::vector<bool> visible;
    addProbe(world, 4, &visible);
    drawFrame(scene);
    EXPECT_EQ(visible, std::vector<bool>{false});
}

// A target freed without removeTarget is gone from the camera; a node later made at its address (as
// the allocator often gives it) is a stranger the camera takes as a new target and moves.
TEST_F(CameraNodeTest, ATargetFreedWithoutRemoveTargetLeavesNothingFoundByItsAddress)
{
    makeScene();
    camera->setTransform(1, 0, 0, 1, -32, 0);
    auto* gone = new Node();
    camera->addTarget(gone);
    const void* address = gone;
    gone->release();
    EXPECT_EQ(camera->getTargets(), std::vector<Node*>{world});

    // Ask for nodes until one lands where the freed one was (never, under AddressSanitizer).
    Node* reused = nullptr;
    for (int attempt = 0; attempt < 64 && !reused; ++attempt) {
        auto* made = new Node();
        if (static_cast<const void*>(made) == address) {
            reused = made;
        } else {
            made->release();
        }
    }
    Node* stranger = reused ? reused : new Node();
    EXPECT_FALSE(camera->containsNode(stranger));
    EXPECT_EQ(stranger->getCameraMask(), 0);
    scene->addChild(stranger);
    stranger->release();
    addSquare(stranger, 40, 4);
    camera->addTarget(stranger);
    EXPECT_TRUE(camera->containsNode(stranger));
    drawFrame(scene);
    EXPECT_TRUE(white(12, 8)) << "moved through the camera" << (reused ? " (at the freed address)" : "");
    EXPECT_FALSE(white(44, 8));
    EXPECT_EQ(camera->getTargets(), (std::vector<Node*>{world, stranger}));
}

// A camera destroyed while another holds the same target hands the target over; a target two
// cameras hold that one lets go of keeps the other's callbacks.
TEST_F(CameraNodeTest, ATargetTwoCamerasHoldGoesOnThroughTheOneLeft)
{
    makeScene();
    camera->setTransform(1, 0, 0, 1, -32, 0);
    addSquare(world, 40, 4);
    auto* second = new CameraNode();
    second->setTransform(1, 0, 0, 1, 0, 16);
    second->addTarget(world);
    drawFrame(scene);
    EXPECT_TRUE(white(44, 24)) << "through the camera that added it last";
    second->release();
    drawFrame(scene);
    EXPECT_TRUE(white(12, 8)) << "through the first once the second is gone";
    EXPECT_FALSE(white(44, 24));
    EXPECT_EQ(world->getCameraMask(), 1);
    EXPECT_TRUE(camera->containsNode(world));
}

// A target inside another target of the same camera is drawn with it, through the camera once,
// whichever was added first and however deep it lies, also inside a render texture the outer target
// draws (whose picture the camera moves); a target of another camera inside is moved by both.
TEST_F(CameraNodeTest, ATargetInsideAnotherTargetOfTheSameCameraIsMovedOnce)
{
    struct Case {
        const char* name;
        // Makes the inner target under world (already a target) and returns it.
        std::function<Node*()> inner;
        // The camera's scale and shift.
        float scale, shift;
        // The inner target's 8 × 8 square, and a point of it moved once (moved twice, or not at all,
        // it lies elsewhere).
        float squareX, squareY;
        int shownX, shownY;
    };
    const auto child = [this] {
        Node* inner = Node::create();
        world->addChild(inner);
        camera->addTarget(inner);
        return inner;
    };
    const Case cases[] = {
        {"a child target", child, 1, -32, 40, 4, 12, 8},
        {"a grandchild target",
         [this] {
             Node* between = Node::create();
             world->addChild(between);
             Node* inner = Node::create();
             between->addChild(inner);
             camera->addTarget(inner);
             return inner;
         },
         1, -32, 40, 4, 12, 8},
        {"a child target added before its ancestor",
         [this] {
             camera->removeTarget(world);
             Node* inner = Node::create();
             world->addChild(inner);
             camera->addTarget(inner);
             camera->addTarget(world);
             return inner;
         },
         1, -32, 40, 4, 12, 8},
        // 10..18 × 20..28 doubles to 20..36 × 40..56 (twice, to 40..72 × 80..112).
        {"a child target, zoomed", child, 2, 0, 10, 20, 22, 42},
        {"a target in a render texture its ancestor draws",
         [this] {
             // Its children draw into the texture at its position plus theirs, and its picture shows
             // centred on its position: at (16, 16), what the square draws shows where it is.
             RenderTexture* texture = RenderTexture::create(kSize, kSize);
             texture->setAutoDraw(true);
             texture->setPosition(16, 16);
             world->addChild(texture);
             Node* inner = Node::create();
             texture->addChild(inner);
             camera->addTarget(inner);
             return inner;
         },
         1, -32, 40, 4, 12, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScene();
        camera->setTransform(c.scale, 0, 0, c.scale, c.shift, 0);
        addSquare(c.inner(), c.squareX, c.squareY);
        // A render texture's sprite shows what its texture held at the frame before.
        drawFrame(scene);
        drawFrame(scene);
        EXPECT_TRUE(white(c.shownX, c.shownY)) << "moved once";
        EXPECT_FALSE(white(static_cast<int>(c.squareX) + 4, static_cast<int>(c.squareY) + 4)) << "moved";
    }

    // Another camera's target inside: moved by both cameras.
    makeScene();
    camera->setTransform(1, 0, 0, 1, -32, 0);
    Node* inner = Node::create();
    world->addChild(inner);
    addSquare(inner, 40, 4);
    auto* second = new CameraNode();
    scene->addChild(second);
    second->release();
    second->setTransform(1, 0, 0, 1, 0, 16);
    second->addTarget(inner);
    drawFrame(scene);
    EXPECT_TRUE(white(12, 24));
    EXPECT_FALSE(white(12, 8));
}

} // namespace
} // namespace qf::test
