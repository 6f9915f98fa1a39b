/*
 * Steps small Box2D worlds and compares the motion with textbook results: a free fall, a small
 * pendulum, a stack of boxes and a bouncing ball. Every test gets its own world from the fixture,
 * builds its bodies with the shared helpers and then steps. The fall and the stack are read only
 * after a run of steps; the pendulum and the bounce use a finer step of 1/240 s and look at the
 * body after each one.
 */
#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qf::test {
namespace {

constexpr float kGravity = 9.8f;
constexpr float kPi = 3.14159265358979f;

// Worlds stepped through the layer, checked against the physics they simulate.
class SimulationTest : public ::testing::Test {
protected:
    std::unique_ptr<box2d::World> world = std::make_unique<box2d::World>(b2Vec2(0.0f, -kGravity));

    void steps(int n, float dt = kStep)
    {
        for (int i = 0; i < n; ++i) {
            world->Step(dt, 8, 3);
        }
    }
};

TEST_F(SimulationTest, AFreeFallFollowsHalfGTSquared)
{
    b2Body* ball = makeBody(*world, b2_dynamicBody, {0.0f, 100.0f});
    addCircle(ball, 0.25f);
    // The counts must add up to the 150 steps that t is computed from.
    for (int n : {30, 60, 60}) {
        steps(n);
    }
    const float t = 150 * kStep;
    EXPECT_NEAR(ball->GetLinearVelocity().y, -kGravity * t, 1e-3f);
    // The integrator updates velocity before position: within g dt t of the exact fall.
    EXPECT_NEAR(ball->GetPosition().y, 100.0f - 0.5f * kGravity * t * t, kGravity * kStep * t);
    EXPECT_FLOAT_EQ(ball->GetPosition().x, 0.0f);
}

TEST_F(SimulationTest, APendulumSwingsWithPeriodTwoPiRootLOverG)
{
    b2Body* pivot = makeBody(*world, b2_staticBody, {0.0f, 10.0f});
    const float length = 1.5f;
    // The period formula holds for small swings only. At 5 degrees the true period is about 0.05 %
    // longer, far inside the 1 % allowed below.
    const float amplitude = 5.0f * kPi / 180.0f;
    b2Body* bob = makeBody(*world, b2_dynamicBody,
                           {length * std::sin(amplitude), 10.0f - length * std::cos(amplitude)});
    addCircle(bob, 0.05f, 50.0f); // a small heavy bob: nearly a point mass
    b2RevoluteJointDef joint;
    // Initialize derives the local anchors from where the bodies are now, so the bob must already
    // hang at its starting place.
    joint.Initialize(pivot, bob, pivot->GetPosition());
    ASSERT_NE(world->CreateJoint(&joint), nullptr);

    // Times of the bob's upward crossings of the vertical, interpolated within a step.
    const float dt = 1.0f / 240.0f;
    std::vector<float> crossings;
    float previousX = bob->GetPosition().x;
    // The bob starts on the right, so its first crossing to the right comes after 3/4 of a period
    // and the fifth after 4.75. With a period near 2.46 s that is about 11.7 s, just within the 12
    // s limit.
    for (int i = 1; i <= 240 * 12 && crossings.size() < 5; ++i) {
        world->Step(dt, 8, 3);
        const float x = bob->GetPosition().x;
        if (previousX < 0.0f && x >= 0.0f) {
            // previousX belongs to time (i - 1) * dt. Going from -0.001 to 0.003 gives the
            // fraction 0.25, a crossing a quarter into the step. The divisor can't be zero, as
            // previousX is negative and x is not.
            crossings.push_back((i - 1 + previousX / (previousX - x)) * dt);
        }
        previousX = x;
    }
    ASSERT_EQ(crossings.size(), 5u);
    const float period = (crossings.back() - crossings.front()) / 4.0f;
    const float expected = 2.0f * kPi * std::sqrt(length / kGravity);
    EXPECT_NEAR(period, expected, 0.01f * expected);
    EXPECT_NEAR((bob->GetPosition() - pivot->GetPosition()).Length(), length, 0.005f);
}

TEST_F(SimulationTest, AStackComesToRest)
{
    b2Body* ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
    addBox(ground, 20.0f, 0.5f);
    std::vector<b2Body*> boxes;
    for (int i = 0; i < 6; ++i) {
        // Dropped a little apart so that they fall onto each other.
        b2Body* box = makeBody(*world, b2_dynamicBody, {0.0f, 1.0f + 1.05f * static_cast<float>(i)});
        addBox(box, 0.5f, 0.5f);
        boxes.push_back(box);
    }
    steps(60 * 6);
    std::vector<b2Vec2> settled;
    for (b2Body* box : boxes) {
        settled.push_back(box->GetPosition());
    }
    steps(60);
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        // Each box sits on the one below: one box height up (plus the contact skins, under 3 cm),
        // not slid off, upright, and no longer moving.
        const float below = i == 0 ? 0.5f : settled[i - 1].y + 0.5f;
        // Compares the box's underside with the measured top of the box below, so small gaps don't
        // add up towards the top of the stack.
        EXPECT_GE(settled[i].y - 0.5f, below - 0.01f);
        EXPECT_LE(settled[i].y - 0.5f, below + 0.03f);
        EXPECT_NEAR(settled[i].x, i == 0 ? 0.0f : settled[i - 1].x, 0.02f);
        EXPECT_NEAR(boxes[i]->GetAngle(), 0.0f, 0.01f);
        EXPECT_LT(boxes[i]->GetLinearVelocity().Length(), 0.01f);
        // Catches a slow creep that the speed limit lets through: 0.01 m/s would add up to 1 cm in
        // a second.
        EXPECT_LT((boxes[i]->GetPosition() - settled[i]).Length(), 0.002f) << "still after another second";
    }
}

TEST_F(SimulationTest, ABallBouncesBackToRestitutionSquaredOfItsHeight)
{
    b2Body* ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
    addBox(ground, 20.0f, 0.5f);
    const float radius = 0.25f;
    const float drop = 5.0f; // metres above the resting height
    const float restingY = 0.5f + radius;
    b2Body* ball = makeBody(*world, b2_dynamicBody, {0.0f, restingY + drop});
    b2Fixture* fixture = addCircle(ball, radius);
    for (float restitution : {0.8f, 0.5f}) {
        SCOPED_TRACE(restitution);
        // Box2D mixes the restitution into a contact when the contact is made, so the new value
        // has to be set before the ball lands.
        fixture->SetRestitution(restitution);
        box2d::setTransform(ball, {0.0f, restingY + drop}, 0.0f);
        ball->SetLinearVelocity({0, 0});
        ball->SetAwake(true);
        const float dt = 1.0f / 240.0f;
        bool bounced = false;
        float peak = 0.0f;
        for (int i = 0; i < 240 * 4; ++i) {
            world->Step(dt, 8, 3);
            const float vy = ball->GetLinearVelocity().y;
            // The ball starts at rest and falls, so the first upward velocity marks the bounce.
            if (!bounced && vy > 0.0f) {
                bounced = true;
            }
            if (bounced) {
                peak = std::max(peak, ball->GetPosition().y - restingY);
                if (vy < 0.0f) {
                    break;
                }
            }
        }
        ASSERT_TRUE(bounced);
        // The rebound speed scales with the restitution and the height with the speed squared: 0.8
        // gives 3.2 m, 0.5 gives 1.25 m.
        const float expected = restitution * restitution * drop;
        EXPECT_NEAR(peak, expected, 0.05f * drop);
    }
}

} // namespace
} // namespace qf::test
