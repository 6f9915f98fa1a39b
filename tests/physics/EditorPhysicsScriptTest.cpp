// The editor's physics classes from JavaScript run by the engine: their registration, contact
// reports through a listener's script functions, the shared manifold wrappers, queries and ray
// casts into script arrays, and the lifetimes of listeners and the objects they hand out.

#include "physics/ScriptFixture.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/World.h"
#include "scene/Node.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Drives the editor's physics classes from script and checks what a game would see: contact
// callbacks, query and ray results, manifold wrappers and object lifetimes. A test builds its
// scene with eval, which leaves its state in the script globals world and kept; later calls read
// that state back as JSON text, numbers or printed log lines. Contact tests depend on order: a
// fixture is registered and the begin callback set before the step in which the touch starts, or
// nothing is logged for it. Lifetime tests drop script references and force collections between
// using the objects, so what still works must be held by the world, a body or a listener.
class EditorPhysicsScript : public Box2DScriptTest {
protected:
    // An entry in kept.log is the kind, the contact and whether "this" was the listener, with the
    // impulse added for post-solve. The callbacks look kept up when they run, not when they are
    // set, so a test that replaces kept while such a listener is in use needs a new kept.log
    // before the next step.
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        // A listener whose four callbacks log what they are told into kept.log.
        eval(R"JS(
            kept = {};
            function loggingListener() {
                var listener = new qf.PhysicsContactListener();
                kept.log = [];
                listener.setBeginContact(function(c) { kept.log.push(['begin', c, this === listener]); });
                listener.setEndContact(function(c) { kept.log.push(['end', c, this === listener]); });
                listener.setPreSolve(function(c) { kept.log.push(['pre', c, this === listener]); });
                listener.setPostSolve(function(c, impulse) { kept.log.push(['post', c, this === listener, impulse]); });
                return listener;
            }
            function kinds() { return kept.log.map(function(e) { return e[0]; }); }
            function count(kind) { return kinds().filter(function(k) { return k === kind; }).length; }
        )JS");
    }
};

// Checks names, registration order, prototype parents, the added functions and the constructor's
// hand-over to _ctor.
TEST_F(EditorPhysicsScript, ClassesRegisterInOrderOnTheBox2DInterfaces)
{
    // Object.keys gives string keys in the order they were added, so the joined text fixes the
    // order of registration as well as the names.
    EXPECT_EQ(json("Object.keys(qf).filter(function(k) { return /^Physics/.test(k); }).join(',')"),
              "\"PhysicsManifoldWrapper,PhysicsRayCastCallback,PhysicsDebugDraw,PhysicsContactListener,"
              "PhysicsContactImpulse,PhysicsUtils,PhysicsWorldManifoldWrapper,PhysicsAABBQueryCallback\"");
    // A parent of "Object" means the class has no script base; the other four must inherit a b2
    // class for instanceof and inherited methods to work.
    const std::vector<std::pair<std::string, std::string>> parents = {
        {"PhysicsRayCastCallback", "b2.b2RayCastCallback"}, {"PhysicsDebugDraw", "b2.Draw"},
        {"PhysicsContactListener", "b2.b2ContactListener"}, {"PhysicsAABBQueryCallback", "b2.b2QueryCallback"},
        {"PhysicsManifoldWrapper", "Object"}, {"PhysicsContactImpulse", "Object"}, {"PhysicsUtils", "Object"},
        {"PhysicsWorldManifoldWrapper", "Object"},
    };
    for (const auto& [child, parent] : parents) {
        EXPECT_EQ(json("Object.getPrototypeOf(qf." + child + ".prototype) === " + parent + ".prototype"), "true")
            << child;
    }
    // The hand-written functions sit on the generated prototypes.
    for (const char* function :
         {"PhysicsContactListener.prototype.setBeginContact", "PhysicsContactListener.prototype.setEndContact",
          "PhysicsContactListener.prototype.setPreSolve", "PhysicsContactListener.prototype.setPostSolve",
          "PhysicsAABBQueryCallback.prototype.getFixtures", "PhysicsRayCastCallback.prototype.getFixtures",
          "PhysicsRayCastCallback.prototype.getPoints", "PhysicsRayCastCallback.prototype.getNormals"}) {
        EXPECT_EQ(json(std::string("typeof qf.") + function), "\"function\"") << function;
    }
    // A constructor passes its arguments to "_ctor" only.
    EXPECT_EQ(json("(function() { var seen; qf.PhysicsUtils.prototype._ctor = function(a, b) {"
                   " seen = [a, b]; }; var u = new qf.PhysicsUtils(1, 'x'); delete qf.PhysicsUtils.prototype._ctor;"
                   " return seen; })()"),
              "[1,\"x\"]");
}

