#include "PhysicsTestSupport.h"
#include "ReferenceScenes.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/Magnitudes.h"
#include "editor-support/box2d/ShapeCompat.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// Dynamic bodies whose fixtures give them no mass (none at all, density 0, a circle of radius 0, a
// sensor of density 0, an edge), every call that works a mass out again, impulses on such bodies,
// and boxes with negative half-extents, beside what Box2D 2.3's own code makes of them: 2.3 gives a
// body without mass 1 kg, so that it falls and takes impulses. The scenes, with the calls made at
// given steps, and 2.3's numbers are in fixtures/box2d-2.3-mass (its README gives the formats,
// make_scenes.py how the scenes were made, run_box2d_2_3.cc how 2.3 ran them).

namespace qf::test {
namespace {

const std::string kTableDir = QF_PHYSICS_FIXTURE_DIR "/box2d-2.3-mass";

// Position x, y, angle; velocity x, y, angular; mass, rotational inertia, local centre x, y.
using Numbers = std::array<float, 10>;
constexpr const char* kNames[] = {"x", "y", "angle", "vx", "vy", "omega", "mass", "inertia", "centre x", "centre y"};
// Free motion matches 2.3 to a float's rounding; a body resting on the ground within what 2.4's
// solver moves it. Mass, inertia and centre are worked out alike.
constexpr float kTolerances[] = {0.01f, 0.01f, 0.01f, 0.05f, 0.05f, 0.05f, 1e-5f, 1e-5f, 1e-5f, 1e-5f};

const ReferenceNumbers<10>& reference()
{
    static const ReferenceNumbers<10> table = readReferenceNumbers<10>(kTableDir, 'K');
    return table;
}

Numbers numbersOf(const b2Body* body)
{
    const b2Vec2 p = body->GetPosition();
    const b2Vec2 v = body->GetLinearVelocity();
    const b2Vec2 c = body->GetLocalCenter();
    return {p.x, p.y, body->GetAngle(), v.x, v.y, body->GetAngularVelocity(), body->GetMass(), body->GetInertia(),
            c.x, c.y};
}

// A call of an "A" line (A <step> <call> <body> <arguments>), through the Box2D layer as a script's.
void act(BuiltScene& built, const std::string& call, std::istringstream& in)
{
    int index = 0;
    in >> index;
    b2Body* body = built.bodies[static_cast<size_t>(index)];
    std::vector<b2Fixture*>& fixtures = built.fixtures[body];
    if (call == "impulse") {
        b2Vec2 impulse;
        in >> impulse.x >> impulse.y;
        ASSERT_TRUE(box2d::acceptsLinearImpulse(body, impulse, body->GetWorldCenter()));
        body->ApplyLinearImpulse(impulse, body->GetWorldCenter(), true);
    } else if (call == "angular") {
        float impulse = 0;
        in >> impulse;
        ASSERT_TRUE(box2d::acceptsAngularImpulse(body, impulse));
        body->ApplyAngularImpulse(impulse, true);
    } else if (call == "type") {
        int type = 0;
        in >> type;
        ASSERT_TRUE(box2d::setType(body, type));
    } else if (call == "destroy") {
        int fixture = 0;
        in >> fixture;
        box2d::destroyFixture(body, fixtures[static_cast<size_t>(fixture)]);
        fixtures.erase(fixtures.begin() + fixture);
    } else if (call == "reset") {
        ASSERT_TRUE(box2d::resetMassData(body));
    } else if (call == "fixed") {
        int flag = 0;
        in >> flag;
        ASSERT_TRUE(box2d::setFixedRotation(body, flag != 0));
    } else if (call == "density") {
        int fixture = 0;
        float density = 0;
        in >> fixture >> density;
        ASSERT_TRUE(box2d::setDensity(fixtures[static_cast<size_t>(fixture)], density));
    } else if (call == "box") {
        float hx = 0;
        float hy = 0;
        float density = 0;
        b2Vec2 centre;
        in >> hx >> hy >> density >> centre.x >> centre.y;
        b2PolygonShape box;
        ASSERT_TRUE(box2d::setPolygonAsBox(box, hx, hy, centre, 0.0f));
        b2Fixture* made = box2d::createFixture(body, &box, density);
        ASSERT_NE(made, nullptr);
        fixtures.push_back(made);
    } else if (call == "massdata") {
        b2MassData data;
        in >> data.mass >> data.center.x >> data.center.y >> data.I;
        ASSERT_TRUE(box2d::setMassData(body, &data));
    } else {
        FAIL() << "unknown call " << call;
    }
}

class MassReferenceTable : public ::testing::TestWithParam<ReferenceScene> {};

TEST_P(MassReferenceTable, BodiesWeighAndMoveAsBox2D23MakesThem)
{
    const ReferenceScene& scene = GetParam();
    const auto expected = reference().find(scene.name);
    ASSERT_NE(expected, reference().end()) << "no reference numbers for " << scene.name;
    NoticeRecorder recorder;
    BuiltScene built = buildReferenceScene(scene);
    ASSERT_NE(built.world, nullptr);
    const int lastStep = expected->second.rbegin()->first;
    for (int step = 0; step <= lastStep; ++step) {
        for (const std::string& line : scene.lines) {
            std::istringstream in(line.substr(1));
            int at = 0;
            std::string call;
            if (line[0] == 'A' && in >> at >> call && at == step) {
                SCOPED_TRACE(line);
                act(built, call, in);
            }
        }
        const auto reported = expected->second.find(step);
        if (reported != expected->second.end()) {
            for (const auto& [index, numbers] : reported->second) {
                ASSERT_LT(index, static_cast<int>(built.bodies.size()));
                const Numbers actual = numbersOf(built.bodies[static_cast<size_t>(index)]);
                for (size_t i = 0; i < numbers.size(); ++i) {
                    EXPECT_NEAR(actual[i], numbers[i], kTolerances[i])
                        << kNames[i] << " of body " << index << " at step " << step;
                }
            }
        }
        built.world->Step(kStep, 8, 3);
    }
    EXPECT_TRUE(recorder.logLines.empty()) << recorder.logLines.front();
}

INSTANTIATE_TEST_SUITE_P(Scenes, MassReferenceTable, ::testing::ValuesIn(readReferenceScenes(kTableDir)),
                         referenceSceneTestName);

TEST(MassReferenceTableFiles, EverySceneHasItsReferenceAndEveryReferenceItsScene)
{
    expectNumbersForEveryScene(kTableDir, reference());
}

} // namespace
} // namespace qf::test
