/*
 * Checks how body poses are written to scene nodes, how the list of synced bodies and the
 * references to nodes follow the bodies' lifetime, and what the contact manifold wrappers report.
 * In the sync tests a node is tied to a body as user data, the body is put on the PhysicsUtils
 * list, and syncNode turns its pose into the node's position and rotation, at 32 pixels a metre.
 * The wrapper tests step a world until a box and a circle touch the ground, then read the contacts
 * through wrappers that are shared between calls.
 */
#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor/physics/PhysicsBodyNode.h"
#include "editor/physics/PhysicsUtils.h"
#include "scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace qf::test {
namespace {

using editor::PhysicsUtils;

constexpr float kPi = 3.14159265358979f;

class SyncNodeTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
        scene = Scene::create();
        // The fixture's own reference, given back in TearDown. It keeps the scene alive when a
        // test clears the autorelease pool.
        scene->retain();
    }

    void TearDown() override
    {
        // The world goes first, while the scene and the engine set up by the base class still
        // exist, because its bodies hold references to nodes. The base class is torn down last.
        world.reset();
        scene->release();
        SceneTest::TearDown();
    }

    // A body carrying a new node as user data, the node added to parent.
    b2Body* bodyWithNode(Node* parent, b2Vec2 position, float angle, Node** node)
    {
        b2Body* body = makeBody(*world, b2_dynamicBody, position, angle);
        *node = Node::create();
        parent->addChild(*node);
        // Besides storing the pointer this makes the body hold the node, which a plain write to
        // the user data would not do.
        editor::setBodyNode(body, *node);
        return body;
    }

    std::unique_ptr<box2d::World> world;
    Scene* scene = nullptr;
    // Outlives the world that TearDown deletes, so its list must have dropped the bodies by then.
    PhysicsUtils utils;
};

TEST_F(SyncNodeTest, ANodeInTheSceneTakesPixelsAndClockwiseDegrees)
{
    Node* node = nullptr;
    utils.addB2Body(bodyWithNode(scene, {1.5f, -2.0f}, kPi / 2, &node));
    utils.syncNode();
    EXPECT_FLOAT_EQ(node->getPosition().x, 48.0f);
    EXPECT_FLOAT_EQ(node->getPosition().y, -64.0f);
    // Box2D angles are counter-clockwise radians, node rotations clockwise degrees, so a quarter
    // turn changes sign.
    EXPECT_NEAR(node->getRotation(), -90.0f, 1e-4);
}

TEST_F(SyncNodeTest, AParentBelowTheSceneConvertsPositionAndRotation)
{
    Node* parent = Node::create();
    parent->setPosition(100.0f, 0.0f);
    parent->setRotation(30.0f);
    scene->addChild(parent);
    Node* node = nullptr;
    utils.addB2Body(bodyWithNode(parent, {1.5f, -2.0f}, kPi / 2, &node));
    utils.syncNode();
    // Node rotation is clockwise: the parent's frame is the scene's turned 30 degrees clockwise, so a
    // scene offset is turned 30 degrees counter-clockwise into it.
    const float dx = 48.0f - 100.0f;
    const float dy = -64.0f;
    const float c = std::cos(kPi / 6);
    const float s = std::sin(kPi / 6);
    // With dx = -52 and dy = -64 the node lands near (-13.0, -81.4) in the parent's frame.
    EXPECT_NEAR(node->getPosition().x, dx * c - dy * s, 1e-3);
    EXPECT_NEAR(node->getPosition().y, dx * s + dy * c, 1e-3);
    // The body's -90 degrees less the parent's 30.
    EXPECT_NEAR(node->getRotation(), -120.0f, 1e-4);
    // Back through the parent's transform the node lands where the body is.
    const Vec2 world = parent->convertToWorldSpace(node->getPosition());
    EXPECT_NEAR(world.x, 48.0f, 1e-3);
    EXPECT_NEAR(world.y, -64.0f, 1e-3);
}

