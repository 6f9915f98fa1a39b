// A game loop over the "b2" script module: 500 bodies bouncing in a walled arena (no gravity, no
// sleeping, so every frame costs the same), stepped once a frame while every body's position and
// angle is read. The script loop and the same loop in C++ run over the same world in one run: the
// ratio of BM_ScriptFrame to BM_NativeFrame is what the bindings add to a frame.
//
// The per-call cost: Body.GetAngle and Body.GetPosition called from a script loop over the 500
// bodies, against bare JavaScriptCore callbacks on objects holding the same bodies that do the
// same work (read the body; for the position, make an {x, y} object). Target: bound ≤ 1.15 × bare.
//
//   build-rel/bench/bench_physics_script

#include "editor-support/box2d/World.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/SeApi.h"

#include "BenchScriptEngine.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <vector>

namespace {

// Builds one arena in script, hands its world and bodies to C++ as native pointers, and wraps the
// same bodies a second time in plain JavaScriptCore objects. Every benchmark obtains that shared
// fixture on entry, checks its ok flag, and only then calls a script function or steps the world
// itself. Since the world is shared, the frame benchmarks leave the bodies moved for whichever
// benchmark runs next, while the read loops leave them where they are.
constexpr int kBodies = 500;

// JavaScriptCore returns null for an object without private data, so callers must test the result
// before using the body.
b2Body* bodyOf(JSObjectRef object)
{
    return static_cast<b2Body*>(JSObjectGetPrivate(object));
}

// The receiver and argument count are checked before the read, so a call with any argument, or on
// an object holding no body, yields undefined instead of a number.
JSValueRef bareGetAngle(JSContextRef cx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef[],
                        JSValueRef*)
{
    b2Body* body = bodyOf(thisObject);
    if (!body || argc != 0) {
        return JSValueMakeUndefined(cx);
    }
    return JSValueMakeNumber(cx, body->GetAngle());
}

// Only the first character is looked at: "x" picks the x string and anything else picks y. Both
// strings are created on the first call and kept, so later position reads don't pay for building
// property names.
JSStringRef propertyName(const char* name)
{
    static JSStringRef x = JSStringCreateWithUTF8CString("x");
    static JSStringRef y = JSStringCreateWithUTF8CString("y");
    return name[0] == 'x' ? x : y;
}

// Makes a fresh object on each call and copies both coordinates into it as numbers, so a point
// kept by the script doesn't change when the body moves.
JSValueRef bareGetPosition(JSContextRef cx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef[],
                           JSValueRef*)
{
    b2Body* body = bodyOf(thisObject);
    if (!body || argc != 0) {
        return JSValueMakeUndefined(cx);
    }
    const b2Vec2& position = body->GetPosition();
    JSObjectRef point = JSObjectMake(cx, nullptr, nullptr);
    JSObjectSetProperty(cx, point, propertyName("x"), JSValueMakeNumber(cx, position.x), kJSPropertyAttributeNone,
                        nullptr);
    JSObjectSetProperty(cx, point, propertyName("y"), JSValueMakeNumber(cx, position.y), kJSPropertyAttributeNone,
                        nullptr);
    return point;
}

// The balls start on a grid of 25 columns that fits inside the 40 by 40 walls: ball 499 has column
// 24 and row 19, giving x = 1 + 24 * 1.5 = 37 and y = 1 + 19 * 1.9 = 37.1. The smallest spacing,
// 1.5, exceeds the 0.8 diameter, so none overlap at the start. The loop's 500 must change together
// with kBodies: with fewer bodies the fixture can't fill its list, and with more the script loops
// would read bodies that the native loop and the item counts leave out.
constexpr const char* kScript = R"JS(
    var arena = new b2.World({x: 0, y: 0});
    var bodies = [];
    (function() {
        function def(type, x, y, vx, vy) {
            return {angle: 0, angularVelocity: 1, linearDamping: 0, angularDamping: 0, bullet: false, type: type,
                    position: {x: x, y: y}, linearVelocity: {x: vx, y: vy}, allowSleep: false, fixedRotation: false};
        }
        var walls = arena.CreateBody(def(0, 0, 0, 0, 0));
        var corners = [{x: 0, y: 0}, {x: 40, y: 0}, {x: 40, y: 40}, {x: 0, y: 40}];
        var loop = new b2.ChainShape(); loop.CreateLoop(corners, 4);
        walls.CreateFixture({restitution: 1, friction: 0, density: 0, isSensor: false, shape: loop, filter: {}});
        var ball = new b2.CircleShape(); ball.SetRadius(0.4);
        for (var i = 0; i < 500; ++i) {
            var b = arena.CreateBody(def(2, 1 + (i % 25) * 1.5, 1 + Math.floor(i / 25) * 1.9,
                                         Math.sin(i) * 4, Math.cos(i * 1.3) * 4));
            b.CreateFixture({restitution: 1, friction: 0, density: 1, isSensor: false, shape: ball, filter: {}});
            bodies.push(b);
        }
    })();
    function frame(world, list) {
        world.Step(1 / 60, 8, 3);
        var sum = 0;
        for (var i = 0; i < list.length; ++i) {
            var b = list[i], p = b.GetPosition();
            sum += p.x + p.y + b.GetAngle();
        }
        return sum;
    }
    // One copy of each read loop for the bound bodies and one for the bare objects, so that each
    // call site sees one kind of object, as a game's own loop would.
    var readAnglesSource = 'var sum = 0; for (var i = 0; i < list.length; ++i) sum += list[i].GetAngle(); return sum;';
    var readPositionsSource = 'var sum = 0; for (var i = 0; i < list.length; ++i) {'
        + ' var p = list[i].GetPosition(); sum += p.x + p.y; } return sum;';
    var readAngles = new Function('list', readAnglesSource), bareReadAngles = new Function('list', readAnglesSource);
    var readPositions = new Function('list', readPositionsSource);
    var bareReadPositions = new Function('list', readPositionsSource);
)JS";

