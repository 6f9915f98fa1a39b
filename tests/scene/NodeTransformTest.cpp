/*
 * Tests how position, anchor, rotation, skew and scale turn into a node's transform, how
 * transforms combine along a tree, and what a visit passes down. A table of geometry cases feeds
 * one parameterised test, which checks the affine and the 4 × 4 matrix against the same expected
 * point. The other tests build small trees and read back positions, matrices or a log. Several of
 * them depend on when the tree is visited: normalized positions and model-view matrices are
 * brought up to date by a visit, and the visit also uses up the change flags.
 */
#include "SceneFixture.h"

#include "core/math/AffineTransform.h"

#include <cmath>
#include <functional>

namespace qf::test {
namespace {

// An absolute tolerance, needed because sines and cosines of angles such as 90 degrees are not
// exact in float.
constexpr float kTolerance = 1e-4f;

// A macro, so that a failure reports the line of the calling test. The argument is evaluated once,
// and the do-while makes the whole a single statement. An argument that mentions a variable called
// "value" would pick up the local one instead.
#define EXPECT_VEC2_NEAR(actual, expectedX, expectedY)                                                            \
    do {                                                                                                           \
        const Vec2 value = (actual);                                                                               \
        EXPECT_NEAR(value.x, (expectedX), kTolerance);                                                             \
        EXPECT_NEAR(value.y, (expectedY), kTolerance);                                                             \
    } while (0)

Vec2 toParent(const Node* node, const Vec2& point)
{
    return PointApplyAffineTransform(point, node->getNodeToParentAffineTransform());
}

// One geometry set on a node and where a point of the node lands in its parent.
struct TransformCase {
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    std::function<void(Node*)> setUp;
    Vec2 nodePoint;
    Vec2 parentPoint;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const TransformCase& transformCase, std::ostream* out)
{
    *out << transformCase.name;
}

// Adds the parameter through WithParamInterface because SceneTest already is a test fixture;
// TestWithParam would bring in a second Test base.
class NodeTransformTest : public SceneTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(NodeTransformTest, MapsTheNodePointIntoTheParent)
{
    Node* node = Node::create();
    GetParam().setUp(node);
    EXPECT_VEC2_NEAR(toParent(node, GetParam().nodePoint), GetParam().parentPoint.x, GetParam().parentPoint.y);
    // The 4 × 4 form agrees with the affine one.
    Vec3 mapped;
    // The w of 1 makes the matrix's translation count; with 0 the position would be left out.
    node->getNodeToParentTransform().transformVector(GetParam().nodePoint.x, GetParam().nodePoint.y, 0.0f, 1.0f,
                                                     &mapped);
    EXPECT_NEAR(mapped.x, GetParam().parentPoint.x, kTolerance);
    EXPECT_NEAR(mapped.y, GetParam().parentPoint.y, kTolerance);
}

// The anchor lies at (0.5 × 100, 0.5 × 50) = (50, 25) in the node and lands on (10, 20) in the
// parent.
const auto centredBox = [](Node* node) {
    node->setContentSize(Size(100, 50));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setPosition(10, 20);
};

// Angles are in degrees and positive turns are clockwise with y pointing up, so 90 takes (1, 0) to
// (0, -1). A rotation skew tilts one axis and keeps its length: at 30, the y axis goes to (sin 30,
// cos 30) = (0.5, 0.866) and the x axis to (cos 30, -sin 30) = (0.866, -0.5). A plain skew shears
// by the tangent: at 45, (0, 10) moves by 10 × tan 45 = 10 along x. Cases that set no position
// keep the anchor at the parent's origin.
INSTANTIATE_TEST_SUITE_P(
    Geometry, NodeTransformTest,
    ::testing::Values(
        TransformCase{"PositionMovesTheOrigin", [](Node* node) { node->setPosition(3, 4); }, Vec2(1, 1), Vec2(4, 5)},
        TransformCase{"AnchorLandsOnThePosition", centredBox, Vec2(50, 25), Vec2(10, 20)},
        TransformCase{"IgnoringTheAnchorPutsTheOriginThere",
                      [](Node* node) {
                          centredBox(node);
                          // Otherwise the origin would land at (10 - 50, 20 - 25) = (-40, -5).
                          node->setIgnoreAnchorPointForPosition(true);
                      },
                      Vec2(0, 0), Vec2(10, 20)},
        TransformCase{"PositiveRotationTurnsClockwise", [](Node* node) { node->setRotation(90); }, Vec2(1, 0),
                      Vec2(0, -1)},
        TransformCase{"RotationTurnsAboutTheAnchor",
                      [](Node* node) {
                          node->setContentSize(Size(10, 10));
                          node->setAnchorPoint(Vec2(0.5f, 0.5f));
                          node->setPosition(20, 20);
                          // The point (10, 5) is (5, 0) from the anchor. The turn makes that (0,
                          // -5), and adding the position gives (20, 15).
                          node->setRotation(90);
                      },
                      Vec2(10, 5), Vec2(20, 15)},
        TransformCase{"RotationSkewXTiltsOnlyTheYAxis", [](Node* node) { node->setRotationSkewX(30); },
                      Vec2(0, 1), Vec2(0.5f, 0.8660254f)},
        TransformCase{"RotationSkewXKeepsTheXAxis", [](Node* node) { node->setRotationSkewX(30); }, Vec2(1, 0),
                      Vec2(1, 0)},
        TransformCase{"RotationSkewYTiltsOnlyTheXAxis", [](Node* node) { node->setRotationSkewY(30); },
                      Vec2(1, 0), Vec2(0.8660254f, -0.5f)},
        TransformCase{"SkewXShearsAlongX", [](Node* node) { node->setSkewX(45); }, Vec2(0, 10), Vec2(10, 10)},
        TransformCase{"SkewYShearsAlongY", [](Node* node) { node->setSkewY(45); }, Vec2(10, 0), Vec2(10, 10)},
        TransformCase{"SkewKeepsTheAnchorOnThePosition",
                      [](Node* node) {
                          node->setContentSize(Size(10, 10));
                          node->setAnchorPoint(Vec2(0.5f, 0.5f));
                          // The point (5, 10) is (0, 5) from the anchor, and the shear makes that
                          // (5, 5). The position is still (0, 0), so this is also the result.
                          node->setSkewX(45);
                      },
                      Vec2(5, 10), Vec2(5, 5)},
        TransformCase{"ScaleGrowsAboutTheAnchor",
                      [](Node* node) {
                          node->setContentSize(Size(10, 10));
                          node->setAnchorPoint(Vec2(0.5f, 0.5f));
                          // The origin is (-5, -5) from the anchor, and doubling gives (-10, -10).
                          node->setScale(2);
                      },
                      Vec2(0, 0), Vec2(-10, -10)},
        TransformCase{"ScaleXAndYApart",
                      [](Node* node) {
                          node->setScaleX(2);
                          node->setScaleY(-3);
                      },
                      Vec2(1, 1), Vec2(2, -3)},
        TransformCase{"ScaleThenRotateThenMove",
                      [](Node* node) {
                          node->setScale(2);
                          node->setRotation(90);
                          // Traced for (1, 0): the scale gives (2, 0), the turn (0, -2), and the
                          // position (5, 3).
                          node->setPosition(5, 5);
                      },
                      Vec2(1, 0), Vec2(5, 3)}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

TEST_F(SceneTest, NewNodeHasTheDocumentedDefaults)
{
    Node* node = Node::create();
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(node->getScale(), 1.0f);
    EXPECT_EQ(node->getScaleZ(), 1.0f);
    EXPECT_EQ(node->getTag(), -1);
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getColor(), Color3B::WHITE);
    EXPECT_TRUE(node->isVisible());
    EXPECT_FALSE(node->isRunning());
    EXPECT_EQ(node->getCameraMask(), 0);
    EXPECT_EQ(node->getNodeToParentTransform(), Mat4::IDENTITY);
    // create() was given no services, so the node must have taken the director's.
    EXPECT_EQ(node->getScheduler(), director->getScheduler());
    EXPECT_EQ(node->getActionManager(), director->getActionManager());
    EXPECT_EQ(node->getEventDispatcher(), director->getEventDispatcher());
}

TEST_F(SceneTest, PositionSettersEndTheUseOfANormalizedPosition)
{
    Node* parent = Node::create();
    parent->setContentSize(Size(200, 100));
    Node* child = Node::create();
    parent->addChild(child);
    child->setNormalizedPosition(Vec2(0.5f, 0.5f));
    // The fraction is turned into a position during the visit: 0.5 × 200 = 100 and 0.5 × 100 = 50.
    visitTree(parent);
    EXPECT_EQ(child->getPosition(), Vec2(100, 50));

    // The parent's new size moves the child at the next visit.
    parent->setContentSize(Size(100, 40));
    visitTree(parent);
    EXPECT_EQ(child->getPosition(), Vec2(50, 20));

    child->setPosition(1, 2);
    // Changes x and leaves the y of 2 from the call before.
    child->setPositionX(5);
    // If the normalized position were still in use, this size would move the child to (150, 150).
    parent->setContentSize(Size(300, 300));
    visitTree(parent);
    EXPECT_EQ(child->getPosition(), Vec2(5, 2));
}

TEST_F(SceneTest, ConversionsBetweenNodeAndWorldSpace)
{
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    Node* child = Node::create();
    child->setPosition(10, 10);
    child->setContentSize(Size(4, 6));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    parent->addChild(child);

    // The child's anchor (2, 3) sits at (10, 10) in the parent.
    EXPECT_VEC2_NEAR(child->convertToWorldSpace(Vec2(2, 3)), 120, 70);
    // The parent takes its point (10, 10) to (2 × 10 + 100, 2 × 10 + 50) = (120, 70). One unit in
    // the child spans two in the world, so a step of 1 along x gives 122.
    EXPECT_VEC2_NEAR(child->convertToWorldSpace(Vec2(3, 3)), 122, 70);
    EXPECT_VEC2_NEAR(child->convertToNodeSpace(Vec2(122, 70)), 3, 3);
    // The AR forms measure from the anchor, so (1, 0) here is the same point as (3, 3) above.
    EXPECT_VEC2_NEAR(child->convertToWorldSpaceAR(Vec2(1, 0)), 122, 70);
    EXPECT_VEC2_NEAR(child->convertToNodeSpaceAR(Vec2(122, 70)), 1, 0);
    EXPECT_VEC2_NEAR(PointApplyAffineTransform(Vec2(3, 3), child->getNodeToWorldAffineTransform()), 122, 70);
    EXPECT_VEC2_NEAR(PointApplyAffineTransform(Vec2(122, 70), child->getWorldToNodeAffineTransform()), 3, 3);
    // Up to the parent only: the parent's own transform is left out.
    EXPECT_VEC2_NEAR(PointApplyAffineTransform(Vec2(3, 3), child->getNodeToParentAffineTransform(parent)), 11, 10);
    Vec3 mapped;
    child->getNodeToParentTransform(parent).transformVector(3, 3, 0, 1, &mapped);
    EXPECT_NEAR(mapped.x, 11, kTolerance);
}

TEST_F(SceneTest, BoundingBoxEnclosesTheTurnedContent)
{
    Node* node = Node::create();
    node->setContentSize(Size(100, 50));
    // The anchor is at the origin, so each corner (x, y) goes to (y, -x). The far corner (100, 50)
    // lands on (50, -100), which gives a box from (0, -100) with the sides exchanged.
    node->setRotation(90);
    const Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 0, kTolerance);
    EXPECT_NEAR(box.origin.y, -100, kTolerance);
    EXPECT_NEAR(box.size.width, 50, kTolerance);
    EXPECT_NEAR(box.size.height, 100, kTolerance);
}

TEST_F(SceneTest, InverseIsKeptUntilTheGeometryChanges)
{
    Node* node = Node::create();
    node->setPosition(10, 0);
    // This read also fills the cache; the check after installing a matrix depends on an inverse
    // having been computed here.
    EXPECT_VEC2_NEAR(PointApplyAffineTransform(Vec2(10, 0), node->getParentToNodeAffineTransform()), 0, 0);

    // An installed matrix does not refresh the cached inverse...
    Mat4 moved;
    Mat4::createTranslation(50, 0, 0, &moved);
    node->setNodeToParentTransform(moved);
    EXPECT_EQ(node->getNodeToParentTransform(), moved);
    // The inverse still undoes the old move by 10. One worked out from the installed matrix would
    // give 10 - 50 = -40.
    EXPECT_VEC2_NEAR(PointApplyAffineTransform(Vec2(10, 0), node->getParentToNodeAffineTransform()), 0, 0);

    // ...while a geometry setter rebuilds both from the fields.
    node->setPosition(20, 0);
    // 20 and not 50: the setter discards the installed matrix.
    EXPECT_VEC2_NEAR(toParent(node, Vec2(0, 0)), 20, 0);
    EXPECT_VEC2_NEAR(PointApplyAffineTransform(Vec2(20, 0), node->getParentToNodeAffineTransform()), 0, 0);
}

TEST_F(SceneTest, VisitPassesTransformChangesDownOnce)
{
    CallLog log;
    auto* parent = new FlagsNode("parent", &log);
    auto* child = new FlagsNode("child", &log);
    parent->addChild(child);
    child->release();

    visitTree(parent);
    // 19 is 1 + 2 + 16. Further down, a move logs 1 and a culling change 16, which leaves 2 for
    // the content size.
    EXPECT_EQ(log, (CallLog{"parent:19", "child:19"})) << "first visit: transform, content size, culling";
    log.clear();
    visitTree(parent);
    EXPECT_EQ(log, (CallLog{"parent:0", "child:0"}));

    log.clear();
    parent->setPosition(5, 5);
    visitTree(parent);
    // The second visit shows that the first one used up the flag. The child logs 1 as well,
    // although only its parent moved.
    visitTree(parent);
    EXPECT_EQ(log, (CallLog{"parent:1", "child:1", "parent:0", "child:0"}));
    // Element 12 holds the x translation. The child sits at its parent's origin, so the 5 is the
    // parent's move alone.
    EXPECT_EQ(child->getModelViewTransform().m[12], 5.0f);

    // Hiding does not mark the transform; showing again does.
    log.clear();
    child->setVisible(false);
    visitTree(parent);
    child->setVisible(true);
    visitTree(parent);
    // The first entry is the visit with the child hidden, which logs nothing for it; the other two
    // come from the visit after it was shown again.
    EXPECT_EQ(log, (CallLog{"parent:0", "parent:0", "child:1"}));

    log.clear();
    // Only the parent is marked, yet the child must see the flag in the same visit.
    parent->markCullingDirty();
    visitTree(parent);
    visitTree(parent);
    EXPECT_EQ(log, (CallLog{"parent:16", "child:16", "parent:0", "child:0"}));
    parent->release();
}

TEST_F(SceneTest, ModelViewIsTheParentsTimesTheNodesTransformThroughEveryChange)
{
    // A root, a parent and a child, visited under a matrix with every column in use; after each change
    // every model-view is the product of the matrix and the transforms down to its node.
    Node* root = Node::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    root->addChild(parent);
    parent->addChild(child);
    root->setPosition(12, -4);
    root->setRotation(15);
    parent->setScale(1.5f, 0.75f);
    child->setContentSize(Size(26, 37));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(30, 40);
    child->setScale(2, -1.5f);

    Mat4 top;
    Mat4::createPerspective(50, 1.5f, 1, 500, &top);
    // A perspective matrix leaves these two elements at zero, so they are filled in to give the
    // last column x and y parts too.
    top.m[12] = 0.25f;
    top.m[13] = -0.5f;
    Mat4 turn;
    // The squares 0.04 + 0.01 + 0.09 + 0.86 add up to 1, so the quaternion has unit length and the
    // matrix turns without scaling.
    Mat4::createRotation(Quaternion(0.2f, 0.1f, 0.3f, 0.927362f), &turn);
    Mat4 set = turn;
    // Moves along x and z, so the matrix set on the child also leaves the plane of the node.
    set.m[12] = 3;
    set.m[14] = -2;

    // The steps build on each other, since each starts from the state the one before it left. The
    // matrix set on the child, for example, stays in force while the root and the parent change,
    // until the child's last move rebuilds its transform. Reordering the steps changes what they
    // cover.
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"first visit", [] {}},
        {"the child moves", [&] { child->setPosition(31, 41); }},
        {"the child turns", [&] { child->setRotation(30); }},
        {"the child turns back", [&] { child->setRotation(0); }},
        {"the child skews", [&] { child->setSkewX(20); }},
        {"the skew goes", [&] { child->setSkewX(0); }},
        {"rotation skews apart", [&] { child->setRotationSkewY(25); }},
        {"rotation skews together", [&] { child->setRotationSkewY(0); }},
        {"the child is lifted off the plane", [&] { child->setPositionZ(7); }},
        {"the child is scaled in depth", [&] { child->setScaleZ(3); }},
        {"the child ignores its anchor", [&] { child->setIgnoreAnchorPointForPosition(true); }},
        {"a matrix is set on the child", [&] { child->setNodeToParentTransform(set); }},
        {"only the root moves", [&] { root->setPosition(-7, 9); }},
        {"the parent turns", [&] { parent->setRotation(-40); }},
        {"the child moves again", [&] { child->setPosition(0, 0); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Passes no flags from above, so the nodes have to notice by themselves what has changed
        // since the last visit.
        root->visit(nullptr, top, 0);
        Mat4 expected = top;
        // The order must run from the root down, because the product grows by one node's transform
        // on the right at each turn.
        for (Node* node : {root, parent, child}) {
            expected = expected * node->getNodeToParentTransform();
            for (int i = 0; i < 16; ++i) {
                // Grows with the size of the element: 1e-5 for an expected 0 and 1e-3 for an
                // expected 99.
                const float tolerance = 1e-5f * (1 + std::fabs(expected.m[i]));
                EXPECT_NEAR(node->getModelViewTransform().m[i], expected.m[i], tolerance)
                    << node->getDescription() << " element " << i;
            }
        }
    }
}

TEST_F(SceneTest, VisitCallbacksSurroundTheSubtree)
{
    CallLog log;
    auto* parent = new FlagsNode("parent", &log);
    auto* child = new FlagsNode("child", &log);
    parent->addChild(child);
    child->release();
    parent->setBeforeVisitCallback([&log](Renderer*) { log.push_back("before"); });
    parent->setAfterVisitCallback([&log](Renderer*) { log.push_back("after"); });
    EXPECT_TRUE(static_cast<bool>(parent->getBeforeVisitCallback()));

    visitTree(parent);
    EXPECT_EQ(log, (CallLog{"before", "parent:19", "child:19", "after"}));

    log.clear();
    parent->setVisible(false);
    visitTree(parent);
    EXPECT_TRUE(log.empty()) << "an invisible node runs no callback";

    parent->setVisible(true);
    parent->setBeforeVisitCallback(nullptr);
    visitTree(parent);
    // With the callback before the visit removed, the parent's own draw is the first entry. The 1
    // is the transform flag set by showing the node again.
    EXPECT_EQ(log.front(), "parent:1");
    EXPECT_FALSE(static_cast<bool>(child->getAfterVisitCallback()));
    parent->release();
}

// Records the camera's visit depth as each node draws.
class DepthNode : public Node {
public:
    explicit DepthNode(std::vector<int32_t>* depths) : _depths(depths) {}
    // Dereferences the active depth pointer, so one must be set before any such node is visited.
    void draw(Renderer*, const Mat4&, uint32_t) override { _depths->push_back(*getActiveCameraVisitDepth()); }

private:
    std::vector<int32_t>* _depths;
};

TEST_F(SceneTest, CameraDepthCountsTheSubtreesOfCameraTargets)
{
    int32_t depth = 0;
    Node::setActiveCameraVisitDepth(&depth);
    std::vector<int32_t> depths;
    auto* root = new DepthNode(&depths);
    auto* target = new DepthNode(&depths);
    auto* inside = new DepthNode(&depths);
    root->addChild(target);
    target->addChild(inside);
    // Passing false keeps the mask off the children; the node inside still has mask 0 after the
    // visit.
    target->setCameraMask(1, false);

    visitTree(root);
    EXPECT_EQ(depths, (std::vector<int32_t>{0, 1, 2}));
    // The count is back at its starting value, so whatever the visit added on the way down was
    // taken off again.
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(inside->getCameraMask(), 0);

    // Node still holds the address of a local variable, which has to be withdrawn before that
    // variable goes out of scope.
    Node::setActiveCameraVisitDepth(nullptr);
    depths.clear();
    // Without the second argument the mask goes to the whole subtree, replacing what was set on
    // the target before.
    root->setCameraMask(2);
    EXPECT_EQ(inside->getCameraMask(), 2);
    target->release();
    inside->release();
    root->release();
}

TEST_F(SceneTest, ScenesAndLayersPlaceTheirOriginAtTheirPosition)
{
    Scene* scene = Scene::createWithSize(Size(30, 20));
    EXPECT_EQ(scene->getContentSize(), Size(30, 20));
    EXPECT_EQ(scene->getAnchorPointInPoints(), Vec2(15, 10));
    // The anchor lies at (15, 10), but it is ignored for the position. If it counted, the origin
    // would be shifted by (-15, -10) and this would not be the identity.
    EXPECT_EQ(scene->getNodeToParentTransform(), Mat4::IDENTITY);
    scene->setPosition(3, 4);
    EXPECT_VEC2_NEAR(toParent(scene, Vec2(0, 0)), 3, 4);
}

} // namespace
} // namespace qf::test
