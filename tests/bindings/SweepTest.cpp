// Every generated function of every generated module, from the descriptions' manifest: called on
// its class prototype it answers undefined and prints nothing; called on a plain object, or on an
// object of another class, it refuses with the "Invalid Native Object" lines; called with one
// argument too many it prints its exact count message and does not run.

#include "bindings/BindingsFixture.h"
#include "bindings/TestApplication.h"
#include "jsb_qf_manifest.inc"

#include "scene/Node.h"
#include "scene/components/ComponentContainer.h"
#include "scripting/script-engine/NativeConversions.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// Box2D objects that only a world hands out: a world of two bodies joined by a joint of the kind.
#define QF_B2(kind) "(function(kind){ var w = sweepWorld = new b2.World({x: 0, y: 0});" \
    " function body(x, t){ var b = w.CreateBody({angle: 0, angularVelocity: 0, linearDamping: 0, angularDamping: 0," \
    " bullet: false, type: t, position: {x: x, y: 0}, linearVelocity: {x: 0, y: 0}}); var p = new b2.PolygonShape();" \
    " p.SetAsBox(1, 1); b.CreateFixture(p, 1); return b; }" \
    " var g = body(0, 0), a = body(3, 2), b = body(6, 2); var v = {x: 0, y: 0}, ax = {x: 1, y: 0};" \
    " function joint(d){ d.bodyA = d.bodyA || a; d.bodyB = d.bodyB || b; d.collideConnected = false; return w.CreateJoint(d); }" \
    " function rev(p, q){ return joint({type: 1, bodyA: p, bodyB: q, localAnchorA: v, localAnchorB: v, lowerAngle: 0," \
    " referenceAngle: 0, upperAngle: 0, maxMotorTorque: 0, motorSpeed: 0, enableLimit: false, enableMotor: false}); }" \
    " var defs = {" \
    " revolute: function(){ return rev(a, b); }," \
    " prismatic: function(){ return joint({type: 2, localAnchorA: v, localAnchorB: v, localAxisA: ax, lowerTranslation: 0," \
    " referenceAngle: 0, upperTranslation: 1, maxMotorForce: 0, motorSpeed: 0, enableLimit: false, enableMotor: false}); }," \
    " distance: function(){ return joint({type: 3, length: 3, frequencyHz: 0, dampingRatio: 0}); }," \
    " pulley: function(){ return joint({type: 4, localAnchorA: v, localAnchorB: v, groundAnchorA: {x: 3, y: 5}," \
    " groundAnchorB: {x: 6, y: 5}, lengthA: 5, lengthB: 5, ratio: 1}); }," \
    " mouse: function(){ return joint({type: 5, bodyA: g, target: {x: 3, y: 0}, frequencyHz: 5, maxForce: 10, dampingRatio: 0.7}); }," \
    " gear: function(){ return joint({type: 6, valjoint1: rev(g, a), valjoint2: rev(g, b), ratio: 1}); }," \
    " wheel: function(){ return joint({type: 7, localAnchorA: v, localAnchorB: v, localAxisA: ax, frequencyHz: 2," \
    " maxMotorTorque: 0, dampingRatio: 0.7, motorSpeed: 0, enableMotor: false}); }," \
    " weld: function(){ return joint({type: 8, localAnchorA: v, localAnchorB: v, referenceAngle: 0, frequencyHz: 0, dampingRatio: 0}); }," \
    " friction: function(){ return joint({type: 9, localAnchorA: v, localAnchorB: v, maxForce: 1, maxTorque: 1}); }," \
    " rope: function(){ return joint({type: 10, localAnchorA: v, localAnchorB: v, maxLength: 4}); }," \
    " motor: function(){ return joint({type: 11, linearOffset: v, angularOffset: 0, maxForce: 1, maxTorque: 1, correctionFactor: 0.3}); }" \
    " };" \
    " if (kind === 'body') return a; if (kind === 'fixture') return a.GetFixtureList();" \
    " if (kind === 'shape') return a.GetFixtureList().GetShape(); return defs[kind](); })('" kind "')"