TEST_F(EditorPhysicsScript, ARegisteredFixtureReportsBeginSolveAndEndWithOneContactObject)
{
    eval(R"JS(
        makeWorld();
        var listener = loggingListener();
        kept.ball = world.CreateBody(bodyDef(2, 2, 1.6));
        listener.registerContactFixture(kept.ball.CreateFixture(fixtureDef(circle(0.5))));
        world.SetContactListener(listener);
        step(20);
    )JS");
    EXPECT_EQ(json("count('begin')"), "1");
    EXPECT_EQ(json("count('end')"), "0");
    EXPECT_EQ(json("count('pre') > 0 && count('post') > 0"), "true");
    // Begin, pre-solve and post-solve must hand over one and the same script object for a contact,
    // so script can use it as a key or compare it with ===.
    EXPECT_EQ(json("kept.log.every(function(e) { return e[1] === kept.log[0][1] && e[2] === true; })"), "true");
    EXPECT_EQ(json("kept.log[0][1] instanceof b2.Contact"), "true");
    // Post-solve hands over the listener's one impulse record, in pixels.
    EXPECT_EQ(json("(function() { var posts = kept.log.filter(function(e) { return e[0] === 'post'; });"
                   " return posts.every(function(e) { return e[3] === posts[0][3]; })"
                   " && posts[0][3] instanceof qf.PhysicsContactImpulse && posts[0][3].getCount(); })()"),
              "1");
    // Resting under 10 m/s² the ball's 0.785 kg push about 0.13 N·s per 1/60 s step: × 32.
    EXPECT_NEAR(eval("kept.log[kept.log.length - 1][3].getNormalImpulse(0)").toNumber(), 0.785 * 10 / 60 * 32, 1.0);

    // Lifted away, the ball ends its contact, and Box2D frees the contact: its script object goes too.
    eval("kept.contact = kept.log[0][1]; kept.log.length = 0; kept.ball.SetTransform({x: 2, y: 10}, 0); step(2);");
    // At y = 10 the boxes of ball and ground no longer overlap, so the next step destroys the
    // touching contact and Box2D reports its end on the way. The log was emptied first, so nothing
    // else may appear in it.
    EXPECT_EQ(json("kinds().join(',')"), "\"end\"");
    EXPECT_EQ(json("kept.log[0][1] === kept.contact"), "true");
    // Script may keep the contact object beyond the contact's life; a call on it must then be
    // refused with a log line instead of reaching freed memory.
    EXPECT_TRUE(contains(printed("var r = kept.contact.IsTouching();"),
                         "js_box2dclasses_b2Contact_IsTouching : Invalid Native Object"));
}

