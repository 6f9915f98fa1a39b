// What the engine keeps never keeps alive, through script, what only the engine's holds and its own
// callbacks refer back to. For every kind of holder the engine has, the held object's script object
// refers back to its owner (a callback naming it, a property), the owner goes each ordinary way, and
// both are collected; a cache purge frees what only the cache held. A keep that closes a cycle
// through a root fails its row. Nodes the engine keeps go on hearing their listeners. Nothing in
// script refers to the objects once set up; the JIT stays on; collections come every frame.

#include "bindings/GameShellFixture.h"

#include "core/events/EventDispatcher.h"

#include <string>

namespace qf::test {
namespace {

// The factories hand their objects straight out, so no global here holds a node, texture or frame;
// one that did would keep the object alive and fail its row. texture() builds a new Texture2D from
// the image and does not ask the texture cache, which would be a second holder. spriteOf relies on
// nodeWithSprite having put the sprite at child index 0. calls holds only numbers under names, so
// counting what was heard keeps no object either.
const char* const kHelpers = R"JS(
var director = qf.Director.getInstance();
var dispatcher = director.getEventDispatcher();
var calls = {};
function count(name) { calls[name] = (calls[name] || 0) + 1; }
function texture() {
    var image = new qf.Image();
    image.initWithImageFile(dir + 'tile.png');
    var made = new qf.Texture2D();
    made.initWithImage(image);
    return made;
}
function frame() { return qf.SpriteFrame.createWithTexture(texture(), {x: 0, y: 0, width: 2, height: 2}); }
// A node with a sprite under it; the sprite is what listeners are registered under.
function sprite() { var made = new qf.Sprite(); made.init(); return made; }
function nodeWithSprite() { var node = new qf.Node(); node.addChild(sprite()); return node; }
function spriteOf(node) { return node.getChildren()[0]; }
function touchListener(onTouchBegan) {
    return qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE, onTouchBegan: onTouchBegan});
}
)JS";

// The kinds of listener on a node's sprite whose callbacks name the node (or, sharing a scope with a
// function that does, nothing): listen(node, heard) registers one that calls heard when it hears.
// The custom ones hear "letgo" events; the touch ones, taps. A clone is registered without its
// original, so it calls what the original's properties name.
const char* const kListeners = R"JS(
var listeners = {
    'custom listener by the dispatcher': function (node, heard) {
        dispatcher.addEventListenerWithSceneGraphPriority(
            qf.EventListenerCustom.create('letgo', function () { heard(node); }), spriteOf(node));
    },
    'custom listener by the event manager': function (node, heard) {
        qf.eventManager.addListener(qf.EventListenerCustom.create('letgo', function () { heard(node); }), spriteOf(node));
    },
    'touch listener': function (node, heard) {
        qf.eventManager.addListener(touchListener(function () { heard(node); return false; }), spriteOf(node));
    },
    'cloned custom listener': function (node, heard) {
        qf.eventManager.addListener(qf.EventListenerCustom.create('letgo', function () { heard(node); }).clone(),
            spriteOf(node));
    },
    'cloned touch listener': function (node, heard) {
        qf.eventManager.addListener(touchListener(function () { heard(node); return false; }).clone(), spriteOf(node));
    },
    'cloned all-at-once touch listener': function (node, heard) {
        var original = qf.EventListenerTouchAllAtOnce.create();
        original.onTouchesBegan = function () { heard(node); };
        qf.eventManager.addListener(original.clone(), spriteOf(node));
    },
    'clone of a dropped clone of a touch listener': function (node, heard) {
        qf.eventManager.addListener(touchListener(function () { heard(node); return false; }).clone().clone(),
            spriteOf(node));
    },
    // The callback names neither: JavaScriptCore keeps its whole scope, node with it.
    'listener sharing a scope with a function naming the node': function (node, heard) {
        function namesTheNode() { return node; }
        qf.eventManager.addListener(qf.EventListenerCustom.create('letgo', function () { heard(); }), spriteOf(node));
    },
};
)JS";