class ArenaFixture {
public:
    // Any early return leaves ok false, which makes the benchmarks skip with an error.
    ArenaFixture()
    {
        engine = startBenchScriptEngine(qf::Size(960, 640));
        if (!engine || !engine->evalString(kScript)) {
            return;
        }
        se::Object* global = engine->getGlobalObject();
        global->getProperty("arena", &worldValue);
        global->getProperty("bodies", &bodiesValue);
        if (!seval_to_native_ptr(worldValue, &world) || !world || !bodiesValue.isObject()) {
            return;
        }
        // The entry with a null name ends the list; JavaScriptCore reads static functions until it
        // meets one.
        JSStaticFunction bareFunctions[] = {{"GetAngle", bareGetAngle, kJSPropertyAttributeNone},
                                            {"GetPosition", bareGetPosition, kJSPropertyAttributeNone},
                                            {nullptr, nullptr, 0}};
        JSClassDefinition bareDefinition = kJSClassDefinitionEmpty;
        bareDefinition.className = "BareBody";
        bareDefinition.staticFunctions = bareFunctions;
        bareClass = JSClassCreate(&bareDefinition);
        se::HandleObject bare(se::Object::createArrayObject(kBodies));
        for (uint32_t i = 0; i < kBodies; ++i) {
            se::Value element;
            b2Body* body = nullptr;
            // Both lists are filled in script order, so entry i of bodies, of the script's array
            // and of the bare array all refer to the same b2Body.
            if (!bodiesValue.toObject()->getArrayElement(i, &element) || !seval_to_native_ptr(element, &body) || !body) {
                return;
            }
            bodies.push_back(body);
            // The bare object only borrows the body pointer. The class has no finalizer, so
            // collecting the object doesn't touch the body, which belongs to the world.
            JSObjectSetPropertyAtIndex(engine->_getContext(), bare->_getJSObject(), i,
                                       JSObjectMake(engine->_getContext(), bareClass, body), nullptr);
        }
        bareBodiesValue.setObject(bare.get());
        // Storing the array on the global object keeps it, and the bare objects inside it,
        // reachable for the garbage collector after this constructor ends.
        global->setProperty("bareBodies", bareBodiesValue);
        frameFunction = function(global, "frame");
        readAnglesFunction = function(global, "readAngles");
        readPositionsFunction = function(global, "readPositions");
        bareReadAnglesFunction = function(global, "bareReadAngles");
        bareReadPositionsFunction = function(global, "bareReadPositions");
        // Set last, once all five functions were found, so a true value also means that the world
        // and both body lists are ready.
        ok = frameFunction && readAnglesFunction && readPositionsFunction && bareReadAnglesFunction
             && bareReadPositionsFunction;
    }

