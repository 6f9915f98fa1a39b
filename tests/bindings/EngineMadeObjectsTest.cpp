// Script objects of nodes the engine made and parented itself, before any script object existed: a
// map's layers and their tiles, a nested armature's display, a label's letters. Script reaches them
// later and keeps no reference of its own; their script objects must live as long as the engine keeps
// the nodes (with everything tied to them: schedules, listeners, children's update(), properties, and
// identity), and go once the engine lets go of them. The same holds for objects the engine keeps
// aside from the scene graph (a group's map objects, a layer's tileset, a sliced sprite's sprite).
// The JIT stays on; collections are forced every frame.

#include "bindings/TrackedOwnersFixture.h"

#include <fstream>
#include <string>

namespace qf::test {
namespace {

const char* const kMapText = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.0" orientation="orthogonal" width="3" height="2" tilewidth="8" tileheight="8">
 <tileset firstgid="1" name="tiles" tilewidth="8" tileheight="8">
  <image source="tiles.png" width="16" height="8"/>
 </tileset>
 <layer name="ground" width="3" height="2">
  <data encoding="csv">1,2,0,2,1,1</data>
 </layer>
 <objectgroup name="things">
  <object id="1" name="start" x="8" y="4" width="8" height="8"/>
 </objectgroup>
</map>)";

const char* const kAtlasJson =
    R"({"name":"T","imagePath":"page.png","SubTexture":[{"name":"small","x":0,"y":0,"width":16,"height":16}]})";

// Armature "outer" shows armature "inner" in its slot "child".
const char* const kSkeletonJson = R"({"name":"T","version":"4.5","frameRate":10,"armature":[
{"name":"outer","bone":[{"name":"root"}],"slot":[{"name":"child","parent":"root"}],
 "skin":[{"slot":[{"name":"child","display":[{"type":"armature","name":"inner"}]}]}],
 "animation":[{"name":"idle","duration":5,"playTimes":0}]},
{"name":"inner","bone":[{"name":"r"}],"slot":[{"name":"i","parent":"r"}],
 "skin":[{"slot":[{"name":"i","display":[{"name":"small"}]}]}],
 "animation":[{"name":"spin","duration":10,"playTimes":0}]}]})";

// Objects the engine keeps outside the scene graph, found from the scene in the same way.
const char* const kKeptAside = R"JS(
var aside = {
    'map object': function () { return scene.getChildByName('map').getObjectGroup('things').getObject('start'); },
    'layer tileset': function () { return scene.getChildByName('map').getLayer('ground').getTileSet(); },
    'sliced sprite': function () { return scene.getChildByName('panel').getSprite(); },
};
)JS";

// Each row finds, from the scene, a node the engine made; nothing else in script refers to it.
const char* const kRows = R"JS(
var rows = {
    'map layer': function () { return scene.getChildByName('map').getLayer('ground'); },
    'tile': function () { return scene.getChildByName('map').getLayer('ground').getTileAt({x: 1, y: 0}); },
    'child armature display': function () {
        return scene.getChildByName('outer').armature().getSlot('child').getChildArmature().getDisplay();
    },
    'label letter': function () { return scene.getChildByName('label').getLetter(1); },
};
var calls = {};
function count(name) { calls[name] = (calls[name] || 0) + 1; }
var Mover = qf.Sprite.extend({ update: function () { count(this.row + ': update'); } });
var identities = {};
var factory = dragonBones.QFFactory.getFactory();
function build() {
    var map = qf.TMXTiledMap.create(dir + 'map.tmx');
    map.setName('map');
    scene.addChild(map);
    factory.parseDragonBonesData(skeletonJson);
    factory.parseTextureAtlasData(atlasJson, dir + 'page.png');
    var outer = factory.buildArmatureDisplay('outer');
    outer.setName('outer');
    scene.addChild(outer);
    var label = qf.Label.createWithTTF('AB', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 16);
    label.setName('label');
    scene.addChild(label);
}
// What a game ties to the node: a property, a schedule, a touch listener under it and a child whose
// update() runs every frame.
function equip(row) {
    var made = rows[row]();
    made.note = {row: row};
    made.schedule(function () { count(row + ': schedule'); }, 0);
    qf.eventManager.addListener(qf.EventListener.create({
        event: qf.EventListener.TOUCH_ONE_BY_ONE,
        onTouchBegan: function () { count(row + ': touch'); return false; },
    }), made);
    var mover = new Mover();
    mover.row = row;
    made.addChild(mover);
    mover.scheduleUpdate();
    identities[row] = new WeakRef(made);
}
function missing() {
    var lost = [];
    Object.keys(rows).forEach(function (row) {
        ['schedule', 'touch', 'update'].forEach(function (kind) {
            if (!calls[row + ': ' + kind]) lost.push(row + ': ' + kind);
        });
        var made = rows[row]();
        if (!made || !made.note || made.note.row !== row) lost.push(row + ': property');
        if (identities[row].deref() !== made) lost.push(row + ': identity');
    });
    return lost;
}
)JS";

