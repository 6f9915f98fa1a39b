/*
 * Runs a small world with a listener installed and checks which of Box2D's contact events reach
 * the callbacks set on it. A contact becomes tracked when it begins while a begin callback is set
 * and at least one of its fixtures is registered; from then on it is reported until it ends or is
 * freed. Events are stored in order with their contact pointers, which may outlive the contacts
 * and are then compared or looked up as addresses. Destroying fixtures, bodies or the world must
 * also clean up registrations and tracking. The impulse record is tested on its own, without a
 * world.
 */
#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor/physics/PhysicsContactListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace qf::test {
namespace {

using box2d::World;
using editor::PhysicsContactImpulse;
using editor::PhysicsContactListener;

// A box resting on the ground with a listener that records every reported event.
class ContactListenerTest : public ::testing::Test {
protected:
    // The box's underside starts level with the ground's top at y 0.5, so the contact begins
    // within the first few steps. Called again by hand, this replaces the old world before the old
    // listener, so the listener outlives the world that points at it.
    void SetUp() override
    {
        world = std::make_unique<World>(b2Vec2(0.0f, -10.0f));
        ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        groundFixture = addBox(ground, 10.0f, 0.5f);
        box = makeBody(*world, b2_dynamicBody, {0.0f, 1.0f});
        boxFixture = addBox(box, 0.5f, 0.5f, 2.0f);
        listener = std::make_unique<PhysicsContactListener>();
        world->SetContactListener(listener.get());
    }

    // The world holds a plain pointer to the listener, and by declaration order the listener would
    // be destroyed first; ending the world here keeps the listener alive for any callbacks. A
    // second call, or one after a test has reset the world, does nothing.
    void TearDown() override
    {
        world.reset();
    }

    // The impulses are summed inside the callback because the listener passes the same record each
    // time; read later, it would hold the values of a later call.
    void recordAll()
    {
        listener->setBeginContact([this](b2Contact* contact) { events.push_back({"begin", contact}); });
        listener->setEndContact([this](b2Contact* contact) { events.push_back({"end", contact}); });
        listener->setPreSolve([this](b2Contact* contact) { events.push_back({"pre", contact}); });
        listener->setPostSolve([this](b2Contact* contact, const PhysicsContactImpulse* impulse) {
            events.push_back({"post", contact});
            impulses.push_back(impulse);
            float sum = 0.0f;
            for (int i = 0; i < impulse->getCount(); ++i) {
                sum += impulse->getNormalImpulse(i);
            }
            normalSums.push_back(sum);
        });
    }

    int count(const std::string& kind) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const auto& event) { return event.first == kind; }));
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            world->Step(kStep, 8, 3);
        }
    }

    std::unique_ptr<World> world;
    std::unique_ptr<PhysicsContactListener> listener;
    b2Body* ground = nullptr;
    b2Fixture* groundFixture = nullptr;
    b2Body* box = nullptr;
    b2Fixture* boxFixture = nullptr;
    // Not emptied by SetUp, so a test that calls it repeatedly has to clear the events itself.
    std::vector<std::pair<std::string, b2Contact*>> events;
    std::vector<const PhysicsContactImpulse*> impulses;
    std::vector<float> normalSums;
};

TEST_F(ContactListenerTest, ARegisteredFixtureGetsBeginPreSolvePostSolveAndEnd)
{
    recordAll();
    listener->registerContactFixture(boxFixture);
    steps(60);
    ASSERT_EQ(count("begin"), 1);
    EXPECT_EQ(events.front().first, "begin");
    // A resting body falls asleep after about half a second, some 30 steps, and is then no longer
    // solved. Twenty leaves a margin, and sleeping does not end the contact.
    EXPECT_GE(count("pre"), 20) << "until the box falls asleep";
    EXPECT_EQ(count("pre"), count("post"));
    EXPECT_EQ(count("end"), 0);
    // Resting: the normal impulses per step carry the box's weight, m g dt, in pixel units.
    const float weightImpulse = box->GetMass() * 10.0f * kStep * 32.0f;
    EXPECT_NEAR(normalSums.back(), weightImpulse, 0.05f * weightImpulse);
    // Every post-solve got the listener's one record.
    EXPECT_TRUE(std::all_of(impulses.begin(), impulses.end(), [&](auto* p) { return p == impulses.front(); }));

    // A velocity other than zero wakes the box. At 20 m/s it is still rising after 30 steps, so it
    // cannot land again and add a second begin.
    box->SetLinearVelocity({0.0f, 20.0f});
    steps(30);
    EXPECT_EQ(count("end"), 1);
    EXPECT_EQ(events.back().first, "end");
    EXPECT_FALSE(listener->isTracked(events.back().second));
}

