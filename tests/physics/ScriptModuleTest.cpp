// The "b2" script module from JavaScript run by the engine: classes and parents, worlds stepped
// with every body type and shape, definitions and their refusals, and the tie between script
// objects and the Box2D objects they stand for.

#include "physics/ScriptFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using Box2DScript = Box2DScriptTest;

// Pins the module's surface: the names in b2, their order and the prototype links between them.
TEST_F(Box2DScript, ClassesAreRegisteredInOrderWithTheirParents)
{
    // Object.keys lists names like these in the order they were added, so one joined string checks
    // both the set of classes and the order of registration.
    EXPECT_EQ(json("Object.keys(b2).join(',')"),
              "\"Joint,b2DistanceJoint,Fixture,b2MouseJoint,b2MotorJoint,b2PulleyJoint,World,b2PrismaticJoint,"
              "Shape,CircleShape,b2WheelJoint,Draw,b2GearJoint,b2RayCastCallback,b2WeldJoint,b2RevoluteJoint,"
              "b2ContactListener,ChainShape,b2QueryCallback,b2RopeJoint,PolygonShape,EdgeShape,Contact,Body,"
              "b2FrictionJoint\"");
    const std::vector<std::pair<std::string, std::string>> parents = {
        {"b2DistanceJoint", "Joint"}, {"b2MouseJoint", "Joint"}, {"b2MotorJoint", "Joint"},
        {"b2PulleyJoint", "Joint"}, {"b2PrismaticJoint", "Joint"}, {"b2WheelJoint", "Joint"},
        {"b2GearJoint", "Joint"}, {"b2WeldJoint", "Joint"}, {"b2RevoluteJoint", "Joint"},
        {"b2RopeJoint", "Joint"}, {"b2FrictionJoint", "Joint"}, {"CircleShape", "Shape"},
        {"ChainShape", "Shape"}, {"PolygonShape", "Shape"}, {"EdgeShape", "Shape"},
    };
    for (const auto& [child, parent] : parents) {
        // Strict equality with the parent's prototype asks for a direct link; a class slipped in
        // between would fail as well.
        EXPECT_EQ(json("Object.getPrototypeOf(b2." + child + ".prototype) === b2." + parent + ".prototype"), "true")
            << child;
    }
    // The hand-written functions sit on the generated prototypes.
    for (const char* function : {"World.prototype.CreateBody", "World.prototype.CreateJoint",
                                 "Body.prototype.CreateFixture", "Body.prototype.GetJointList",
                                 "Shape.prototype.SetRadius", "PolygonShape.prototype.SetAsBox",
                                 "ChainShape.prototype.CreateLoop", "CircleShape.prototype.GetPosition"}) {
        // typeof gives "undefined" for a property that isn't there, so a missing function shows up
        // as a plain mismatch under its name.
        EXPECT_EQ(json(std::string("typeof b2.") + function), "\"function\"") << function;
    }
}

// Compares a fall and a rest with values worked out by hand, which ties the script's units, step
// length and gravity to Box2D's.
TEST_F(Box2DScript, ABodyFallsOntoTheGroundAndStaysThere)
{
    // The ground is a box of half height 1 centred on the origin, so its top face is at y = 1 and
    // the circle, starting at y = 10, has 8.5 m to fall before it touches.
    eval("makeWorld(); kept = world.CreateBody(bodyDef(2, 0, 10)); kept.CreateFixture(fixtureDef(circle(0.5)));");
    eval("step(30);");
    // Free fall from rest for half a second under 10 m/s²: about 1.25 m (the integrator's step
    // makes it a little more).
    const double fallen = 10.0 - eval("kept.GetPosition().y").toNumber();
    // Box2D updates the velocity before the position, so 30 steps fall 10/3600 * (1 + 2 + ... +
    // 30) = 10/3600 * 465, about 1.29 m. The tolerance of 0.1 covers the 0.04 above the exact
    // 1.25.
    EXPECT_NEAR(fallen, 1.25, 0.1);
    // Five more seconds are ample: the whole fall of 8.5 m takes about 1.3 s, and with a
    // restitution of 0 there is no bounce to wait out.
    eval("step(300);");
    // At rest on the ground's top face (y = 1) with its radius of 0.5.
    EXPECT_NEAR(eval("kept.GetPosition().y").toNumber(), 1.5, 0.05);
    // One step of gravity that nothing opposed would add 10/60, about 0.17 m/s, so a speed below
    // 0.01 shows that the contact carries the circle.
    EXPECT_NEAR(eval("kept.GetLinearVelocity().y").toNumber(), 0.0, 0.01);
}

