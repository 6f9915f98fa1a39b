// Every generated function, from the descriptions' manifest: called on its class prototype it
// answers undefined and prints nothing; called on a plain object, or on an object of another
// class, it refuses with the "Invalid Native Object" lines; called with one argument too many it
// prints its exact count message and does not run.

#include "bindings/BindingsFixture.h"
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

// How the test gets an object of each class; "container" is made natively (no script function
// returns one).
const std::map<std::string, std::string> kInstances = {
    {"Event", "new qf.Event(0)"},
    {"EventCustom", "new qf.EventCustom('sweep')"},
    {"EventMouse", "new qf.EventMouse(1)"},
    {"EventAcceleration", "new qf.EventAcceleration({x: 0, y: 0, z: 0, timestamp: 0})"},
    {"EventFocus", "new qf.EventFocus(null, null)"},
    {"EventListener", "new qf.EventListenerMouse()"},
    {"Director", "qf.Director.getInstance()"},
    {"GLView", "qf.Director.getInstance().getOpenGLView()"},
    {"Configuration", "qf.Configuration.getInstance()"},
    {"FileUtils", "qf.FileUtils.getInstance()"},
    {"AsyncTaskPool", "qf.AsyncTaskPool.getInstance()"},
    {"SpriteFrameCache", "qf.SpriteFrameCache.getInstance()"},
    {"GLProgramState", "qf.GLProgramState.getOrCreateWithGLProgramName('ShaderPositionTextureColor')"},
    {"ComponentContainer", "container"},
    {"Action", "new qf.Speed()"},
    {"FiniteTimeAction", "new qf.Show()"},
    {"ActionInstant", "new qf.Show()"},
    {"ActionInterval", "new qf.Sequence()"},
    {"ActionEase", "new qf.EaseSineIn()"},
    {"EaseRateAction", "new qf.EaseIn()"},
    {"EaseElastic", "new qf.EaseElasticIn()"},
    {"EaseBounce", "new qf.EaseBounceIn()"},
    {"CatmullRomTo", "qf.CatmullRomTo.create(1, [{x: 0, y: 0}])"},
    {"CatmullRomBy", "qf.CatmullRomBy.create(1, [{x: 0, y: 0}])"},
    // Tile maps: the map objects and their display nodes are built from an object's record.
    {"TMXObject", "new qf.TMXObject({}, null, {width: 0, height: 0}, {r: 0, g: 0, b: 0})"},
    {"TMXObjectImage", "new qf.TMXObjectImage(new qf.TMXObject({type: 4}, null, {width: 0, height: 0}, {r: 0, g: 0, b: 0}), null)"},
    {"TMXObjectShape", "new qf.TMXObjectShape(new qf.TMXObject({}, null, {width: 0, height: 0}, {r: 0, g: 0, b: 0}), null,"
                       " {r: 0, g: 0, b: 0})"},
    {"TMXObjectGroup", "new qf.TMXObjectGroup(null, null)"},
    // Asset updates.
    {"AssetsManager", "new qf.AssetsManager('', 'sweep')"},
    {"EventAssetsManager", "new qf.EventAssetsManager('sweep', null, 0)"},
};

std::string instanceOf(const BoundClass& cls)
{
    const auto special = kInstances.find(cls.scriptName);
    if (special != kInstances.end()) {
        return special->second;
    }
    return std::string("new qf.") + cls.scriptName + "()";
}

std::vector<BoundFunction> functionsOf(const char* scriptClass)
{
    std::vector<BoundFunction> functions;
    for (const BoundFunction& function : kBoundFunctions) {
        if (std::string(function.scriptClass) == scriptClass) {
            functions.push_back(function);
        }
    }
    return functions;
}

// The expected count message of one argument too many.
std::string countMessage(const BoundFunction& function)
{
    const int given = function.max + 1;
    std::string message = "wrong number of arguments: " + std::to_string(given);
    if (function.form != 'o') {
        message += ", was expecting " + std::to_string(function.max);
    }
    return message + "\n";
}