// Runs three phases on one listener: nothing registered, a registered fixture without a begin
// callback, and a fixture registered with the callback back in place. The boxes have a half height
// of 0.5, so b2 bodies at 1.6, 2.6 and 3.6 stack up with small drops between them.
TEST_F(EditorPhysicsScript, OnlyContactsOfRegisteredFixturesWithABeginCallbackReachScript)
{
    eval(R"JS(
        makeWorld();
        var listener = loggingListener();
        world.SetContactListener(listener);
        kept.a = dynamicBox(world, -5, 1.6);
        kept.b = dynamicBox(world, 5, 1.6);
        listener.registerContactFixture(kept.b.GetFixtureList());
        listener.unregisterContactFixture(kept.b.GetFixtureList());
        step(10);
        kept.unregistered = kept.log.length;
        listener.registerContactFixture(kept.a.GetFixtureList());
        listener.setBeginContact(null);
        kept.c = dynamicBox(world, -5, 2.6);
        step(20);
        kept.withoutBegin = kept.log.length;
        listener.setBeginContact(function(c) { kept.log.push(['begin', c, true]); });
        kept.d = dynamicBox(world, -5, 3.6);
        listener.registerContactFixture(kept.d.GetFixtureList());
        step(20);
    )JS");
    // Both boxes have landed by now, since a drop of 0.1 m at 10 m/s² takes about 8 steps of 1/60
    // s. Box a was not registered yet, and unregistering b undid its registration.
    EXPECT_EQ(json("kept.unregistered"), "0");
    // Box c lands on the registered a while the end, pre-solve and post-solve callbacks are set,
    // so the empty log shows that the begin callback decides for them too.
    EXPECT_EQ(json("kept.withoutBegin"), "0") << "without a begin callback nothing is tracked";
    // Only the new box's landing on c begins now; a's contacts began unreported and stay so.
    EXPECT_EQ(json("count('begin')"), "1");
    // This covers the pre-solve and post-solve entries as well: contacts of the registered a go on
    // being solved but were not tracked from their beginning. Both fixtures are searched because
    // Box2D decides which one becomes A.
    EXPECT_EQ(json("kept.log.every(function(e) { var f = [e[1].GetFixtureA(), e[1].GetFixtureB()];"
                   " return f.indexOf(kept.d.GetFixtureList()) >= 0 && f.indexOf(kept.c.GetFixtureList()) >= 0; })"),
              "true");
}

// The box starts exactly on the ground, at 1 + 0.5, so its contact begins in the first steps and
// log[0] holds it.
TEST_F(EditorPhysicsScript, DestroyingATrackedBodyReportsEndThenUnbindsTheContact)
{
    eval(R"JS(
        makeWorld();
        var listener = loggingListener();
        world.SetContactListener(listener);
        kept.box = dynamicBox(world, 0, 1.5);
        listener.registerContactFixture(kept.box.GetFixtureList());
        step(5);
        kept.contact = kept.log[0][1];
        kept.log.length = 0;
        world.DestroyBody(kept.box);
    )JS");
    // No step follows DestroyBody, so the end report has to come from inside that call, while the
    // contact can still be handed to script.
    EXPECT_EQ(json("kinds().join(',')"), "\"end\"");
    EXPECT_EQ(json("kept.log[0][1] === kept.contact"), "true");
    EXPECT_TRUE(contains(printed("var r = kept.contact.GetFriction();"), "Invalid Native Object"));
}

// The throw stands last in the callback, so both attempts to change the locked world have been
// made before the error leaves it.
TEST_F(EditorPhysicsScript, ACallbackInsideTheStepCannotChangeTheWorldAndMayThrow)
{
    eval(R"JS(
        var ground = makeWorld();
        var listener = new qf.PhysicsContactListener();
        kept.box = dynamicBox(world, 0, 1.6);
        listener.registerContactFixture(kept.box.GetFixtureList());
        kept.calls = 0;
        listener.setBeginContact(function(c) {
            ++kept.calls;
            kept.created = world.CreateBody(bodyDef(2, 0, 9));
            world.DestroyBody(kept.box);
            throw new Error('a failing callback');
        });
        world.SetContactListener(listener);
    )JS");
    // The text printed during the steps is dropped here; the state afterwards is what counts.
    printed("step(30);");
    // CreateBody answered null, and the count of 2 is the ground and the box, so neither change
    // took place. IsLocked being false shows that the step ran to its end and released the lock in
    // spite of the error.
    EXPECT_EQ(json("[kept.calls, kept.created, world.GetBodyCount(), world.IsLocked()]"), "[1,null,2,false]");
    // Resting height is the ground's top at 1 plus the half height 0.5, so the contact whose
    // callback threw was still solved.
    EXPECT_NEAR(eval("kept.box.GetPosition().y").toNumber(), 1.5, 0.05);
}

