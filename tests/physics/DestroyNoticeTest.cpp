/*
 * Pins down which notices are sent, and in what order, when bodies, joints, fixtures, contacts and
 * whole worlds are destroyed. EventLog writes contact ends, goodbyes, destroy notices and world
 * releases into one list, and the fixture builds a small world whose objects touch and are
 * jointed. A test typically sets up, clears the log, destroys something and compares the list. In
 * the entries 0 is a contact, 5 a fixture, 6 a joint and 7 a body, while shapes have their own
 * type plus one. The callbacks are global, so one log at a time can be in use.
 */
#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/JointCompat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace qf::test {
namespace {

using box2d::World;

// Contact events and notices in one log, so that their order can be checked together.
class EventLog : public b2ContactListener, public b2DestructionListener {
public:
    // The callbacks are lambdas without captures and reach the log through current(), which is
    // therefore set before they are installed.
    EventLog()
    {
        current() = this;
        b2SetObjectDestroyCallback([](void* object, b2ObjectType type, const char* name) {
            current()->events.push_back("notice " + std::to_string(type));
            // Kept for comparing addresses only: the object is freed after its notice, so a test
            // must not read through these pointers later.
            current()->objects.push_back(object);
            current()->typeNames.emplace_back(name);
            if (current()->onNotice) {
                // Runs inside the notice, while the object can still be read.
                current()->onNotice(object, type);
            }
        });
        // Releases go into events alone, so objects and typeNames have one entry per notice and
        // their indexes do not match those of events.
        box2d::setWorldReleaseCallback([](void* /*object*/, b2ObjectType type, const char* /*name*/) {
            current()->events.push_back("release " + std::to_string(type));
        });
    }
    ~EventLog() override
    {
        // The callbacks are removed before the pointer is cleared, because they use it without a
        // check.
        b2SetObjectDestroyCallback(nullptr);
        box2d::setWorldReleaseCallback(nullptr);
        current() = nullptr;
    }

    void EndContact(b2Contact* /*contact*/) override { events.push_back("end"); }
    void SayGoodbye(b2Joint* /*joint*/) override { events.push_back("goodbye joint"); }
    void SayGoodbye(b2Fixture* /*fixture*/) override { events.push_back("goodbye fixture"); }

    std::vector<std::string> events;
    std::vector<void*> objects;
    std::vector<std::string> typeNames;
    std::function<void(void*, b2ObjectType)> onNotice;

private:
    // Returns a reference to the static pointer, so the constructor and destructor can assign
    // through it.
    static EventLog*& current()
    {
        static EventLog* log = nullptr;
        return log;
    }
};

// A circle has type 0 and gives "notice 1"; a polygon has type 2 and gives "notice 3".
std::string shapeNotice(const b2Fixture* fixture)
{
    return "notice " + std::to_string(fixture->GetType() + 1);
}

class DestroyNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = std::make_unique<World>(b2Vec2(0.0f, -10.0f));
        world->SetContactListener(&log);
        ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        addBox(ground, 10.0f, 0.5f);
    }

    // A dynamic body resting on the ground with a box (touching) and a small circle above it
    // (not touching), jointed to a second body far away.
    b2Body* restingBodyWithJoint()
    {
        // The box reaches down to 1.0 - 0.5 = 0.5, the ground's top, while the circle's lowest
        // point is 1.0 + 0.3 - 0.2 = 1.1 and stays clear of it.
        b2Body* body = makeBody(*world, b2_dynamicBody, {0.0f, 1.0f});
        addBox(body, 0.5f, 0.5f);
        addCircle(body, 0.2f, 1.0f, {0.0f, 0.3f});
        b2Body* other = makeBody(*world, b2_dynamicBody, {5.0f, 5.0f});
        addBox(other, 0.5f, 0.5f);
        b2RevoluteJointDef joint;
        joint.Initialize(body, other, {2.0f, 3.0f});
        revolute = world->CreateJoint(&joint);
        // Contacts are made and updated by a step; without this one the body would have none to
        // end.
        world->Step(kStep, 8, 3);
        return body;
    }

    // Declared before the world so that it is destroyed after it: deleting the world still sends
    // notices and may call the listener.
    EventLog log;
    std::unique_ptr<World> world;
    b2Body* ground = nullptr;
    b2Joint* revolute = nullptr;
};

