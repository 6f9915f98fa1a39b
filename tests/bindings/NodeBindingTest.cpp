// qf.Node and qf.Scene from script: the tree, identity, geometry and transforms, drawing state,
// components and the enumeration callback.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

using NodeBindingTest = BindingsTest;

// Absent objects read as null in script, but a node with no children still gives an empty array.
// The default tag of -1 matters again below, where a child is removed by that tag.
TEST_F(NodeBindingTest, ANewNodeHasTheEngineDefaults)
{
    eval("var node = new qf.Node();");
    EXPECT_EQ(json("[node.getTag(), node.getName(), node.getLocalZOrder(), node.getScale(), node.getDescription()]"),
              "[-1,\"\",0,1,\"<Node | Tag = -1\"]");
    EXPECT_EQ(json("[node.getChildren(), node.getParent(), node.getScene(), node.getCameraMask()]"), "[[],null,null,0]");
    EXPECT_EQ(json("[node.getOpacity(), node.getColor(), node.isVisible(), node.isRunning()]"),
              "[255,{\"r\":255,\"g\":255,\"b\":255,\"a\":255},true,false]");
    EXPECT_EQ(json("[node.getShaderProgram(), node.getGLProgramState(), node.getNumberOfRunningActions()]"),
              "[null,null,0]");
}

TEST_F(NodeBindingTest, TheTreeIsBuiltSearchedAndTakenApartFromScript)
{
    // c is inserted without a z-order or name of its own: it takes a's z-order of 2 and a place
    // just before a, and setName supplies the name the later checks read.
    eval("var root = new qf.Node(); var a = new qf.Node(); var b = new qf.Node(); var c = new qf.Node();"
         "root.addChild(a, 2, 'a'); root.addChild(b, 1, 'b'); root.insertChildBefore(c, a); c.setName('c');");
    // b was added after a but has the lower z-order, so the expected b1, c2, a2 is the sorted
    // order, not the order of adding.
    eval("root.sortAllChildren();");
    EXPECT_EQ(json("root.getChildren().map(function (n) { return n.getName() + n.getLocalZOrder(); })"),
              "[\"b1\",\"c2\",\"a2\"]");
    // Strict equality matters here: script must get back the very object it created for a node,
    // not a second wrapper around it.
    EXPECT_TRUE(eval("root.getChildByName('a') === a && a.getParent() === root").toBoolean());
    // With z-orders a -5, b 1 and c 2, the sort moves a from last place to first.
    eval("root.reorderChild(a, -5); root.sortAllChildren();");
    EXPECT_EQ(json("root.getChildren()[0].getName()"), "\"a\"");
    // The second add is refused with a message and leaves the tree as it was; the count checked
    // after the removals depends on that.
    const std::string twice = printed("root.addChild(a);");
    EXPECT_TRUE(contains(twice, "child already added. It can't be added again")) << twice;
    // No tag was set from script, so -1 is the default and fits more than one child, yet a single
    // one goes: three children, two without b, then one.
    eval("root.removeChildByName('b'); root.removeChildByTag(-1);");
    EXPECT_EQ(json("root.getChildrenCount()"), "1");
    // Whichever of a and c the tag removal took, both must end without a parent, so c is detached
    // by itself and the rest is cleared from the root.
    eval("c.removeFromParent(); root.removeAllChildren(false);");
    EXPECT_EQ(json("[root.getChildrenCount(), a.getParent(), c.getParent()]"), "[0,null,null]");
}

TEST_F(NodeBindingTest, AScenesNodesFindTheirScene)
{
    eval("var scene = new qf.Scene(); var node = new qf.Node(); var leaf = new qf.Node();"
         "scene.addChild(node); node.addChild(leaf);");
    // The leaf sits two levels down, so its scene has to be found through its parent.
    EXPECT_TRUE(eval("leaf.getScene() === scene && node.getScene() === scene").toBoolean());
    // A scene is not its own scene: the answer is null, as for a node outside any scene.
    EXPECT_EQ(json("scene.getScene()"), "null");
    EXPECT_EQ(json("[scene.getDescription(), scene.getAnchorPoint(), scene.isIgnoreAnchorPointForPosition()]"),
              "[\"<Scene | tag = -1>\",{\"x\":0.5,\"y\":0.5},true]");
    // Without a size the scene comes out at 480 by 320 here. The last entry is true because
    // initWithSize answers whether it succeeded, not the scene.
    EXPECT_EQ(json("[qf.Scene.create().getContentSize(), qf.Scene.createWithSize({width: 100, height: 50})"
                   ".getContentSize(), new qf.Scene().initWithSize({width: 3, height: 4})]"),
              "[{\"width\":480,\"height\":320},{\"width\":100,\"height\":50},true]");
    const std::string render = printed("scene.render(null);");
    EXPECT_TRUE(contains(render, "wrong number of arguments: 1, was expecting 3")) << render;
}