// A contact that a world's step hands to a contact listener's begin callback: two boxes overlapping.
#define QF_B2_CONTACT "(function(){ var w = sweepWorld = new b2.World({x: 0, y: 0}), seen = null;" \
    " var listener = new qf.PhysicsContactListener(); listener.setBeginContact(function(c){ seen = c; });" \
    " function box(x){ var b = w.CreateBody({angle: 0, angularVelocity: 0, linearDamping: 0, angularDamping: 0," \
    " bullet: false, type: 2, position: {x: x, y: 0}, linearVelocity: {x: 0, y: 0}}); var p = new b2.PolygonShape();" \
    " p.SetAsBox(1, 1); return b.CreateFixture(p, 1); }" \
    " listener.registerContactFixture(box(0)); box(0.5); w.SetContactListener(listener); w.Step(1 / 60, 8, 3);" \
    " return seen; })()"

// How the test gets an object of each class; "container" is made natively (no script function
// returns one).
const std::map<std::string, std::string> kInstances = {
    {"qf.Event", "new qf.Event(0)"},
    {"qf.EventCustom", "new qf.EventCustom('sweep')"},
    {"qf.EventMouse", "new qf.EventMouse(1)"},
    {"qf.EventAcceleration", "new qf.EventAcceleration({x: 0, y: 0, z: 0, timestamp: 0})"},
    {"qf.EventFocus", "new qf.EventFocus(null, null)"},
    {"qf.EventListener", "new qf.EventListenerMouse()"},
    {"qf.Director", "qf.Director.getInstance()"},
    {"qf.GLView", "qf.Director.getInstance().getOpenGLView()"},
    {"qf.Configuration", "qf.Configuration.getInstance()"},
    {"qf.FileUtils", "qf.FileUtils.getInstance()"},
    {"qf.AsyncTaskPool", "qf.AsyncTaskPool.getInstance()"},
    {"qf.SpriteFrameCache", "qf.SpriteFrameCache.getInstance()"},
    {"qf.GLProgramState", "qf.GLProgramState.getOrCreateWithGLProgramName('ShaderPositionTextureColor')"},
    {"qf.ComponentContainer", "container"},
    {"qf.Action", "new qf.Speed()"},
    {"qf.FiniteTimeAction", "new qf.Show()"},
    {"qf.ActionInstant", "new qf.Show()"},
    {"qf.ActionInterval", "new qf.Sequence()"},
    {"qf.ActionEase", "new qf.EaseSineIn()"},
    {"qf.EaseRateAction", "new qf.EaseIn()"},
    {"qf.EaseElastic", "new qf.EaseElasticIn()"},
    {"qf.EaseBounce", "new qf.EaseBounceIn()"},
    {"qf.CatmullRomTo", "qf.CatmullRomTo.create(1, [{x: 0, y: 0}])"},
    {"qf.CatmullRomBy", "qf.CatmullRomBy.create(1, [{x: 0, y: 0}])"},
    // Tile maps: the map objects and their display nodes are built from an object's record.
    {"qf.TMXObject", "new qf.TMXObject({}, null, {width: 0, height: 0}, {r: 0, g: 0, b: 0})"},
    {"qf.TMXObjectImage", "new qf.TMXObjectImage(new qf.TMXObject({type: 4}, null, {width: 0, height: 0}, {r: 0, g: 0, b: 0}), null)"},
    {"qf.TMXObjectShape", "new qf.TMXObjectShape(new qf.TMXObject({}, null, {width: 0, height: 0}, {r: 0, g: 0, b: 0}), null,"
                       " {r: 0, g: 0, b: 0})"},
    {"qf.TMXObjectGroup", "new qf.TMXObjectGroup(null, null)"},
    // Asset updates.
    {"qf.AssetsManager", "new qf.AssetsManager('', 'sweep')"},
    {"qf.EventAssetsManager", "new qf.EventAssetsManager('sweep', null, 0)"},
    // Particles, render textures, programs, the texture cache, the device and the application.
    {"qf._ParticleSystem", "qf._ParticleSystem.createWithTotalParticles(10)"},
    {"qf.ParticleSystem", "qf.ParticleSystem.createWithTotalParticles(10)"},
    {"qf.ParticleBatchNode", "qf.ParticleBatchNode.createWithTexture(null)"},
    {"qf.MotionStreak", "qf.MotionStreak.create(1, 1, 4, {r: 255, g: 255, b: 255}, null)"},
    {"qf.RenderTexture", "qf.RenderTexture.create(4, 4)"},
    {"qf.ShaderCache", "qf.ShaderCache.getInstance()"},
    {"qf.TextureCache", "qf.Director.getInstance().getTextureCache()"},
    {"qf.Application", "qf.Application.getInstance()"},
    // The manual core module's property-list parser.
    {"qf.PlistParser", "qf.PlistParser.getInstance()"},
    // The UI helper has static functions only.
    {"qfui.Helper", "Object.create(qfui.Helper.prototype)"},
    // Box2D.
    {"b2.World", "new b2.World({x: 0, y: 0})"},
    {"b2.Body", QF_B2("body")},
    {"b2.Fixture", QF_B2("fixture")},
    {"b2.Shape", QF_B2("shape")},
    {"b2.Joint", QF_B2("revolute")},
    {"b2.b2RevoluteJoint", QF_B2("revolute")},
    {"b2.b2PrismaticJoint", QF_B2("prismatic")},
    {"b2.b2DistanceJoint", QF_B2("distance")},
    {"b2.b2PulleyJoint", QF_B2("pulley")},
    {"b2.b2MouseJoint", QF_B2("mouse")},
    {"b2.b2GearJoint", QF_B2("gear")},
    {"b2.b2WheelJoint", QF_B2("wheel")},
    {"b2.b2WeldJoint", QF_B2("weld")},
    {"b2.b2FrictionJoint", QF_B2("friction")},
    {"b2.b2RopeJoint", QF_B2("rope")},
    {"b2.b2MotorJoint", QF_B2("motor")},
    {"b2.Contact", QF_B2_CONTACT},
    // The Box2D interfaces, through the editor's physics classes that implement them.
    {"b2.Draw", "new qf.PhysicsDebugDraw()"},
    {"b2.b2ContactListener", "new qf.PhysicsContactListener()"},
    {"b2.b2QueryCallback", "new qf.PhysicsAABBQueryCallback()"},
    {"b2.b2RayCastCallback", "new qf.PhysicsRayCastCallback()"},
};