class EngineMadeObjectsTest : public TrackedOwnersTest {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        writePng("tiles.png", 16, 8);
        writePng("page.png", 16, 16, 0xffffffff);
        std::ofstream(documents.path() + "map.tmx") << kMapText;
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        global->setProperty("dir", se::Value(documents.path()));
        global->setProperty("skeletonJson", se::Value(kSkeletonJson));
        global->setProperty("atlasJson", se::Value(kAtlasJson));
        eval(kRows);
    }

    void TearDown() override
    {
        eval("dragonBones.WorldClock.clock.clear(); factory.clear(); factory = undefined;");
        TrackedOwnersTest::TearDown();
    }
};

TEST_F(EngineMadeObjectsTest, TheirScriptObjectsLiveWhileTheEngineKeepsThemAndGoAfter)
{
    eval("build(); Object.keys(rows).forEach(equip);");
    for (int frame = 0; frame < 4; ++frame) {
        collectedFrame(frame);
    }
    // Everything must keep working after the collections, not only before the first.
    eval("calls = {};");
    for (int frame = 4; frame < 8; ++frame) {
        collectedFrame(frame);
    }
    EXPECT_EQ(json("missing()"), "[]");

    // Removed from the scene and dropped, they are collected and nothing of theirs runs any more.
    eval("Object.keys(rows).forEach(function (row) { track(rows[row]()); });"
         "['map', 'outer', 'label'].forEach(function (name) {"
         "  var holder = scene.getChildByName(name); holder.removeFromParent(); if (holder.dispose) holder.dispose();"
         "}); identities = {};");
    EXPECT_EQ(aliveAfterCollections(), 0);
    eval("calls = {};");
    for (int frame = 0; frame < 3; ++frame) {
        collectedFrame(frame);
    }
    EXPECT_EQ(json("calls"), "{}");
}

TEST_F(EngineMadeObjectsTest, ObjectsKeptOutsideTheSceneGraphKeepTheirScriptObjectsToo)
{
    eval(kKeptAside);
    eval("build(); var panel = qfui.Scale9Sprite.create(dir + 'page.png');"
         "panel.setName('panel'); scene.addChild(panel); panel = undefined;"
         "Object.keys(aside).forEach(function (row) {"
         "  var kept = aside[row](); kept.note = {row: row}; identities[row] = new WeakRef(kept); });");
    for (int frame = 0; frame < 6; ++frame) {
        collectedFrame(frame);
    }
    EXPECT_EQ(json("Object.keys(aside).filter(function (row) { var kept = aside[row]();"
                   " return !kept.note || kept.note.row !== row || identities[row].deref() !== kept; })"),
              "[]");

    eval("Object.keys(aside).forEach(function (row) { track(aside[row]()); }); identities = {};"
         "['map', 'panel'].forEach(function (name) { scene.getChildByName(name).removeFromParent(); });");
    EXPECT_EQ(aliveAfterCollections(), 0);
}

} // namespace
} // namespace qf::test
