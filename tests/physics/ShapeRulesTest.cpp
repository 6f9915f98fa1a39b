// Every shape Box2D itself simulates is taken: tiny, thin and huge boxes and millimetre triangles
// rest on the ground as dynamic bodies and carry what lands on them as static ground, at the height
// Box2D 2.3 gives (the two skins of 0.01 m less the linear slop: 0.015 m above the contact). Only
// what Box2D cannot take is refused, and the line names the rule: points welded by
// b2PolygonShape::Set, a hull of no area, a mass of no area, an edge never set. World.Step's
// numbers are refused with one line each, naming the argument and its rule.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qf::test {
namespace {

// Box2D's resting gap: both skins (b2_polygonRadius, 0.01 m each) less the linear slop (0.005 m).
constexpr double kRestingGap = 0.015;
// Box2D's contact solver leaves a resting body within a fraction of a millimetre of it.
constexpr double kTolerance = 0.0008;

struct SimulatedShape {
    const char* name;
    // An expression making the shape, symmetric about x = 0.
    const char* shape;
    // How far the shape reaches below and above its body's origin.
    double below;
    double above;
    // The turn that brings the shape back onto itself.
    double symmetry;
};

constexpr double kQuarterTurn = M_PI / 2;
constexpr double kWholeTurn = 2 * M_PI;

const SimulatedShape kShapes[] = {
    {"a 0.4-mm box", "box(0.0002, 0.0002)", 0.0002, 0.0002, kQuarterTurn},
    {"a 2-mm box", "box(0.001, 0.001)", 0.001, 0.001, kQuarterTurn},
    {"a 2-m plank 2 mm thick", "box(1, 0.001)", 0.001, 0.001, M_PI},
    {"a 5-mm triangle 1.5 mm high", "polygon([{x: -0.0025, y: 0}, {x: 0.0025, y: 0}, {x: 0, y: 0.0015}])", 0.0,
     0.0015, kWholeTurn},
    {"a 4-mm triangle 2 mm high", "polygon([{x: -0.002, y: 0}, {x: 0.002, y: 0}, {x: 0, y: 0.002}])", 0.0, 0.002,
     kWholeTurn},
    {"a 2-km slab", "box(1000, 0.5)", 0.5, 0.5, M_PI},
};

class ShapeRules : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        eval(R"JS(
            function polygon(points) { var p = new b2.PolygonShape(); p.Set(points, points.length); return p; }
            // The shape dropped from 5 cm onto a ground whose top is y = 0.
            function dropShape(shape, y) {
                world = new b2.World({x: 0, y: -10});
                var ground = world.CreateBody(bodyDef(0, 0, -1));
                ground.CreateFixture(fixtureDef(box(2000, 1)));
                kept = world.CreateBody(bodyDef(2, 0, y));
                kept.CreateFixture(fixtureDef(shape));
                step(180);
                return [kept.GetPosition().y, kept.GetAngle()];
            }
            // The shape as static ground at the origin, and a 1-m box dropped centred onto it.
            function dropOnShape(shape, y) {
                world = new b2.World({x: 0, y: -10});
                world.CreateBody(bodyDef(0, 0, 0)).CreateFixture(fixtureDef(shape));
                kept = dynamicBox(world, 0, y);
                step(180);
                return [kept.GetPosition().y, kept.GetAngle()];
            }
        )JS");
    }

    // [y, angle] of the script expression's result.
    std::pair<double, double> rest(const std::string& expression)
    {
        const std::string out = printed("var rested = " + expression + ";");
        EXPECT_EQ(out, "");
        const double y = eval("rested[0]").toNumber();
        const double angle = eval("rested[1]").toNumber();
        EXPECT_EQ(json("worldIsFinite()"), "true");
        eval("world = undefined; kept = undefined;");
        collectAndDrain();
        return {y, angle};
    }
};

