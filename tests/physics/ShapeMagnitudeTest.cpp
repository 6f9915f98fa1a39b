// A shape's points, radius and half-extents are held to the largest magnitude a body's place is held
// to (1e9): Box2D squares the distances between a shape and what lands on it, and a chain or edge
// reaching past about 1e19 aborted the game on an assertion as soon as a body touched it. Every way
// a script gives a shape its numbers refuses such a value, and NaN or an infinity, with a line naming
// the call and the cause (never the bare argument error), before Box2D sees it; the shape stays as
// it was, and a body dropped onto it keeps a finite world. The largest magnitude itself is taken.
// Steps asked for with a billion iterations are cut, with one line, instead of holding the game.

#include "physics/ScriptFixture.h"

#include "editor-support/box2d/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qf::test {
namespace {

// M stands for the magnitude under test in each setter call.
struct ShapeSetter {
    const char* name;
    const char* binding;
    // Makes `shape` with M in it; the ground is made of it afterwards.
    const char* call;
};

const ShapeSetter kSetters[] = {
    {"chain point", "js_box2dclasses_b2ChainShape_CreateChain",
     "shape = new b2.ChainShape(); shape.CreateChain([{x: -5, y: 0}, {x: M, y: 0}], 2)"},
    {"chain far end", "js_box2dclasses_b2ChainShape_CreateChain",
     "shape = new b2.ChainShape(); shape.CreateChain([{x: -5, y: 0}, {x: 5, y: 0}, {x: 5, y: -M}], 3)"},
    {"loop point", "js_box2dclasses_b2ChainShape_CreateLoop",
     "shape = new b2.ChainShape(); shape.CreateLoop([{x: -5, y: 0}, {x: M, y: 0}, {x: 0, y: -5}], 3)"},
    {"previous ghost vertex", "js_box2dclasses_b2ChainShape_SetPrevVertex",
     "shape = new b2.ChainShape(); shape.CreateChain([{x: -5, y: 0}, {x: 5, y: 0}], 2); "
     "shape.SetPrevVertex({x: -M, y: 0})"},
    {"next ghost vertex", "js_box2dclasses_b2ChainShape_SetNextVertex",
     "shape = new b2.ChainShape(); shape.CreateChain([{x: -5, y: 0}, {x: 5, y: 0}], 2); "
     "shape.SetNextVertex({x: M, y: M})"},
    {"edge point", "js_box2dclasses_b2EdgeShape_Set",
     "shape = new b2.EdgeShape(); shape.Set({x: -M, y: 0}, {x: 5, y: 0})"},
    {"edge second point", "js_box2dclasses_b2EdgeShape_Set",
     "shape = new b2.EdgeShape(); shape.Set({x: -5, y: 0}, {x: 5, y: M})"},
    {"polygon point", "js_box2dclasses_b2PolygonShape_Set",
     "shape = new b2.PolygonShape(); shape.Set([{x: -5, y: 0}, {x: M, y: 0}, {x: 0, y: -5}], 3)"},
    {"box half-width", "js_box2dclasses_b2PolygonShape_SetAsBox",
     "shape = new b2.PolygonShape(); shape.SetAsBox(M, 1)"},
    {"box half-height", "js_box2dclasses_b2PolygonShape_SetAsBox",
     "shape = new b2.PolygonShape(); shape.SetAsBox(5, M, {x: 0, y: 0}, 0)"},
    {"box centre", "js_box2dclasses_b2PolygonShape_SetAsBox",
     "shape = new b2.PolygonShape(); shape.SetAsBox(5, 1, {x: 0, y: -M}, 0)"},
    {"circle radius", "js_box2dclasses_b2Shape_SetRadius", "shape = new b2.CircleShape(); shape.SetRadius(M)"},
    {"circle position", "js_box2dclasses_b2CircleShape_SetPosition",
     "shape = new b2.CircleShape(); shape.SetRadius(1); shape.SetPosition({x: M, y: -M})"},
    {"edge skin", "js_box2dclasses_b2Shape_SetRadius",
     "shape = new b2.EdgeShape(); shape.Set({x: -5, y: 0}, {x: 5, y: 0}); shape.SetRadius(M)"},
};

struct Magnitude {
    const char* value;
    // What the refusal line says of the value; null where the value is taken.
    const char* cause;
};

constexpr const char* kBeyond = ", beyond the largest magnitude (1e+09)";

const Magnitude kMagnitudes[] = {
    {"1e9", nullptr},     {"3", nullptr},
    {"1.5e9", kBeyond},   {"1e19", kBeyond},        {"1e20", kBeyond},
    {"-1e20", kBeyond},   {"1e30", kBeyond},        {"3e38", kBeyond},
    // A setter that negates M sees the other infinity.
    {"1e39", kBeyond},    {"NaN", " is NaN"},       {"Infinity", "Infinity"},
    {"-Infinity", "Infinity"},
};

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

std::string withMagnitude(std::string call, const std::string& value)
{
    for (size_t at = call.find('M'); at != std::string::npos; at = call.find('M', at + value.size())) {
        call.replace(at, 1, "(" + value + ")");
    }
    return call;
}

class ShapeMagnitude : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        eval(R"JS(
            var shape;
            // The shape as the ground, whatever it holds, and a box dropped onto it.
            function dropBoxOnShape() {
                world = new b2.World({x: 0, y: -10});
                var ground = world.CreateBody(bodyDef(0, 0, 0));
                ground.CreateFixture(fixtureDef(shape, {density: 0}));
                kept = {box: dynamicBox(world, 0, 3)};
                step(120);
            }
        )JS");
    }
};