TEST_F(SyncNodeTest, AnchoredParentsUseTheirAnchorPoint)
{
    Node* parent = Node::create();
    parent->setContentSize(Size(40.0f, 20.0f));
    parent->setAnchorPoint(Vec2(0.5f, 0.5f));
    parent->setPosition(10.0f, 10.0f);
    scene->addChild(parent);
    Node* node = nullptr;
    utils.addB2Body(bodyWithNode(parent, {1.0f, 1.0f}, 0.0f, &node));
    utils.syncNode();
    // The parent's anchor point is (20, 10) inside it and lies at (10, 10) in the scene. The body
    // at (32, 32) is therefore (42, 32) from the parent's lower left corner, and (22, 22) from the
    // anchor point, which is what counts here.
    EXPECT_TRUE(node->getPosition().equals(parent->convertToNodeSpaceAR(Vec2(32.0f, 32.0f))));
    EXPECT_TRUE(node->getPosition().equals(Vec2(22.0f, 22.0f)));

    // Now the parent's lower left corner, not its anchor point, lies at (10, 10), and the position
    // is measured from that corner: 32 - 10 = 22 again. Subtracting the anchor point here as well
    // would give (2, 12).
    parent->setIgnoreAnchorPointForPosition(true);
    utils.syncNode();
    EXPECT_TRUE(node->getPosition().equals(Vec2(22.0f, 22.0f)));
}

TEST_F(SyncNodeTest, NestedParentsSubtractEveryRotationButTheScenes)
{
    scene->setRotation(45.0f); // the top of the tree is never subtracted
    Node* outer = Node::create();
    outer->setRotation(10.0f);
    scene->addChild(outer);
    Node* inner = Node::create();
    inner->setRotation(20.0f);
    outer->addChild(inner);
    Node* node = nullptr;
    utils.addB2Body(bodyWithNode(inner, {0.0f, 0.0f}, 0.0f, &node));
    utils.syncNode();
    // The body's angle is 0, so what remains is -(10 + 20). Had the scene's 45 degrees counted, it
    // would be -75.
    EXPECT_NEAR(node->getRotation(), -30.0f, 1e-4);
}

TEST_F(SyncNodeTest, TheListKeepsDuplicatesAndRemovesOneEntryAtATime)
{
    Node* node = nullptr;
    b2Body* body = bodyWithNode(scene, {1.0f, 2.0f}, 0.0f, &node);
    utils.addB2Body(body);
    utils.addB2Body(body);
    utils.syncNode();
    EXPECT_TRUE(node->getPosition().equals(Vec2(32.0f, 64.0f)));
    utils.removeB2Body(body);
    EXPECT_EQ(utils.getBodies(), std::vector<b2Body*>{body});
    // Removing null is allowed and leaves the list as it is.
    utils.removeB2Body(nullptr);
    EXPECT_EQ(utils.getBodies().size(), 1u);
}

TEST_F(SyncNodeTest, DestroyedBodiesLeaveEveryList)
{
    Node* node = nullptr;
    b2Body* body = bodyWithNode(scene, {1.0f, 2.0f}, 0.0f, &node);
    b2Body* other = bodyWithNode(scene, {3.0f, 2.0f}, 0.0f, &node);
    PhysicsUtils second;
    utils.addB2Body(body);
    utils.addB2Body(other);
    // A second entry for the same body: its destruction must take out both, where removeB2Body
    // takes out one.
    utils.addB2Body(body);
    second.addB2Body(body);
    world->DestroyBody(body);
    EXPECT_EQ(utils.getBodies(), std::vector<b2Body*>{other});
    EXPECT_TRUE(second.getBodies().empty());
    // A freed body still on the list would be read here.
    utils.syncNode();

    // Bodies that go with their world leave too.
    world.reset();
    EXPECT_TRUE(utils.getBodies().empty());
    utils.syncNode();
}

