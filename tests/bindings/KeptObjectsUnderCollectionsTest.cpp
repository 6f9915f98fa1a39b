// Every getter that hands back an object the engine keeps, under a collection every frame: what a
// game sets on the object (a property, and on a node a schedule and a touch listener) and its
// identity (`===`) last as long as the engine keeps it, nothing of it is kept once the engine lets
// it go, and a scene the game pushes another over comes back whole whichever way the stack moves.
// Nothing in script refers to the objects; the JIT stays on. Script runs inside a call of the shell,
// as in the game, with an application object.

#include "bindings/GameShellFixture.h"

#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerTouch.h"
#include "renderer/TextureCache.h"
#include "scene/actions/PositionActions.h"
#include "scene/sprites/Sprite.h"

#include <string>

namespace qf::test {
namespace {

const char* const kHelpers = R"JS(
var director = qf.Director.getInstance();
var calls = {};
function count(name) { calls[name] = (calls[name] || 0) + 1; }
function tapListener(name) {
    return qf.EventListener.create({
        event: qf.EventListener.TOUCH_ONE_BY_ONE,
        onTouchBegan: function () { count(name + ': touch'); return false; },
    });
}
// What a game ties to a node: a schedule, and a touch listener under a child of it.
function equipNode(node, name) {
    node.schedule(function () { count(name + ': schedule'); }, 0);
    var child = new qf.Node();
    node.addChild(child);
    qf.eventManager.addListener(tapListener(name), child);
}
function scriptTexture() {
    var image = new qf.Image();
    image.initWithImageFile(dir + 'tile.png');
    var texture = new qf.Texture2D();
    texture.initWithImage(image);
    return texture;
}
function scriptFrame() {
    return qf.SpriteFrame.createWithTexture(scriptTexture(), {x: 0, y: 0, width: 2, height: 2});
}
)JS";

// Each row: setUp() makes what the engine keeps (nothing in script refers to it afterwards); get()
// reaches it through the getter; release() makes the engine let go of it (none: the engine keeps it
// for the director's life); node: a schedule and a listener are tied to it too; singleton: get() is a
// singleton's getInstance, and resetRemakes(old) calls the object of one the director destroys at a
// reset (and makes anew).
const char* const kRows = R"JS(
function holder(name) { return director.getRunningScene().getChildByName(name); }
function addHolder(name) { var sprite = new qf.Sprite(); sprite.setName(name); director.getRunningScene().addChild(sprite); }
// A node made by make() that keeps a texture script made, named name in the running scene.
function textureRow(name, make) {
    return {
        setUp: function () { var node = make(); node.setName(name); director.getRunningScene().addChild(node);
            node.setTexture(scriptTexture()); },
        get: function () { return holder(name).getTexture(); },
        release: function () { holder(name).setTexture(scriptTexture()); },
    };
}
// A map info script keeps, made from a map of one tileset, one layer and one object group, whose
// records of one kind records() gives: its first one is kept while the info holds it.
var mapXml = '<map version="1.0" orientation="orthogonal" width="1" height="1" tilewidth="2" tileheight="2">'
    + '<tileset firstgid="1" name="tiles" tilewidth="2" tileheight="2">'
    + '<image source="tile.png" width="2" height="2"/></tileset>'
    + '<layer name="ground" width="1" height="1"><data encoding="csv">1</data></layer>'
    + '<objectgroup name="things"><object x="0" y="0" width="2" height="2"/></objectgroup></map>';
function mapInfoRow(name, records) {
    return {
        setUp: function () { keepers[name] = qf.TMXMapInfo.createWithXML(mapXml, dir); },
        get: function () { return records(keepers[name])[0]; },
        release: function () { keepers[name] = null; },
    };
}
var Health = qf.Component.extend({ ctor: function () { this._super(); this.setName('health'); } });
var rows = {
    // Pushed over the first scene before the others are set up in it.
    'running scene': {
        get: function () { return director.getRunningScene(); },
        release: function () { director.popScene(); },
        node: true,
    },
    'child': {
        setUp: function () { var node = new qf.Node(); node.setName('child'); director.getRunningScene().addChild(node); },
        get: function () { return holder('child'); },
        release: function () { holder('child').removeFromParent(); },
        node: true,
    },
    'notification node': {
        setUp: function () { director.setNotificationNode(new qf.Node()); },
        get: function () { return director.getNotificationNode(); },
        release: function () { director.setNotificationNode(null); },
        schedule: true,
    },
    'running action': {
        setUp: function () { addHolder('mover'); var a = qf.MoveBy.create(1000, {x: 1, y: 0}); a.setTag(5); holder('mover').runAction(a); },
        get: function () { return holder('mover').getActionByTag(5); },
        release: function () { holder('mover').stopActionByTag(5); },
    },
    "an ease's inner action": {
        setUp: function () {
            addHolder('eased');
            var ease = qf.EaseIn.create(qf.MoveBy.create(1000, {x: 1, y: 0}), 2);
            ease.setTag(6);
            holder('eased').runAction(ease);
        },
        get: function () { return holder('eased').getActionByTag(6).getInnerAction(); },
        release: function () { holder('eased').stopActionByTag(6); },
    },
    'program state': { get: function () { return holder('textured').getGLProgramState(); } },
    'component': {
        setUp: function () { addHolder('owner'); holder('owner').addComponent(new Health()); },
        get: function () { var c = holder('owner').getComponent('health'); return c instanceof Health ? c : null; },
        release: function () { holder('owner').removeComponent('health'); },
    },
    'sprite frame': {
        setUp: function () { addHolder('framed'); holder('framed').setSpriteFrame(scriptFrame()); },
        get: function () { return holder('framed').getSpriteFrame(); },
        release: function () { holder('framed').setSpriteFrame(scriptFrame()); },
    },
    'sprite texture': {
        setUp: function () { addHolder('textured'); holder('textured').setTexture(scriptTexture()); },
        get: function () { return holder('textured').getTexture(); },
        release: function () { holder('textured').setTexture(scriptTexture()); },
    },
    "sprite frame's texture": {
        setUp: function () { addHolder('frameTextured'); holder('frameTextured').setSpriteFrame(scriptFrame()); },
        get: function () { return holder('frameTextured').getSpriteFrame().getTexture(); },
        release: function () { holder('frameTextured').setSpriteFrame(scriptFrame()); },
    },
    'motion streak texture': textureRow('streak', function () {
        return qf.MotionStreak.create(1, 1, 4, {r: 255, g: 255, b: 255}, scriptTexture()); }),
    'particle texture': textureRow('particles', function () { return qf.ParticleSystem.createWithTotalParticles(4); }),
    'atlas node texture': textureRow('atlas', function () { return qf.AtlasNode.create(dir + 'tile.png', 1, 1, 4); }),
    'sprite batch texture': textureRow('spriteBatch', function () { return qf.SpriteBatchNode.create(dir + 'tile.png'); }),
    'particle batch texture': textureRow('particleBatch', function () {
        return qf.ParticleBatchNode.create(dir + 'tile.png'); }),
    "program state's program": { get: function () { return holder('textured').getGLProgramState().getGLProgram(); } },
    "node's program": { get: function () { return holder('textured').getShaderProgram(); } },
    "texture's program": { get: function () { return holder('textured').getTexture().getShaderProgram(); } },
    "director's GL view": { get: function () { return director.getOpenGLView(); } },
    'sprite frame cache frame': {
        setUp: function () { qf.SpriteFrameCache.getInstance().addSpriteFrame(scriptFrame(), 'kept frame'); },
        get: function () { return qf.SpriteFrameCache.getInstance().getSpriteFrame('kept frame'); },
        release: function () { qf.SpriteFrameCache.getInstance().removeSpriteFrameByName('kept frame'); },
    },
    'program cache program': {
        setUp: function () { qf.ShaderCache.getInstance().addProgram(new qf.GLProgram(), 'kept program'); },
        get: function () { return qf.ShaderCache.getInstance().getProgram('kept program'); },
        release: function () { qf.ShaderCache.getInstance().addProgram(new qf.GLProgram(), 'kept program'); },
    },
    // The manager is kept by script here: the manifest lives as long as the manager holds it.
    "assets manager's local manifest": {
        setUp: function () { keepers.assets = new qf.AssetsManager(dir + 'project.manifest', dir + 'assets/'); },
        get: function () { return keepers.assets.getLocalManifest(); },
        release: function () { keepers.assets = null; },
    },
    "map info's layer": mapInfoRow('layers', function (info) { return info.getLayers(); }),
    "map info's tileset": mapInfoRow('tilesets', function (info) { return info.getTilesets(); }),
    "map info's object group": mapInfoRow('groups', function (info) { return info.getObjectGroups(); }),
    "map info's child": mapInfoRow('children', function (info) { return info.getAllChildren(); }),
    // Let go of when the info no longer holds it anywhere.
    "map info's layer script set": {
        setUp: function () { keepers.setLayers = qf.TMXMapInfo.createWithXML(mapXml, dir);
            keepers.setLayers.setLayers([new qf.TMXLayerInfo()]); },
        get: function () { return keepers.setLayers.getLayers()[0]; },
        release: function () { keepers.setLayers.setLayers([]); },
    },
    // The debug draw is kept by script; its drawer is in no scene.
    "debug draw's drawer": {
        setUp: function () { keepers.debugDraw = new qf.PhysicsDebugDraw(); },
        get: function () { return keepers.debugDraw.getDrawer(); },
        release: function () { keepers.debugDraw = null; },
    },
    // Kept for the process by the static factory's rooted object, whichever factory script asked.
    "factory's sound-event display": {
        get: function () { return new dragonBones.QFFactory().getSoundEventManater(); },
    },
    "director's scheduler": { get: function () { return director.getScheduler(); } },
    "director's action manager": { get: function () { return director.getActionManager(); } },
    "director's event dispatcher": { get: function () { return director.getEventDispatcher(); } },
    "director's texture cache": { get: function () { return director.getTextureCache(); } },
    "node's scheduler": { get: function () { return holder('child').getScheduler(); } },
    "node's action manager": { get: function () { return holder('child').getActionManager(); } },
    "node's event dispatcher": { get: function () { return holder('child').getEventDispatcher(); } },
    // Singletons that are not reference counted: kept while they are the instance.
    'file utilities': {
        get: function () { return qf.FileUtils.getInstance(); },
        release: function () { qf.FileUtils.setDelegate(null); },
        singleton: true,
        resetRemakes: function (files) { files.getWritablePath(); },
    },
    'task pool': {
        get: function () { return qf.AsyncTaskPool.getInstance(); },
        release: function () { qf.AsyncTaskPool.destroyInstance(); },
        singleton: true,
        resetRemakes: function (pool) { pool.stopTasks(0); },
    },
    'application': {
        get: function () { return qf.Application.getInstance(); },
        release: function () { qf.Application.destroyInstance(); },
        singleton: true,
    },
    // Kept by the Box2D binding's own handling of user data (Box2DUserData), made on the branch that
    // changed it: this row checks it together with the others.
    'b2.Body user data': {
        setUp: function () {
            physics.body.SetUserData({});
        },
        get: function () { return physics.body.GetUserData(); },
        release: function () { physics.body.SetUserData(null); },
    },
};
var keepers = {};
var physics = {world: new b2.World({x: 0, y: -10})};
physics.body = physics.world.CreateBody({angle: 0, angularVelocity: 0, linearDamping: 0, angularDamping: 0,
    bullet: false, type: 2, position: {x: 0, y: 0}, linearVelocity: {x: 0, y: 0}, fixedRotation: false});
var identities = {};
function equip(row) {
    var kept = rows[row].get();
    if (!kept) return;
    kept.notes = kept.notes || {};
    kept.notes[row] = true;
    identities[row] = new WeakRef(kept);
    if (rows[row].node) equipNode(kept, row);
    if (rows[row].schedule) kept.schedule(function () { count(row + ': schedule'); }, 0);
}
function singletons() { return Object.keys(rows).filter(function (row) { return rows[row].singleton; }); }
// What of the rows named (all by default) was lost.
function missing(names) {
    var lost = [];
    (names || Object.keys(rows)).forEach(function (row) {
        var kept = rows[row].get();
        if (!kept || !kept.notes || !kept.notes[row]) lost.push(row + ': property');
        if (!identities[row] || identities[row].deref() !== kept) lost.push(row + ': identity');
        if ((rows[row].node || rows[row].schedule) && !calls[row + ': schedule']) lost.push(row + ': schedule');
        if (rows[row].node && !calls[row + ': touch']) lost.push(row + ': touch');
    });
    return lost;
}
)JS";

