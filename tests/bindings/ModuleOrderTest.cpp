// The "qf" module as script sees it: every class of the module in its fixed registration order,
// each inheriting from its parent's prototype; and the module registration's own rules (an existing
// namespace object is kept, a missing one is made, a failing class does not stop the rest).

#include "bindings/BindingsFixture.h"

#include "scripting/js-bindings/frame/BindingModule.h"
#include "scripting/script-engine/HandleObject.h"

#include <iterator>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// One row of the table that the tests below compare with the live namespace. Both names are script
// names, spliced into script text between single quotes, so they must contain neither quotes nor
// commas. Each parent stands earlier in the table than its children; a new row has to keep to
// that, because a child's prototype is linked to its parent's.
struct ModuleClass {
    const char* name;
    // The script name of the class whose prototype this class's prototype inherits from; empty for none.
    const char* parent;
};

// Every class of the module, in registration order.
const ModuleClass kModuleClasses[] = {
    {"Acceleration", ""},
    {"Action", ""},
    {"FiniteTimeAction", "Action"},
    {"ActionInstant", "FiniteTimeAction"},
    {"Hide", "ActionInstant"},
    {"TMXObjectGroupInfo", ""},
    {"Node", ""},
    {"_ParticleSystem", "Node"},
    {"ParticleSystem", "_ParticleSystem"},
    {"ParticleSpiral", "ParticleSystem"},
    {"ActionInterval", "FiniteTimeAction"},
    {"MoveBy", "ActionInterval"},
    {"MoveTo", "MoveBy"},
    {"JumpBy", "ActionInterval"},
    {"EventListener", ""},
    {"EventListenerKeyboard", "EventListener"},
    {"EventListenerMouse", "EventListener"},
    {"ComponentContainer", ""},
    {"Director", ""},
    {"Scheduler", ""},
    {"ActionEase", "ActionInterval"},
    {"EaseElastic", "ActionEase"},
    {"EaseElasticOut", "EaseElastic"},
    {"EaseQuadraticActionInOut", "ActionEase"},
    {"EaseBackOut", "ActionEase"},
    {"Texture2D", ""},
    {"SkewTo", "ActionInterval"},
    {"SkewBy", "SkewTo"},
    {"EaseQuadraticActionOut", "ActionEase"},
    {"Layer", "Node"},
    {"TMXTilesetInfo", ""},
    {"TMXTiledMap", "Node"},
    {"FadeTo", "ActionInterval"},
    {"FadeIn", "FadeTo"},
    {"EventListenerCustom", "EventListener"},
    {"EaseSineInOut", "ActionEase"},
    {"EaseElasticInOut", "EaseElastic"},
    {"EaseBounce", "ActionEase"},
    {"Show", "ActionInstant"},
    {"FadeOut", "FadeTo"},
    {"_CallFunc", "ActionInstant"},
    {"Event", ""},
    {"EventMouse", "Event"},
    {"GLView", ""},
    {"EaseBezierAction", "ActionEase"},
    {"ParticleFireworks", "ParticleSystem"},
    {"MenuItem", "Node"},
    {"MenuItemSprite", "MenuItem"},
    {"MenuItemImage", "MenuItemSprite"},
    {"ParticleFire", "ParticleSystem"},
    {"ParticleSmoke", "ParticleSystem"},
    {"EaseRateAction", "ActionEase"},
    {"EaseIn", "EaseRateAction"},
    {"EaseExponentialInOut", "ActionEase"},
    {"CardinalSplineTo", "ActionInterval"},
    {"CatmullRomTo", "CardinalSplineTo"},
    {"EaseExponentialOut", "ActionEase"},
    {"Label", "Node"},
    {"Application", ""},
    {"DelayTime", "ActionInterval"},
    {"AsyncTaskPool", ""},
    {"ParticleSnow", "ParticleSystem"},
    {"DrawNode", "Node"},
    {"TMXObjectShape", "DrawNode"},
    {"EaseElasticIn", "EaseElastic"},
    {"EaseCircleActionInOut", "ActionEase"},
    {"TMXObject", ""},
    {"EventAcceleration", "Event"},
    {"EaseCubicActionIn", "ActionEase"},
    {"SpriteBatchNode", "Node"},
    {"Configuration", ""},
    {"ParticleSun", "ParticleSystem"},
    {"TMXLayer", "SpriteBatchNode"},
    {"FlipX", "ActionInstant"},
    {"FlipY", "ActionInstant"},
    {"RepeatForever", "ActionInterval"},
    {"Place", "ActionInstant"},
    {"EventListenerAcceleration", "EventListener"},
    {"GLProgram", ""},
    {"EaseBounceOut", "EaseBounce"},
    {"RenderTexture", "Node"},
    {"SpriteFrameCache", ""},
    {"ClippingNode", "Node"},
    {"ParticleFlower", "ParticleSystem"},
    {"EaseCircleActionIn", "ActionEase"},
    {"Image", ""},
    {"Blink", "ActionInterval"},
    {"JumpTo", "JumpBy"},
    {"AtlasNode", "Node"},
    {"Touch", ""},
    {"PlistParser", ""},
    {"CardinalSplineBy", "CardinalSplineTo"},
    {"CatmullRomBy", "CardinalSplineBy"},
    {"TMXLayerInfo", ""},
    {"EaseSineIn", "ActionEase"},
    {"EaseBounceIn", "EaseBounce"},
    {"TMXObjectGroup", "Node"},
    {"ParticleGalaxy", "ParticleSystem"},
    {"MenuItemLabel", "MenuItem"},
    {"EaseQuinticActionIn", "ActionEase"},
    {"LayerColor", "Layer"},
    {"LayerGradient", "LayerColor"},
    {"EventListenerTouchAllAtOnce", "EventListener"},
    {"ToggleVisibility", "ActionInstant"},
    {"Repeat", "ActionInterval"},
    {"LayerMultiplex", "Layer"},
    {"TintTo", "ActionInterval"},
    {"EaseBackInOut", "ActionEase"},
    {"TargetedAction", "ActionInterval"},
    {"RotateTo", "ActionInterval"},
    {"Device", ""},
    {"EventListenerFocus", "EventListener"},
    {"BezierBy", "ActionInterval"},
    {"BezierTo", "BezierBy"},
    {"ParticleMeteor", "ParticleSystem"},
    {"SpriteFrame", ""},
    {"ActionManager", ""},
    {"ParticleBatchNode", "Node"},
    {"EventFocus", "Event"},
    {"EaseQuinticActionInOut", "ActionEase"},
    {"TileMapAtlas", "AtlasNode"},
    {"ScaleTo", "ActionInterval"},
    {"Spawn", "ActionInterval"},
    {"EaseQuarticActionInOut", "ActionEase"},
    {"GLProgramState", ""},
    {"EaseCircleActionOut", "ActionEase"},
    {"EaseCubicActionInOut", "ActionEase"},
    {"EaseQuarticActionOut", "ActionEase"},
    {"EaseBackIn", "ActionEase"},
    {"ParticleExplosion", "ParticleSystem"},
    {"TintBy", "ActionInterval"},
    {"ReverseTime", "ActionInterval"},
    {"EaseQuarticActionIn", "ActionEase"},
    {"Menu", "Layer"},
    {"EaseInOut", "EaseRateAction"},
    {"ScaleBy", "ScaleTo"},
    {"EventTouch", "Event"},
    {"TMXMapInfo", ""},
    {"EaseExponentialIn", "ActionEase"},
    {"EaseQuinticActionOut", "ActionEase"},
    {"EventDispatcher", ""},
    {"MenuItemAtlasFont", "MenuItemLabel"},
    {"Sprite", "Node"},
    {"ParallaxNode", "Node"},
    {"EventCustom", "Event"},
    {"Component", ""},
    {"EaseCubicActionOut", "ActionEase"},
    {"EventListenerTouchOneByOne", "EventListener"},
    {"TextFieldTTF", "Label"},
    {"ParticleRain", "ParticleSystem"},
    {"EaseOut", "EaseRateAction"},
    {"MenuItemFont", "MenuItemLabel"},
    {"EaseSineOut", "ActionEase"},
    {"TextureCache", ""},
    {"MenuItemToggle", "MenuItem"},
    {"RemoveSelf", "ActionInstant"},
    {"LabelTTF", "Node"},
    {"ProtectedNode", "Node"},
    {"MotionStreak", "Node"},
    {"RotateBy", "ActionInterval"},
    {"FileUtils", ""},
    {"CallFunc", "_CallFunc"},
    {"BaseJSAction", "Action"},
    {"Sequence", "ActionInterval"},
    {"EaseBounceInOut", "EaseBounce"},
    {"Scene", "Node"},
    {"ShaderCache", ""},
    {"EaseQuadraticActionIn", "ActionEase"},
    {"Speed", "Action"},
    {"TMXObjectImage", "Sprite"},
};