TEST_F(DestroyNoticeTest, DestroyBodyAnnouncesJointsContactsFixturesThenTheBody)
{
    b2Body* body = restingBodyWithJoint();
    ASSERT_NE(body->GetContactList(), nullptr);
    ASSERT_TRUE(body->GetContactList()->contact->IsTouching());
    ASSERT_EQ(body->GetContactList()->next, nullptr) << "only the box touches the ground";
    // The shape types are read and the expected list is built now, because both fixtures are gone
    // once the body is destroyed.
    const b2Fixture* first = body->GetFixtureList();
    const b2Fixture* second = first->GetNext();
    const std::vector<std::string> expected = {
        "notice 6",
        "end",
        "notice 0",
        shapeNotice(first),
        "notice 5",
        shapeNotice(second),
        "notice 5",
        "notice 7",
    };
    log.events.clear();
    world->DestroyBody(body);
    EXPECT_EQ(log.events, expected);
    // Joint and contact names are the compiler's type names, with the length in front:
    // "b2RevoluteJoint" has 15 letters. Shapes and fixtures are announced under plain names.
    EXPECT_EQ(log.typeNames.front(), "15b2RevoluteJoint");
    EXPECT_EQ(log.objects.back(), body);
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_EQ(world->GetJointCount(), 0);
}

// Each notice casts the pointer by its type and reads something from the object, so a notice sent
// after the object was taken apart would show up as a "?" entry. The body is the exception: its
// fixture list must already be empty when it is announced.
TEST_F(DestroyNoticeTest, ObjectsCanBeReadDuringTheirNotice)
{
    b2Body* body = restingBodyWithJoint();
    std::vector<std::string> reads;
    log.onNotice = [&](void* object, b2ObjectType type) {
        switch (type) {
        case b2ObjectType_joint:
            reads.push_back(static_cast<b2Joint*>(object)->GetBodyA() == body ? "joint body" : "joint ?");
            break;
        case b2ObjectType_contact:
            // Either fixture of the contact may be the ground's, so both are tried.
            reads.push_back(static_cast<b2Contact*>(object)->GetFixtureA()->GetBody() == ground ||
                                    static_cast<b2Contact*>(object)->GetFixtureB()->GetBody() == ground
                                ? "contact ground"
                                : "contact ?");
            break;
        case b2ObjectType_fixture:
            reads.push_back(static_cast<b2Fixture*>(object)->GetBody() == body ? "fixture body" : "fixture ?");
            break;
        case b2ObjectType_body:
            reads.push_back(static_cast<b2Body*>(object)->GetFixtureList() == nullptr ? "body bare" : "body ?");
            break;
        default:
            // The remaining types are shapes; a circle and a polygon have one child each.
            reads.push_back(static_cast<b2Shape*>(object)->GetChildCount() == 1 ? "shape" : "shape ?");
        }
    };
    world->DestroyBody(body);
    // The function holds references to locals of this test, and the world's deletion in the
    // fixture sends more notices after they are gone.
    log.onNotice = nullptr;
    const std::vector<std::string> expected = {"joint body", "contact ground", "shape", "fixture body",
                                               "shape",      "fixture body",   "body bare"};
    EXPECT_EQ(reads, expected);
}

TEST_F(DestroyNoticeTest, DestroyJointAnnouncesTheJointUnderItsTypeName)
{
    restingBodyWithJoint();
    log.events.clear();
    world->DestroyJoint(revolute);
    EXPECT_EQ(log.events, std::vector<std::string>{"notice 6"});
    EXPECT_EQ(log.objects.back(), revolute);
    EXPECT_EQ(log.typeNames.back(), "15b2RevoluteJoint");
}