// PhysicsUtils hands out one wrapper for world manifolds and one for local ones, and a new request
// changes what the earlier reference shows. That is why firstX is read before the second contact
// is asked for.
TEST_F(EditorPhysicsScript, TheSharedManifoldWrappersShowTheLastContactAskedFor)
{
    eval(R"JS(
        var ground = makeWorld();
        var listener = new qf.PhysicsContactListener();
        kept.contacts = [];
        listener.setBeginContact(function(c) { kept.contacts.push(c); });
        world.SetContactListener(listener);
        var left = world.CreateBody(bodyDef(2, -2, 1.6)), right = world.CreateBody(bodyDef(2, 3, 1.6));
        listener.registerContactFixture(left.CreateFixture(fixtureDef(circle(0.5))));
        listener.registerContactFixture(right.CreateFixture(fixtureDef(circle(0.5))));
        step(20);
        // Where each contact's ball stands, in pixels.
        kept.xs = kept.contacts.map(function(c) {
            var f = c.GetFixtureA().GetBody() === ground ? c.GetFixtureB() : c.GetFixtureA();
            return f.GetBody().GetPosition().x * 32;
        });
        kept.first = qf.PhysicsUtils.getContactWorldManifoldWrapper(kept.contacts[0]);
        kept.firstX = kept.first.getX(0);
        kept.second = qf.PhysicsUtils.getContactWorldManifoldWrapper(kept.contacts[1]);
    )JS");
    // The checks below index both contacts, so the test stops here if one ball has not landed.
    ASSERT_EQ(json("kept.contacts.length"), "2");
    EXPECT_EQ(json("kept.first === kept.second && kept.first instanceof qf.PhysicsWorldManifoldWrapper"), "true");
    // The world points in pixels (32 per metre) under each ball, on the ground's top at y = 1.
    EXPECT_EQ(json("kept.xs.map(Math.round).sort().join()"), "\"-64,96\"");
    // firstX was read while the wrapper still described contact 0; the next line reads the same
    // wrapper after it moved on to contact 1.
    EXPECT_NEAR(eval("kept.firstX - kept.xs[0]").toNumber(), 0.0, 0.5);
    EXPECT_NEAR(eval("kept.first.getX(0) - kept.xs[1]").toNumber(), 0.0, 0.5);
    EXPECT_NEAR(eval("kept.first.getY(0)").toNumber(), 32.0, 1.0);
    // The sign of the normal depends on which fixture is A, hence the absolute value; a circle on
    // a flat face touches at one point.
    EXPECT_EQ(json("[kept.first.getCount(), Math.abs(kept.first.getNormalY()), kept.first.getNormalX()]"), "[1,1,0]");
    EXPECT_NEAR(eval("kept.first.getSeparation(0)").toNumber(), 0.0, 0.5);

    eval("kept.local = qf.PhysicsUtils.getContactManifoldWrapper(kept.contacts[0]);");
    // Besides comparing identity, this call turns the local wrapper to contact 1, and the checks
    // that follow read that contact.
    EXPECT_EQ(json("kept.local === qf.PhysicsUtils.getContactManifoldWrapper(kept.contacts[1])"), "true");
    EXPECT_EQ(json("[kept.local.getCount(), kept.local.getType()]"), "[1,1]") << "face A: the ground's polygon";
    // The bound tells pixels from metres: the resting impulse is about 0.13 N·s, which would fail,
    // and about 4.2 once multiplied by 32.
    EXPECT_GT(eval("kept.local.getNormalImpulse(0)").toNumber(), 1.0);
    // The normal is given in the ground's own frame and points out of its top face; as a direction
    // it is not multiplied by 32.
    EXPECT_EQ(json("kept.local.getLocalNormalY()"), "1");
    // An index past the two points answers 0; a null contact leaves the wrappers describing none.
    EXPECT_EQ(json("[kept.local.getX(5), kept.first.getX(-1)]"), "[0,0]");
    // The comparison comes first, so the result is 0 only if null still returns the shared
    // wrapper, now emptied; a different object would give false.
    EXPECT_EQ(json("qf.PhysicsUtils.getContactManifoldWrapper(null) === kept.local && kept.local.getCount()"), "0");
    EXPECT_EQ(json("qf.PhysicsUtils.getContactWorldManifoldWrapper(undefined).getCount()"), "0");
}