// Adds to the fixture a script-side test for classes and two helpers that query "qf" through it.
// The helpers go by the names in the table, so other properties of the namespace never count as
// classes of the module.
class ModuleOrderTest : public BindingsTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the eval below needs a running engine. In
        // isClass the null checks matter: typeof null is 'object', so typeof alone would let a
        // null constructor or a null prototype through.
        BindingsTest::SetUp();
        // A class constructor of the script engine is a constructor object with a prototype object.
        eval("function isClass(c) { return !!c && (typeof c === 'function' || typeof c === 'object')"
             " && typeof c.prototype === 'object' && c.prototype !== null; }");
    }

    // A name that "qf" lacks yields undefined, which isClass turns into false, so asking for an
    // absent class is no script error.
    static bool registered(const std::string& name)
    {
        return eval("isClass(qf['" + name + "'])").toBoolean();
    }

    // The names of the module's classes that "qf" holds, in the order its own properties were made.
    static std::vector<std::string> registeredInPropertyOrder()
    {
        // Builds the inside of a script array literal, such as 'Acceleration','Action'. The comma
        // goes before each name but the first.
        std::string names;
        for (const ModuleClass& cls : kModuleClasses) {
            names += std::string(names.empty() ? "" : ",") + "'" + cls.name + "'";
        }
        // getOwnPropertyNames lists ordinary string keys in the order they were created, and
        // filter keeps that order, so the result reflects registration. Joining the names lets the
        // list cross to C++ as one string.
        const se::Value listed = eval("(function () { var classes = [" + names + "];"
                                      " return Object.getOwnPropertyNames(qf).filter(function (name) {"
                                      " return classes.indexOf(name) >= 0 && isClass(qf[name]); }).join(','); })()");
        std::vector<std::string> order;
        std::string rest = listed.toString();
        // Splits the list at its commas. For "A,B" the first pass pushes "A" and leaves "B"; the
        // second finds no comma, pushes the whole rest and ends the loop. An empty list gives an
        // empty vector.
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            order.push_back(rest.substr(0, comma));
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
        return order;
    }
};