TEST_F(DestroyNoticeTest, DestroyFixtureAnnouncesItsContactsThenShapeAndFixture)
{
    b2Body* body = restingBodyWithJoint();
    // Chosen by type, so that the test does not depend on the order of the fixture list.
    b2Fixture* box = body->GetFixtureList()->GetType() == b2Shape::e_polygon ? body->GetFixtureList()
                                                                              : body->GetFixtureList()->GetNext();
    log.events.clear();
    box2d::destroyFixture(body, box);
    EXPECT_EQ(log.events, (std::vector<std::string>{"end", "notice 0", "notice 3", "notice 5"}));
    // Only events was cleared above. Index 0 is still the contact, because nothing was announced
    // before the fixture was destroyed.
    EXPECT_EQ(log.typeNames[0], "16b2PolygonContact");
    EXPECT_EQ(log.typeNames[1], "b2PolygonShape");
    EXPECT_EQ(log.typeNames[2], "b2Fixture");
    EXPECT_EQ(body->GetFixtureList()->GetType(), b2Shape::e_circle);
}

// Creating a fixture copies the shape. The notice must carry the address of that copy, and the
// circle on the stack must be left as it was.
TEST_F(DestroyNoticeTest, TheShapeAnnouncedIsTheFixturesCopyNotTheDefinitions)
{
    b2Body* body = makeBody(*world, b2_dynamicBody, {0.0f, 5.0f});
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2Fixture* fixture = box2d::createFixture(body, &circle, 1.0f);
    const b2Shape* copy = fixture->GetShape();
    ASSERT_NE(copy, &circle);
    log.objects.clear();
    box2d::destroyFixture(body, fixture);
    EXPECT_EQ(log.objects, (std::vector<void*>{const_cast<b2Shape*>(copy), fixture}));
    EXPECT_EQ(log.typeNames.back(), "b2Fixture");
    EXPECT_EQ(circle.m_radius, 0.5f);
}

TEST_F(DestroyNoticeTest, ChangingTypeOrDeactivatingFreesContactsWithTheirNotices)
{
    b2Body* body = restingBodyWithJoint();
    log.events.clear();
    ASSERT_TRUE(box2d::setType(body, b2_staticBody));
    EXPECT_EQ(log.events, (std::vector<std::string>{"end", "notice 0"}));
    ASSERT_TRUE(box2d::setType(body, b2_dynamicBody));
    // The contact was freed by the change to static, so a step is needed to make a new one before
    // the body is switched off.
    world->Step(kStep, 8, 3);
    log.events.clear();
    ASSERT_TRUE(box2d::setActive(body, false));
    EXPECT_EQ(log.events, (std::vector<std::string>{"end", "notice 0"}));
}

// The end comes when the shapes stop touching, but the contact lives on until the enlarged boxes
// around them no longer overlap. The log is therefore split by step, and the step of each event is
// compared.
TEST_F(DestroyNoticeTest, AContactThatSeparatesEndsFirstAndIsAnnouncedWhenItsBoxesPart)
{
    b2Body* body = restingBodyWithJoint();
    // Without the joint the body can fly up freely, not held back by the second body.
    world->DestroyJoint(revolute);
    body->SetLinearVelocity({0.0f, 20.0f});
    log.events.clear();
    std::vector<std::vector<std::string>> perStep;
    for (int i = 0; i < 30; ++i) {
        world->Step(kStep, 8, 3);
        perStep.push_back(log.events);
        log.events.clear();
    }
    int endStep = -1;
    int noticeStep = -1;
    for (int i = 0; i < static_cast<int>(perStep.size()); ++i) {
        for (const std::string& event : perStep[i]) {
            if (event == "end") {
                // Still -1 means that this is the first one, so a repeated end or notice fails.
                EXPECT_EQ(endStep, -1);
                endStep = i;
            }
            if (event == "notice 0") {
                EXPECT_EQ(noticeStep, -1);
                noticeStep = i;
            }
        }
    }
    ASSERT_GE(endStep, 0);
    ASSERT_GE(noticeStep, 0);
    EXPECT_LT(endStep, noticeStep) << "the contact stops touching before its enlarged boxes part";
    EXPECT_EQ(perStep[noticeStep], std::vector<std::string>{"notice 0"});
}