class KeptObjectsUnderCollections : public GameShellTest {
protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        eval(kHelpers);
    }

    void publishHelpers()
    {
        publishDocumentsFolder();
        eval(kHelpers);
    }

    void collectedFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            collectedFrame(frame);
        }
    }

    // What script tracked and the engine let go of is collected, and nothing of it runs any more.
    void expectTrackedCollectedAndSilent()
    {
        runFrames(1);
        EXPECT_EQ(aliveAfterCollections(), 0);
        eval("calls = {};");
        collectedFrames(3);
        EXPECT_EQ(json("calls"), "{}");
    }

    // What script running in the old machine while a restart cleans it up answered and printed.
    std::string answeredInCleanup;
    std::string printedInCleanup;
};

TEST_F(KeptObjectsUnderCollections, EveryKeptObjectKeepsWhatTheGameSetOnItAndGoesOnceLetGo)
{
    eval(kRows);
    eval("director.pushScene(new qf.Scene());");
    runFrames(1);
    eval("Object.keys(rows).forEach(function (row) { if (rows[row].setUp) rows[row].setUp(); });");
    runFrames(1);
    eval("Object.keys(rows).forEach(equip);");
    collectedFrames(150);
    // Still working after the collections, not only before the first.
    eval("calls = {};");
    collectedFrames(150);
    EXPECT_EQ(json("missing()"), "[]");

    // Let go of by the engine, they are collected and nothing of theirs runs any more.
    eval("Object.keys(rows).forEach(function (row) {"
         "  if (rows[row].release) { if (rows[row].get()) track(rows[row].get()); rows[row].release(); } });"
         "identities = {};");
    expectTrackedCollectedAndSilent();
}