// Each holder makes an owner and what it holds, the held one's script object referring back to the
// owner: make() answers {owner, held}. Node owners go each of nodeWays; the others go their own ways.
// A way is a list of steps, a collected frame after each; a step gets what make() answered.
const char* const kRows = R"JS(
function addToRunningScene(made) { director.getRunningScene().addChild(made.owner); }
function pushInNewScene(made) { var game = qf.Scene.create(); game.addChild(made.owner); director.pushScene(game); }
var nodeWays = {
    'never added': [],
    'added to a scene that never runs': [function (made) { qf.Scene.create().addChild(made.owner); }],
    'removed without cleanup': [addToRunningScene, function (made) { made.owner.removeFromParent(false); }],
    'removed with cleanup': [addToRunningScene, function (made) { made.owner.removeFromParent(); }],
    'its scene replaced': [pushInNewScene, function () { director.replaceScene(qf.Scene.create()); }],
    'its scene popped': [pushInNewScene, function () { director.popScene(); }],
};
function backTo(owner, held) { held.owner = owner; return {owner: owner, held: held}; }
function withTexture(node) {
    var held = texture();
    node.setTexture(held);
    return backTo(node, held);
}
function running(node, action) { node.runAction(action); return {owner: node, held: action}; }
function listenedTo(kind) {
    return function () {
        var node = nodeWithSprite();
        listeners[kind](node, function () {});
        return {owner: node, held: spriteOf(node)};
    };
}
function serviceOf(set, service) {
    return function () { var node = new qf.Node(); node[set](service()); return backTo(node, node[set.replace('set', 'get')]()); };
}
var nodeHolders = {
    'child': function () { var node = new qf.Node(); var child = new qf.Node(); node.addChild(child); return backTo(node, child); },
    'component': function () {
        var node = new qf.Node();
        var component = new qf.Component();
        component.setName('part');
        node.addComponent(component);
        return backTo(node, component);
    },
    'program state': function () {
        var node = sprite();
        node.setGLProgramState(qf.GLProgramState.getOrCreateWithGLProgramName('ShaderPositionTextureColor').clone());
        return backTo(node, node.getGLProgramState());
    },
    'running action naming nothing': function () {
        var node = new qf.Node();
        return running(node, qf.MoveBy.create(1000, {x: 1, y: 0}));
    },
    'running action naming its node': function () {
        var node = new qf.Node();
        var action = qf.MoveBy.create(1000, {x: 1, y: 0});
        node.runAction(action);
        return backTo(node, action);
    },
    'running action calling back': function () {
        var node = new qf.Node();
        var sequence = new qf.Sequence();
        sequence.initWithTwoActions(qf.DelayTime.create(0.01), qf.CallFunc.create(function () { return node; }));
        var forever = new qf.RepeatForever();
        forever.initWithAction(sequence);
        return running(node, forever);
    },
    "ease's inner action": function () {
        var node = new qf.Node();
        var ease = qf.EaseIn.create(qf.MoveBy.create(1000, {x: 1, y: 0}), 2);
        node.runAction(ease);
        return backTo(node, ease.getInnerAction());
    },
    'sprite texture': function () { return withTexture(sprite()); },
    'sprite frame': function () {
        var node = sprite();
        node.setSpriteFrame(frame());
        return backTo(node, node.getSpriteFrame());
    },
    "sprite frame's texture": function () {
        var node = sprite();
        node.setSpriteFrame(frame());
        return backTo(node, node.getSpriteFrame().getTexture());
    },
    'motion streak texture': function () {
        var held = texture();
        return backTo(qf.MotionStreak.create(1, 1, 4, {r: 255, g: 255, b: 255}, held), held);
    },
    'particle texture': function () { return withTexture(qf.ParticleSystem.createWithTotalParticles(4)); },
    'atlas node texture': function () { return withTexture(qf.AtlasNode.create(dir + 'tile.png', 1, 1, 4)); },
    'sprite batch texture': function () { return withTexture(qf.SpriteBatchNode.create(dir + 'tile.png')); },
    'particle batch texture': function () { return withTexture(qf.ParticleBatchNode.create(dir + 'tile.png')); },
    "program state's program": function () {
        var node = sprite();
        node.setGLProgramState(qf.GLProgramState.getOrCreateWithGLProgramName('ShaderPositionTextureColor').clone());
        var program = new qf.GLProgram();
        program.initWithString(vertexShader, fragmentShader, '');
        program.link();
        node.getGLProgramState().setGLProgram(program);
        return backTo(node, node.getGLProgramState().getGLProgram());
    },
    "render texture's sprite": function () { var node = qf.RenderTexture.create(8, 8); return backTo(node, node.getSprite()); },
    'clipping stencil': function () { var node = qf.ClippingNode.create(new qf.Node()); return backTo(node, node.getStencil()); },
    "menu item's callback": function () {
        var menu = new qf.Menu();
        var item = new qf.MenuItem();
        item.initWithCallback(function () { return menu; });
        menu.addChild(item);
        return {owner: menu, held: item};
    },
    "menu item's label": function () {
        var item = new qf.MenuItemLabel();
        item.initWithLabel(qf.Label.createWithSystemFont('Play', 'Arial', 12), function () {});
        return backTo(item, item.getLabel());
    },
    "label's letter": function () {
        var label = qf.Label.createWithTTF('AB', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 16);
        return backTo(label, label.getLetter(1));
    },
    "map's layer": function () {
        var map = qf.TMXTiledMap.createWithXML(smallMap, dir);
        return backTo(map, map.getLayer('ground'));
    },
    "node's scheduler": serviceOf('setScheduler', function () { return new qf.Scheduler(); }),
    "node's action manager": serviceOf('setActionManager', function () { return new qf.ActionManager(); }),
    "node's event dispatcher": serviceOf('setEventDispatcher', function () { return new qf.EventDispatcher(); }),
};
Object.keys(listeners).forEach(function (kind) { nodeHolders[kind] = listenedTo(kind); });
// Clones of the kinds these frames send nothing to, registered on the sprite; the original's
// callback names the node, and the original is what is held.
var silentOriginals = {
    mouse: function (callback) { var made = qf.EventListenerMouse.create(); made.onMouseDown = callback; return made; },
    keyboard: function (callback) { var made = qf.EventListenerKeyboard.create(); made._onKeyPressed = callback; return made; },
    focus: function (callback) { var made = qf.EventListenerFocus.create(); made.onFocusChanged = callback; return made; },
    acceleration: function (callback) { return qf.EventListenerAcceleration.create(callback); },
    'assets manager': function (callback) {
        return qf.EventListenerAssetsManager.create(new qf.AssetsManager(dir + 'project.manifest', dir + 'assets/'),
            callback);
    },
};
Object.keys(silentOriginals).forEach(function (kind) {
    nodeHolders['cloned ' + kind + ' listener'] = function () {
        var node = nodeWithSprite();
        var original = silentOriginals[kind](function () { return node; });
        qf.eventManager.addListener(original.clone(), spriteOf(node));
        return {owner: node, held: original};
    };
});