TEST_F(ContactListenerTest, FixturesAndCallbacksDecideWhatIsReported)
{
    // A minimum of 0 pre-solves stands for exactly none; the loop checks that separately, since a
    // count is never below 0.
    struct Case {
        const char* name;
        bool registerBox;
        bool registerGround;
        bool begin;
        int expectedBegins;
        int minimumPreSolves;
    };
    const Case cases[] = {
        {"nothing registered", false, false, true, 0, 0},
        {"registered as one fixture", true, false, true, 1, 10},
        {"registered as the other fixture", false, true, true, 1, 10},
        {"both registered: one begin", true, true, true, 1, 10},
        {"pre-solve without begin tracks nothing", true, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new world and a listener without registrations or callbacks, so the
        // fixture's own set-up and tear-down are run inside the loop.
        SetUp();
        if (c.begin) {
            listener->setBeginContact([this](b2Contact* contact) { events.push_back({"begin", contact}); });
        }
        listener->setPreSolve([this](b2Contact* contact) { events.push_back({"pre", contact}); });
        if (c.registerBox) {
            listener->registerContactFixture(boxFixture);
        }
        if (c.registerGround) {
            listener->registerContactFixture(groundFixture);
        }
        events.clear();
        // Twenty steps end before the box can fall asleep, so a tracked contact is solved often
        // enough to pass the minimum of 10.
        steps(20);
        EXPECT_EQ(count("begin"), c.expectedBegins);
        EXPECT_GE(count("pre"), c.minimumPreSolves);
        if (c.minimumPreSolves == 0) {
            EXPECT_EQ(count("pre"), 0);
        }
        TearDown();
    }
}

// The registry is a list in which a fixture may stand more than once, and each removal takes one
// entry.
TEST_F(ContactListenerTest, RegistrationCountsEntries)
{
    listener->registerContactFixture(boxFixture);
    listener->registerContactFixture(boxFixture);
    listener->unregisterContactFixture(boxFixture);
    EXPECT_EQ(listener->getRegisteredFixtures(), std::vector<b2Fixture*>{boxFixture});
    // Removing a fixture that was not registered leaves the list as it is.
    listener->unregisterContactFixture(groundFixture);
    EXPECT_EQ(listener->getRegisteredFixtures().size(), 1u);

    // Destroying the fixture takes one entry from every live listener.
    PhysicsContactListener second;
    second.registerContactFixture(boxFixture);
    second.registerContactFixture(groundFixture);
    // This brings the first listener back to two entries for the box. Destroying the fixture
    // leaves one of them there, compared by address alone, and none in the second listener.
    listener->registerContactFixture(boxFixture);
    box2d::destroyFixture(box, boxFixture);
    EXPECT_EQ(listener->getRegisteredFixtures(), std::vector<b2Fixture*>{boxFixture});
    EXPECT_EQ(second.getRegisteredFixtures(), std::vector<b2Fixture*>{groundFixture});
}

TEST_F(ContactListenerTest, UnregisteringWhileTouchingKeepsTheContactReported)
{
    recordAll();
    listener->registerContactFixture(boxFixture);
    steps(5);
    listener->unregisterContactFixture(boxFixture);
    // Tracking is decided when the contact begins, so the count must keep growing after the
    // fixture is unregistered, and the end must still arrive.
    const int pre = count("pre");
    steps(5);
    EXPECT_GT(count("pre"), pre);
    box->SetLinearVelocity({0.0f, 20.0f});
    steps(30);
    EXPECT_EQ(count("end"), 1);
}

TEST_F(ContactListenerTest, DestroyingATouchingBodyReportsEndBeforeTheContactIsFreed)
{
    std::vector<std::string> order;
    NoticeRecorder recorder;
    listener->setBeginContact([&](b2Contact*) { order.push_back("begin"); });
    // The callbacks capture locals of this test. That holds because destroying the box frees the
    // only contact, leaving nothing to report when the world is torn down later.
    listener->setEndContact([&](b2Contact* contact) {
        order.push_back("end");
        // Still whole: its fixtures can be read.
        EXPECT_EQ(contact->GetFixtureA()->GetBody()->GetType() == b2_dynamicBody ||
                      contact->GetFixtureB()->GetBody()->GetType() == b2_dynamicBody,
                  true);
        // No notice has been sent yet, which proves that the end callback runs before the one for
        // the freed contact.
        EXPECT_TRUE(recorder.notices.empty());
    });
    listener->registerContactFixture(boxFixture);
    steps(3);
    world->DestroyBody(box);
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "end"}));
    // The contact's notice, kind 0, comes first, ahead of the others that destroying the body
    // sends.
    EXPECT_EQ(recorder.kinds(), (std::vector<int>{0, 3, 5, 7}));
    EXPECT_TRUE(listener->getRegisteredFixtures().empty());
}

