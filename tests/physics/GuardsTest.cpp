/*
 * Hands the guarded Box2D layer input that the library itself would assert on, and checks that the
 * layer turns it away. A fixture builds a small jointed world, and tables of named lambdas each
 * make one bad call and return whether its result shows the refusal. Most tables go through a
 * shared runner that compares object counts, log lines and notices around the call and then steps
 * the world. The locked-world table needs its calls made from inside a step, so a contact listener
 * runs them instead. The cases of a table share one world, so a case that creates something must
 * remove it again.
 */
#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/JointCompat.h"
#include "editor-support/box2d/ShapeCompat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace qf::test {
namespace {

// NaN compares false with everything, so a guard written as "less than zero" lets it pass. The
// cases using it need a check that asks for a finite number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Every case would trip one of Box2D's assertions (and abort the process) if it reached the library.
// Each must be refused with a log line, leave the world as it was and keep stepping.
class GuardsTest : public ::testing::Test {
public: // the cases below reach the fixture through a reference
    // Leaves three bodies, three fixtures and one joint. Taking the box sizes as half extents, the
    // ground's top is at 0.5 and the body's underside at 1 - 0.5 = 0.5, so the two touch, which
    // the locked-world test depends on. The joint anchor (1.5, 2) is the midpoint between the two
    // dynamic bodies.
    void SetUp() override
    {
        world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
        ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        groundFixture = addBox(ground, 10.0f, 0.5f);
        body = makeBody(*world, b2_dynamicBody, {0.0f, 1.0f});
        bodyFixture = addBox(body, 0.5f, 0.5f);
        other = makeBody(*world, b2_dynamicBody, {3.0f, 3.0f});
        addCircle(other, 0.5f);
        b2RevoluteJointDef def;
        def.Initialize(body, other, {1.5f, 2.0f});
        revolute = static_cast<b2RevoluteJoint*>(world->CreateJoint(&def));
    }

    struct Counts {
        int bodies, joints, fixtures;
        bool operator==(const Counts& o) const { return bodies == o.bodies && joints == o.joints && fixtures == o.fixtures; }
    };

    // The world reports bodies and joints itself, but fixtures have to be counted by walking each
    // body's list. A fixture added or lost by a refused call shows up here even when the number of
    // bodies is unchanged.
    Counts counts() const
    {
        int fixtures = 0;
        for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
                ++fixtures;
            }
        }
        return {world->GetBodyCount(), world->GetJointCount(), fixtures};
    }

    // The lambda receives the fixture as an argument and captures nothing, so the same Case type
    // serves both expectRefused and the locked-world loop.
    struct Case {
        const char* name;
        // Returns true when the call's result shows the refusal (null, false, unchanged).
        std::function<bool(GuardsTest&)> call;
    };

    // Both recorder lists are emptied before each case, so whatever they hold afterwards came from
    // that case alone. A case may clear the notices of its own cleanup, but it must leave the log
    // lines, because exactly one is expected.
    void expectRefused(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            recorder.logLines.clear();
            recorder.notices.clear();
            const Counts before = counts();
            EXPECT_TRUE(c.call(*this));
            EXPECT_EQ(recorder.logLines.size(), 1u);
            // The count check above does not stop the test on failure, so an empty list must be
            // ruled out before element 0 is read.
            if (!recorder.logLines.empty()) {
                // Searching backwards from position 0 can match at the very start or nowhere,
                // which makes this a test for the prefix.
                EXPECT_EQ(recorder.logLines[0].rfind("Box2D: ", 0), 0u) << recorder.logLines[0];
            }
            EXPECT_TRUE(counts() == before);
            EXPECT_TRUE(recorder.notices.empty());
            // Stepping shows that the world still works after the refusal. It also moves the
            // bodies, so later cases cannot count on the positions from SetUp and must read the
            // current ones.
            world->Step(kStep, 8, 3);
        }
    }

    // Declared before world and therefore destroyed after it: destroying a world sends release
    // notices, and the recorder must still exist to take them.
    NoticeRecorder recorder;
    std::unique_ptr<box2d::World> world;
    // These pointers are borrowed. The world owns the objects, so they stay valid until it is
    // destroyed or the object is removed from it.
    b2Body* ground = nullptr;
    b2Fixture* groundFixture = nullptr;
    b2Body* body = nullptr;
    b2Fixture* bodyFixture = nullptr;
    b2Body* other = nullptr;
    b2RevoluteJoint* revolute = nullptr;
};