TEST_F(NodeBindingTest, EnumerationOffersMatchesUntilTheCallbackSaysStop)
{
    // The root has children hero, x and hero, each with a child hero. The plain name looks at
    // direct children and finds 2; the leading // searches all levels and finds 2 + 3 = 5. A
    // callback that returns nothing lets the search go on, while true ends it after the first
    // match. Inside the callback, this is the node being searched.
    eval("var root = new qf.Node(); ['hero', 'x', 'hero'].forEach(function (name) {"
         "  var n = new qf.Node(); n.setName(name); root.addChild(n);"
         "  var deep = new qf.Node(); deep.setName('hero'); n.addChild(deep); });"
         "var seen = 0; root.enumerateChildren('hero', function (n) { seen++; });"
         "var deep = 0; root.enumerateChildren('//hero', function (n) { deep++; });"
         "var first = 0; root.enumerateChildren('//hero', function (n) { first++; return true; });"
         "var self; root.enumerateChildren('x', function (n) { self = this; });");
    EXPECT_EQ(json("[seen, deep, first, self === root]"), "[2,5,1,true]");
    // Neither a null callback for a name that does match nor a pattern with unbalanced brackets
    // may be reported as a failed call.
    const std::string empty = printed("root.enumerateChildren('hero', null); root.enumerateChildren('((', "
                                      "function () {});");
    EXPECT_FALSE(contains(empty, "Failed to invoke")) << empty;
}

TEST_F(NodeBindingTest, GeometryAndTransformsReadTheEngine)
{
    eval("var parent = new qf.Node(); var node = new qf.Node(); parent.addChild(node);"
         "node.setContentSize(100, 50); node.setAnchorPoint(0.5, 0.5); node.setPosition(10, 20);"
         "node.setScale(2); node.setRotation(0); parent.setPosition(100, 0);");
    // The box is in the parent's space: 100 by 50 scaled by 2 is 200 by 100, and with the anchor
    // in the middle at (10, 20) its corner is (10 - 100, 20 - 50) = (-90, -30).
    EXPECT_EQ(json("[node.getPosition(), node.getAnchorPointInPoints(), node.getBoundingBox()]"),
              "[{\"x\":10,\"y\":20},{\"x\":50,\"y\":25},{\"x\":-90,\"y\":-30,\"width\":200,\"height\":100}]");
    // The node's own origin is that corner, moved by the parent's x of 100: -90 + 100 = 10.
    EXPECT_EQ(json("node.convertToWorldSpace({x: 0, y: 0})"), "{\"x\":10,\"y\":-30}");
    // The AR calls measure from the anchor point: (3, 4) doubled from (10, 20) and moved by the
    // parent is (116, 28) in the world, and the way back must undo it exactly.
    EXPECT_EQ(json("node.convertToNodeSpaceAR(node.convertToWorldSpaceAR({x: 3, y: 4}))"), "{\"x\":3,\"y\":4}");
    // A null ancestor means no stopping point, so the transform runs through all parents and
    // equals the one to the world.
    EXPECT_EQ(json("node.getNodeToParentTransform(null)"), json("node.getNodeToWorldTransform()"));
    EXPECT_EQ(json("node.getNodeToParentTransform3D().length"), "16");
    // The two-number form sets x and y alone; z keeps the 2 from the earlier single-number call.
    eval("node.setScale(3, 4);");
    EXPECT_EQ(json("[node.getScaleX(), node.getScaleY(), node.getScaleZ()]"), "[3,4,2]");
    eval("node.setNormalizedPosition({x: 1, y: 0}); node.setPositionX(7);");
    EXPECT_EQ(json("node.getPositionX()"), "7");
}

TEST_F(NodeBindingTest, DrawingStateCascadesAndMasks)
{
    eval("var parent = new qf.Node(); var child = new qf.Node(); parent.addChild(child);"
         "parent.setCascadeOpacityEnabled(true); parent.setOpacity(128);"
         "child.setColor({r: 255, g: 0, b: 0});");
    // The child's own opacity is still 255, so what it displays is the parent's 128. A colour
    // given without an alpha is accepted and reads back with 255.
    EXPECT_EQ(json("[child.getDisplayedOpacity(), child.getColor()]"), "[128,{\"r\":255,\"g\":0,\"b\":0,\"a\":255}]");
    // Only alpha may be left out: without g and b the argument does not convert.
    const std::string bad = printed("child.setColor({r: 255});");
    EXPECT_TRUE(contains(bad, "js_qf_Node_setColor : Error processing arguments")) << bad;
    // The mask is read back as a signed 16-bit number, so 65535 comes out as -1. Without a second
    // argument it is applied to the children too.
    eval("parent.setCameraMask(65535);");
    EXPECT_EQ(json("[parent.getCameraMask(), child.getCameraMask()]"), "[-1,-1]");
    // With false the mask stays on the parent, 32768 reading as -32768, and the child keeps its
    // earlier -1.
    eval("parent.setCameraMask(32768, false);");
    EXPECT_EQ(json("[parent.getCameraMask(), child.getCameraMask()]"), "[-32768,-1]");
    // A plain node takes this call without effect, so the getter still answers false.
    eval("child.setOpacityModifyRGB(true);");
    EXPECT_EQ(json("child.isOpacityModifyRGB()"), "false");
    // The newline in the expected text shows that the line ends at the count, unlike the message
    // of scene.render above, which goes on to name the count it wants.
    const std::string visit = printed("child.visit(1);");
    EXPECT_TRUE(contains(visit, "wrong number of arguments: 1\n")) << visit;
    // JSON writes undefined inside an array as null, so calls that return nothing also show as
    // null here.
    EXPECT_EQ(json("[child.getBeforeVisitCallback(), child.visit(), child.draw()]"), "[null,null,null]");
}