// Failures here do not end the test, so one run names every missing class before the total is
// checked.
TEST_F(ModuleOrderTest, EveryClassOfTheModuleIsRegistered)
{
    int missing = 0;
    for (const ModuleClass& cls : kModuleClasses) {
        if (!registered(cls.name)) {
            ADD_FAILURE() << "qf." << cls.name << " is not registered";
            ++missing;
        }
    }
    EXPECT_EQ(missing, 0) << "of " << std::size(kModuleClasses) << " classes";
    // Pins the size of the table itself. Without it, deleting a row would make the loop above pass
    // for a class that has vanished. Adding or removing a class means changing this number as
    // well.
    EXPECT_EQ(std::size(kModuleClasses), 170u);
}

// Compares the table's order with the order in which the properties of "qf" were created.
TEST_F(ModuleOrderTest, RegisteredClassesKeepTheModuleOrder)
{
    std::vector<std::string> expected;
    for (const ModuleClass& cls : kModuleClasses) {
        // Classes that are absent are left out of the expected list, so a missing class fails the
        // registration test and does not also show up here as a wrong order.
        if (registered(cls.name)) {
            expected.push_back(cls.name);
        }
    }
    EXPECT_EQ(registeredInPropertyOrder(), expected);
    // The names that differ from their native classes.
    EXPECT_TRUE(eval("qf.CallFunc.prototype instanceof qf._CallFunc && new qf.CallFunc() instanceof qf.ActionInstant")
                    .toBoolean());
}

