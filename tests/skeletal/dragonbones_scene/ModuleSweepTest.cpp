// Every generated function of the "dragonBones" module, from the descriptions' manifest, on a live
// object of its class: with one argument too many it prints its exact count message and does not
// run; on an object without its native object it refuses with "Invalid Native Object".

#include "jsb_qf_manifest.inc"
#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// A live object of each class, from the armature "hero" built by the fixture.
const std::map<std::string, std::string> kInstances = {
    {"Slot", "armature.getSlot('body')"},
    {"QFSlot", "armature.getSlot('body')"},
    {"Matrix", "armature.getBone('body').globalTransformMatrix"},
    {"Transform", "armature.getBone('body').global"},
    {"BaseObject", "armature"},
    {"Animation", "armature.getAnimation()"},
    {"TextureData", "atlas.getTexture('white')"},
    {"QFTextureData", "atlas.getTexture('white')"},
    {"BaseFactory", "factory"},
    {"QFFactory", "factory"},
    {"WorldClock", "dragonBones.WorldClock.clock"},
    {"DBQFSprite", "dragonBones.DBQFSprite.create()"},
    {"TextureAtlasData", "atlas"},
    {"QFTextureAtlasData", "atlas"},
    {"QFArmatureDisplay", "display"},
    {"AnimationState", "armature.getAnimation().play('idle')"},
    {"BoneData", "armature.getArmatureData().getBone('body')"},
    {"ArmatureData", "armature.getArmatureData()"},
    {"TransformObject", "armature.getBone('body')"},
    {"Armature", "armature"},
    {"Bone", "armature.getBone('body')"},
    {"SkinData", "armature.getArmatureData().getDefaultSkin()"},
    // Bound only while delivered; the class has static functions and properties only.
    {"EventObject", "Object.create(dragonBones.EventObject.prototype)"},
    {"SlotData", "armature.getArmatureData().getSlot('body')"},
    {"DragonBonesData", "factory.getDragonBonesData('T')"},
    {"AnimationData", "armature.getArmatureData().getAnimation('move')"},
};

// The classes come back in the manifest's order. HasTwentySixClassesInItsOrder compares that order
// name by name, and the sweep takes its parameters from the same list, so sorting here would break
// the former.
std::vector<BoundClass> dragonBonesClasses()
{
    std::vector<BoundClass> classes;
    for (const BoundClass& cls : kBoundModuleClasses) {
        if (std::string(cls.scriptNamespace) == "dragonBones") {
            classes.push_back(cls);
        }
    }
    return classes;
}

// Each test runs for one class of the module, on a scene and hero built afresh. WithParamInterface
// adds the parameter alone, because DragonBonesSceneTest already brings in the gtest base class
// that TestWithParam would bring a second time.
class ModuleSweepTest : public DragonBonesSceneTest, public ::testing::WithParamInterface<BoundClass> {
protected:
    void SetUp() override
    {
        DragonBonesSceneTest::SetUp();
        // The script global "atlas" has to exist before a test evaluates its entry of kInstances,
        // since the texture and atlas classes take their live object from it.
        eval("var atlas = factory.parseTextureAtlasData(atlasJson, dir + 'page.png');");
        buildHero();
    }

    std::vector<BoundFunction> functionsOf(const BoundClass& cls) const
    {
        std::vector<BoundFunction> functions;
        for (const BoundFunction& function : kBoundFunctions) {
            // Both names must match: a class of another namespace may bear the same script name,
            // and its functions are not this module's. A class without functions gives an empty
            // list, and the loops over it then check nothing.
            if (std::string(function.scriptClass) == cls.scriptName && std::string(function.scriptNamespace) == "dragonBones") {
                functions.push_back(function);
            }
        }
        return functions;
    }

    // A method is read from its own class's prototype, as in
    // dragonBones.Slot.prototype.setDisplay, not from the live object. So the function of the
    // class under test is the one called, even where the object belongs to a subclass that defines
    // the same name.
    static std::string functionExpression(const BoundClass& cls, const BoundFunction& function)
    {
        const std::string owner = std::string("dragonBones.") + cls.scriptName;
        return function.isStatic ? owner + "." + function.name : owner + ".prototype." + function.name;
    }
};