    // Returns null when the property is missing or isn't an object. Otherwise it takes a reference
    // and roots the object, because the local value gives up its own hold on return while the
    // fixture keeps the raw pointer.
    static se::Object* function(se::Object* global, const char* name)
    {
        se::Value value;
        if (!global->getProperty(name, &value) || !value.isObject()) {
            return nullptr;
        }
        se::Object* object = value.toObject();
        object->incRef();
        object->root();
        return object;
    }

    bool ok = false;
    se::ScriptEngine* engine = nullptr;
    qf::box2d::World* world = nullptr;
    std::vector<b2Body*> bodies;
    JSClassRef bareClass = nullptr;
    se::Object* frameFunction = nullptr;
    se::Object* readAnglesFunction = nullptr;
    se::Object* readPositionsFunction = nullptr;
    se::Object* bareReadAnglesFunction = nullptr;
    se::Object* bareReadPositionsFunction = nullptr;
    se::Value worldValue;
    se::Value bodiesValue;
    se::Value bareBodiesValue;
};

// Built on the first call, which each benchmark makes before its timed loop, so engine start-up
// and script evaluation aren't measured.
ArenaFixture& fixture()
{
    static ArenaFixture instance;
    return instance;
}

void BM_ScriptFrame(benchmark::State& state)
{
    ArenaFixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the script engine or the arena could not start");
        return;
    }
    for (auto _ : state) {
        se::Value sum;
        // The step and all the reads happen inside this single call, so the crossing from C++ into
        // script is paid once a frame, not once a body.
        f.frameFunction->call({f.worldValue, f.bodiesValue}, nullptr, &sum);
        benchmark::DoNotOptimize(sum);
    }
    // An item is one body in one frame: 100 iterations count as 50,000 items.
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_ScriptFrame);

void BM_NativeFrame(benchmark::State& state)
{
    ArenaFixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the script engine or the arena could not start");
        return;
    }
    for (auto _ : state) {
        // Time step and iteration counts must stay equal to those in the script's frame function,
        // or the two frame benchmarks would no longer compare the same work.
        f.world->Step(1.0f / 60.0f, 8, 3);
        double sum = 0;
        for (b2Body* body : f.bodies) {
            const b2Vec2& position = body->GetPosition();
            // Summing the values and passing the sum to DoNotOptimize keeps the compiler from
            // dropping the reads.
            sum += position.x + position.y + body->GetAngle();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_NativeFrame);

// One script loop over the 500 bodies (or bare objects); items are calls.
void readLoop(benchmark::State& state, se::Object* ArenaFixture::*loop, se::Value ArenaFixture::*list)
{
    // The member pointers let one timed loop serve all four read benchmarks. They are applied only
    // after the ok check, since the function pointers may still be null before it.
    ArenaFixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the script engine or the arena could not start");
        return;
    }
    for (auto _ : state) {
        se::Value sum;
        (f.*loop)->call({f.*list}, nullptr, &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}

void BM_BareGetAngle(benchmark::State& state)
{
    // The function and the list must be switched together: giving bare objects to the loop used
    // for bound bodies would let one call site see both kinds.
    readLoop(state, &ArenaFixture::bareReadAnglesFunction, &ArenaFixture::bareBodiesValue);
}
BENCHMARK(BM_BareGetAngle);

void BM_BoundGetAngle(benchmark::State& state)
{
    readLoop(state, &ArenaFixture::readAnglesFunction, &ArenaFixture::bodiesValue);
}
BENCHMARK(BM_BoundGetAngle);

void BM_BareGetPosition(benchmark::State& state)
{
    readLoop(state, &ArenaFixture::bareReadPositionsFunction, &ArenaFixture::bareBodiesValue);
}
BENCHMARK(BM_BareGetPosition);

void BM_BoundGetPosition(benchmark::State& state)
{
    // Runs the same source text as the bare position loop but from its own function object, over
    // the script's own bodies.
    readLoop(state, &ArenaFixture::readPositionsFunction, &ArenaFixture::bodiesValue);
}
BENCHMARK(BM_BoundGetPosition);

} // namespace