var keptFrame = 'letgo frame';
var frameCache = qf.SpriteFrameCache.getInstance();
var programCache = qf.ShaderCache.getInstance();
// Holders that are not nodes' own, each with the ways its owner goes. purge: the cache is purged.
var otherRows = {
    'scene whose listener names it, popped': {
        make: function () { var game = qf.Scene.create(); game.addChild(nodeWithSprite());
            listeners['touch listener'](game.getChildren()[0], function () { return game; });
            return backTo(game, game.getChildren()[0]); },
        steps: [function (made) { director.pushScene(made.owner); }, function () { director.popScene(); }],
    },
    'scene whose listener names it, replaced': {
        make: function () { return otherRows['scene whose listener names it, popped'].make(); },
        steps: [function (made) { director.pushScene(made.owner); }, function () { director.replaceScene(qf.Scene.create()); }],
    },
    'notification node whose listener names it, unset': {
        make: function () { var node = nodeWithSprite(); listeners['touch listener'](node, function () {});
            return {owner: node, held: spriteOf(node)}; },
        steps: [function (made) { director.setNotificationNode(made.owner); },
            function () { director.setNotificationNode(null); }],
    },
    'sprite frame cache frame naming a node, removed by name': {
        make: function () { var held = frame(); frameCache.addSpriteFrame(held, keptFrame); return backTo(new qf.Node(), held); },
        steps: [function () { frameCache.removeSpriteFrameByName(keptFrame); }],
    },
    'program cache program naming a node, replaced': {
        make: function () { var held = new qf.GLProgram(); programCache.addProgram(held, 'letgo program');
            return backTo(new qf.Node(), held); },
        steps: [function () { programCache.addProgram(new qf.GLProgram(), 'letgo program'); }],
    },
    "assets manager's manifest naming it, manager dropped": {
        make: function () { var manager = new qf.AssetsManager(dir + 'project.manifest', dir + 'assets/');
            return backTo(manager, manager.getLocalManifest()); },
        steps: [],
    },
    'b2 body user data naming the world, body destroyed': {
        make: function () { var world = new b2.World({x: 0, y: -10}); var body = world.CreateBody(bodyDefinition);
            body.SetUserData({world: world}); world.dropped = body; return {owner: world, held: body.GetUserData()}; },
        steps: [function (made) { made.owner.DestroyBody(made.owner.dropped); made.owner.dropped = null; }],
    },
    'b2 body user data naming the world, world dropped': {
        make: function () { var world = new b2.World({x: 0, y: -10});
            var body = world.CreateBody(bodyDefinition); body.SetUserData({world: world});
            return {owner: world, held: body}; },
        steps: [],
    },
    'file utilities naming a node, replaced': {
        make: function () { return backTo(new qf.Node(), qf.FileUtils.getInstance()); },
        steps: [function () { qf.FileUtils.setDelegate(null); }],
    },
    'task pool naming a node, destroyed': {
        make: function () { return backTo(new qf.Node(), qf.AsyncTaskPool.getInstance()); },
        steps: [function () { qf.AsyncTaskPool.destroyInstance(); }],
    },
    'texture cache texture naming a node, renamed onto a key another holds': {
        make: function () {
            var cache = director.getTextureCache();
            cache.addImage(dir + 'taken.png');
            return backTo(new qf.Node(), cache.addImage(dir + 'renamed.png'));
        },
        steps: [function () {
            director.getTextureCache().renameTextureWithKey(dir + 'renamed.png', dir + 'taken.png');
        }],
    },
    'texture cache texture naming a node, the cache purged': {
        make: function () { var held = director.getTextureCache().addImage(dir + 'cached.png');
            return backTo(new qf.Node(), held); },
        steps: [function () { director.getTextureCache().removeUnusedTextures(); }],
        purge: true,
        purged: function () { return director.getTextureCache().getTextureForKey(dir + 'cached.png'); },
    },
    'sprite frame cache frame naming a node, the cache purged': {
        make: function () { var held = frame(); frameCache.addSpriteFrame(held, keptFrame); return backTo(new qf.Node(), held); },
        steps: [function () { frameCache.removeUnusedSpriteFrames(); }],
        purge: true,
        purged: function () { return frameCache.getSpriteFrame(keptFrame); },
    },
};
var bodyDefinition = {angle: 0, angularVelocity: 0, linearDamping: 0, angularDamping: 0, bullet: false, type: 2,
    position: {x: 0, y: 0}, linearVelocity: {x: 0, y: 0}, fixedRotation: false};