TEST_F(DestroyNoticeTest, DeletingAWorldAnnouncesShapesAndFixturesOnlyThenReleasesTheRest)
{
    restingBodyWithJoint();
    const int contacts = world->GetContactCount();
    ASSERT_GE(contacts, 1);
    log.events.clear();
    // Taken off so that the deletion adds no "end" entries, which the sorting below would count as
    // releases.
    world->SetContactListener(nullptr);
    world.reset();
    // Ground 1 fixture, resting body 2, far body 1: shape then fixture each.
    std::vector<std::string> notices;
    std::vector<std::string> releases;
    // True when the text starts with "notice"; everything else is put with the releases, so a
    // stray event makes that comparison fail.
    for (const std::string& event : log.events) {
        (event.rfind("notice", 0) == 0 ? notices : releases).push_back(event);
    }
    // Four fixtures with a shape and a fixture notice each make 8. The pairs are then checked for
    // order: the even entry is the shape, the odd one the fixture.
    ASSERT_EQ(notices.size(), 8u);
    for (size_t i = 0; i < notices.size(); i += 2) {
        EXPECT_NE(notices[i], "notice 5");
        EXPECT_EQ(notices[i + 1], "notice 5");
    }
    // The contacts come first, then the one joint, then the three bodies: ground, resting and far.
    std::vector<std::string> expectedReleases(static_cast<size_t>(contacts), "release 0");
    expectedReleases.push_back("release 6");
    expectedReleases.insert(expectedReleases.end(), 3, "release 7");
    EXPECT_EQ(releases, expectedReleases);
    EXPECT_EQ(log.events.back(), "release 7") << "releases come after every notice";
}

TEST_F(DestroyNoticeTest, WithoutCallbacksEverythingStillWorks)
{
    b2SetObjectDestroyCallback(nullptr);
    box2d::setWorldReleaseCallback(nullptr);
    b2Body* body = restingBodyWithJoint();
    box2d::destroyFixture(body, body->GetFixtureList());
    world->DestroyJoint(revolute);
    world->DestroyBody(body);
    world->Step(kStep, 8, 3);
    EXPECT_EQ(world->GetBodyCount(), 2);
    // The contact listener is still set, so one end may be logged even though the notices are off.
    EXPECT_TRUE(log.events.empty() || log.events == std::vector<std::string>{"end"});
}

// The listener hears of joints and fixtures just before their notices. It has no call for contacts
// or bodies, so those appear as notices alone.
TEST_F(DestroyNoticeTest, TheCallersDestructionListenerIsToldFirst)
{
    b2Body* body = restingBodyWithJoint();
    world->SetDestructionListener(&log);
    const b2Fixture* first = body->GetFixtureList();
    const b2Fixture* second = first->GetNext();
    const std::vector<std::string> expected = {"goodbye joint",    "notice 6",          "end",      "notice 0",
                                               "goodbye fixture",  shapeNotice(first),  "notice 5", "goodbye fixture",
                                               shapeNotice(second), "notice 5",         "notice 7"};
    log.events.clear();
    world->DestroyBody(body);
    EXPECT_EQ(log.events, expected);
}

TEST_F(DestroyNoticeTest, BypassingTheLayerStillAnnouncesJointsAndFixtures)
{
    b2Body* body = restingBodyWithJoint();
    log.events.clear();
    // The cast picks the base class's DestroyBody. Only the first entry and the counts are
    // checked, so the order of the rest is left open on this path.
    static_cast<b2World*>(world.get())->DestroyBody(body);
    EXPECT_EQ(log.events.front(), "notice 6");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "notice 5"), 2);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "notice 0"), 1);
}