// A restart's director reset destroys the file utilities and the task pool: their old objects are
// let go (script still running in the old machine, as a socket's close handler does, reaches no freed
// instance and gets the new one's object), and every singleton's object is kept in the new machine.
TEST_F(KeptObjectsUnderCollections, SingletonsKeepTheirObjectsInTheMachineARestartMakes)
{
    eval(kRows);
    eval("var old = {}; singletons().forEach(function (row) { equip(row); old[row] = rows[row].get(); });");
    collectedFrames(3);
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([this] {
        printedInCleanup = output([this] {
            answeredInCleanup = json("singletons().filter(function (row) { return rows[row].resetRemakes; })"
                                     ".map(function (row) { rows[row].resetRemakes(old[row]); var now = rows[row].get();"
                                     " return [row, now !== old[row], now.notes === undefined]; })");
        });
    });
    eval("__restartVM();");
    runFrames(1);
    EXPECT_EQ(answeredInCleanup, "[[\"file utilities\",true,true],[\"task pool\",true,true]]");
    for (const char* refusal : {"js_qf_FileUtils_getWritablePath : Invalid Native Object",
                                "js_qf_AsyncTaskPool_stopTasks : Invalid Native Object"}) {
        EXPECT_TRUE(contains(printedInCleanup, refusal)) << printedInCleanup;
    }

    jsb_register_all_modules();
    output([] { se::ScriptEngine::getInstance()->start(); });
    runTrackedScene();
    publishHelpers();
    eval(kRows);
    eval("singletons().forEach(equip);");
    collectedFrames(300);
    EXPECT_EQ(json("missing(singletons())"), "[]");
}