// The holders whose keep outlives their node when it goes without cleanup, outside the listeners and
// caches. A running action's script object is rooted until its manager unties it: the manager gives
// up a node's actions without untying them once it alone holds the node, and never does when the
// action's script object names the node (through the root, the node's script object keeps the
// node).
var keptElsewhere = {'running action naming nothing': true, 'running action naming its node': true,
    'running action calling back': true, "ease's inner action": true};

var rows = [];
Object.keys(nodeHolders).forEach(function (holder) {
    Object.keys(nodeWays).forEach(function (way) {
        rows.push({name: holder + ', ' + way, make: nodeHolders[holder], steps: nodeWays[way],
            group: keptElsewhere[holder] ? 'elsewhere' : 'own'});
    });
});
Object.keys(otherRows).forEach(function (name) {
    var row = otherRows[name];
    rows.push({name: name, make: row.make, steps: row.steps, group: row.purge ? 'purge' : 'own', purged: row.purged});
});
function rowsOf(group) { return rows.filter(function (row) { return row.group === group; }); }

// Runs a row's make() and its steps, one at each call; then lets go of what it made.
var current = {};
var refs = [];
function begin(row) {
    current.row = row;
    current.made = row.make();
    refs.push({name: row.name + ': owner', ref: new WeakRef(track(current.made.owner))});
    refs.push({name: row.name + ': held', ref: new WeakRef(track(current.made.held))});
    return row.steps.length;
}
function step(index) { current.row.steps[index](current.made); }
function letGo() { current = {}; }
function alive() { return refs.filter(function (entry) { return entry.ref.deref() !== undefined; })
    .map(function (entry) { return entry.name; }); }
