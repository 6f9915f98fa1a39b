// What a world calls out to may ask for the world's deletion (script letting go of it, collected):
// the world goes once the outermost call has returned, never under it. A contact listener or drawer
// deleted while a world holds it is not called again.

#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/ChangeQueue.h"
#include "editor-support/box2d/Draw.h"
#include "editor/physics/PhysicsContactListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qf::test {
namespace {

using box2d::World;

// Every way a world calls out; once armed, the first call asks for the world's deletion and the
// world must still be whole for the rest of the running call.
class DeletingCallout : public b2ContactListener,
                        public b2QueryCallback,
                        public b2RayCastCallback,
                        public b2DestructionListener,
                        public box2d::Draw {
public:
    // The pointer may be null for a callout that is never armed, since the world is used only
    // inside the deletion request.
    explicit DeletingCallout(World* world) : _world(world) {}

    void BeginContact(b2Contact*) override { askForDeletion(); }
    void EndContact(b2Contact*) override { askForDeletion(); }
    void PreSolve(b2Contact*, const b2Manifold*) override { askForDeletion(); }
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { askForDeletion(); }
    bool ReportFixture(b2Fixture*) override
    {
        // Returning true, like the 1.0 of the ray cast below, lets the world go on to further
        // fixtures, so it keeps working after its deletion was asked for.
        askForDeletion();
        return true;
    }
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override
    {
        askForDeletion();
        return 1.0f;
    }
    void SayGoodbye(b2Joint*) override { askForDeletion(); }
    void SayGoodbye(b2Fixture*) override { askForDeletion(); }
    void DrawPolygon(const b2Vec2*, int32, const b2Color&) override { askForDeletion(); }
    void DrawSolidPolygon(const b2Vec2*, int32, const b2Color&) override { askForDeletion(); }
    void DrawCircle(const b2Vec2&, float, const b2Color&) override { askForDeletion(); }
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override { askForDeletion(); }
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override { askForDeletion(); }
    void DrawTransform(const b2Transform&) override { askForDeletion(); }
    void ClearDraw() override { askForDeletion(); }

    // Stays false while the box settles, so that early contact reports do not ask for the
    // deletion.
    bool armed = false;
    bool asked = false;
    bool deleted = false;

private:
    // The first call after arming hands over the deletion, and later calls do nothing; a second
    // request would delete the same world twice. The flag is set before the request, so calls made
    // while the world is being deleted are ignored too. The request keeps this pointer, so the
    // callout must outlive the deletion.
    void askForDeletion()
    {
        if (armed && !asked) {
            asked = true;
            box2d::deleteWhenIdle([this] {
                delete _world;
                deleted = true;
            });
            // The request must only be stored at this point, because the world's own call is still
            // running further up the stack.
            EXPECT_FALSE(deleted);
        }
    }

    World* _world;
};

TEST(DeleteWhenIdleTest, AWorldDeletedFromWhatItCallsGoesOnceTheCallHasReturned)
{
    struct Case {
        const char* call;
        std::function<void(World*, b2Body* box, DeletingCallout*)> run;
    };
    const Case cases[] = {
        {"Step (contact reports)",
         [](World* world, b2Body* box, DeletingCallout*) {
             // Pushes the box's lower edge to -0.1, below the ground's top at 0.5, so that the
             // step has an overlap to report.
             box2d::setTransform(box, {0.0f, 0.4f}, 0.0f);
             world->Step(kStep, 8, 3);
         }},
        {"DestroyBody (end report)", [](World* world, b2Body* box, DeletingCallout*) { world->DestroyBody(box); }},
        {"DestroyBody (destruction listener)",
         [](World* world, b2Body* box, DeletingCallout* callout) {
             // The contact listener is taken off because the end of the contact would otherwise
             // ask first, and this case would not test the destruction listener.
             world->SetContactListener(nullptr);
             world->SetDestructionListener(callout);
             world->DestroyBody(box);
         }},
        {"DestroyFixture",
         [](World*, b2Body* box, DeletingCallout*) { box2d::destroyFixture(box, box->GetFixtureList()); }},
        {"SetActive", [](World*, b2Body* box, DeletingCallout*) { box2d::setActive(box, false); }},
        {"SetType", [](World*, b2Body* box, DeletingCallout*) { box2d::setType(box, b2_staticBody); }},
        {"QueryAABB",
         [](World* world, b2Body*, DeletingCallout* callout) {
             b2AABB everywhere;
             everywhere.lowerBound.Set(-100.0f, -100.0f);
             everywhere.upperBound.Set(100.0f, 100.0f);
             world->QueryAABB(callout, everywhere);
         }},
        {"RayCast",
         [](World* world, b2Body*, DeletingCallout* callout) {
             // Starts outside the ground box, which spans -10..10, and passes through its middle,
             // so there is a fixture to report.
             world->RayCast(callout, {-20.0f, 0.0f}, {20.0f, 0.0f});
         }},
        {"DrawDebugData",
         [](World* world, b2Body*, DeletingCallout* callout) {
             // The clear is the first call and makes the request; with the shape bit set the world
             // still has shapes to draw after it.
             callout->SetFlags(b2Draw::e_shapeBit);
             world->SetDebugDraw(callout);
             world->DrawDebugData();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        auto* world = new World(b2Vec2(0.0f, -10.0f));
        addBox(makeBody(*world, b2_staticBody, {0.0f, 0.0f}), 10.0f, 0.5f);
        b2Body* box = makeBody(*world, b2_dynamicBody, {0.0f, 1.0f});
        addBox(box, 0.5f, 0.5f);
        DeletingCallout callout(world);
        world->SetContactListener(&callout);
        // The box starts exactly on the ground's top, 1.0 - 0.5 = 0.5, and these steps give it a
        // contact before the callout is armed.
        for (int i = 0; i < 10; ++i) {
            world->Step(kStep, 8, 3);
        }
        callout.armed = true;
        c.run(world, box, &callout);
        EXPECT_TRUE(callout.asked);
        EXPECT_TRUE(callout.deleted);
        // After a success world and box point to freed memory, so the world is deleted here only
        // if the request was not carried out.
        if (!callout.deleted) {
            delete world;
        }
    }
}

TEST(DeleteWhenIdleTest, AListenerOrDrawerDeletedWhileAWorldHoldsItIsNotCalledAgain)
{
    World world(b2Vec2(0.0f, -10.0f));
    addBox(makeBody(world, b2_staticBody, {0.0f, 0.0f}), 10.0f, 0.5f);
    b2Body* box = makeBody(world, b2_dynamicBody, {0.0f, 3.0f});
    addBox(box, 0.5f, 0.5f);
    auto listener = std::make_unique<editor::PhysicsContactListener>();
    listener->registerContactFixture(box->GetFixtureList());
    int begins = 0;
    listener->setBeginContact([&begins](b2Contact*) { ++begins; });
    // No world is needed: this callout is never armed and serves only as a drawer that can be
    // deleted.
    auto draw = std::make_unique<DeletingCallout>(nullptr);
    draw->SetFlags(b2Draw::e_shapeBit);
    world.SetContactListener(listener.get());
    world.SetDebugDraw(draw.get());
    // Both go while the world still holds them, so the steps and the drawing below would use freed
    // memory if the world kept the pointers.
    listener.reset();
    draw.reset();
    for (int i = 0; i < 120; ++i) {
        world.Step(kStep, 8, 3);
    }
    world.DrawDebugData();
    EXPECT_EQ(begins, 0);
    EXPECT_EQ(world.GetDebugDraw(), nullptr);
    EXPECT_EQ(world.GetContactManager().m_contactListener, nullptr);
    // The box comes to rest near 0.5 + 0.5 = 1.0, so a height below 1.1 proves that it landed and
    // that zero begins is not for want of a contact.
    EXPECT_LT(box->GetPosition().y, 1.1f);
}

} // namespace
} // namespace qf::test