// A gear joint refers to two other joints, so it must go before either of them. The first half
// destroys one of these directly, and the second half loses the other along with its body.
TEST_F(DestroyNoticeTest, DestroyingAJointFirstDestroysTheGearJointsThatCoupleIt)
{
    b2Body* wheelA = makeBody(*world, b2_dynamicBody, {-3.0f, 5.0f});
    addCircle(wheelA, 0.5f);
    b2Body* wheelB = makeBody(*world, b2_dynamicBody, {3.0f, 5.0f});
    addCircle(wheelB, 0.5f);
    b2RevoluteJointDef axle;
    axle.Initialize(ground, wheelA, wheelA->GetPosition());
    b2Joint* axleA = world->CreateJoint(&axle);
    axle.Initialize(ground, wheelB, wheelB->GetPosition());
    b2Joint* axleB = world->CreateJoint(&axle);
    b2GearJointDef gearDef;
    gearDef.bodyA = wheelA;
    gearDef.bodyB = wheelB;
    gearDef.joint1 = axleA;
    gearDef.joint2 = axleB;
    gearDef.ratio = 2.0f;
    b2Joint* gear = world->CreateJoint(&gearDef);
    ASSERT_NE(gear, nullptr);
    world->SetDestructionListener(&log);
    log.events.clear();
    log.objects.clear();

    world->DestroyJoint(axleA);
    // The one goodbye is for the gear, which goes without being asked for; the axle was destroyed
    // by the caller and gets only its notice.
    EXPECT_EQ(log.events, (std::vector<std::string>{"goodbye joint", "notice 6", "notice 6"}));
    EXPECT_EQ(log.objects, (std::vector<void*>{gear, axleA}));
    EXPECT_EQ(log.typeNames.back(), "15b2RevoluteJoint");
    EXPECT_EQ(world->GetJointCount(), 1);
    // These steps would run into the freed axle if the gear had stayed in the world.
    for (int i = 0; i < 30; ++i) {
        world->Step(kStep, 8, 3);
    }

    // The same when the coupled joint goes with its body.
    axle.Initialize(ground, wheelA, wheelA->GetPosition());
    // joint2 still names axleB, which survived the first half, so only the first axle has to be
    // made again.
    gearDef.joint1 = world->CreateJoint(&axle);
    gear = world->CreateJoint(&gearDef);
    log.objects.clear();
    world->DestroyBody(wheelB);
    ASSERT_GE(log.objects.size(), 2u);
    EXPECT_EQ(log.objects[0], gear);
    EXPECT_EQ(log.objects[1], axleB);
    // The joint left over is the new axle of wheelA.
    EXPECT_EQ(world->GetJointCount(), 1);
    world->Step(kStep, 8, 3);
}

TEST_F(DestroyNoticeTest, RopeJointsAreAnnouncedAsRopeJoints)
{
    b2Body* body = makeBody(*world, b2_dynamicBody, {0.0f, 5.0f});
    addCircle(body, 0.25f);
    box2d::RopeJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    // The anchor on the ground is at height 8 and the body at 5, so the distance of 3 is within
    // the rope's length of 4.
    def.localAnchorA.Set(0.0f, 8.0f);
    def.localAnchorB.SetZero();
    def.maxLength = 4.0f;
    b2Joint* rope = world->CreateJoint(&def);
    ASSERT_NE(rope, nullptr);
    log.typeNames.clear();
    world->DestroyJoint(rope);
    // The definition is the layer's own type, yet the joint has to be announced under Box2D's rope
    // joint name.
    EXPECT_EQ(log.typeNames, std::vector<std::string>{"11b2RopeJoint"});
}

} // namespace
} // namespace qf::test