class SweepTest : public BindingsTest, public ::testing::WithParamInterface<BoundClass> {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // A component container, for the one class no script function returns.
        node = new Node();
        container = std::make_unique<ComponentContainer>(node);
        se::Value script;
        ASSERT_TRUE(native_ptr_to_seval(container.get(), &script));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("container", script);
    }

    void TearDown() override
    {
        eval("container = undefined;");
        BindingsTest::TearDown();
        container.reset();
        node->release();
    }

    // The function as script reaches it: on the prototype, on the constructor, or a property's getter.
    std::string functionExpression(const BoundFunction& function) const
    {
        const std::string cls = std::string("qf.") + function.scriptClass;
        if (function.form == 'p') {
            return "Object.getOwnPropertyDescriptor(" + cls + ".prototype, '" + function.name + "').get";
        }
        return cls + (function.isStatic ? "." : ".prototype.") + function.name;
    }

    Node* node = nullptr;
    std::unique_ptr<ComponentContainer> container;
};

TEST_P(SweepTest, OnThePrototypeAFunctionAnswersUndefinedSilently)
{
    const BoundClass& cls = GetParam();
    for (const BoundFunction& function : functionsOf(cls.scriptName)) {
        std::string answer;
        const std::string text = output([&] {
            answer = json(functionExpression(function) + ".call(qf." + cls.scriptName + ".prototype, 1, 2)");
        });
        EXPECT_EQ(answer, "undefined") << function.binding;
        EXPECT_EQ(text, "") << function.binding;
    }
}

TEST_P(SweepTest, OnAnObjectWithoutItsNativeObjectAMethodRefusesToRun)
{
    const BoundClass& cls = GetParam();
    const std::string foreign = std::string(cls.scriptName) == "Touch" ? "new qf.Acceleration()" : "new qf.Touch()";
    for (const BoundFunction& function : functionsOf(cls.scriptName)) {
        if (function.isStatic) {
            continue;
        }
        for (const std::string& receiver : {std::string("{}"), foreign}) {
            std::string answer;
            const std::string text =
                output([&] { answer = json(functionExpression(function) + ".call(" + receiver + ")"); });
            EXPECT_EQ(answer, "undefined") << function.binding << " on " << receiver;
            EXPECT_TRUE(contains(text, "Function: " + std::string(function.binding) + "\n"))
                << function.binding << " on " << receiver << ":\n" << text;
            EXPECT_TRUE(contains(text, std::string(function.binding) + " : Invalid Native Object\n"))
                << function.binding << " on " << receiver << ":\n" << text;
            EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke " + std::string(function.binding) + ", location: "))
                << function.binding << " on " << receiver << ":\n" << text;
        }
    }
}

TEST_P(SweepTest, WithOneArgumentTooManyAFunctionPrintsItsCountAndDoesNotRun)
{
    const BoundClass& cls = GetParam();
    eval("var sweepTarget = " + instanceOf(cls) + ";");
    ASSERT_TRUE(eval("sweepTarget instanceof qf." + std::string(cls.scriptName)).toBoolean()) << cls.scriptName;
    for (const BoundFunction& function : functionsOf(cls.scriptName)) {
        if (function.form == 'p') {
            continue;
        }
        const std::string receiver = function.isStatic ? "qf." + std::string(cls.scriptName) : "sweepTarget";
        std::string answer;
        const std::string text = output([&] {
            answer = json(functionExpression(function) + ".apply(" + receiver + ", new Array("
                          + std::to_string(function.max + 1) + "))");
        });
        EXPECT_EQ(answer, "undefined") << function.binding;
        EXPECT_TRUE(contains(text, "): " + countMessage(function))) << function.binding << ":\n" << text;
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke " + std::string(function.binding) + ", location: "))
            << function.binding << ":\n" << text;
    }
}

std::string className(const ::testing::TestParamInfo<BoundClass>& info)
{
    return info.param.nativeName;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, SweepTest, ::testing::ValuesIn(kBoundClasses), className);

} // namespace
} // namespace qf::test