// Checks the direct link between prototypes and not mere ancestry. MoveTo, for example, must
// inherit from MoveBy.prototype itself; linking it straight to ActionInterval.prototype would fail
// here.
TEST_F(ModuleOrderTest, EveryRegisteredClassInheritsFromItsParent)
{
    for (const ModuleClass& cls : kModuleClasses) {
        const std::string name = cls.name;
        const std::string parent = cls.parent;
        // Skips a class that is absent or whose parent is absent, since the script below would
        // throw on reading its prototype. The registration test reports such classes.
        if (!registered(name) || (!parent.empty() && !registered(parent))) {
            continue;
        }
        // A class without a parent in the table must sit directly on Object.prototype, so an
        // unexpected base class is caught too.
        const std::string expectedProto = parent.empty() ? "Object.prototype" : "qf['" + parent + "'].prototype";
        EXPECT_TRUE(eval("Object.getPrototypeOf(qf['" + name + "'].prototype) === " + expectedProto).toBoolean())
            << "qf." << name << " should inherit from " << expectedProto;
    }
    // These use instanceof, which accepts any depth of the chain, and repeat three of the links by
    // name, apart from the table.
    EXPECT_TRUE(eval("qf.TMXLayer.prototype instanceof qf.SpriteBatchNode && qf.TMXObjectImage.prototype instanceof qf.Sprite"
                     " && qf.BaseJSAction.prototype instanceof qf.Action")
                    .toBoolean());
}

// Had the module put a new object in place of "qf", Class would be gone. Finding it, and finding
// it ahead of Acceleration in property order, shows that the classes were added to the existing
// object. The typeof check also guards the comparison, because indexOf gives -1 for a missing
// name, which would pass as earlier.
TEST_F(ModuleOrderTest, TheModuleKeepsTheNamespaceObjectItFinds)
{
    // The boot script made qf (with qf.Class) before any class registered; the classes joined it.
    EXPECT_TRUE(eval("typeof qf.Class === 'function' && typeof qf.Class.extend === 'function'"
                     " && Object.getOwnPropertyNames(qf).indexOf('Class') < Object.getOwnPropertyNames(qf).indexOf('Acceleration')"
                     " && typeof qf.Node.extend === 'function'")
                    .toBoolean());
}

// Records which of the two registrations below ran: index 0 for the failing one, 1 for the later
// one. It lives outside them because they are plain functions and can capture nothing. The test
// clears it before use.
bool registrationsRun[2];

// Sets its property before it reports failure, so the test can also see that what a failing
// registration has already added stays in place.
bool failingRegistration(se::Object* ns)
{
    registrationsRun[0] = true;
    ns->setProperty("first", se::Value(1));
    return false;
}

// Stands after the failing one in the list, so its flag and its property appear only if the module
// goes on after a failure.
bool laterRegistration(se::Object* ns)
{
    registrationsRun[1] = true;
    ns->setProperty("second", se::Value(2));
    return true;
}

// Runs the same two registrations against two namespaces, one that does not exist yet and one that
// already holds a property.
TEST_F(ModuleOrderTest, AMissingNamespaceIsMadeAndAFailingClassStopsNothing)
{
    // The order matters: with the failing registration last, nothing would show whether the module
    // stops at a failure.
    const jsb::ClassRegistration registrations[] = {failingRegistration, laterRegistration};
    registrationsRun[0] = registrationsRun[1] = false;
    // A plain object plays the global object, so the namespaces made here do not land in the real
    // one. The handle keeps it alive for the length of the test.
    const se::HandleObject global(se::Object::createPlainObject());
    // Makes the object reachable by name, so the script expressions below can read what was
    // registered.
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("fakeGlobal", se::Value(global.get()));

    // The result is true although one registration returned false: a failing class does not make
    // the module as a whole fail.
    EXPECT_TRUE(jsb::registerModule(global.get(), "fresh", registrations));
    EXPECT_TRUE(registrationsRun[0] && registrationsRun[1]);
    EXPECT_EQ(json("fakeGlobal.fresh"), "{\"first\":1,\"second\":2}");

    // The second namespace exists beforehand. Its `earlier` property must still be there
    // afterwards, which it would not be if the module had made a new object. The flags are not
    // cleared again, so for this run the two added properties are the evidence that both
    // registrations ran.
    eval("fakeGlobal.kept = {earlier: true};");
    EXPECT_TRUE(jsb::registerModule(global.get(), "kept", registrations));
    EXPECT_EQ(json("fakeGlobal.kept"), "{\"earlier\":true,\"first\":1,\"second\":2}");
}

} // namespace
} // namespace qf::test