// Puts static, kinematic and dynamic bodies and the edge, chain, loop, polygon and circle shapes
// into one world and steps it for a second. The original shapes are held in kept, so that they can
// be compared with what the fixtures hold.
TEST_F(Box2DScript, EveryBodyTypeAndShapeSteps)
{
    eval(R"JS(
        makeWorld();
        var kinematic = world.CreateBody(bodyDef(1, 0, 20, {linearVelocity: {x: 2, y: 0}}));
        kinematic.CreateFixture(fixtureDef(circle(1)));
        var edge = new b2.EdgeShape(); edge.Set({x: -5, y: 2}, {x: 5, y: 2});
        world.CreateBody(bodyDef(0, 0, 0)).CreateFixture(fixtureDef(edge));
        var chain = new b2.ChainShape(); chain.CreateChain([{x: -5, y: 3}, {x: 0, y: 3}, {x: 5, y: 3}], 3);
        world.CreateBody(bodyDef(0, 0, 0)).CreateFixture(fixtureDef(chain));
        var loop = new b2.ChainShape(); loop.CreateLoop([{x: 10, y: 0}, {x: 12, y: 0}, {x: 12, y: 2}, {x: 10, y: 2}], 4);
        world.CreateBody(bodyDef(0, 0, 0)).CreateFixture(loop, 0);
        var tri = new b2.PolygonShape(); tri.Set([{x: 0, y: 0}, {x: 1, y: 0}, {x: 0, y: 1}], 3);
        var dyn = world.CreateBody(bodyDef(2, 0, 8)); dyn.CreateFixture(fixtureDef(tri));
        kept = {kinematic: kinematic, dyn: dyn, edge: edge, chain: chain, loop: loop, tri: tri};
        step(60);
    )JS");
    // The ground, the kinematic circle, the three static bodies for edge, chain and loop, and the
    // falling triangle.
    EXPECT_EQ(eval("world.GetBodyCount()").toNumber(), 6);
    // The kinematic body moves at its velocity, untouched by gravity.
    EXPECT_NEAR(eval("kept.kinematic.GetPosition().x").toNumber(), 2.0, 1e-3);
    // At 2 m/s for 60 steps of 1/60 s the body has moved 2 m in x, while y must still be the 20 it
    // started from.
    EXPECT_NEAR(eval("kept.kinematic.GetPosition().y").toNumber(), 20.0, 1e-4);
    // The triangle came down onto the chain at y = 3.
    EXPECT_NEAR(eval("kept.dyn.GetPosition().y").toNumber(), 3.0, 0.1);
    // A chain of 3 points has 2 edges, while a loop of 4 points has 4, because it also joins the
    // last point to the first.
    EXPECT_EQ(json("[kept.tri.GetVertexCount(), kept.chain.GetChildCount(), kept.loop.GetChildCount(), "
                   "kept.edge.GetChildCount(), kept.tri.Validate()]"),
              "[3,2,4,1,true]");
    // A fixture's shape is Box2D's copy, of its own kind.
    EXPECT_EQ(json("[kept.dyn.GetFixtureList().GetShape() instanceof b2.PolygonShape, "
                   "kept.dyn.GetFixtureList().GetShape() !== kept.tri, "
                   "kept.dyn.GetFixtureList().GetShape().GetVertexCount()]"),
              "[true,true,3]");
}

// A native object has one script object for as long as it lives, so scripts may compare with ===
// and hang their own properties on what they get. Points are the exception: they are handed out as
// copies.
TEST_F(Box2DScript, PointersComeBackAsTheSameScriptObject)
{
    eval("makeWorld(); kept = dynamicBox(world, 0, 5);");
    // Looks at both places in the list of two bodies, so the check doesn't hang on the end at
    // which Box2D adds new ones.
    EXPECT_EQ(json("world.GetBodyList() === kept || world.GetBodyList().GetNext() === kept"), "true");
    EXPECT_EQ(json("kept.GetFixtureList().GetBody() === kept"), "true");
    // Two separate calls have to find the same script object rather than wrap the fixture twice.
    EXPECT_EQ(json("kept.GetFixtureList() === kept.GetFixtureList()"), "true");
    EXPECT_EQ(json("kept.GetWorld() === world"), "true");
    // Values are copies.
    EXPECT_EQ(json("(function(){ var p = kept.GetPosition(); p.x = 99; return kept.GetPosition().x; })()"), "0");
}