// The class as script names it, with its namespace.
std::string qualified(const BoundClass& cls)
{
    // Namespace qf and name Node give "qf.Node", which is also the form of the keys in kInstances.
    return std::string(cls.scriptNamespace) + "." + cls.scriptName;
}

// Gives a script expression, not an object: evaluating it creates or fetches the instance. The
// table wins; a class it does not list must be constructible without arguments, as "new qf.Node()"
// is.
std::string instanceOf(const BoundClass& cls)
{
    const auto special = kInstances.find(qualified(cls));
    if (special != kInstances.end()) {
        return special->second;
    }
    return "new " + qualified(cls) + "()";
}

// Picks a class's functions out of the manifest's flat list. The namespace is compared as well as
// the name, so that classes of the same name in two namespaces keep their functions apart. A class
// with no entries gives an empty list, and the loops over it check nothing.
std::vector<BoundFunction> functionsOf(const BoundClass& cls)
{
    std::vector<BoundFunction> functions;
    for (const BoundFunction& function : kBoundFunctions) {
        if (std::string(function.scriptClass) == cls.scriptName
            && std::string(function.scriptNamespace) == cls.scriptNamespace) {
            functions.push_back(function);
        }
    }
    return functions;
}

// The expected count message of one argument too many.
std::string countMessage(const BoundFunction& function)
{
    // With a maximum of 2 the call passes 3, and the text is "wrong number of arguments: 3, was
    // expecting 2" and a newline.
    const int given = function.max + 1;
    std::string message = "wrong number of arguments: " + std::to_string(given);
    // A function of form 'o' reports only the count it was given, so the same maximum gives "wrong
    // number of arguments: 3" and the newline.
    if (function.form != 'o') {
        message += ", was expecting " + std::to_string(function.max);
    }
    // The newline makes a search for this text exact: without it a 3 would also match 30, or a
    // line that goes on to name an expected count.
    return message + "\n";
}