function notPurged(rowList) { return rowList.filter(function (row) { return row.purged && row.purged(); })
    .map(function (row) { return row.name; }); }
)JS";

// A map of two cells by one, with a tile set of a single 2 by 2 tile: the data 1,0 puts that tile
// in the first cell and leaves the second empty. The layer must stay named ground, as the row for
// a map's layer looks it up by that name. The text starts right at the opening bracket, because
// nothing may come before an XML declaration.
const char* const kSmallMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.0" orientation="orthogonal" width="2" height="1" tilewidth="2" tileheight="2">
 <tileset firstgid="1" name="tiles" tilewidth="2" tileheight="2"><image source="tile.png" width="2" height="2"/></tileset>
 <layer name="ground" width="2" height="1"><data encoding="csv">1,0</data></layer>
</map>)";

// CC_MVPMatrix is used without being declared, so this compiles only with a declaration that the
// engine puts in front of the source.
const char* const kVertexShader = R"(attribute vec4 a_position;
void main() { gl_Position = CC_MVPMatrix * a_position; })";
// Together with kVertexShader this makes a program that can be linked. What it would draw does not
// matter: the row needs a GLProgram of its own, one that it has not added to the program cache.
const char* const kFragmentShader = R"(void main() { gl_FragColor = vec4(1.0); })";