// Shows which fields of a body definition may be absent or odd and what is used then. A missing
// fixedRotation reads as true, a missing or non-numeric gravityScale as 1, and a fractional type
// is cut to a whole number, 1.9 becoming 1.
TEST_F(Box2DScript, BodyDefinitionsAreReadWithTheirDefaults)
{
    eval("makeWorld();");
    const struct {
        const char* extra;
        const char* check;
        const char* expected;
    } cases[] = {
        {"{fixedRotation: undefined}", "b.IsFixedRotation()", "true"},
        {"{fixedRotation: false}", "b.IsFixedRotation()", "false"},
        {"{}", "b.GetGravityScale()", "1"},
        {"{gravityScale: 'x'}", "b.GetGravityScale()", "1"},
        {"{gravityScale: 0.5}", "b.GetGravityScale()", "0.5"},
        {"{awake: false}", "b.IsAwake()", "false"},
        {"{active: false}", "b.IsActive()", "false"},
        {"{bullet: true}", "b.IsBullet()", "true"},
        {"{type: 1.9}", "b.GetType()", "1"},
        {"{angle: 0.5}", "b.GetAngle()", "0.5"},
    };
    for (const auto& c : cases) {
        // bodyDef fills in fixedRotation itself, so an absent key can't be asked for directly. The
        // first case passes undefined and the script then deletes the key, so that CreateBody
        // meets a definition without it.
        EXPECT_EQ(json(std::string("(function(){ var d = bodyDef(2, 1, 2, ") + c.extra
                       + "); if ('fixedRotation' in d && d.fixedRotation === undefined) delete d.fixedRotation;"
                         " var b = world.CreateBody(d); return "
                       + c.check + "; })()"),
                  c.expected)
            << c.extra;
    }
    // The ground and one body for each of the ten cases, so no case was refused and none made a
    // second body.
    EXPECT_EQ(json("world.GetBodyCount()"), std::to_string(1 + std::size(cases)));
}

// The counterpart of the defaults above: these definitions must give an error that names both the
// binding and the conversion, and leave no body behind.
TEST_F(Box2DScript, BadBodyDefinitionsAreRefused)
{
    eval("makeWorld();");
    // Covers values that aren't objects, a missing required field, a number for a boolean and the
    // reverse, a numeric string, numbers that aren't finite, a type beyond 0 to 2, half a point,
    // and getters that throw while the definition is being read.
    const char* definitions[] = {
        "undefined", "5", "'def'",
        "(function(){ var d = bodyDef(2, 0, 0); delete d.bullet; return d; })()",
        "bodyDef(2, 0, 0, {bullet: 1})",
        "bodyDef(2, 0, 0, {angle: NaN})",
        "bodyDef(2, 0, 0, {linearDamping: Infinity})",
        "bodyDef(2, 0, 0, {gravityScale: NaN})",
        "bodyDef(2, 0, 0, {angle: true})",
        "bodyDef(2, 0, 0, {type: '2'})",
        "bodyDef(2, 0, 0, {type: 7})",
        "bodyDef(2, 0, 0, {position: {x: 1}})",
        "bodyDef(2, 0, 0, {position: {x: 1, y: -Infinity}})",
        "bodyDef(2, 0, 0, {linearVelocity: 3})",
        "new Proxy(bodyDef(2, 0, 0), {get: function(t, k) { if (k === 'angle') throw new Error('no'); return t[k]; }})",
        "(function(){ var d = bodyDef(2, 0, 0); Object.defineProperty(d, 'position', {get: function() { throw 1; }}); return d; })()",
    };
    for (const char* definition : definitions) {
        const std::string out = printed(std::string("kept = world.CreateBody(") + definition + ");");
        EXPECT_TRUE(contains(out, "js_box2dclasses_b2World_CreateBody")) << definition << "\n" << out;
        EXPECT_TRUE(contains(out, "seval_to_b2BodyDef failed!")) << definition << "\n" << out;
        // kept has held nothing so far in this test, so it must still be undefined after each
        // refusal; a body from any of the calls would show here.
        EXPECT_EQ(json("kept"), "undefined") << definition;
    }
    // Only the ground is left, so no refused call made a body that the script merely wasn't given.
    EXPECT_EQ(json("world.GetBodyCount()"), "1");
    EXPECT_TRUE(contains(printed("world.CreateBody();"), "wrong number of arguments: 0, was expecting 1"));
}