// A game scene with a property, a schedule and a listener under a child, which script does not keep,
// is covered by other scenes and uncovered again in each of the ways the stack moves; the game
// allocates meanwhile and collections come every frame.
struct StackMove {
    const char* what;
    const char* start;  // makes `game` and runs it
    const char* cover;  // steps, a frame after each, that leave it in the stack below others
    const char* uncover;
    const char* leave;  // makes the director let go of it
};

TEST_F(KeptObjectsUnderCollections, ASceneUnderOthersInTheStackComesBackWhole)
{
    const StackMove moves[] = {
        {"pushed over and popped", "director.pushScene(game)", "director.pushScene(new qf.Scene())",
         "director.popScene()", "director.popScene()"},
        {"covered by a replaced scene", "director.pushScene(game)",
         "director.pushScene(new qf.Scene()); next(); director.replaceScene(new qf.Scene())", "director.popScene()",
         "director.popScene()"},
        {"popped to its level", "director.pushScene(game)",
         "director.pushScene(new qf.Scene()); next(); director.pushScene(new qf.Scene())",
         "director.popToSceneStackLevel(2)", "director.popScene()"},
        {"popped to the root", "director.replaceScene(game)",
         "director.pushScene(new qf.Scene()); next(); director.pushScene(new qf.Scene())", "director.popToRootScene()",
         "director.replaceScene(scene = new qf.Scene())"},
    };
    for (const StackMove& move : moves) {
        SCOPED_TRACE(move.what);
        eval(std::string("var game = new qf.Scene();") + move.start + "; game.note = 'kept';"
             "equipNode(game, 'game'); var gameRef = new WeakRef(game); game = null;");
        runFrames(1);
        // A step, then a frame, for each `next()` in the cover.
        eval(std::string("var coverSteps = '") + move.cover + "'.split('; next(); ');");
        const int steps = eval("coverSteps.length").toInt32();
        for (int step = 0; step < steps; ++step) {
            eval("eval(coverSteps[" + std::to_string(step) + "]);");
            runFrames(1);
        }
        collectedFrames(30);
        eval(std::string(move.uncover) + "; calls = {};");
        runFrames(1);
        collectedFrames(10);
        EXPECT_EQ(json("[director.getRunningScene() === gameRef.deref(), director.getRunningScene().note,"
                       " calls['game: schedule'] > 0, calls['game: touch'] > 0]"),
                  "[true,\"kept\",true,true]");

        eval(std::string("track(director.getRunningScene()); gameRef = null;") + move.leave + ";");
        expectTrackedCollectedAndSilent();
    }
}

// The services keep their script objects for the director's life, and hold every action, listener and
// texture the engine makes: none of those gets a script object from that (an action with one would
// call into script at every step).
TEST_F(KeptObjectsUnderCollections, WhatTheServicesHoldGetsNoScriptObjectNobodyAskedFor)
{
    eval("var services = [director.getActionManager(), director.getEventDispatcher(), director.getTextureCache(),"
         " director.getScheduler()];");
    Sprite* sprite = Sprite::create();
    director->getRunningScene()->addChild(sprite);
    auto* action = MoveBy::create(10, Vec2(1, 0));
    sprite->runAction(action);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](Touch*, Event*) { return false; };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, sprite);
    Texture2D* texture = director->getTextureCache()->addImage(writePng("loaded.png", 2, 2));
    ASSERT_NE(texture, nullptr);
    collectedFrames(3);
    for (Ref* made : std::initializer_list<Ref*>{action, listener, texture}) {
        EXPECT_EQ(native_conversion::findMappedObject(made), nullptr);
    }
    sprite->removeFromParent();
}

} // namespace
} // namespace qf::test