TEST(DragonBonesModule, HasTwentySixClassesInItsOrder)
{
    const char* const order[] = {"Slot", "Matrix", "Transform", "BaseObject", "Animation", "TextureData",
                                 "QFTextureData", "BaseFactory", "QFFactory", "WorldClock", "DBQFSprite",
                                 "TextureAtlasData", "QFArmatureDisplay", "AnimationState", "BoneData", "ArmatureData",
                                 "QFTextureAtlasData", "TransformObject", "QFSlot", "Armature", "Bone", "SkinData",
                                 "EventObject", "SlotData", "DragonBonesData", "AnimationData"};
    const std::vector<BoundClass> classes = dragonBonesClasses();
    // Fatal on a mismatch, because the loop below indexes "order" by the size of the manifest's
    // list.
    ASSERT_EQ(classes.size(), std::size(order));
    for (size_t i = 0; i < classes.size(); ++i) {
        EXPECT_STREQ(classes[i].scriptName, order[i]) << i;
    }
}

TEST_P(ModuleSweepTest, WithOneArgumentTooManyAFunctionPrintsItsCountAndDoesNotRun)
{
    const BoundClass& cls = GetParam();
    const auto instance = kInstances.find(cls.scriptName);
    ASSERT_NE(instance, kInstances.end()) << cls.scriptName;
    eval("var sweepTarget = " + instance->second + ";");
    // An entry of kInstances that yields null or an object of another class stops the test here,
    // before its calls could fail for a reason other than their argument count.
    ASSERT_EQ(json("sweepTarget instanceof dragonBones." + std::string(cls.scriptName)), "true") << cls.scriptName;
    for (const BoundFunction& function : functionsOf(cls)) {
        if (function.form == 'p') {
            continue;
        }
        const std::string receiver = function.isStatic ? std::string("dragonBones.") + cls.scriptName : "sweepTarget";
        std::string answer;
        // Array(n) with one number makes n empty places, which apply passes as undefined: a
        // function taking at most 2 arguments is called with 3.
        const std::string text = output([&] {
            answer = json(functionExpression(cls, function) + ".apply(" + receiver + ", new Array("
                          + std::to_string(function.max + 1) + "))");
        });
        // For a most of 2 the text is "wrong number of arguments: 3, was expecting 2"; form 'o' is
        // only held to the part before the comma.
        std::string expected = "wrong number of arguments: " + std::to_string(function.max + 1);
        if (function.form != 'o') {
            expected += ", was expecting " + std::to_string(function.max);
        }
        EXPECT_EQ(answer, "undefined") << function.binding;
        EXPECT_TRUE(contains(text, expected)) << function.binding << ":\n" << text;
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke " + std::string(function.binding))) << function.binding;
    }
    // The armature is still whole.
    EXPECT_EQ(json("armature.getName()"), R"("hero")");
}

TEST_P(ModuleSweepTest, OnAnObjectWithoutItsNativeObjectAMethodRefusesToRun)
{
    const BoundClass& cls = GetParam();
    for (const BoundFunction& function : functionsOf(cls)) {
        if (function.isStatic || function.form == 'p') {
            continue;
        }
        // The receiver is a Matrix whatever the class under test, and no arguments are passed, so
        // the refusal must come from the check of the receiver.
        const std::string text = output([&] { json(functionExpression(cls, function) + ".call(new dragonBones.Matrix())"); });
        // For Matrix itself the receiver is of the right class, so no refusal is expected; its
        // methods are still called, with nothing checked about them.
        const bool isMatrix = std::string(cls.scriptName) == "Matrix";
        if (!isMatrix) {
            EXPECT_TRUE(contains(text, std::string(function.binding) + " : Invalid Native Object")) << function.binding << "\n" << text;
        }
    }
}

// gtest appends this to each test's name, so native names must be unique and made of letters,
// digits and underscores.
std::string className(const ::testing::TestParamInfo<BoundClass>& info)
{
    return info.param.nativeName;
}

// With the 26 classes listed above, the two parameterized tests become 52, each with its own
// SetUp.
INSTANTIATE_TEST_SUITE_P(EveryClass, ModuleSweepTest, ::testing::ValuesIn(dragonBonesClasses()), className);

} // namespace
} // namespace qf::test