// A node that tells when it is deleted.
class WatchedNode : public Node {
public:
    // The flag is written from the destructor, so it must outlive the node.
    explicit WatchedNode(bool* deleted) : _deleted(deleted) {}
    ~WatchedNode() override { *_deleted = true; }

private:
    bool* _deleted;
};

TEST_F(SyncNodeTest, ABodyHoldsItsNodeUntilItsUserDataChangesOrItIsFreed)
{
    using WorldPtr = std::unique_ptr<box2d::World>;
    // Ways in which a body must give up its node. The world is passed by reference so that a case
    // can delete it.
    const struct {
        const char* name;
        std::function<void(WorldPtr&, b2Body*)> letGo;
    } cases[] = {
        {"other user data", [](WorldPtr&, b2Body* body) { editor::setBodyUserData(body, nullptr); }},
        {"another node", [](WorldPtr&, b2Body* body) { editor::setBodyNode(body, Node::create()); }},
        {"body destroyed", [](WorldPtr& w, b2Body* body) { w->DestroyBody(body); }},
        {"world deleted", [](WorldPtr& w, b2Body*) { w.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case that deletes the world leaves none behind, so any case placed after it needs a
        // new one.
        if (!world) {
            world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
        }
        bool deleted = false;
        auto* node = new WatchedNode(&deleted);
        // Hands the creating reference to the pool. The node has no parent, so once the pool is
        // cleared below, the body's reference is the only one that keeps it alive.
        node->autorelease();
        b2Body* body = makeBody(*world, b2_dynamicBody, {1.0f, 2.0f});
        editor::setBodyNode(body, node);
        utils.addB2Body(body);
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        ASSERT_FALSE(deleted);
        utils.syncNode();
        EXPECT_TRUE(node->getPosition().equals(Vec2(32.0f, 64.0f)));
        EXPECT_EQ(editor::bodyNode(body), node);
        c.letGo(world, body);
        // Letting go may leave references in the pool, so it is cleared again before the node is
        // expected to be gone. From here on body may point to freed memory and must not be used.
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_TRUE(deleted);
        // After the first two cases the body is still on the list, once without a node and once
        // with another one; the sync must cope with both and never reach the deleted node.
        utils.syncNode();
    }
}

TEST_F(SyncNodeTest, BodiesWithoutANodeAreSkipped)
{
    b2Body* body = makeBody(*world, b2_dynamicBody, {1.0f, 1.0f});
    utils.addB2Body(body);
    utils.syncNode();
    // Skipped means only that no node is moved; the body stays on the list.
    EXPECT_EQ(utils.getBodies().size(), 1u);
}

// Manifold wrappers over a box resting on the ground.
class ManifoldWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
        b2Body* ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        addBox(ground, 10.0f, 0.5f);
        first = makeBody(*world, b2_dynamicBody, {-3.0f, 1.0f});
        addBox(first, 0.5f, 0.5f);
        second = makeBody(*world, b2_dynamicBody, {3.0f, 1.0f});
        addCircle(second, 0.5f);
        // Both bodies start in their resting places, with the undersides on the ground's top at y
        // = 0.5. Contacts and their impulses come into being only through stepping.
        for (int i = 0; i < 30; ++i) {
            world->Step(kStep, 8, 3);
        }
    }

    // The body must have a contact, since the list head is dereferenced unchecked. The two bodies
    // stand 6 m apart, so the one contact found is with the ground.
    b2Contact* contactOf(b2Body* body) const { return body->GetContactList()->contact; }

    std::unique_ptr<box2d::World> world;
    b2Body* first = nullptr;
    b2Body* second = nullptr;
};