// init with a point looks for a dynamic fixture containing that point, and init without arguments
// collects by area. The area given to QueryAABB only limits the candidates.
TEST_F(EditorPhysicsScript, QueriesFillScriptArraysOfFixtures)
{
    eval(R"JS(
        makeWorld();
        kept.a = dynamicBox(world, 3, 5);
        kept.b = dynamicBox(world, 6, 5);
        kept.query = new qf.PhysicsAABBQueryCallback();
        kept.before = kept.query.getFixtures();
        function area(x0, y0, x1, y1) { return {lowerBound: {x: x0, y: y0}, upperBound: {x: x1, y: y1}}; }
    )JS");
    // Before any init or query the getter already answers an empty array, so script can loop over
    // it without a check.
    EXPECT_EQ(json("Array.isArray(kept.before) && kept.before.length"), "0");
    // A point inside the static ground collects nothing.
    eval("kept.query.init({x: 0, y: 0}); world.QueryAABB(kept.query, area(-0.1, -0.1, 0.1, 0.1));");
    EXPECT_EQ(json("[kept.query.getFixture(), kept.query.getFixtures().length]"), "[null,0]");
    // Box a spans 2.5 to 3.5 in x and 4.5 to 5.5 in y, so the point (3.2, 5.1) lies inside it.
    eval("kept.query.init({x: 3.2, y: 5.1}); world.QueryAABB(kept.query, area(3.1, 5, 3.3, 5.2));");
    EXPECT_EQ(json("kept.query.getFixture() === kept.a.GetFixtureList()"), "true");
    // An area query lists every dynamic fixture whose box overlaps, never the ground's.
    eval("kept.query.init(); world.QueryAABB(kept.query, area(-50, -5, 50, 10)); kept.found = kept.query.getFixtures();");
    EXPECT_EQ(json("kept.found.length"), "2");
    // The order of the results follows Box2D's tree, so only membership is checked.
    EXPECT_EQ(json("kept.found.indexOf(kept.a.GetFixtureList()) >= 0 && kept.found.indexOf(kept.b.GetFixtureList()) >= 0"),
              "true");
    // Results stay until the next init.
    eval("world.Step(1 / 60, 8, 3);");
    EXPECT_EQ(json("kept.query.getFixtures().length"), "2");
    eval("kept.query.init();");
    EXPECT_EQ(json("kept.query.getFixtures().length"), "0");
    EXPECT_TRUE(contains(printed("kept.query.init(1, 2);"), "wrong number of arguments: 2\n"));
    // No candidate takes a point that is not finite.
    EXPECT_TRUE(contains(printed("kept.query.init({x: NaN, y: 0});"), "wrong number of arguments: 1\n"));
}

