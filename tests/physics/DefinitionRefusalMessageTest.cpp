// A refused definition, point or point array says in its one message line which key or element was
// refused, what it was and what it must be, so that a game's writer need not guess from the C++
// location which of a dozen keys is wrong.

#include "physics/ScriptFixture.h"

#include <string>

namespace qf::test {
namespace {

using DefinitionRefusalMessage = Box2DScriptTest;

// Each table row is a script call that has to be refused, with the exact line it must print. A
// wrong value is reported as key, value found and value needed, while missing keys are gathered
// into one list with their kinds. The first row gives only a type and a position, so its line
// names six keys. After the loop the world must still hold two bodies, the ground and the box, no
// joint, and one fixture on the box, which shows that a refused call leaves nothing half made.
TEST_F(DefinitionRefusalMessage, TheLineNamesTheKeyAndWhatItMustBe)
{
    // The rows share these objects. The ground and the box are the valid bodies that joint
    // definitions refer to, and the circle, polygon and chain are loose shapes whose own methods
    // take points. Holding them in the global kept also keeps them reachable for the script's
    // garbage collector while the rows run. A row that succeeded in making a body or joint would
    // upset the counts at the end.
    eval("var ground = makeWorld(); kept = {body: dynamicBox(world, 0, 5), "
         "circle: circle(1), polygon: box(1, 1),"
         " chain: new b2.ChainShape()};");
    // Rows run from body, fixture and joint definitions to single points and point arrays.
    // Elements are numbered from 0, so "Element 1" is the second point of the array. The count is
    // checked against the array too: 3 with two points is refused, and so is 0. Points given to
    // shapes have a range, -1e+09 to 1e+09, which the lines for definition keys do not mention. A
    // key whose getter throws, as in the Proxy row, is reported like a missing one.
    const struct {
        // A single script expression without a closing semicolon, because the loop puts it between
        // "var r = " and ";". It may use world, ground and kept from the set-up, and the fixture's
        // helpers such as bodyDef and fixtureDef.
        const char* call;
        // Written without the line break, which the loop adds. The text is compared exactly, so
        // any change to the wording, the order of the keys or the way a number is printed has to
        // be made here as well.
        const char* line; // the whole message line after the error header
    } cases[] = {
        // The README's example: a body definition with only a type and a position. Every key it
        // lacks is named at once, so that it is completed in one go.
        {"world.CreateBody({type: 2, position: {x: 1, y: 2}})",
         "seval_to_b2BodyDef failed! The keys \"angle\" (a finite number), \"angularVelocity\" (a finite number), "
         "\"linearDamping\" (a finite number), \"angularDamping\" (a finite number), \"bullet\" (true or false) and "
         "\"linearVelocity\" (a point {x, y} of finite numbers) are missing."},
        {"world.CreateBody(bodyDef(2, 0, 0, {bullet: 1}))",
         "seval_to_b2BodyDef failed! The key \"bullet\" is the number 1; it must "
         "be true or false."},
        {"world.CreateBody(bodyDef(2, 0, 0, {linearDamping: Infinity}))",
         "seval_to_b2BodyDef failed! The key \"linearDamping\" is Infinity; it "
         "must be a finite number."},
        {"world.CreateBody(bodyDef(2, 0, 0, {type: '2'}))",
         "seval_to_b2BodyDef failed! The key \"type\" is the string \"2\"; it "
         "must be 0 (static), 1 (kinematic) or "
         "2 (dynamic)."},
        {"world.CreateBody(bodyDef(7, 0, 0))", "seval_to_b2BodyDef failed! The key \"type\" is the number 7; it must "
                                               "be 0 (static), 1 (kinematic) or 2 "
                                               "(dynamic)."},
        {"world.CreateBody(bodyDef(2, 0, 0, {position: {x: 1}}))",
         "seval_to_b2BodyDef failed! The key \"position\": its \"y\" is missing; "
         "it must be a point {x, y} of finite "
         "numbers."},
        {"world.CreateBody(bodyDef(2, 0, 0, {linearVelocity: 3}))",
         "seval_to_b2BodyDef failed! The key \"linearVelocity\": it is the "
         "number 3; it must be a point {x, y} of "
         "finite numbers."},
        {"world.CreateBody('def')", "seval_to_b2BodyDef failed! The definition "
                                    "is the string \"def\"; it must be an "
                                    "object."},
        {"world.CreateBody(new Proxy(bodyDef(2, 0, 0), {get: function(t, k) { if "
         "(k === 'angularDamping') throw 1;"
         " return t[k]; }}))",
         "seval_to_b2BodyDef failed! The key \"angularDamping\" is missing; it "
         "must be a finite number."},
        {"kept.body.CreateFixture(fixtureDef(circle(1), {filter: 3}))",
         "seval_to_b2FixtureDef failed! The key \"filter\" is the number 3; it "
         "must be an object."},
        {"kept.body.CreateFixture(fixtureDef(null))",
         "seval_to_b2FixtureDef failed! The key \"shape\" is null; it must be a "
         "b2 shape."},
        {"kept.body.CreateFixture({shape: kept.circle})",
         "seval_to_b2FixtureDef failed! The keys \"restitution\" (a finite number), \"density\" (a finite number), "
         "\"isSensor\" (true or false) and \"filter\" (an object) are missing."},
        {"world.CreateJoint({type: 1, bodyA: ground, bodyB: kept.body, "
         "collideConnected: false,"
         " localAnchorA: {x: 0, y: 0}, localAnchorB: {x: 0, y: 0}})",
         "seval_to_b2JointDef failed! The keys \"lowerAngle\" (a finite number), \"referenceAngle\" (a finite "
         "number), \"upperAngle\" (a finite number), \"maxMotorTorque\" (a finite number), \"motorSpeed\" (a finite "
         "number), \"enableLimit\" (true or false) and \"enableMotor\" (true or false) are missing."},
        // A key of a wrong value is named first, then all that are missing.
        {"world.CreateJoint({type: 5, bodyA: {}, bodyB: kept.body})",
         "seval_to_b2JointDef failed! The key \"bodyA\" is an object; it must be a b2.Body. The keys "
         "\"collideConnected\" (true or false), \"target\" (a point {x, y} of finite numbers), \"frequencyHz\" (a "
         "finite number), \"maxForce\" (a finite number) and \"dampingRatio\" (a finite number) are missing."},
        // A key read twice (the pulley's "collideConnected") is named once.
        {"world.CreateJoint({type: 4, bodyA: ground, bodyB: kept.body, localAnchorA: {x: 0, y: 0},"
         " localAnchorB: {x: 0, y: 0}, groundAnchorA: {x: 0, y: 5}, groundAnchorB: {x: 2, y: 5}, lengthA: 1,"
         " lengthB: 1, ratio: 1})",
         "seval_to_b2JointDef failed! The key \"collideConnected\" is missing; it must be true or false."},
        {"world.CreateJoint({type: 5, bodyA: ground, bodyB: kept.body, "
         "collideConnected: false,"
         " target: {x: NaN, y: 0}, frequencyHz: 5, maxForce: 10, dampingRatio: "
         "0.7})",
         "seval_to_b2JointDef failed! The key \"target\": its \"x\" is NaN; it "
         "must be a point {x, y} of finite "
         "numbers."},
        {"world.CreateJoint({bodyA: ground})", "Get type failed! The key \"type\" is missing; it must be a number "
                                               "from 1 to 11."},
        {"world.CreateJoint(4)", "Get type failed! The definition is the number "
                                 "4; it must be an object."},
        {"kept.circle.SetPosition({x: Infinity, y: 0})",
         "seval_to_b2Vec2 failed! The point: its \"x\" is Infinity; it must be "
         "{x, y} of finite numbers from -1e+09 to 1e+09."},
        {"kept.polygon.SetAsBox(1, 2, [1, 2], 0.5)",
         "seval_to_b2Vec2 failed! The point: its \"x\" is missing; it must be "
         "{x, y} of finite numbers from -1e+09 to 1e+09."},
        {"kept.polygon.Set([{x: 0, y: 0}, {x: 1, y: NaN}, {x: 0, y: 1}], 3)",
         "seval_to_array_of_b2Vec2 failed! Element 1: its \"y\" is NaN; a point "
         "is {x, y} of finite numbers from -1e+09 to 1e+09."},
        {"kept.polygon.Set([{x: 0, y: 0}, 'p', {x: 0, y: 1}], 3)",
         "seval_to_array_of_b2Vec2 failed! Element 1: it is the string \"p\"; a "
         "point is {x, y} of finite numbers from -1e+09 to 1e+09."},
        {"kept.polygon.Set([{x: 0, y: 0}, {x: 1, y: 0}], 3)",
         "seval_to_array_of_b2Vec2 failed! The count 3 is more than the array's "
         "2 elements."},
        {"kept.polygon.Set({length: 3}, 3)", "seval_to_array_of_b2Vec2 failed! The points are an object; they must "
                                             "be an array."},
        {"kept.polygon.Set([{x: 0, y: 0}], 0)", "seval_to_array_of_b2Vec2 failed! The count is 0; it must be 1 or "
                                                "more."},
        {"kept.chain.CreateChain([{x: 0, y: 0}, {y: 1}], 2)",
         "Error processing arguments Element 1: its \"x\" is missing; a point is "
         "{x, y} of finite numbers from -1e+09 to 1e+09."},
    };
    // The rows run one after another in the same world, so each depends on the earlier ones having
    // changed nothing.
    for (const auto& c : cases) {
        // Runs the call and keeps what it printed. The result goes into the script variable r, so
        // that it can be looked at after the message has been checked.
        const std::string out = printed(std::string("var r = ") + c.call + ";");
        // The line break is part of the match: without it a message that went on after the
        // expected words, for example with one more missing key, would still pass. Text before the
        // line, such as the error header, is allowed. On failure the call and its whole output are
        // shown, because the loop gives no other hint of the row.
        EXPECT_TRUE(contains(out, std::string(c.line) + "\n")) << c.call << "\n" << out;
        // A refused call has to hand undefined back to the script, not null and not an object that
        // was partly filled in.
        EXPECT_EQ(json("r"), "undefined") << c.call;
    }
    // Nothing was made by the refused calls.
    EXPECT_EQ(json("[world.GetBodyCount(), world.GetJointCount(), "
                   "kept.body.GetFixtureList().GetNext()]"),
              "[2,0,null]");
}

} // namespace
} // namespace qf::test