// Runs a call inside the world's step, from BeginContact, while the world is locked.
class DuringStep : public b2ContactListener {
public:
    explicit DuringStep(std::function<void()> call) : _call(std::move(call)) {}
    void BeginContact(b2Contact*) override
    {
        if (_call) {
            _call();
            // Makes the listener fire once, since one step can begin several contacts. It is
            // cleared after the call returns, because clearing it from within would destroy the
            // function while it runs.
            _call = nullptr;
        }
    }

private:
    std::function<void()> _call;
};

TEST_F(GuardsTest, ALockedWorldRefusesEveryChange)
{
    // The functions without a result return true here, so their refusal is judged by the log line
    // and the unchanged counts. The arguments are otherwise valid, which leaves the lock as the
    // reason to refuse.
    const std::vector<Case> cases = {
        {"CreateBody", [](GuardsTest& t) { b2BodyDef def; return t.world->CreateBody(&def) == nullptr; }},
        {"DestroyBody", [](GuardsTest& t) { t.world->DestroyBody(t.other); return true; }},
        {"CreateJoint", [](GuardsTest& t) {
             b2WeldJointDef def;
             def.Initialize(t.body, t.other, {0, 0});
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"DestroyJoint", [](GuardsTest& t) { t.world->DestroyJoint(t.revolute); return true; }},
        {"CreateFixture", [](GuardsTest& t) { return addCircle(t.other, 0.1f) == nullptr; }},
        {"DestroyFixture", [](GuardsTest& t) { box2d::destroyFixture(t.body, t.bodyFixture); return true; }},
        {"SetType", [](GuardsTest& t) { return !box2d::setType(t.other, b2_staticBody); }},
        {"SetTransform", [](GuardsTest& t) { return !box2d::setTransform(t.other, {0, 5}, 0); }},
        {"SetActive", [](GuardsTest& t) { return !box2d::setActive(t.other, false); }},
        {"SetMassData", [](GuardsTest& t) { b2MassData m{1.0f, {0, 0}, 1.0f}; return !box2d::setMassData(t.other, &m); }},
        {"Step", [](GuardsTest& t) { t.world->Step(kStep, 8, 3); return true; }},
        {"ShiftOrigin", [](GuardsTest& t) { t.world->ShiftOrigin({1, 1}); return true; }},
        {"Dump", [](GuardsTest& t) { t.world->Dump(); return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh touching contact every time: the dynamic body is dropped onto the ground again.
        box2d::setTransform(body, {0.0f, 3.0f}, 0.0f);
        // BeginContact is reported when two fixtures start to touch, not while they go on
        // touching. This step, taken with the body lifted to y = 3, lets the world drop the old
        // contact; without it the next case would get no callback.
        world->Step(kStep, 8, 3);
        box2d::setTransform(body, {0.0f, 1.0f}, 0.0f);
        bool result = false;
        bool ran = false;
        const Counts before = counts();
        DuringStep listener([&] {
            // A failed ASSERT leaves just this lambda, not the test. ran then stays false, and the
            // check after the step ends the test.
            ASSERT_TRUE(world->IsLocked());
            recorder.logLines.clear();
            recorder.notices.clear();
            result = c.call(*this);
            ran = true;
        });
        world->SetContactListener(&listener);
        world->Step(kStep, 8, 3);
        // The listener is a local of this iteration while the world lives on. It must be detached
        // before the checks below, which can return early, and before the next iteration steps the
        // world.
        world->SetContactListener(nullptr);
        ASSERT_TRUE(ran);
        EXPECT_TRUE(result);
        EXPECT_TRUE(counts() == before);
        EXPECT_TRUE(recorder.notices.empty());
        ASSERT_EQ(recorder.logLines.size(), 1u);
        // Looking for the word shows that the lock caused the refusal and not some other argument
        // check.
        EXPECT_NE(recorder.logLines[0].find("locked"), std::string::npos) << recorder.logLines[0];
    }
}

TEST_F(GuardsTest, DegeneratePolygonsAndChainsAreRefused)
{
    expectRefused({
        {"collinear points", [](GuardsTest&) {
             b2PolygonShape shape;
             // All four points lie on the line y = x, so they enclose no area although there are
             // enough of them. Box2D's own fallback for such input is a box of four vertices, so a
             // count of 0 shows that the shape was left alone.
             const b2Vec2 points[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
             return !box2d::setPolygon(shape, points, 4) && shape.m_count == 0;
         }},
        {"two points", [](GuardsTest&) {
             b2PolygonShape shape;
             const b2Vec2 points[] = {{0, 0}, {1, 0}};
             return !box2d::setPolygon(shape, points, 2);
         }},
        {"nine points", [](GuardsTest&) {
             b2PolygonShape shape;
             b2Vec2 points[9];
             // The angles run from 0 to 8 * 0.6 = 4.8 radians, short of a full turn, so the points
             // are distinct and convex. Only their number is wrong: Box2D allows 8 by default.
             for (int i = 0; i < 9; ++i) {
                 points[i].Set(std::cos(i * 0.6f), std::sin(i * 0.6f));
             }
             return !box2d::setPolygon(shape, points, 9);
         }},
        {"points welded together", [](GuardsTest&) {
             b2PolygonShape shape;
             // Three points pass a check of the count, but they lie about 0.001 apart. Box2D
             // merges points closer than a tolerance based on b2_linearSlop, 0.005 by default,
             // which leaves a single point.
             const b2Vec2 points[] = {{0, 0}, {0.001f, 0}, {0, 0.001f}};
             return !box2d::setPolygon(shape, points, 3);
         }},
        {"a NaN point", [](GuardsTest&) {
             b2PolygonShape shape;
             const b2Vec2 points[] = {{0, 0}, {1, 0}, {kNaN, 1}};
             return !box2d::setPolygon(shape, points, 3);
         }},
        {"a box turned inside out by a negative width, with a density on a dynamic body", [](GuardsTest& t) {
             b2PolygonShape shape;
             // Building the box succeeds; creating the fixture is what must fail. A half width of
             // -1 reverses the winding, so the signed area is -4 and a density of 1 would give a
             // mass of -4. As one log line is expected in all, the first call must log nothing.
             return box2d::setPolygonAsBox(shape, -1, 1) && box2d::createFixture(t.other, &shape, 1.0f) == nullptr;
         }},
        {"a box of infinite height", [](GuardsTest&) {
             b2PolygonShape shape;
             return !box2d::setPolygonAsBox(shape, 1, kInfinity);
         }},
        {"a fixture of an empty polygon", [](GuardsTest& t) {
             b2PolygonShape empty;
             return box2d::createFixture(t.other, &empty, 1.0f) == nullptr;
         }},
        {"a fixture of a flattened polygon", [](GuardsTest& t) {
             b2PolygonShape flat;
             flat.SetAsBox(1, 1);
             // Writing the vertices directly bypasses setPolygon, so createFixture has to examine
             // the shape itself. Corners 2 and 3 drop onto 1 and 0, all at y = -1: the count is
             // still 4 but the area is 0.
             flat.m_vertices[2] = flat.m_vertices[1];
             flat.m_vertices[3] = flat.m_vertices[0];
             return box2d::createFixture(t.other, &flat, 1.0f) == nullptr;
         }},
        {"a chain of one point", [](GuardsTest&) {
             b2ChainShape chain;
             const b2Vec2 points[] = {{0, 0}};
             return !box2d::createChain(chain, points, 1) && chain.m_count == 0;
         }},
        {"a loop of two points", [](GuardsTest&) {
             b2ChainShape chain;
             // Two points are enough for an open chain but not for a loop, which needs three.
             const b2Vec2 points[] = {{0, 0}, {1, 0}};
             return !box2d::createLoop(chain, points, 2);
         }},
        {"chain points too close", [](GuardsTest&) {
             b2ChainShape chain;
             // The last two points are 0.001 apart, below b2_linearSlop (0.005 by default),
             // although neither is an exact duplicate.
             const b2Vec2 points[] = {{0, 0}, {1, 0}, {1.001f, 0}};
             return !box2d::createChain(chain, points, 3);
         }},
        {"a fixture of an empty chain", [](GuardsTest& t) {
             b2ChainShape chain;
             return box2d::createFixture(t.ground, &chain, 0.0f) == nullptr;
         }},
        {"a circle of NaN radius", [](GuardsTest& t) {
             b2CircleShape circle;
             circle.m_radius = kNaN;
             return box2d::createFixture(t.other, &circle, 1.0f) == nullptr;
         }},
        {"a negative density", [](GuardsTest& t) { return addCircle(t.other, 0.2f, -1.0f) == nullptr; }},
        {"no shape", [](GuardsTest& t) { b2FixtureDef def; return box2d::createFixture(t.other, &def) == nullptr; }},
    });
}

// Box2D asserts that a chain is empty before it is filled, so the wrappers must clear the old
// vertices first. A loop of three points stores four, the first one repeated at the end; a count
// of 3 after createChain therefore shows that the loop was replaced.
TEST_F(GuardsTest, ChainsMayBeCreatedAgain)
{
    b2ChainShape chain;
    const b2Vec2 points[] = {{0, 0}, {1, 0}, {1, 1}};
    EXPECT_TRUE(box2d::createLoop(chain, points, 3));
    EXPECT_TRUE(box2d::createLoop(chain, points, 3));
    EXPECT_TRUE(box2d::createChain(chain, points, 3));
    EXPECT_EQ(chain.m_count, 3);
    EXPECT_TRUE(recorder.logLines.empty());
}

TEST_F(GuardsTest, BadJointsAreRefused)
{
    expectRefused({
        {"a joint between a body and itself", [](GuardsTest& t) {
             b2WeldJointDef def;
             def.bodyA = t.body;
             def.bodyB = t.body;
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"a joint without bodies", [](GuardsTest& t) { b2WeldJointDef def; return t.world->CreateJoint(&def) == nullptr; }},
        {"a body of another world", [](GuardsTest& t) {
             bool refused = false;
             {
                 // The inner block destroys this world before the notices are cleared below.
                 // Otherwise its release notices would arrive later and fail the check in
                 // expectRefused.
                 box2d::World elsewhere(b2Vec2(0, 0));
                 b2BodyDef bodyDef;
                 b2WeldJointDef def;
                 def.bodyA = t.body;
                 def.bodyB = elsewhere.CreateBody(&bodyDef);
                 refused = t.world->CreateJoint(&def) == nullptr;
             }
             t.recorder.notices.clear(); // the other world's own release notices
             return refused;
         }},
        {"revolute limits upside down", [](GuardsTest& t) {
             b2RevoluteJointDef def;
             // Initialize fills in a valid definition first, so the one field changed afterwards
             // is the sole cause of the refusal. The other joint cases are built the same way.
             def.Initialize(t.body, t.other, {0, 0});
             def.enableLimit = true;
             def.lowerAngle = 1.0f;
             def.upperAngle = -1.0f;
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"prismatic with a zero axis", [](GuardsTest& t) {
             b2PrismaticJointDef def;
             def.Initialize(t.body, t.other, {0, 0}, {1, 0});
             // The axis is cleared after Initialize because a zero vector has no direction and
             // cannot be normalized.
             def.localAxisA.SetZero();
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"wheel limits upside down", [](GuardsTest& t) {
             b2WheelJointDef def;
             def.Initialize(t.body, t.other, {0, 0}, {0, 1});
             // enableLimit is not set in this case, unlike the revolute one, so the order of the
             // limits is checked whether or not the definition turns them on.
             def.lowerTranslation = 1.0f;
             def.upperTranslation = 0.0f;
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"a pulley of ratio 0", [](GuardsTest& t) {
             b2PulleyJointDef def;
             def.Initialize(t.body, t.other, {0, 5}, {3, 5}, {0, 1}, {3, 3}, 1.0f);
             // Initialize asserts on the ratio itself, so it is given 1 and the 0 is written into
             // the definition afterwards.
             def.ratio = 0.0f;
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"a mouse joint aiming at NaN", [](GuardsTest& t) {
             b2MouseJointDef def;
             def.bodyA = t.ground;
             def.bodyB = t.body;
             def.target.Set(kNaN, 0);
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"a gear of non-revolute joints", [](GuardsTest& t) {
             b2GearJointDef def;
             def.bodyA = t.body;
             def.bodyB = t.other;
             def.joint1 = t.revolute;
             // joint1 is a usable revolute joint, so the null joint2 is the flaw: building a gear
             // reads the type of both joints.
             def.joint2 = nullptr;
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"a motor correction factor of 2", [](GuardsTest& t) {
             b2MotorJointDef def;
             def.Initialize(t.body, t.other);
             // The correction factor is a fraction from 0 to 1.
             def.correctionFactor = 2.0f;
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"a friction joint with a negative force", [](GuardsTest& t) {
             b2FrictionJointDef def;
             def.Initialize(t.body, t.other, {0, 0});
             def.maxForce = -1.0f;
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"a distance joint of NaN length", [](GuardsTest& t) {
             b2DistanceJointDef def;
             def.Initialize(t.body, t.other, {0, 1}, {3, 3});
             def.length = kNaN;
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"SetLimits upside down", [](GuardsTest& t) { return !box2d::setLimits(t.revolute, 1.0f, -1.0f); }},
        {"SetLimits with NaN", [](GuardsTest& t) { return !box2d::setLimits(t.revolute, kNaN, 1.0f); }},
        {"SetLimits on a joint without limits", [](GuardsTest& t) {
             b2WeldJointDef def;
             def.Initialize(t.body, t.other, {0, 0});
             // This joint is valid and really gets created, so it must be destroyed before the
             // lambda returns or the joint count would differ. Destroying it sends a notice, hence
             // the clearing; the log line of the refused call stays for the runner to count.
             b2Joint* weld = t.world->CreateJoint(&def);
             const bool refused = !box2d::setLimits(weld, 0, 1);
             t.world->DestroyJoint(weld);
             t.recorder.notices.clear();
             return refused;
         }},
        {"SetMaxForce on a joint without one", [](GuardsTest& t) { return !box2d::setMaxForce(t.revolute, 1.0f); }},
        {"SetMaxTorque negative", [](GuardsTest& t) {
             b2FrictionJointDef def;
             def.Initialize(t.body, t.other, {0, 0});
             b2Joint* friction = t.world->CreateJoint(&def);
             // A friction joint does have a maximum torque, so here the negative value is refused
             // and not the kind of joint.
             const bool refused = !box2d::setMaxTorque(friction, -1.0f);
             t.world->DestroyJoint(friction);
             t.recorder.notices.clear();
             return refused;
         }},
        {"destroying a joint of another world", [](GuardsTest& t) {
             bool kept = false;
             {
                 box2d::World elsewhere(b2Vec2(0, 0));
                 b2BodyDef bodyDef;
                 bodyDef.type = b2_dynamicBody;
                 b2WeldJointDef def;
                 def.bodyA = elsewhere.CreateBody(&bodyDef);
                 def.bodyB = elsewhere.CreateBody(&bodyDef);
                 b2Joint* joint = elsewhere.CreateJoint(&def);
                 t.world->DestroyJoint(joint);
                 // DestroyJoint returns nothing, so the proof is that the owning world still has
                 // its joint. This must be read before the block ends and that world is gone.
                 kept = elsewhere.GetJointCount() == 1;
             }
             t.recorder.notices.clear(); // the other world's own release notices
             return kept;
         }},
    });
}

TEST_F(GuardsTest, NonFiniteNumbersAndIndicesOutOfRangeAreRefused)
{
    expectRefused({
        {"a body at NaN", [](GuardsTest& t) {
             b2BodyDef def;
             def.position.Set(kNaN, 0);
             return t.world->CreateBody(&def) == nullptr;
         }},
        {"a body with infinite speed", [](GuardsTest& t) {
             b2BodyDef def;
             def.linearVelocity.Set(0, kInfinity);
             return t.world->CreateBody(&def) == nullptr;
         }},
        {"a negative damping", [](GuardsTest& t) {
             b2BodyDef def;
             def.linearDamping = -1;
             return t.world->CreateBody(&def) == nullptr;
         }},
        {"an unknown body type", [](GuardsTest& t) {
             b2BodyDef def;
             // Body types run from 0 to 2; the cast lets a number through that the enumeration
             // does not name.
             def.type = static_cast<b2BodyType>(7);
             return t.world->CreateBody(&def) == nullptr;
         }},
        {"a step of NaN", [](GuardsTest& t) {
             // Exact comparison is right here: a refused step must not move the body at all, even
             // if it was falling from the steps of earlier cases.
             const b2Vec2 before = t.body->GetPosition();
             t.world->Step(kNaN, 8, 3);
             return t.body->GetPosition() == before;
         }},
        {"a NaN ray", [](GuardsTest& t) {
             struct Ray : b2RayCastCallback {
                 float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override { return 1; }
             } ray;
             t.world->RayCast(&ray, {0, 0}, {kNaN, 1});
             return true;
         }},
        {"a ray of zero length", [](GuardsTest& t) {
             struct Ray : b2RayCastCallback {
                 // A zero-length ray has no direction to cast along, so besides the log line the
                 // callback must not be called at all.
                 int hits = 0;
                 float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override { ++hits; return 1; }
             } ray;
             t.world->RayCast(&ray, {0, 0}, {0, 0});
             return ray.hits == 0;
         }},
        {"a query box of NaN", [](GuardsTest& t) {
             struct Query : b2QueryCallback {
                 bool ReportFixture(b2Fixture*) override { return true; }
             } query;
             b2AABB box;
             box.lowerBound.Set(kNaN, 0);
             box.upperBound.Set(1, 1);
             t.world->QueryAABB(&query, box);
             return true;
         }},
        {"gravity of NaN", [](GuardsTest& t) {
             t.world->SetGravity({0, kNaN});
             // -10 is the gravity given in SetUp, so the refused vector must not have been stored
             // even in part.
             return t.world->GetGravity().y == -10.0f;
         }},
        {"a transform to NaN", [](GuardsTest& t) { return !box2d::setTransform(t.other, {0, 0}, kNaN); }},
        {"a velocity of NaN", [](GuardsTest& t) { return !box2d::setLinearVelocity(t.other, {kNaN, 0}); }},
        {"a density of NaN", [](GuardsTest& t) { return !box2d::setDensity(t.bodyFixture, kNaN); }},
        {"mass data of NaN", [](GuardsTest& t) {
             b2MassData m{kNaN, {0, 0}, 1};
             return !box2d::setMassData(t.other, &m);
         }},
        {"a polygon vertex past the end", [](GuardsTest&) {
             b2PolygonShape box;
             box.SetAsBox(1, 1);
             // A box has vertices 0 to 3, so 4 is the first index past the end. The refusal
             // returns (0, 0), which cannot be mistaken for a corner, as those all lie at plus or
             // minus 1.
             return box2d::polygonVertex(box, 4) == b2Vec2(0, 0);
         }},
        {"a negative polygon vertex", [](GuardsTest&) {
             b2PolygonShape box;
             box.SetAsBox(1, 1);
             return box2d::polygonVertex(box, -1) == b2Vec2(0, 0);
         }},
        {"a chain edge past the end", [](GuardsTest&) {
             b2ChainShape chain;
             const b2Vec2 points[] = {{0, 0}, {1, 0}, {2, 1}};
             box2d::createChain(chain, points, 3);
             b2EdgeShape edge;
             // Three points make two edges, numbered 0 and 1. The index 2 would be a valid vertex
             // but is no edge.
             return !box2d::chainChildEdge(chain, &edge, 2);
         }},
        {"a chain vertex past the end", [](GuardsTest&) {
             b2ChainShape chain;
             const b2Vec2 points[] = {{0, 0}, {1, 0}};
             box2d::createChain(chain, points, 2);
             return box2d::chainVertex(chain, 2) == b2Vec2(0, 0);
         }},
        {"a fixture box of a missing child", [](GuardsTest& t) {
             // A polygon fixture has a single child, number 0. For any other index the result is a
             // box with both corners at zero.
             const b2AABB box = box2d::fixtureAABB(t.bodyFixture, 1);
             return box.lowerBound == b2Vec2(0, 0) && box.upperBound == b2Vec2(0, 0);
         }},
        {"a spring of negative frequency", [](GuardsTest& t) {
             box2d::DistanceJointDef def;
             def.Initialize(t.body, t.other, {0, 1}, {3, 3});
             def.spring = {-1.0f, 0.5f};
             return t.world->CreateJoint(&def) == nullptr;
         }},
        {"a mouse target of NaN", [](GuardsTest& t) {
             b2MouseJointDef def;
             def.bodyA = t.ground;
             def.bodyB = t.other;
             def.target = t.other->GetPosition();
             def.maxForce = 10;
             // The joint starts out valid, with its target on the body, so that the later target
             // is the only bad value. It is destroyed afterwards to restore the joint count.
             auto* mouse = static_cast<b2MouseJoint*>(t.world->CreateJoint(&def));
             const bool refused = !box2d::setMouseTarget(mouse, {kNaN, 0});
             t.world->DestroyJoint(mouse);
             t.recorder.notices.clear();
             // Clearing the notices leaves the log untouched, so a size of 1 also shows that
             // creating and destroying the joint logged nothing.
             return refused && t.recorder.logLines.size() == 1;
         }},
    });
}

} // namespace
} // namespace qf::test