TEST_F(NodeBindingTest, ComponentsAreAddedOnceByName)
{
    eval("var node = new qf.Node(); var c = qf.Component.create(); c.setName('brain');"
         "var d = new qf.Component(); d.setName('brain');");
    // The entries are evaluated from left to right, so the order is part of the test: lookup and
    // removal before anything is added, then c, then d, which is refused because its name is taken
    // and leaves c in place.
    EXPECT_EQ(json("[node.getComponent('brain'), node.removeComponent('brain'), node.addComponent(c),"
                   " node.addComponent(d), node.getComponent('brain') === c, c.getOwner() === node]"),
              "[null,false,true,false,true,true]");
    // Null is answered with false rather than an error, and a component can be removed by the
    // object as well as by name.
    EXPECT_EQ(json("[node.addComponent(null), node.removeComponent(null), node.removeComponent(c)]"),
              "[false,false,true]");
    EXPECT_EQ(json("[c.getOwner(), qf.Component.create() !== qf.Component.create()]"), "[null,true]");
    // Scalars are converted as in JavaScript: 5 becomes the string "5" and the empty string counts
    // as false.
    eval("d.setName(5); d.setEnabled('');");
    EXPECT_EQ(json("[d.getName(), d.isEnabled()]"), "[\"5\",false]");
}

TEST_F(NodeBindingTest, NullWhereTheEngineNeedsAnObjectIsRefused)
{
    eval("var node = new qf.Node();");
    for (const char* call : {"node.convertTouchToNodeSpace(null)", "node.setScheduler(null)",
                             "node.setActionManager(undefined)", "node.setEventDispatcher(null)",
                             "node.setShaderProgram(null)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "Error processing arguments")) << call << ":\n" << text;
    }
    // The refused setScheduler(null) must leave the node on the scheduler it started with, the
    // director's.
    EXPECT_TRUE(eval("node.getScheduler() === qf.Director.getInstance().getScheduler()").toBoolean());
    EXPECT_EQ(json("node.convertTouchToNodeSpace(new qf.Touch())"), json("node.convertToNodeSpace("
                                                                          "new qf.Touch().getLocation())"));
}

// Any engine object may be a user object, but only one the engine counts references of: the file
// service is bound yet not reference counted, and retaining it would corrupt memory.
TEST_F(NodeBindingTest, AUserObjectMustBeAReferenceCountedEngineObject)
{
    eval("var node = new qf.Node(); var frame = new qf.SpriteFrame();");
    const std::string refused = printed("node.setUserObject(qf.FileUtils.getInstance());");
    EXPECT_TRUE(contains(refused, "Error processing arguments")) << refused;
    // A sprite frame is not a node, which shows that the rule is about reference counting and not
    // about the node type.
    const std::string accepted = printed("node.setUserObject(frame);");
    EXPECT_FALSE(contains(accepted, "Error")) << accepted;
}

// An argument whose string conversion throws fails the call before it changes anything.
TEST_F(NodeBindingTest, AStringArgumentWhoseConversionThrowsChangesNothing)
{
    eval("var named = new qf.Node(); named.setName('kept');");
    // Each value throws at a different point of the conversion: in its own toString, in an array
    // element while the array is joined, in Symbol.toPrimitive, which is tried before toString,
    // and in a proxy's very first property lookup.
    for (const char* value : {"({toString: function () { throw new Error('no name'); }})",
                              "[{toString: function () { throw new Error('no element'); }}]",
                              "({[Symbol.toPrimitive]: function () { throw new Error('no primitive'); }})",
                              "new Proxy({}, {get: function () { throw new Error('trap'); }})"}) {
        const std::string text = printed(std::string("named.setName(") + value + ");");
        EXPECT_TRUE(contains(text, "Error processing arguments")) << value << text;
        EXPECT_EQ(json("named.getName()"), "\"kept\"") << value;
    }
    // An object whose toString returns normally is accepted, so the refusals above come from the
    // exception and not from passing an object.
    eval("named.setName({toString: function () { return 'from toString'; }});");
    EXPECT_EQ(json("named.getName()"), "\"from toString\"");
}

} // namespace
} // namespace qf::test