// A coordinate that is NaN or infinite would spread through positions and velocities once the
// world steps. The cases send such points in through constructors, setters, definitions and
// arrays, and afterwards the state must be as it was.
TEST_F(Box2DScript, PointsThatAreNotFiniteAreRefusedWhereverTheyArePassed)
{
    eval("var ground = makeWorld(); kept = {body: dynamicBox(world, 0, 5), circle: circle(1), polygon: box(1, 1)};");
    // Besides NaN and Infinity there is 1e39, a finite number in JavaScript but beyond the float
    // limit of about 3.4e38, so it would turn infinite on its way into a b2Vec2. The messages
    // differ because each path into the library reports under its own name.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"kept.made = new b2.World({x: NaN, y: -10})", "js_box2dclasses_b2World_constructor : Error processing arguments"},
        {"new b2.World({x: 0, y: Infinity})", "js_box2dclasses_b2World_constructor : Error processing arguments"},
        {"world.SetGravity({x: 0, y: -Infinity})", "js_box2dclasses_b2World_SetGravity : Error processing arguments"},
        {"kept.body.SetLinearVelocity({x: 1e39, y: 0})", "js_box2dclasses_b2Body_SetLinearVelocity : Error processing arguments"},
        {"kept.body.ApplyForceToCenter({x: NaN, y: 0}, true)", "js_box2dclasses_b2Body_ApplyForceToCenter : Error processing arguments"},
        {"world.CreateBody(bodyDef(2, NaN, 0))", "seval_to_b2BodyDef failed!"},
        {"world.CreateBody(bodyDef(2, 0, 0, {linearVelocity: {x: 0, y: -Infinity}}))", "seval_to_b2BodyDef failed!"},
        {"world.CreateJoint({type: 5, bodyA: ground, bodyB: kept.body, collideConnected: false,"
         " target: {x: NaN, y: 0}, frequencyHz: 5, maxForce: 10, dampingRatio: 0.7})",
         "seval_to_b2JointDef failed!"},
        {"kept.circle.SetPosition({x: Infinity, y: 0})", "seval_to_b2Vec2 failed!"},
        {"kept.polygon.SetAsBox(1, 1, {x: NaN, y: 0}, 0)", "seval_to_b2Vec2 failed!"},
        {"kept.polygon.Set([{x: 0, y: 0}, {x: 1, y: NaN}, {x: 0, y: 1}], 3)", "seval_to_array_of_b2Vec2 failed!"},
        {"new b2.EdgeShape().Set({x: 0, y: 0}, {x: -Infinity, y: 0})",
         "js_box2dclasses_b2EdgeShape_Set : argument 2 is not a point"},
    };
    for (const auto& c : cases) {
        const std::string out = printed(std::string(c.call) + ";");
        EXPECT_TRUE(contains(out, c.message)) << c.call << "\n" << out;
    }
    // Nothing changed: the world made from NaN has no native world, gravity and bodies are as before.
    EXPECT_TRUE(contains(printed("kept.made.Step(1 / 60, 8, 3);"), "js_box2dclasses_b2World_Step : Invalid Native Object"));
    // The two bodies are the ground and the box; the body, the joint, the gravity and the velocity
    // asked for in the refused calls must not appear.
    EXPECT_EQ(json("[world.GetGravity(), world.GetBodyCount(), world.GetJointCount(), kept.body.GetLinearVelocity()]"),
              "[{\"x\":0,\"y\":-10},2,0,{\"x\":0,\"y\":0}]");
    EXPECT_EQ(json("kept.circle.GetPosition()"), "{\"x\":0,\"y\":0}");
    // Stepping would carry a NaN that had got in unnoticed into the box's position, so a finite y
    // after ten steps backs up the checks above.
    eval("step(10);");
    EXPECT_TRUE(std::isfinite(eval("kept.body.GetPosition().y").toNumber()));
}

