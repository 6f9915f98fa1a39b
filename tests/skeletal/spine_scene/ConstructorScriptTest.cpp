// The file forms of `new sp.Skeleton`, `new sp.SkeletonAnimation` and of the "ctor" that objects of
// script subclasses of sp.SkeletonAnimation call: which form each argument count picks, what a
// wrong count or type prints, and that unreadable files leave an empty node.

#include "skeletal/spine_scene/SpineSceneFixture.h"

namespace qf::test {
namespace {

using ConstructorScriptTest = SpineSceneTest;

// Whether `node` holds a skeleton, where its bone "body" is, and whether it plays "move".
const char* const kNodeState = "[node.getSkeleton() !== null, node.findBone('body') && node.findBone('body').worldX,"
                               " !!(node.setAnimation && node.getSkeleton() && node.setAnimation(0, 'move', true))]";

// The bone "body" lies at x = 20 in the file, so its world position reveals the scale that was
// applied: 10 for 0.5, 20 for none given, 40 for 2.
TEST_F(ConstructorScriptTest, FileFormsLoadTheJsonSkeletonAtTheGivenScale)
{
    struct Case {
        const char* create;
        // Skeleton present, x of the bone, and whether "move" could be played. The last is false
        // for sp.Skeleton, which has no setAnimation, and the bone is null on an empty node.
        const char* state;
    };
    const Case cases[] = {
        {"new sp.SkeletonAnimation(jsonPath, atlasPath)", "[true,20,true]"},
        {"new sp.SkeletonAnimation(jsonPath, atlasPath, 0.5)", "[true,10,true]"},
        {"new sp.Skeleton(jsonPath, atlasPath)", "[true,20,false]"},
        {"new sp.Skeleton(jsonPath, atlasPath, 2)", "[true,40,false]"},
        {"sp.Skeleton.create(jsonPath, atlasPath, 0.5)", "[true,10,false]"},
        {"new sp.SkeletonAnimation()", "[false,null,false]"},
        {"new sp.Skeleton()", "[false,null,false]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        std::string state;
        // The state is read inside the capture because reading it also starts "move"; neither
        // building the node nor playing on it may log anything.
        const std::string out = output([&] {
            eval(std::string("var node = ") + c.create + "; node.updateWorldTransform();");
            state = json(kNodeState);
        });
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(out, "");
        // sp.SkeletonAnimation derives from sp.Skeleton, so the first test holds for both classes;
        // the expected second value is taken from the class name in the script text.
        EXPECT_EQ(json("[node instanceof sp.Skeleton, node instanceof sp.SkeletonAnimation]"),
                  std::string("[true,") + (contains(c.create, "Animation") ? "true" : "false") + "]");
    }
    // The node made with scale 0.5 draws its square at half size.
    createNode("new sp.SkeletonAnimation(jsonPath, atlasPath, 0.5)");
    eval("node.updateWorldTransform();");
    // Scale 0.5 places the centre at 250. The halved square covers 8 pixels to the right of it but
    // not 12, which the next check finds black.
    EXPECT_EQ(drawnPixel(250 + 8, 160), 0xffffffffu);
    EXPECT_EQ(pixelAt(250 + 12, 160), 0x000000ffu);
}

// The third argument has to be a real number. A numeric string, an object with valueOf and null
// are not converted; they fail like a wrong count, which is why the message for them names 3
// arguments.
TEST_F(ConstructorScriptTest, WrongCountsAndScalesPrintTheCountAndBuildNoNode)
{
    struct Case {
        const char* create;
        const char* message;
    };
    const Case cases[] = {
        {"new sp.SkeletonAnimation(jsonPath)", "wrong number of arguments: 1"},
        {"new sp.SkeletonAnimation(jsonPath, atlasPath, '1')", "wrong number of arguments: 3"},
        {"new sp.SkeletonAnimation(jsonPath, atlasPath, {valueOf: function () { return 1; }})",
         "wrong number of arguments: 3"},
        {"new sp.SkeletonAnimation(jsonPath, atlasPath, 1, 1)", "wrong number of arguments: 4"},
        {"new sp.Skeleton(jsonPath)", "wrong number of arguments: 1"},
        {"new sp.Skeleton(jsonPath, atlasPath, null)", "wrong number of arguments: 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        const std::string out = printed(std::string("var node = ") + c.create + ";");
        EXPECT_TRUE(contains(out, c.message)) << out;
        // The binding behind sp.Skeleton logs under the name SkeletonRenderer, so the expected
        // function name depends on the class.
        const char* binding = contains(c.create, "Animation") ? "js_qf_spine_SkeletonAnimation_constructor"
                                                              : "js_qf_spine_SkeletonRenderer_constructor";
        EXPECT_TRUE(contains(out, std::string("[ERROR] Failed to invoke ") + binding)) << out;
        // Whatever `new` yields carries no node: it answers nothing and draws nothing.
        const std::string call = printed("var answer = String(node && node.getSkeleton && node.getSkeleton());");
        // The script guards against an undefined node and turns the answer into text, so one check
        // covers a missing object as well as an unbound one. The latter may log a complaint, the
        // former stays silent.
        EXPECT_EQ(json("answer"), "\"undefined\"");
        EXPECT_TRUE(call.empty() || contains(call, "Invalid Native Object")) << call;
    }
}

// Unlike a wrong count, a file that cannot be loaded still yields a bound node, just one without a
// skeleton. The number 7 in the table is taken as the path "7", and its atlas is what gets
// reported.
TEST_F(ConstructorScriptTest, UnreadableOrForeignFilesLeaveAnEmptyNodeAndSayWhy)
{
    struct Case {
        const char* create;
        const char* message;
    };
    // The constructors read JSON: a binary skeleton given to them is refused like any bad file.
    const Case cases[] = {
        {"new sp.SkeletonAnimation(dir + 'none.json', atlasPath)", "none.json\": not found\n"},
        {"new sp.SkeletonAnimation(jsonPath, dir + 'none.atlas')", "none.atlas\": not found\n"},
        {"new sp.SkeletonAnimation(skelPath, atlasPath)", ": not decodable ("},
        {"new sp.SkeletonAnimation(atlasPath, jsonPath)", ": not decodable ("},
        {"new sp.SkeletonAnimation(7, null)", "Skeleton: cannot load \"7\": its atlas \""},
        {"new sp.Skeleton(dir + 'none.json', atlasPath, 1)", "none.json\": not found\n"},
        {"new sp.Skeleton(skelPath, atlasPath)", ": not decodable ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        std::string out = printed(std::string("var node = ") + c.create + ";");
        // rfind with position 0 can match at the start alone, so this asserts that the log begins
        // with the load message.
        EXPECT_EQ(out.rfind("Skeleton: cannot load \"", 0), 0u) << out;
        EXPECT_TRUE(contains(out, c.message)) << out;
        // Exercises placement, skin and bounds on the empty node. What they print is not checked;
        // the checks after it require that the node still has no skeleton and draws nothing.
        out = printed("node.setPosition(240, 160); scene.addChild(node); node.updateWorldTransform();"
                      "node.setSkin('other'); node.getBoundingBox();");
        EXPECT_EQ(json(kNodeState), "[false,null,false]");
        drawFrames(1);
        step(0.1f);
        // 260 is where the square's centre would be at scale 1 (240 + 20), so black here means
        // that nothing was drawn.
        EXPECT_EQ(pixelAt(260, 160), 0x000000ffu);
        eval("node.removeFromParent();");
    }
    // An empty node takes a binary skeleton through its init function.
    eval("var node = new sp.SkeletonAnimation(); node.initWithBinaryFile(skelPath, atlasPath); node.updateWorldTransform();");
    EXPECT_EQ(json(kNodeState), "[true,20,true]");
}

// The argument count selects the form before _ctor runs, and _ctor then receives the same
// arguments. It runs after a failed load too, as the binary file in the last row shows with
// [2,false].
TEST_F(ConstructorScriptTest, SubclassCtorPicksTheFileFormByItsArgumentsThenRunsUnderscoreCtor)
{
    eval("var Derived = sp.SkeletonAnimation.extend({"
         "  _ctor: function () { this.seen = [arguments.length, this.getSkeleton() !== null]; } });");
    struct Case {
        const char* create;
        const char* state;
        const char* seen;
    };
    const Case cases[] = {
        {"new Derived(jsonPath, atlasPath)", "[true,20,true]", "[2,true]"},
        {"new Derived(jsonPath, atlasPath, 0.5)", "[true,10,true]", "[3,true]"},
        {"new Derived()", "[false,null,false]", "[0,false]"},
        {"new Derived(skelPath, atlasPath)", "[false,null,false]", "[2,false]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        // Uses printed because the last row logs its load failure; that text is checked in the
        // test of unreadable files, not here.
        printed(std::string("var node = ") + c.create + "; node.updateWorldTransform();");
        EXPECT_EQ(json(kNodeState), c.state);
        EXPECT_EQ(json("node.seen"), c.seen);
        EXPECT_EQ(json("[node instanceof Derived, node instanceof sp.SkeletonAnimation]"), "[true,true]");
    }
    // A subclass's own ctor hands its files on through _super.
    eval("var Hero = sp.SkeletonAnimation.extend({ ctor: function (scale) { this._super(jsonPath, atlasPath, scale); } });"
         "var node = new Hero(0.5); node.updateWorldTransform();");
    // 20 * 0.5 = 10 shows that the scale given to Hero passed through _super to the native
    // constructor.
    EXPECT_EQ(json(kNodeState), "[true,10,true]");
    // Calling ctor again on a bound object keeps its node.
    EXPECT_EQ(printed("node.ctor(); node.ctor(jsonPath, atlasPath);"), "");
    // Still 10 and not 20: the repeated ctor with files neither reloads the skeleton nor resets
    // the scale.
    EXPECT_EQ(json(kNodeState), "[true,10,true]");
    createNode("new Derived(jsonPath, atlasPath)");
    eval("node.updateWorldTransform();");
    EXPECT_EQ(drawnPixel(260, 160), 0xffffffffu);
}

// A refused ctor leaves the script object alive but without a node, and the subclass's _ctor must
// not run, since it could rely on a bound this. The object can still be bound by a later call.
TEST_F(ConstructorScriptTest, SubclassCtorWithWrongArgumentsBindsNothingAndSkipsUnderscoreCtor)
{
    eval("var Derived = sp.SkeletonAnimation.extend({ _ctor: function () { this.underscoreCtorRan = true; } });");
    struct Case {
        const char* create;
        const char* count;
    };
    const Case cases[] = {
        {"new Derived(jsonPath)", "1"},
        {"new Derived(jsonPath, atlasPath, 'half')", "3"},
        {"new Derived(jsonPath, atlasPath, 1, 2)", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        const std::string out = printed(std::string("var node = ") + c.create + ";");
        EXPECT_TRUE(contains(out, std::string("wrong number of arguments: ") + c.count)) << out;
        // Subclass objects go through the ctor binding, so the log names it and not the
        // constructor that new sp.SkeletonAnimation reports.
        EXPECT_TRUE(contains(out, "[ERROR] Failed to invoke js_qf_spine_SkeletonAnimation_ctor")) << out;
        EXPECT_EQ(json("node.underscoreCtorRan === undefined"), "true");
        const std::string call = printed("node.setAnimation(0, 'move', true);");
        // The method exists through the prototype, so the call reaches the binding and is refused
        // there for want of a node.
        EXPECT_TRUE(contains(call, "Invalid Native Object")) << call;
        // A later ctor with good arguments binds the object after all.
        eval("node.ctor(jsonPath, atlasPath); node.updateWorldTransform();");
        EXPECT_EQ(json(kNodeState), "[true,20,true]");
    }
}

// Checks ownership from the scene's side: nodes that no script variable names any more must keep
// both their skeleton and their script object through forced collections.
TEST_F(ConstructorScriptTest, NodesMadeFromFilesSurviveCollectionsWhileTheSceneHoldsThem)
{
    eval("var Derived = sp.SkeletonAnimation.extend({});");
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        // Each turn builds three nodes and keeps one, so two become garbage at once. Odd indices
        // enter the scene: 1 % 3 picks the Derived, 3 % 3 the plain animation and 5 % 3 the
        // sp.Skeleton, so each class is represented there once, under tags 101, 103 and 105.
        eval("for (var i = 0; i < 6; ++i) {"
             "  var n = [new sp.SkeletonAnimation(jsonPath, atlasPath), new Derived(jsonPath, atlasPath, 0.5),"
             "           new sp.Skeleton(jsonPath, atlasPath)][i % 3];"
             "  if (n.setAnimation) n.setAnimation(0, 'move', true);"
             "  n.setTag(100 + i);"
             "  if (i % 2) scene.addChild(n);"
             "}"
             "n = undefined;");
        for (int frame = 0; frame < 4; ++frame) {
            collectGarbage();
            step(0.3f);
            drawFrames(1);
        }
        // The two bones are "root" and "body"; reading the count reaches into the native skeleton
        // after the collections.
        EXPECT_EQ(json("[101, 103, 105].map(function (t) { var c = scene.getChildByTag(t); return c.getSkeleton().boneCount; })"),
                  "[2,2,2]");
        // The prototype of a subclass lives on the script object alone, so this would fail if the
        // scene had handed back a newly made wrapper.
        EXPECT_EQ(json("scene.getChildByTag(101) instanceof Derived"), "true");
        // Once the scene lets go, the collection and frames that follow may destroy these nodes
        // before the next run builds its own.
        eval("scene.removeAllChildren();");
        collectGarbage();
        drawFrames(2);
    }
}

} // namespace
} // namespace qf::test