TEST_F(ShapeRules, EveryShapeBox2DSimulatesRestsOnTheGroundAndCarriesWhatLandsOnIt)
{
    for (const SimulatedShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const double dynamicRest = kRestingGap + shape.below;
        const auto [y, angle] = rest("dropShape(" + std::string(shape.shape) + ", " +
                                     std::to_string(dynamicRest + 0.05) + ")");
        EXPECT_NEAR(y, dynamicRest, kTolerance);
        // A shape of millimetres settles a little tilted on the skins' rounded corners.
        EXPECT_NEAR(std::remainder(angle, shape.symmetry), 0.0, 0.05);

        const double staticRest = shape.above + kRestingGap + 0.5;
        const auto [boxY, boxAngle] = rest("dropOnShape(" + std::string(shape.shape) + ", " +
                                           std::to_string(staticRest + 0.05) + ")");
        EXPECT_NEAR(boxY, staticRest, kTolerance);
        EXPECT_NEAR(boxAngle, 0.0, 0.01);
    }
}

TEST_F(ShapeRules, OnlyWhatBox2DCannotTakeIsRefusedWithALineNamingTheRule)
{
    eval("makeWorld(); kept = {body: world.CreateBody(bodyDef(2, 0, 5)), ground: world.CreateBody(bodyDef(0, 9, 0))};"
         "var edge;");
    struct Case {
        const char* call;
        const char* binding;
        const char* line;
    };
    const Case cases[] = {
        {"polygon([{x: 0, y: 0}, {x: 0.002, y: 0}, {x: 0, y: 0.002}])", "js_box2dclasses_b2PolygonShape_Set",
         "Box2D: PolygonShape.Set refused: the polygon is degenerate: fewer than 3 points are left once points "
         "closer than half the linear slop (0.0025) are welded"},
        {"polygon([{x: 0, y: 0}, {x: 1, y: 1}, {x: 3, y: 3}, {x: 2, y: 2}])", "js_box2dclasses_b2PolygonShape_Set",
         "Box2D: PolygonShape.Set refused: the polygon is degenerate: its points are collinear"},
        {"polygon([{x: 0, y: 0}, {x: 1, y: 0}, {x: 0.5, y: 1e-7}])", "js_box2dclasses_b2PolygonShape_Set",
         "Box2D: PolygonShape.Set refused: the polygon is degenerate: the area of its hull, 5e-08, is not above a "
         "float's epsilon (1.19209e-07)"},
        {"kept.body.CreateFixture(fixtureDef(box(-1, 1)))", "js_box2dclasses_b2Body_CreateFixture",
         "Box2D: CreateFixture refused: the polygon's area -4 is not above 1.19209e-07 (a float's epsilon), the "
         "least a fixture with a density on a dynamic body may have"},
        {"kept.body.CreateFixture(fixtureDef(box(1e-4, 1e-4)))", "js_box2dclasses_b2Body_CreateFixture",
         "Box2D: CreateFixture refused: the polygon's area 4e-08 is not above 1.19209e-07 (a float's epsilon), the "
         "least a fixture with a density on a dynamic body may have"},
        {"kept.ground.CreateFixture(fixtureDef(new b2.PolygonShape()))", "js_box2dclasses_b2Body_CreateFixture",
         "Box2D: CreateFixture refused: the polygon has 0 points, not 3 to 8 (give it its points with Set or "
         "SetAsBox)"},
        {"kept.ground.CreateFixture(fixtureDef(new b2.EdgeShape()))", "js_box2dclasses_b2Body_CreateFixture",
         "Box2D: CreateFixture refused: the edge has no points yet (give them with EdgeShape.Set)"},
        {"edge = new b2.EdgeShape(); edge.Set({x: 0, y: 0}, {x: NaN, y: 0})", "js_box2dclasses_b2EdgeShape_Set",
         "its \"x\" is NaN"},
        {"kept.ground.CreateFixture(fixtureDef(edge))", "js_box2dclasses_b2Body_CreateFixture",
         "Box2D: CreateFixture refused: the edge has no points yet (give them with EdgeShape.Set)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string out = printed(std::string(c.call) + ";");
        EXPECT_TRUE(contains(out, c.line)) << out;
        EXPECT_TRUE(contains(out, std::string("[ERROR] Failed to invoke ") + c.binding + ",")) << out;
    }
    EXPECT_EQ(json("[kept.body.GetFixtureList(), kept.ground.GetFixtureList()]"), "[null,null]");
    // What Box2D takes is still taken: the tiny box on static ground, a box with no density, boxes
    // with negative half-extents on static ground and without density, an edge once set.
    EXPECT_EQ(printed("kept.ground.CreateFixture(fixtureDef(box(1e-4, 1e-4)));"
                      "kept.body.CreateFixture(fixtureDef(box(1e-4, 1e-4), {density: 0}));"
                      "kept.ground.CreateFixture(fixtureDef(box(-1, 1)));"
                      "kept.body.CreateFixture(fixtureDef(box(1, -1), {density: 0}));"
                      "edge.Set({x: 0, y: 0}, {x: 1, y: 0}); kept.ground.CreateFixture(fixtureDef(edge));"
                      "step(30);"),
              "");
    EXPECT_EQ(json("worldIsFinite()"), "true");
}

TEST_F(ShapeRules, EachRefusedStepHasOneLineNamingTheArgumentAndItsRule)
{
    eval("makeWorld(); kept = dynamicBox(world, 0, 3);");
    const std::string timeStepRule = "the time step must be 0 or a finite number from 1e-09 to 1e+09";
    const std::string iterationsRule = "an iteration count must be a finite number from 0 to 2147483647";
    struct Case {
        const char* arguments;
        const char* argument;
        const char* cause;
        const std::string& rule;
    };
    const Case cases[] = {
        {"NaN, 8, 3", "argument 1", "is NaN", timeStepRule},
        {"Infinity, 8, 3", "argument 1", "is Infinity", timeStepRule},
        {"1e300, 8, 3", "argument 1", "is the number 1.0000000000000001e+300", timeStepRule},
        {"1e-12, 8, 3", "argument 1", "is the number 9.9999999999999998e-13", timeStepRule},
        {"-1 / 60, 8, 3", "argument 1", "is the number -0.016666666666666666", timeStepRule},
        {"'1', 8, 3", "argument 1", "is the string \"1\"", timeStepRule},
        {"1 / 60, NaN, 3", "argument 2", "is NaN", iterationsRule},
        {"1 / 60, 8, -Infinity", "argument 3", "is -Infinity", iterationsRule},
        {"1 / 60, 1e300, 3", "argument 2", "is the number 1.0000000000000001e+300", iterationsRule},
        {"1 / 60, -1, 3", "argument 2", "is the number -1", iterationsRule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = printed(std::string("world.Step(") + c.arguments + ");");
        EXPECT_TRUE(contains(out, std::string("js_box2dclasses_b2World_Step : ") + c.argument + " " + c.cause + "; " +
                                      c.rule + "\n"))
            << out;
        EXPECT_FALSE(contains(out, "Error processing arguments")) << out;
        EXPECT_FALSE(contains(out, "Box2D:")) << out;
    }
    EXPECT_EQ(printed("world.Step(0, 8, 3); world.Step(1e-9, 0, 0); world.Step(1 / 60, 8, 3);"), "");
    EXPECT_EQ(json("worldIsFinite()"), "true");
}

TEST_F(ShapeRules, ARadiusBeyondTheLargestMagnitudeIsSaidToBeSo)
{
    const std::string out = printed("new b2.CircleShape().SetRadius(2e9);");
    EXPECT_TRUE(contains(out, "The radius is the number 2000000000, beyond the largest magnitude (1e+09); it must be "
                              "a finite number from 0 to 1e+09.\n"))
        << out;
    EXPECT_FALSE(contains(out, "isn't a number")) << out;
}

} // namespace
} // namespace qf::test