// Filter bits are converted leniently, whereas a definition with a missing or mistyped required
// field is refused as a whole.
TEST_F(Box2DScript, FixtureDefinitionsAndFilters)
{
    eval("makeWorld(); kept = world.CreateBody(bodyDef(2, 0, 5));");
    // The fields are 16 bits wide: 65537 is 0x10001 and keeps only its low half, 1. A value of -1
    // gives 0xFFFF as a mask but 0 as a category, so the two fields must not share one conversion.
    // Values that aren't numbers leave Box2D's defaults of category 1, mask 0xFFFF and group 0.
    const struct {
        const char* filter;
        uint16_t category, mask;
        int16_t group;
    } filters[] = {
        {"{}", 1, 0xFFFF, 0},
        {"{maskBits: -1}", 1, 0xFFFF, 0},
        {"{categoryBits: -1}", 0, 0xFFFF, 0},
        {"{categoryBits: 65537, maskBits: 2, groupIndex: -3}", 1, 2, -3},
        {"{categoryBits: 'x', maskBits: null}", 1, 0xFFFF, 0},
    };
    for (const auto& f : filters) {
        auto* fixture = nativeOf<b2Fixture>(std::string("kept.CreateFixture(fixtureDef(circle(1), {filter: ") + f.filter + "}))");
        // Fatal on purpose of the lines below, which read through the pointer.
        ASSERT_NE(fixture, nullptr) << f.filter;
        EXPECT_EQ(fixture->GetFilterData().categoryBits, f.category) << f.filter;
        EXPECT_EQ(fixture->GetFilterData().maskBits, f.mask) << f.filter;
        EXPECT_EQ(fixture->GetFilterData().groupIndex, f.group) << f.filter;
    }
    // fixtureDef sets no friction, so this is Box2D's default. It is rounded because 0.2 stored as
    // a float comes back to JavaScript with extra digits.
    EXPECT_EQ(json("kept.CreateFixture(fixtureDef(circle(1))).GetFriction().toFixed(3)"), "\"0.200\"");
    // kept is a body, so passing it as the shape checks that having some native object isn't
    // enough. The last entry throws on the very first read of any field.
    const char* refused[] = {
        "(function(){ var d = fixtureDef(circle(1)); delete d.filter; return d; })()",
        "fixtureDef(circle(1), {filter: 3})",
        "fixtureDef(kept)",
        "fixtureDef(null)",
        "fixtureDef(circle(1), {density: NaN})",
        "fixtureDef(circle(1), {isSensor: 0})",
        "(function(){ var d = fixtureDef(circle(1)); delete d.restitution; return d; })()",
        "new Proxy(fixtureDef(circle(1)), {get: function() { throw new Error('trap'); }})",
    };
    for (const char* definition : refused) {
        const std::string out = printed(std::string("var r = kept.CreateFixture(") + definition + ");");
        EXPECT_TRUE(contains(out, "seval_to_b2FixtureDef failed!")) << definition << "\n" << out;
    }
    // With two arguments CreateFixture takes a shape and a density instead of a definition, so the
    // failure now comes from the shape's conversion.
    EXPECT_TRUE(contains(printed("kept.CreateFixture({}, 1);"), "seval_to_native_ptr failed!"));
    EXPECT_TRUE(contains(printed("kept.CreateFixture(1, 2, 3);"), "wrong number of arguments: 3, was expecting 1"));
    // As a density true is read as 1, unlike in SetAsBox, which refuses a boolean for its width.
    EXPECT_EQ(json("kept.CreateFixture(box(1, 1), true).GetDensity()"), "1");
}

// Wrong arrays and counts have to stop in the conversion, because Box2D itself checks its points
// with assertions that would end the program.
TEST_F(Box2DScript, PointArraysAreCheckedBeforeBox2DSeesThem)
{
    // The count decides how many points are read: 4 points with a count of 3 are accepted and the
    // last is ignored, while a count above the array's length, or 0, is refused. An object that
    // merely has a length isn't taken as an array.
    const struct {
        const char* call;
        const char* message;  // empty: accepted
        int vertexCount;
    } cases[] = {
        {"p.Set([{x: 0, y: 0}, {x: 1, y: 0}, {x: 0, y: 1}, {x: 5, y: 5}], 3)", "", 3},
        {"p.Set([{x: 0, y: 0}, {x: 1, y: 0}], 3)", "seval_to_array_of_b2Vec2 failed!", 0},
        {"p.Set([{x: 0, y: 0}, {x: 1, y: 0}, {x: 0, y: 1}], 0)", "seval_to_array_of_b2Vec2 failed!", 0},
        {"p.Set([{x: 0, y: 0}, {x: 1, y: 0}, {x: 0, y: 1}], 2000000000)", "seval_to_array_of_b2Vec2 failed!", 0},
        {"p.Set([{x: 0, y: 0}, {x: 1}, {x: 0, y: 1}], 3)", "seval_to_array_of_b2Vec2 failed!", 0},
        {"p.Set([{x: 0, y: 0}, {x: NaN, y: 0}, {x: 0, y: 1}], 3)", "seval_to_array_of_b2Vec2 failed!", 0},
        {"p.Set({length: 3}, 3)", "seval_to_array_of_b2Vec2 failed!", 0},
        {"p.Set([], 'x')", "seval_to_int32 failed!", 0},
        {"p.Set([])", "wrong number of arguments: 1, was expecting 2", 0},
        {"p.SetAsBox(1, 2)", "", 4},
        {"p.SetAsBox(1, 2, {x: 1, y: 1}, 0.5)", "", 4},
        {"p.SetAsBox(true, 2)", "seval_to_float failed!", 0},
        {"p.SetAsBox(1, 2, {x: 1}, 0.5)", "seval_to_b2Vec2 failed!", 0},
        {"p.SetAsBox(1, 2, 3)", "wrong number of arguments: 3, was expecting 2", 0},
        {"c.CreateLoop([{x: 0, y: 0}, {x: 1, y: 0}], 5)", "Error processing arguments", 0},
        {"c.CreateChain(new Proxy([{x: 0, y: 0}, {x: 1, y: 0}], {get: function() { throw 1; }}), 2)",
         "Error processing arguments", 0},
    };
    // Both shapes are made anew for each case, so a polygon accepted earlier can't lend its
    // vertices to a later one.
    for (const auto& c : cases) {
        const std::string out = printed(std::string("var p = new b2.PolygonShape(); var c = new b2.ChainShape(); ") + c.call + ";");
        if (*c.message) {
            EXPECT_TRUE(contains(out, c.message)) << c.call << "\n" << out;
        } else {
            EXPECT_FALSE(contains(out, "ERROR")) << c.call << "\n" << out;
        }
        // Read for refused calls too: 0 shows that the new polygon wasn't partly filled before the
        // error. In the cases on c, p is simply never touched.
        EXPECT_EQ(eval("p.GetVertexCount()").toNumber(), c.vertexCount) << c.call;
    }
    EXPECT_TRUE(contains(printed("new b2.CircleShape().SetRadius('1');"), "The radius isn't a number!"));
    // A circle has one vertex, its centre, and gives it for any index asked for, here 7.
    EXPECT_EQ(json("(function(){ var c = new b2.CircleShape(); c.SetPosition({x: 1, y: 2}); c.SetRadius(3);"
                   " return [c.GetPosition(), c.GetRadius(), c.GetVertex(7)]; })()"),
              "[{\"x\":1,\"y\":2},3,{\"x\":1,\"y\":2}]");
}