// Creates the body natively, past the script binding, so the first script object for its fixture
// is made when a query result is read.
TEST_F(EditorPhysicsScript, AFixtureWithoutAScriptObjectGetsOneThatLivesWhileScriptHoldsIt)
{
    eval("makeWorld(); kept = {query: new qf.PhysicsAABBQueryCallback()};");
    auto* world = nativeOf<box2d::World>("world");
    ASSERT_NE(world, nullptr);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(10, 10);
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    ASSERT_NE(box2d::createFixture(body, &box, 1.0f), nullptr);
    const char* const find = "kept.query.init({x: 10, y: 10}); world.QueryAABB(kept.query,"
                             " {lowerBound: {x: 9.9, y: 9.9}, upperBound: {x: 10.1, y: 10.1}});";
    // Each round makes a script object, drops it and collects. Finding the fixture again in the
    // next round shows that collecting the script object neither frees the native fixture nor
    // leaves a stale link to the old object.
    for (int run = 0; run < 6; ++run) {
        eval(find);
        eval("kept.found = kept.query.getFixture();");
        ASSERT_EQ(json("kept.found instanceof b2.Fixture && kept.found.GetBody().GetPosition().x"), "10") << run;
        // While script holds the object, asking again must give the same one, not a second object
        // for the same fixture.
        EXPECT_EQ(json("kept.query.getFixture() === kept.found"), "true");
        eval("kept.found = undefined;");
        collectAndDrain();
    }
    // The last round's object was dropped, so a fresh one is needed to see what happens when the
    // fixture goes first.
    eval(find);
    eval("kept.found = kept.query.getFixture();");
    // The body takes its fixture along, and this native call must unbind the script object just as
    // a destroy from script does.
    world->DestroyBody(body);
    EXPECT_TRUE(contains(printed("var r = kept.found.GetDensity();"), "Invalid Native Object"));
    eval("kept.found = undefined;");
    // Collects the script object after its fixture is gone; its finalizer must not touch the freed
    // fixture.
    collectAndDrain();
}

// The ray runs 10 m along y = 5 through boxes spanning x = 1.5 to 2.5 and 5.5 to 6.5, so it enters
// them at fractions 0.15 and 0.55. The type passed to init decides which of these hits are kept.
TEST_F(EditorPhysicsScript, RayCastsFillFixturesPointsNormalsAndFractions)
{
    eval(R"JS(
        makeWorld();
        kept.near = dynamicBox(world, 2, 5);
        kept.far = dynamicBox(world, 6, 5);
        kept.ray = new qf.PhysicsRayCastCallback();
        function cast(type) { kept.ray.init(type); world.RayCast(kept.ray, {x: 0, y: 5}, {x: 10, y: 5}); }
    )JS");
    EXPECT_EQ(json("kept.ray.getType()"), "0");
    eval("cast(0);");
    // Type 0 keeps the nearest hit only: the far box lies on the ray too, but must not be listed.
    EXPECT_EQ(json("kept.ray.getFixtures().length === 1 && kept.ray.getFixtures()[0] === kept.near.GetFixtureList()"),
              "true");
    // The near box's left face at x = 1.5 (metres, unscaled), facing the ray.
    EXPECT_EQ(json("[kept.ray.getPoints(), kept.ray.getNormals(), kept.ray.getFractions()].map(function(a) {"
                   " return JSON.stringify(a.map(function(v) { return typeof v === 'number' ? +v.toFixed(3)"
                   " : {x: +v.x.toFixed(3), y: +v.y.toFixed(3)}; })); })"),
              "[\"[{\\\"x\\\":1.5,\\\"y\\\":5}]\",\"[{\\\"x\\\":-1,\\\"y\\\":0}]\",\"[0.15]\"]");
    eval("cast(2);");
    // Type 2 keeps both hits. The four arrays run in parallel, one entry per hit, and the 2 also
    // shows that init inside cast dropped the earlier result, or there would be 3.
    EXPECT_EQ(json("[kept.ray.getType(), kept.ray.getFixtures().length, kept.ray.getPoints().length,"
                   " kept.ray.getNormals().length, kept.ray.getFractions().length]"),
              "[2,2,2,2,2]");
    EXPECT_EQ(json("kept.ray.getFixtures().indexOf(kept.far.GetFixtureList()) >= 0"), "true");
    eval("cast(1);");
    // Type 1 keeps a single hit. Which box it is depends on the order in which Box2D visits them,
    // so that is left open.
    EXPECT_EQ(json("kept.ray.getFractions().length"), "1");
    eval("kept.ray.init(0);");
    EXPECT_EQ(json("[kept.ray.getFixtures().length, kept.ray.getPoints().length]"), "[0,0]");
}