// Runs the sweep for one class of the manifest per test instance. SetUp provides the native
// objects that script cannot make itself, the test bodies ask functionsOf for the class's
// functions and reach each through functionExpression, and TearDown clears the script globals
// before the native objects go.
class SweepTest : public BindingsTest, public ::testing::WithParamInterface<BoundClass> {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // Must exist before a test evaluates the table's entry for qf.Application, which fetches
        // the shared instance.
        application = std::make_unique<TestApplication>();
        // A component container, for the one class no script function returns.
        node = new Node();
        container = std::make_unique<ComponentContainer>(node);
        se::Value script;
        // Wraps the native container in a script value; published as the global "container", it is
        // what the table's entry for qf.ComponentContainer evaluates to. If the conversion fails,
        // the assertion ends the set-up before the global is written.
        ASSERT_TRUE(native_ptr_to_seval(container.get(), &script));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("container", script);
    }

    void TearDown() override
    {
        // Script drops its references first, while the engine still runs and the container is
        // still alive. Assigning works even if the test never set sweepWorld or sweepTarget,
        // because these are plain globals; the Box2D expressions create sweepWorld in the same
        // way.
        eval("container = undefined; sweepWorld = undefined; sweepTarget = undefined;");
        // The native objects outlast the base tear-down. The container then goes before the node
        // it was built on, and the application, made first, goes last.
        BindingsTest::TearDown();
        container.reset();
        node->release();
        application.reset();
    }

    // The function as script reaches it: on the prototype, on the constructor, or a property's getter.
    std::string functionExpression(const BoundFunction& function) const
    {
        // A method gives "qf.Node.prototype.setName", a static function
        // "qf.SpriteBatchNode.create". The result is an expression for the function itself, to
        // which the tests append .call or .apply with a receiver of their choice.
        const std::string cls = std::string(function.scriptNamespace) + "." + function.scriptClass;
        // A property's getter has to be taken from its descriptor: naming the property on the
        // prototype would run the getter and yield its answer instead of the function.
        if (function.form == 'p') {
            return "Object.getOwnPropertyDescriptor(" + cls + ".prototype, '" + function.name + "').get";
        }
        return cls + (function.isStatic ? "." : ".prototype.") + function.name;
    }

    // Reference-counted, so it is a raw pointer: the reference from its creation is held here
    // until TearDown releases it.
    Node* node = nullptr;
    std::unique_ptr<ComponentContainer> container;
    // The shared application, which script reaches but cannot make.
    std::unique_ptr<TestApplication> application;
};

// The prototype is a receiver with no native object behind it, yet it must be passed over in
// silence, unlike the plain object in the next test. Static functions and getters are swept as
// well, with the same receiver.
TEST_P(SweepTest, OnThePrototypeAFunctionAnswersUndefinedSilently)
{
    const BoundClass& cls = GetParam();
    for (const BoundFunction& function : functionsOf(cls)) {
        std::string answer;
        const std::string text = output([&] {
            // Two arguments are passed whatever the function takes. For one that takes none this
            // would be a wrong count, so the empty output shows that the prototype is recognised
            // before arguments are counted.
            answer = json(functionExpression(function) + ".call(" + qualified(cls) + ".prototype, 1, 2)");
        });
        EXPECT_EQ(answer, "undefined") << function.binding;
        EXPECT_EQ(text, "") << function.binding;
    }
}

// Checks the guard in front of a method or getter: the receiver must wrap a native object of the
// right class. No arguments are given, so the refusal also has to come before any complaint about
// a missing one.
TEST_P(SweepTest, OnAnObjectWithoutItsNativeObjectAMethodRefusesToRun)
{
    const BoundClass& cls = GetParam();
    // The foreign object is a touch, except when Touch itself is swept: there a touch would be a
    // valid receiver and the method would run, so an acceleration takes its place.
    const std::string foreign = std::string(cls.scriptName) == "Touch" ? "new qf.Acceleration()" : "new qf.Touch()";
    for (const BoundFunction& function : functionsOf(cls)) {
        // A static function needs no native object behind its receiver, so there is nothing for it
        // to refuse.
        if (function.isStatic) {
            continue;
        }
        // The plain object has no native object at all; the foreign one has a native object, but
        // of another class. Both must end in the same refusal.
        for (const std::string& receiver : {std::string("{}"), foreign}) {
            std::string answer;
            const std::string text =
                output([&] { answer = json(functionExpression(function) + ".call(" + receiver + ")"); });
            EXPECT_EQ(answer, "undefined") << function.binding << " on " << receiver;
            EXPECT_TRUE(contains(text, "Function: " + std::string(function.binding) + "\n"))
                << function.binding << " on " << receiver << ":\n" << text;
            EXPECT_TRUE(contains(text, std::string(function.binding) + " : Invalid Native Object\n"))
                << function.binding << " on " << receiver << ":\n" << text;
            // The search stops at "location: " because what follows depends on where the script
            // was evaluated.
            EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke " + std::string(function.binding) + ", location: "))
                << function.binding << " on " << receiver << ":\n" << text;
        }
    }
}