TEST_F(ContactListenerTest, AFreedContactIsNoLongerTrackedWithoutAnEndCallback)
{
    listener->setBeginContact([this](b2Contact* contact) { events.push_back({"begin", contact}); });
    listener->registerContactFixture(boxFixture);
    steps(3);
    ASSERT_EQ(count("begin"), 1);
    b2Contact* contact = events.front().second;
    EXPECT_TRUE(listener->isTracked(contact));
    // Far above the ground the bounding boxes no longer overlap, so the next step frees the
    // contact. With no end callback set, tracking must still be dropped.
    box2d::setTransform(box, {0.0f, 50.0f}, 0.0f);
    steps(1);
    EXPECT_FALSE(listener->isTracked(contact));
}

TEST_F(ContactListenerTest, DeletingTheWorldEndsTheTrackingOfItsContacts)
{
    listener->setBeginContact([this](b2Contact* contact) { events.push_back({"begin", contact}); });
    listener->registerContactFixture(boxFixture);
    steps(3);
    ASSERT_EQ(count("begin"), 1);
    ASSERT_TRUE(listener->isTracked(events.front().second));
    world.reset();
    // The contact is gone by now; its old address is merely looked up.
    EXPECT_FALSE(listener->isTracked(events.front().second));
    EXPECT_TRUE(listener->getRegisteredFixtures().empty()) << "the fixture notice took its entry";
}

TEST_F(ContactListenerTest, LiveListenersAreListedInConstructionOrder)
{
    // The fixture's own listener is already in the list, so positions are counted from the size
    // found here.
    const size_t before = PhysicsContactListener::getAllListeners().size();
    auto second = std::make_unique<PhysicsContactListener>();
    auto third = std::make_unique<PhysicsContactListener>();
    // A reference to the live list: it shows the removal below without being fetched again, with
    // the third listener moved up into the second's place.
    auto& all = PhysicsContactListener::getAllListeners();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(all[before], second.get());
    EXPECT_EQ(all[before + 1], third.get());
    second.reset();
    EXPECT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back(), third.get());
}

TEST(ContactImpulseTest, NormalImpulsesArePixelsAndTangentImpulsesAreNot)
{
    b2ContactImpulse source{};
    source.normalImpulses[0] = 0.5f;
    source.tangentImpulses[0] = 0.25f;
    source.normalImpulses[1] = 0.0f;
    source.tangentImpulses[1] = 0.0f;
    source.count = 1;
    PhysicsContactImpulse impulse;
    // Normal impulses are scaled by 32, so 0.5 becomes 16, while the tangent value stays 0.25. A
    // contact has at most two points, so indices 2 and -1 lie outside the record and read as 0.
    impulse.copyFrom(source);
    EXPECT_EQ(impulse.getCount(), 1);
    EXPECT_FLOAT_EQ(impulse.getNormalImpulse(0), 16.0f);
    EXPECT_FLOAT_EQ(impulse.getTangentImpulse(0), 0.25f);
    EXPECT_FLOAT_EQ(impulse.getNormalImpulse(1), 0.0f);
    EXPECT_FLOAT_EQ(impulse.getNormalImpulse(2), 0.0f);
    EXPECT_FLOAT_EQ(impulse.getTangentImpulse(-1), 0.0f);
}

} // namespace
} // namespace qf::test