TEST_F(ManifoldWrapperTest, TheWorldManifoldIsInPixelsWithAUnitNormal)
{
    editor::PhysicsWorldManifoldWrapper* wrapper = PhysicsUtils::getContactWorldManifoldWrapper(contactOf(first));
    ASSERT_EQ(wrapper->getCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The box's bottom corners at x = -3 +- 0.5 on the ground's top, y = 0.5 metres.
        EXPECT_NEAR(std::fabs(wrapper->getX(i) + 96.0f), 16.0f, 0.5f);
        EXPECT_NEAR(wrapper->getY(i), 16.0f, 0.5f);
        EXPECT_NEAR(wrapper->getSeparation(i), 0.0f, 0.5f);
    }
    // The normal points from fixture A to fixture B, and their order is left to Box2D, so only its
    // size is checked.
    EXPECT_NEAR(std::fabs(wrapper->getNormalY()), 1.0f, 1e-4);
    EXPECT_NEAR(wrapper->getNormalX(), 0.0f, 1e-4);
    // An index beyond the count gives 0 instead of reading past the points.
    EXPECT_EQ(wrapper->getX(5), 0.0f);
}

TEST_F(ManifoldWrapperTest, TheWrappersAreSharedAndShowTheLatestContact)
{
    auto* a = PhysicsUtils::getContactWorldManifoldWrapper(contactOf(first));
    auto* b = PhysicsUtils::getContactWorldManifoldWrapper(contactOf(second));
    // The second call rebinds the same object, so what a showed of the box is gone. A caller that
    // needs two contacts at once must copy the values of the first.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getCount(), 1) << "the circle touches at one point";
    EXPECT_NEAR(a->getX(0), 96.0f, 0.5f);

    auto* m = PhysicsUtils::getContactManifoldWrapper(contactOf(first));
    EXPECT_EQ(m, PhysicsUtils::getContactManifoldWrapper(contactOf(first)));
    const b2Manifold* manifold = contactOf(first)->GetManifold();
    ASSERT_EQ(m->getCount(), 2);
    EXPECT_EQ(m->getType(), static_cast<int>(manifold->type));
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(m->getX(i), manifold->points[i].localPoint.x * 32.0f);
        EXPECT_FLOAT_EQ(m->getY(i), manifold->points[i].localPoint.y * 32.0f);
        // The normal impulse is scaled by 32 like a length, while the tangent impulse below is
        // passed on unscaled.
        EXPECT_FLOAT_EQ(m->getNormalImpulse(i), manifold->points[i].normalImpulse * 32.0f);
        EXPECT_FLOAT_EQ(m->getTangentImpulse(i), manifold->points[i].tangentImpulse);
        EXPECT_GT(m->getNormalImpulse(i), 0.0f);
    }
    // A direction, so it isn't scaled, unlike the local point.
    EXPECT_FLOAT_EQ(m->getLocalNormalY(), manifold->localNormal.y);
    EXPECT_FLOAT_EQ(m->getLocalPointX(), manifold->localPoint.x * 32.0f);
    EXPECT_FLOAT_EQ(m->getLocalPointY(), manifold->localPoint.y * 32.0f);
}

TEST_F(ManifoldWrapperTest, AFreedContactLeavesTheWrappersUnbound)
{
    auto* w = PhysicsUtils::getContactWorldManifoldWrapper(contactOf(first));
    auto* m = PhysicsUtils::getContactManifoldWrapper(contactOf(first));
    // Destroying a body destroys its contacts, here the one both wrappers are bound to. The
    // wrappers themselves live on and must answer with zeros.
    world->DestroyBody(first);
    EXPECT_EQ(w->getCount(), 0);
    EXPECT_EQ(m->getCount(), 0);
    EXPECT_EQ(m->getX(0), 0.0f);
}

TEST_F(ManifoldWrapperTest, DeletingTheWorldLeavesNoViewIntoIt)
{
    auto* w = PhysicsUtils::getContactWorldManifoldWrapper(contactOf(first));
    // Bound to another contact than w, so deleting the world has to unbind the wrappers from two
    // different contacts.
    auto* m = PhysicsUtils::getContactManifoldWrapper(contactOf(second));
    world.reset();
    EXPECT_EQ(w->contact, nullptr);
    EXPECT_EQ(m->contact, nullptr);
    EXPECT_EQ(w->getCount(), 0);
    EXPECT_EQ(m->getCount(), 0);
}

} // namespace
} // namespace qf::test