// The count sweep needs a live instance of each class; DragonBones objects come only from a built
// armature, so theirs runs in the armature tests.
class CountSweepTest : public SweepTest {};

// Leaves out the dragonBones namespace for the count sweep only; the two tests that need no live
// instance still cover those classes through the full module list.
std::vector<BoundClass> moduleClassesScriptCanMake()
{
    std::vector<BoundClass> classes;
    for (const BoundClass& cls : kBoundModuleClasses) {
        if (std::string(cls.scriptNamespace) != "dragonBones") {
            classes.push_back(cls);
        }
    }
    return classes;
}

TEST_P(CountSweepTest, WithOneArgumentTooManyAFunctionPrintsItsCountAndDoesNotRun)
{
    const BoundClass& cls = GetParam();
    // One instance serves all the functions of the class, which works because none of the calls is
    // meant to run. The global also keeps it reachable throughout the loop.
    eval("var sweepTarget = " + instanceOf(cls) + ";");
    // Stops here if the expression gave null or an object of an unrelated class, since every check
    // below would then fail for the wrong reason. A subclass passes: qf.Action is represented by a
    // qf.Speed.
    ASSERT_TRUE(eval("sweepTarget instanceof " + qualified(cls)).toBoolean()) << qualified(cls);
    for (const BoundFunction& function : functionsOf(cls)) {
        // A property is read without an argument list, so it has no count to exceed.
        if (function.form == 'p') {
            continue;
        }
        // A method gets the live object so that the receiver check passes and the argument count
        // is what refuses the call; a static function gets its constructor.
        const std::string receiver = function.isStatic ? qualified(cls) : "sweepTarget";
        std::string answer;
        const std::string text = output([&] {
            // The array's length is the argument count: a maximum of 2 gives new Array(3), which
            // apply passes on as three undefined values.
            answer = json(functionExpression(function) + ".apply(" + receiver + ", new Array("
                          + std::to_string(function.max + 1) + "))");
        });
        // A function that returns nothing would answer undefined too, so the printed lines below
        // are needed to tell a refusal from a run.
        EXPECT_EQ(answer, "undefined") << function.binding;
        // The leading "): " ties the count message to the end of the line's prefix, and its own
        // newline to the end of the line, so no other text can stand on either side.
        EXPECT_TRUE(contains(text, "): " + countMessage(function))) << function.binding << ":\n" << text;
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke " + std::string(function.binding) + ", location: "))
            << function.binding << ":\n" << text;
    }
}

// Names each test instance after its native class. GoogleTest accepts only letters, digits and
// underscores here and wants the names unique within one instantiation, so a dotted script name
// would not do.
std::string className(const ::testing::TestParamInfo<BoundClass>& info)
{
    return info.param.nativeName;
}

// The prefixes keep the instantiations of one suite apart. CountSweepTest derives from SweepTest
// but is a suite of its own, so it takes over the fixture and not the tests, and has to be
// instantiated separately.
INSTANTIATE_TEST_SUITE_P(EveryClass, SweepTest, ::testing::ValuesIn(kBoundClasses), className);
INSTANTIATE_TEST_SUITE_P(EveryModuleClass, SweepTest, ::testing::ValuesIn(kBoundModuleClasses), className);
INSTANTIATE_TEST_SUITE_P(EveryClass, CountSweepTest, ::testing::ValuesIn(kBoundClasses), className);
// The filtered list replaces the full one only here; a class added to the module list joins this
// sweep too, unless its namespace is dragonBones, and then needs a default constructor or an entry
// in kInstances.
INSTANTIATE_TEST_SUITE_P(EveryModuleClass, CountSweepTest, ::testing::ValuesIn(moduleClassesScriptCanMake()),
                         className);

} // namespace
} // namespace qf::test