// Drives the rows through three script calls, begin, step and letGo, and judges them all together
// at the end through the weak references that begin recorded. The rows of one test share a
// director. A way that replaces the pushed scene leaves the replacement on the stack, so a later
// row finds whatever scene is running then; addToRunningScene therefore asks the director each
// time.
class LetGoUnderCollections : public GameShellTest {
protected:
    void SetUp() override
    {
        // The scripts of this file use dir, scene and track without defining them, so they count
        // on the fixture for these globals.
        GameShellTest::SetUp();
        // Three files, because textures in the cache are found by path. cached.png belongs to the
        // purge row, which later asks the cache for that very key; taken.png and renamed.png are
        // the two keys of the renaming row. A picture shared between them would let one row's
        // entry answer for another's.
        writePng("cached.png", 2, 2);
        writePng("taken.png", 2, 2);
        writePng("renamed.png", 2, 2);
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        // The map and the shaders go in as string values and not as script source, so their quotes
        // and line breaks need no escaping. They stay globals for the whole test, which keeps no
        // row's objects alive, since a string refers to nothing.
        global->setProperty("smallMap", se::Value(kSmallMap));
        global->setProperty("vertexShader", se::Value(kVertexShader));
        global->setProperty("fragmentShader", se::Value(kFragmentShader));
        // The helpers and the listener table have to be there before kRows is loaded, as that
        // script walks the keys of listeners while it loads. The functions in kListeners look up
        // dispatcher, spriteOf and touchListener only when they are called.
        eval(kHelpers);
        // Each entry registers its listener under the sprite, while the callback reaches the node
        // above it. That closes the loop the rows are about: node, sprite, listener, callback and
        // back to the node. The heard function is passed in, so the same table serves the rows,
        // which pass an empty function, and the hearing test, which passes one that counts.
        eval(kListeners);
    }

    // Runs the rows the script expression lists, one after another with collected frames between
    // their steps; then everything they made must be collected, and the caches purged of it.
    void expectEveryRowLetGo(const std::string& rowList)
    {
        // Loading kRows builds one flat list from two tables. Each holder in nodeHolders is paired
        // with each of the six nodeWays, giving names such as "child, never added" and "child, its
        // scene popped"; an entry of otherRows brings its own steps and gives one row. The group
        // decides which test runs a row: the names in keptElsewhere go to elsewhere, entries
        // marked purge to purge, and the rest to own. A new holder or listener kind is thus picked
        // up without a change here.
        eval(kRows);
        // rowList is script source, such as rowsOf('own'). chosen is a global and lives on to the
        // end, so a row may hold only names and functions: an object made while the tables load
        // would stay alive through it. For the same reason each make() builds its objects when it
        // is called.
        eval("var chosen = " + rowList + ";");
        const int count = eval("chosen.length").toInt32();
        // A misspelt group chooses no rows, and the checks at the end would then pass without
        // having tried anything. The assertion leaves only this function, not the test that called
        // it.
        ASSERT_GT(count, 0);
        // Counts on through all the rows and does not start again at each, so no two collected
        // frames of one call get the same number.
        int frame = 0;
        for (int row = 0; row < count; ++row) {
            // begin makes the objects, records a weak reference to the owner and one to the held
            // object, and answers the number of steps. The references are named after the row, as
            // in "child, never added: held", which is what a failure prints. current.made refers
            // to both strongly, because the steps take the owner from it.
            const int steps = eval("begin(chosen[" + std::to_string(row) + "])").toInt32();
            // This frame tries the state before the first step. A row without steps, such as
            // "child, never added", gets no other before it is let go.
            collectedFrame(frame++);
            for (int index = 0; index < steps; ++index) {
                // Each step is an evaluation of its own with a frame after it, since a change of
                // scene takes effect when frames run. For "its scene popped", step 0 pushes the
                // new scene, the frame lets it become the running one, and step 1 pops it. Both in
                // one evaluation would pop a scene that had never run.
                eval("step(" + std::to_string(index) + ");");
                collectedFrame(frame++);
            }
            // Empties current, the strong reference the driver has held since begin. From here on
            // a row's objects live only through the engine or through each other, which is the
            // state the test is about. Without this the last row would be reported as alive.
            eval("letGo();");
        }
        // Runs once, after the last row, so that the objects of the rows that ended late have been
        // through collections too before they are judged.
        aliveAfterCollections();
        // The names still alive are compared, not their number, so a failure says which row it was
        // and whether the owner or the held object stayed. deref() keeps its target to the end of
        // the running job, so the question is put after the collections and not in between.
        EXPECT_EQ(json("alive()"), "[]");
        // Rows without a purged function are skipped, so this has something to say only for the
        // purge group: a cache that still finds its entry fails the row, even when the script
        // object is gone. It is asked last, because a lookup that finds something hands it to
        // script again.
        EXPECT_EQ(json("notPurged(chosen)"), "[]");
    }
};

