#include "PhysicsTestSupport.h"
#include "ScriptFixture.h"

#include "editor-support/box2d/BodyOperations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A dynamic body whose fixtures give it no mass weighs 1 kg, as in Box2D 2.3, wherever its mass is
// read: from script, and from a contact's end that SetType reports while Box2D works the mass out
// (MassReferenceTableTest holds the bodies against 2.3's own numbers).

namespace qf::test {
namespace {

class UnitMassScript : public Box2DScriptTest {};

TEST_F(UnitMassScript, ABodyWithoutMassWeighsOneKilogramFallsAndTakesImpulses)
{
    const struct {
        const char* what;
        const char* fixture; // made on body b
    } rows[] = {
        {"no fixture", ""},
        {"a box of density 0", "b.CreateFixture(fixtureDef(box(0.5, 0.5), {density: 0}));"},
        {"a circle of radius 0", "b.CreateFixture(fixtureDef(circle(0)));"},
        {"a sensor of density 0", "b.CreateFixture(fixtureDef(box(0.5, 0.5), {density: 0, isSensor: true}));"},
        {"an edge", "var e = new b2.EdgeShape(); e.Set({x: -0.5, y: 0}, {x: 0.5, y: 0}); b.CreateFixture(fixtureDef(e));"},
        {"a box whose density is set to 0 and the mass reset",
         "b.CreateFixture(fixtureDef(box(0.5, 0.5), {density: 3})).SetDensity(0); b.ResetMassData();"},
        {"a static body made dynamic", "b.SetType(0); b.CreateFixture(fixtureDef(box(0.5, 0.5), {density: 0})); b.SetType(2);"},
        {"its last fixture with a mass destroyed", "b.DestroyFixture(b.CreateFixture(fixtureDef(box(0.5, 0.5))));"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        eval(std::string("world = new b2.World({x: 0, y: -10}); var b = world.CreateBody(bodyDef(2, 0, 10));") +
             row.fixture);
        EXPECT_EQ(json("[b.GetMass(), b.GetInertia(), b.GetLocalCenter(), b.GetWorldCenter()]"),
                  "[1,0,{\"x\":0,\"y\":0},{\"x\":0,\"y\":10}]");
        // Box2D 2.3's numbers: 60 steps of falling, then an impulse of 3 N·s to the right.
        eval("step(60); b.ApplyLinearImpulse({x: 3, y: 0}, b.GetWorldCenter(), true);");
        EXPECT_NEAR(eval("b.GetPosition().y").toNumber(), 4.91667, 1e-3);
        EXPECT_NEAR(eval("b.GetLinearVelocity().x").toNumber(), 3.0, 1e-6);
        eval("world = undefined;");
        collectAndDrain();
    }
}

// Ends the contact's report with what a listener in a game might do: read the mass and push.
class PushAtEnd : public b2ContactListener {
public:
    explicit PushAtEnd(b2Body* body) : _body(body) {}
    void EndContact(b2Contact*) override
    {
        massesSeen.push_back(_body->GetMass());
        _body->ApplyLinearImpulse({2.0f, 0.0f}, _body->GetWorldCenter(), true);
    }
    std::vector<float> massesSeen;

private:
    b2Body* _body;
};

TEST(UnitMass, AContactsEndThatSetTypeReportsSeesTheBodyWeighOneKilogram)
{
    box2d::World world({0.0f, -10.0f});
    b2Body* shelf = makeBody(world, b2_staticBody, {0.0f, 0.0f});
    addBox(shelf, 2.0f, 0.5f, 0.0f);
    b2Body* box = makeBody(world, b2_dynamicBody, {0.0f, 1.0f});
    addBox(box, 0.5f, 0.5f);
    PushAtEnd listener(shelf);
    world.SetContactListener(&listener);
    for (int i = 0; i < 30; ++i) {
        world.Step(kStep, 8, 3);
    }
    ASSERT_TRUE(box2d::setType(shelf, b2_dynamicBody));
    ASSERT_EQ(listener.massesSeen.size(), 1u);
    EXPECT_EQ(listener.massesSeen[0], 1.0f);
    EXPECT_FLOAT_EQ(shelf->GetLinearVelocity().x, 2.0f);
    EXPECT_EQ(world.GetContactListener(), &listener);
}

TEST(UnitMass, MassDataOfNoMassIsOneKilogramAndItsInertiaMustLeaveSomeAboutTheCentre)
{
    NoticeRecorder recorder;
    box2d::World world({0.0f, -10.0f});
    b2Body* body = makeBody(world, b2_dynamicBody, {0.0f, 1.0f});
    b2MassData taken{0.0f, {0.5f, 0.0f}, 2.0f};
    ASSERT_TRUE(box2d::setMassData(body, &taken));
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(body->GetInertia(), 2.0f);
    // 1 kg whose centre is 1 m off the origin has an inertia about the origin of more than 1.
    b2MassData refused{0.0f, {1.0f, 0.0f}, 0.5f};
    EXPECT_FALSE(box2d::setMassData(body, &refused));
    ASSERT_EQ(recorder.logLines.size(), 1u);
    EXPECT_EQ(recorder.logLines[0],
              "Box2D: SetMassData refused: the inertia 0.5 about the origin leaves none about the centre (1, 0) for "
              "a mass of 1");
    EXPECT_FLOAT_EQ(body->GetInertia(), 2.0f);
}

} // namespace
} // namespace qf::test