// Separates three cases: a wrong "this" and a wrong argument count are logged, while a value that
// is not a function is taken silently.
TEST_F(EditorPhysicsScript, TheSettersCheckTheirThisAndCountAndClearOnAnythingButAFunction)
{
    eval("kept = new qf.PhysicsContactListener();");
    const std::string invalid = printed("qf.PhysicsContactListener.prototype.setBeginContact.call({}, function() {});");
    EXPECT_TRUE(contains(invalid, "Function: js_editor_PhysicsContactListener_setBeginContact\nInvalid Native Object\n"))
        << invalid;
    EXPECT_TRUE(contains(invalid, "[ERROR] Failed to invoke js_editor_PhysicsContactListener_setBeginContact, location: "));
    // The class prototype passes as "this" without a line, unlike the plain object above.
    EXPECT_EQ(printed("qf.PhysicsContactListener.prototype.setEndContact.call(qf.PhysicsContactListener.prototype, 1);"),
              "");
    // Leaving the argument out is an error, although an explicit undefined is accepted below: the
    // count is checked, not the value.
    EXPECT_TRUE(contains(printed("kept.setPostSolve();"), "wrong number of arguments: 0, was expecting 1"));
    for (const char* value : {"undefined", "null", "3", "{}", "'text'"}) {
        EXPECT_EQ(printed(std::string("kept.setPreSolve(") + value + ");"), "") << value;
    }
    // The result getters answer undefined silently without a native object.
    EXPECT_EQ(json("[qf.PhysicsRayCastCallback.prototype.getPoints.call({}),"
                   " qf.PhysicsAABBQueryCallback.prototype.getFixtures.call(new qf.PhysicsRayCastCallback())]"),
              "[null,null]");
    // The null values above are undefined as JSON writes it inside an array; this line checks that
    // such a call also logs nothing.
    EXPECT_EQ(printed("qf.PhysicsRayCastCallback.prototype.getNormals.call({});"), "");
    EXPECT_TRUE(contains(printed("new qf.PhysicsUtils().syncNode.call({});"),
                         "js_editor_physics_PhysicsUtils_syncNode : Invalid Native Object"));
}

// The listener and the debug draw are created inside a function that returns, so afterwards only
// the world can keep them alive.
TEST_F(EditorPhysicsScript, AWorldKeepsItsListenerAndDebugDrawAliveAcrossCollections)
{
    for (int run = 0; run < 6; ++run) {
        eval(R"JS(
            makeWorld();
            kept = {begins: 0, box: dynamicBox(world, 0, 1.6 + 2)};
            (function() {
                var listener = new qf.PhysicsContactListener();
                listener.registerContactFixture(kept.box.GetFixtureList());
                listener.setBeginContact(function() { ++kept.begins; });
                world.SetContactListener(listener);
                world.SetDebugDraw(new qf.PhysicsDebugDraw());
            })();
        )JS");
        collectAndDrain();
        collectAndDrain();
        // The box falls from 3.6 to 1.5, which takes about 39 steps, so the landing comes after
        // the collections and within these 60 steps. DrawDebugData then uses the debug draw, which
        // has been through the same collections.
        eval("step(60); world.DrawDebugData();");
        EXPECT_EQ(json("kept.begins"), "1") << run;
        // Listeners, callbacks and records of worlds gone are collected with them.
        eval("world = undefined; kept = undefined;");
        collectAndDrain();
        collectAndDrain();
    }
}