// The conversions shared by the generated functions: incomplete points, booleans, null and objects
// of the wrong class. The world is never stepped, so the box is still at (0, 5) for the last
// check, where its upper bound is 5 + 0.5 + 0.01 = 5.51.
TEST_F(Box2DScript, ArgumentConversionsOfGeneratedFunctions)
{
    eval("makeWorld(); kept = dynamicBox(world, 0, 5);");
    EXPECT_TRUE(contains(printed("kept.SetLinearVelocity({x: 1});"),
                         "js_box2dclasses_b2Body_SetLinearVelocity : Error processing arguments"));
    EXPECT_TRUE(contains(printed("kept.SetAngularDamping(true);"), "Error processing arguments"));
    eval("kept.SetType(true);");  // a boolean is a number for an unsigned integer
    EXPECT_EQ(json("kept.GetType()"), "1");
    EXPECT_TRUE(contains(printed("kept.GetMassData({});"),
                         "js_box2dclasses_b2Body_GetMassData : Error processing arguments"));
    EXPECT_EQ(json("kept.GetTransform()"), "undefined");
    EXPECT_TRUE(contains(printed("world.DestroyBody(null);"), "Error processing arguments"));
    // kept does have a native object, but a body's; taken for a listener, it would be called
    // through the wrong type.
    EXPECT_TRUE(contains(printed("world.SetContactListener(kept);"), "Error processing arguments"));
    EXPECT_TRUE(contains(printed("world.QueryAABB(null, {lowerBound: {x: 0, y: 0}, upperBound: {x: 1, y: 1}});"),
                         "Error processing arguments"));
    // The box holds the polygon's skin radius of 0.01.
    EXPECT_EQ(json("(function(){ var u = kept.GetFixtureList().GetAABB(0).upperBound; return [u.x.toFixed(2), u.y.toFixed(2)]; })()"),
              "[\"0.51\",\"5.51\"]");
}