TEST_F(ShapeMagnitude, ValuesBeyondTheLargestMagnitudeAreRefusedWithALineForEveryShapeKind)
{
    for (const ShapeSetter& setter : kSetters) {
        for (const Magnitude& magnitude : kMagnitudes) {
            SCOPED_TRACE(std::string(setter.name) + " at " + magnitude.value);
            const std::string out = printed(withMagnitude(setter.call, magnitude.value) + ";");
            const std::string refusal = std::string("[ERROR] Failed to invoke ") + setter.binding + ",";
            EXPECT_EQ(contains(out, refusal), magnitude.cause != nullptr) << out;
            if (magnitude.cause) {
                // The call is named, and so are the cause and what the value must be.
                EXPECT_TRUE(contains(out, std::string("Function: ") + setter.binding + "\n")) << out;
                EXPECT_TRUE(contains(out, magnitude.cause)) << out;
                EXPECT_TRUE(contains(out, "finite number")) << out;
                EXPECT_FALSE(contains(out, "Error processing arguments\n")) << out;
                EXPECT_FALSE(contains(out, "Box2D:")) << out;
            }
            const std::string landing = printed("dropBoxOnShape();");
            EXPECT_EQ(json("worldIsFinite()"), "true") << landing;
            eval("world = undefined; kept = undefined; shape = undefined;");
            collectAndDrain();
        }
    }
}

// A shape given its numbers by hand (a fixture's copy, a shape made before the checks) is still
// checked when a fixture is made of it.
TEST_F(ShapeMagnitude, AFixtureOfAShapeBeyondTheLargestMagnitudeIsRefused)
{
    auto* chain = nativeOf<b2ChainShape>("shape = new b2.ChainShape(); "
                                         "shape.CreateChain([{x: -5, y: 0}, {x: 5, y: 0}], 2); shape");
    ASSERT_NE(chain, nullptr);
    for (const float far : {1.5e9f, 1e20f, 3e38f}) {
        SCOPED_TRACE(far);
        for (b2Vec2* point : {&chain->m_vertices[1], &chain->m_prevVertex, &chain->m_nextVertex}) {
            const b2Vec2 kept = *point;
            *point = b2Vec2(far, 0.0f);
            const std::string out = printed("dropBoxOnShape();");
            EXPECT_TRUE(contains(out, "CreateFixture refused")) << out;
            EXPECT_EQ(json("world.GetBodyList().GetNext().GetFixtureList() === null"), "true") << out;
            EXPECT_EQ(json("worldIsFinite()"), "true");
            *point = kept;
        }
    }
}

TEST_F(ShapeMagnitude, IterationsBeyondTheBoundAreCutWithOneLine)
{
    struct Case {
        const char* velocity;
        const char* position;
        bool cut;
    };
    const Case cases[] = {
        {"8", "3", false},
        {"100", "100", false},
        {"101", "3", true},
        {"8", "1e9", true},
        {"1e9", "1e9", true},
        {"2147483647", "2147483647", true},
    };
    for (const Case& iterations : cases) {
        SCOPED_TRACE(std::string(iterations.velocity) + ", " + iterations.position);
        eval("makeWorld(); kept = [];"
             "for (var i = 0; i < 40; ++i) kept.push(dynamicBox(world, (i % 8) * 1.1 - 4, 2 + Math.floor(i / 8) * 1.1));");
        const auto start = std::chrono::steady_clock::now();
        const std::string call = std::string("world.Step(1 / 60, ") + iterations.velocity + ", " +
                                 iterations.position + ");";
        const std::string out = printed(call + call + call);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(occurrences(out, "iterations are cut to at most 100"), iterations.cut ? 1u : 0u) << out;
        // Not a timing assertion: a billion iterations of 40 bodies take most of a minute.
        EXPECT_LT(seconds, 20.0);
        EXPECT_EQ(json("worldIsFinite()"), "true");
        eval("world = undefined; kept = undefined;");
        collectAndDrain();
    }
}

} // namespace
} // namespace qf::test