// Also passes null and undefined to addB2Body; neither may disturb the body added between them.
TEST_F(EditorPhysicsScript, UtilitiesMoveTheNodesTheirBodiesCarry)
{
    eval(R"JS(
        makeWorld();
        kept = {node: new qf.Node(), utils: new qf.PhysicsUtils(), body: world.CreateBody(bodyDef(2, 2, 3, {angle: Math.PI / 2}))};
        kept.body.SetUserData(kept.node);
        kept.utils.addB2Body(null);
        kept.utils.addB2Body(kept.body);
        kept.utils.addB2Body(undefined);
        kept.utils.syncNode();
    )JS");
    // The body at (2, 3) m gives (64, 96) pixels at 32 per metre. The angle changes sign because
    // Box2D turns counter-clockwise in radians and nodes turn clockwise in degrees: π/2 becomes
    // -90.
    EXPECT_EQ(json("[kept.node.getPositionX(), kept.node.getPositionY(), Math.round(kept.node.getRotation())]"),
              "[64,96,-90]");
    // The body would now put the node at x = 128, so a node still at 64 shows that the removed
    // body is no longer synced.
    eval("kept.utils.removeB2Body(kept.body); kept.body.SetTransform({x: 4, y: 4}, 0); kept.utils.syncNode();");
    EXPECT_EQ(json("kept.node.getPositionX()"), "64");
    eval("kept.body.SetUserData(null);");
}

TEST_F(EditorPhysicsScript, UserDataThatIsNotANodeIsSkippedWithOneLogLine)
{
    // These values all have a native object behind them, but none is a Node, so a sync that took
    // the pointer for one would write into an object of another class.
    for (const char* value : {"new b2.CircleShape()", "world", "kept.other", "new qf.PhysicsContactListener()",
                              "new qf.PhysicsUtils()"}) {
        SCOPED_TRACE(value);
        // The value is pasted in as source text, and kept.data is assigned only after world and
        // kept exist because some of the values name them.
        eval(std::string(R"JS(
            makeWorld();
            kept = {utils: new qf.PhysicsUtils(), body: dynamicBox(world, 2, 3), other: dynamicBox(world, 5, 3)};
            kept.data = )JS") + value + R"JS(;
            kept.body.SetUserData(kept.data);
            kept.utils.addB2Body(kept.body);
        )JS");
        // Syncs twice with steps in between, so a line written on every sync would show up twice.
        const std::string out = printed("kept.utils.syncNode(); step(2); kept.utils.syncNode();");
        const std::string line = "PhysicsUtils.syncNode: a body whose user data is not a node is skipped";
        // Must be an assertion that stops the test: if the line were missing, find and rfind would
        // both give npos and the comparison below would pass.
        ASSERT_TRUE(contains(out, line)) << out;
        EXPECT_EQ(out.find(line), out.rfind(line)) << out;
        EXPECT_EQ(json("kept.body.GetUserData() === kept.data"), "true");
    }
}

// The node is made inside a function and given straight to the body, so no script variable refers
// to it. The junk objects make the collector work before the forced collections.
TEST_F(EditorPhysicsScript, ANodeScriptDropsStaysWhileABodyCarriesIt)
{
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        eval(R"JS(
            makeWorld();
            kept = {utils: new qf.PhysicsUtils(), body: dynamicBox(world, 2, 3)};
            kept.body.SetUserData((function() { var node = new qf.Node(); node.mark = 'held'; return node; })());
            kept.utils.addB2Body(kept.body);
            var junk = [];
            for (var i = 0; i < 20000; ++i) junk.push({i: i, list: [i]});
        )JS");
        // A raw pointer does not keep the node alive; the reads below hold only because the body
        // still carries it. It is taken before the collections to follow that same node through
        // them.
        auto* node = static_cast<Node*>(qf::box2d::getUserData(nativeOf<b2Body>("kept.body")));
        ASSERT_NE(node, nullptr);
        collectAndDrain();
        collectAndDrain();
        eval("kept.body.SetTransform({x: 1, y: 2}, 0); kept.utils.syncNode();");
        // The body was moved to (1, 2) m, which is (32, 64) in pixels.
        EXPECT_FLOAT_EQ(node->getPosition().x, 32.0f);
        EXPECT_FLOAT_EQ(node->getPosition().y, 64.0f);
        // The body keeps the node's script object too, with what script put on it.
        EXPECT_EQ(json("kept.body.GetUserData().mark"), "\"held\"");
        // Lets go of the world before the next round, so the body and the node it carries can be
        // collected as well.
        eval("world = undefined; kept = undefined;");
        collectAndDrain();
    }
}

} // namespace
} // namespace qf::test