// Destroying a body in Box2D also frees its fixtures, their shapes and its joints. Script objects
// for all of them may still be held, so each has to lose its native pointer at that moment and
// answer with an error instead of reaching freed memory.
TEST_F(Box2DScript, DestroyedObjectsAnswerInvalidNativeObject)
{
    // The anchors meet at (0, 5): a is there itself, and b at x = 2 has its anchor 2 to the left.
    // The joint is therefore satisfied from the start and the five steps disturb little.
    eval(R"JS(
        var ground = makeWorld();
        var a = dynamicBox(world, 0, 5), b = dynamicBox(world, 2, 5);
        var joint = world.CreateJoint({type: 1, bodyA: a, bodyB: b, collideConnected: false,
            localAnchorA: {x: 0, y: 0}, localAnchorB: {x: -2, y: 0}, lowerAngle: 0, referenceAngle: 0,
            upperAngle: 0, maxMotorTorque: 0, motorSpeed: 0, enableLimit: false, enableMotor: false});
        var fixture = a.GetFixtureList(), shape = fixture.GetShape();
        kept = {a: a, b: b, joint: joint, fixture: fixture, shape: shape};
        step(5);
    )JS");
    EXPECT_EQ(json("kept.a.GetJointList()[0] === kept.joint && kept.b.GetJointList()[0] === kept.joint"), "true");
    EXPECT_EQ(json("kept.joint instanceof b2.b2RevoluteJoint"), "true");
    // The only destroying call; the fixture, the shape and the joint must go with the body without
    // being named.
    eval("world.DestroyBody(kept.a);");
    // The error carries the name of the class that defines the function, so GetRadius on a polygon
    // reports under b2Shape, and GetBodyA on a revolute joint under b2Joint.
    const struct {
        const char* call;
        const char* name;
    } calls[] = {
        {"kept.a.GetPosition()", "js_box2dclasses_b2Body_GetPosition"},
        {"kept.a.CreateFixture(fixtureDef(circle(1)))", "js_box2dclasses_b2Body_CreateFixture"},
        {"kept.fixture.GetBody()", "js_box2dclasses_b2Fixture_GetBody"},
        {"kept.shape.GetChildCount()", "js_box2dclasses_b2PolygonShape_GetChildCount"},
        {"kept.shape.GetRadius()", "js_box2dclasses_b2Shape_GetRadius"},
        {"kept.joint.GetBodyA()", "js_box2dclasses_b2Joint_GetBodyA"},
        {"kept.joint.GetJointAngle()", "js_box2dclasses_b2RevoluteJoint_GetJointAngle"},
    };
    for (const auto& c : calls) {
        std::string result;
        // The call's result and what it prints are both needed, so the call runs inside the
        // capture and hands its result out through the reference.
        const std::string out = output([&] { result = json(c.call); });
        EXPECT_TRUE(contains(out, std::string(c.name) + " : Invalid Native Object")) << c.call << "\n" << out;
        EXPECT_EQ(result, "undefined") << c.call;
    }
    // Here the destroyed body is the argument and the world is alive, so the message names the
    // argument rather than the object called on.
    EXPECT_TRUE(contains(printed("world.DestroyBody(kept.a);"),
                         "js_box2dclasses_b2World_DestroyBody : argument 1 is a destroyed b2.Body (Invalid Native Object)"));
    EXPECT_EQ(json("kept.b.GetJointList()"), "[]") << "a body whose joints went has an empty list";
    // The ground and b; the second DestroyBody on a took nothing else away.
    EXPECT_EQ(json("world.GetBodyCount()"), "2");
    // Freed addresses come back for new objects, never with the old script objects.
    eval("kept.fresh = []; for (var i = 0; i < 20; ++i) kept.fresh.push(dynamicBox(world, i, 9));");
    // Box2D's allocator hands freed blocks out again, so some of the twenty boxes may sit at the
    // old addresses. If the link from an address to its script object had stayed behind, a new
    // body would come back as kept.a.
    EXPECT_EQ(json("kept.fresh.every(function(f) { return f !== kept.a && f.GetFixtureList() !== kept.fixture; })"),
              "true");
}

// The same unbinding when nothing is destroyed by name: the world is garbage collected and takes
// its bodies, fixtures and joints with it, although the script still holds objects for some of
// them.
TEST_F(Box2DScript, ADeletedWorldUnbindsEverythingItFreed)
{
    // Repeated so that each later run builds on memory the earlier ones gave back, which is where
    // a stale link would show.
    for (int run = 0; run < 8; ++run) {
        // The world is held only by a local variable, so it can be collected once the function
        // returns; kept holds a body, a fixture and a joint but not w. The boxes are 1 high and
        // 0.8 apart in y, and collideConnected is true, so the world dies with a contact in it
        // too.
        eval(R"JS(
            (function() {
                var w = new b2.World({x: 0, y: -10});
                var a = dynamicBox(w, 0, 0.4), b = dynamicBox(w, 0.2, 1.2);
                var j = w.CreateJoint({type: 10, bodyA: a, bodyB: b, collideConnected: true,
                    localAnchorA: {x: 0, y: 0}, localAnchorB: {x: 0, y: 0}, maxLength: 3});
                for (var i = 0; i < 10; ++i) w.Step(1 / 60, 8, 3);
                kept = {body: a, fixture: a.GetFixtureList(), joint: j};
            })();
        )JS");
        // While the world lives the joint must answer, or the errors expected below would prove
        // nothing. The && passes on its right side, hence 3 and not true.
        ASSERT_EQ(json("kept.joint instanceof b2.b2RopeJoint && kept.joint.GetMaxLength()"), "3");
        collectAndDrain();
        // A second round takes in what became collectable only during the first.
        collectAndDrain();
        for (const char* call : {"kept.body.GetAngle()", "kept.fixture.GetDensity()", "kept.joint.GetType()"}) {
            const std::string out = printed(std::string("var r = ") + call + ";");
            EXPECT_TRUE(contains(out, "Invalid Native Object")) << run << " " << call << "\n" << out;
        }
        // again is added to the same kept object, so the old script objects stay alive and can be
        // compared with the new ones.
        eval("makeWorld(); kept.again = dynamicBox(world, 0, 3);");
        EXPECT_EQ(json("kept.again !== kept.body && kept.again.GetFixtureList() !== kept.fixture"), "true");
        // Lets go of the run's second world as well, so that it can be collected during the next
        // run.
        eval("world = undefined;");
    }
}