TEST_F(LetGoUnderCollections, EveryHolderLetsGoOfWhatRefersBackToItsOwnerWhicheverWayTheOwnerGoes)
{
    // Example: for "sprite texture, removed with cleanup", withTexture sets a texture on a sprite
    // and backTo stores the sprite as the texture's owner property. The sprite holds the native
    // texture, whose script object refers to the sprite. If the texture's script object were
    // rooted for as long as the sprite holds it, neither could be collected, and both names would
    // be listed.
    expectEveryRowLetGo("rowsOf('own')");
}

TEST_F(LetGoUnderCollections, RunningActionsLetGoOnceTheirNodeGoes)
{
    // Four holders in six ways make 24 rows. Their actions do not end by themselves within the
    // test: the moves last 1000 seconds and the sequence repeats for ever. So an action is let go
    // only because its node went, not because it had finished.
    expectEveryRowLetGo("rowsOf('elsewhere')");
}

TEST_F(LetGoUnderCollections, ACachePurgeFreesWhatOnlyTheCacheKept)
{
    // Neither row removes its entry by name; the step asks the cache to drop what is unused. It
    // does so once, while current.made still refers to the held object, so the cache has to give
    // the entry up although script can still reach it.
    expectEveryRowLetGo("rowsOf('purge')");
}

// Nodes the engine keeps, in the running scene and in a scene another is pushed over, go on hearing
// every kind of listener through the collections; once uncovered, the covered ones hear again.
TEST_F(LetGoUnderCollections, ListenersOfNodesTheEngineKeepsHearThroughCollections)
{
    eval("var game = qf.Scene.create(); director.pushScene(game);");
    // Lets the push take effect, so that game is the running scene and the fixture's scene is
    // covered before the listeners are registered.
    runFrames(1);
    // Each kind gets two nodes, one in each scene, and counts under a name such as "touch
    // listener, shown". game and places are set to null, so that these globals no longer lead to
    // the nodes and it is the engine that keeps them. deaf lists the kinds that have no count for
    // a place.
    eval("var places = {shown: game, covered: scene}; game = null;"
         "Object.keys(listeners).forEach(function (kind) { Object.keys(places).forEach(function (place) {"
         "  var node = nodeWithSprite(); places[place].addChild(node);"
         "  listeners[kind](node, function () { count(kind + ', ' + place); });"
         "}); });"
         "places = null;"
         "function deaf(place) { return Object.keys(listeners).filter(function (kind) {"
         "  return !calls[kind + ', ' + place]; }); }");
    const auto hearAfterCollections = [this] {
        // A new object for each round, so that the second cannot pass on what the first heard.
        // count looks calls up by name at each call, so listeners registered earlier write to the
        // new one.
        eval("calls = {};");
        for (int frame = 0; frame < 30; ++frame) {
            collectedFrame(frame);
            // The event comes after the frame's collection, so a listener lost in that frame
            // misses it. It is sent from C++ and only the custom kinds hear it; the touch kinds
            // have to hear during the frame itself.
            director->getEventDispatcher()->dispatchCustomEvent("letgo");
        }
    };
    hearAfterCollections();
    // In the first round no shown kind is deaf and every covered one is. The expected value is
    // worked out in script from the same table, whose key order filter keeps, so a new kind needs
    // no change here.
    EXPECT_EQ(json("[deaf('shown'), deaf('covered')]"), json("[[], Object.keys(listeners)]"));
    // The pop takes game and its nodes away, so from here on only the covered nodes are asked.
    // Their listeners were registered before the first round and have been through its collections
    // unheard; the first frame of the next round lets the scene come back.
    eval("director.popScene();");
    hearAfterCollections();
    EXPECT_EQ(json("deaf('covered')"), "[]");
}

} // namespace
} // namespace qf::test