// A native listener that hands each beginning contact to a script function while the world is
// locked inside its step.
class ScriptContactForwarder : public b2ContactListener {
public:
    // Box2D calls this from inside Step. The assertions return early from here when they fail, so
    // calls counts only the contacts that reached the script function.
    void BeginContact(b2Contact* contact) override
    {
        se::Value scriptContact;
        ASSERT_TRUE(jsb::ResultConverter<b2Contact*>::convert(contact, &scriptContact));
        se::Value function;
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        ASSERT_TRUE(global->getProperty("onBegin", &function) && function.isObject());
        se::ValueArray args{scriptContact};
        // The return value isn't asked for, and control comes back here even when the script
        // throws, so the call is still counted and Box2D can finish its step.
        function.toObject()->call(args, nullptr);
        ++calls;
    }
    int calls = 0;
};

// A contact callback runs while Box2D walks its own lists, so creating or destroying bodies there
// has to be refused. The listener tries both and then throws, and the step must still end with an
// unlocked world and a ball resting as usual.
TEST_F(Box2DScript, ALockedWorldCreatesAndDestroysNothingAndThrowingCallbacksLeaveTheStepWhole)
{
    // The ball's lowest point is at 1.1, 0.1 above the ground, so it touches within about ten of
    // the thirty steps. The listener records what it saw before it tries to destroy anything, so
    // the record survives the throw.
    eval(R"JS(
        var ground = makeWorld();
        kept = {ball: world.CreateBody(bodyDef(2, 0, 1.6)), seen: []};
        kept.ball.CreateFixture(fixtureDef(circle(0.5)));
        function onBegin(contact) {
            kept.contact = contact;
            kept.seen.push([world.IsLocked(), world.CreateBody(bodyDef(2, 0, 9)),
                            contact.GetFixtureA().GetBody() === ground || contact.GetFixtureB().GetBody() === ground]);
            world.DestroyBody(kept.ball);
            world.DestroyBody(ground);
            throw new Error('listener fails');
        }
    )JS");
    ScriptContactForwarder forwarder;
    // The world keeps a bare pointer to this local object, which is why the last line of the test
    // takes it off again before the forwarder goes out of scope.
    nativeOf<b2World>("world")->SetContactListener(&forwarder);
    printed("step(30);");
    EXPECT_GE(forwarder.calls, 1);
    // Locked, no body created, and the ground is one of the contact's two sides. JSON writes
    // undefined inside an array as null, so either result of CreateBody would read the same.
    EXPECT_EQ(json("kept.seen[0]"), "[true,null,true]");
    // The ground and the ball: neither was destroyed, and the body asked for at y = 9 doesn't
    // exist.
    EXPECT_EQ(json("world.GetBodyCount()"), "2");
    EXPECT_EQ(json("world.IsLocked()"), "false");
    // Ground top at 1 plus the radius of 0.5: the contact was solved in spite of the exception.
    EXPECT_NEAR(eval("kept.ball.GetPosition().y").toNumber(), 1.5, 0.05);
    // The script object made in the callback still works after the step, because the contact
    // itself lives on while the ball rests.
    EXPECT_EQ(json("kept.contact.IsTouching()"), "true");
    // A circle touches a flat face at a single point.
    EXPECT_EQ(json("kept.contact.GetManifold().pointCount"), "1");
    // Destroying the ball ends its contact: the contact's script object is unbound.
    eval("world.DestroyBody(kept.ball);");
    EXPECT_TRUE(contains(printed("var r = kept.contact.IsTouching();"), "js_box2dclasses_b2Contact_IsTouching : Invalid Native Object"));
    nativeOf<b2World>("world")->SetContactListener(nullptr);
}

} // namespace
} // namespace qf::test
