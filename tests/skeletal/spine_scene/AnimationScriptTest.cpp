// sp.SkeletonAnimation from script: playing, queueing and mixing animations over frames, the six
// listeners, track entries, the editor initialiser, collections mid-animation and a sweep of
// every function of the new classes.

#include "skeletal/spine_scene/SpineSceneFixture.h"

namespace qf::test {
namespace {

using AnimationScriptTest = SpineSceneTest;

// Installs the six listeners on `node`; each appends "<kind>:<animation>" to `heard` (with "!this"
// when it is not called on the node).
const char* const kRecordListeners = R"(
var heard = [];
function record(kind) {
  return function (entry) {
    heard.push(kind + ':' + entry.animation.name + (this === node ? '' : '!this'));
  };
}
node.setStartListener(record('start'));
node.setInterruptListener(record('interrupt'));
node.setEndListener(record('end'));
node.setDisposeListener(record('dispose'));
node.setCompleteListenerNative(record('complete'));
node.setEventListener(function (entry, event) {
  heard.push('event:' + entry.animation.name + ':' + event.data.name + ':' + event.intValue + ':' +
           event.floatValue + ':' + event.stringValue + ':' + event.time);
});
)";


// The fixture's "move" lasts 1 s and carries one event, "hit", at 0.5 s, so the step sizes decide
// which listener is due. The log is cumulative: each slice offset skips what an earlier check
// already matched, which also proves that nothing extra was reported in between.
TEST_F(AnimationScriptTest, ListenersHearStartEventCompleteInterruptEndAndDisposeInOrder)
{
    // Both loaders run the same script, so the JSON and the binary skeleton have to yield
    // identical events, values and order.
    for (const char* create : {"sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)",
                               "sp.SkeletonAnimation.createWithBinaryFile(skelPath, atlasPath)"}) {
        SCOPED_TRACE(create);
        createNode(create);
        // Runs after createNode because the script installs its listeners on the global node; it
        // also starts an empty log for this pass.
        eval(kRecordListeners);
        eval("node.setAnimation(0, 'move', false);");
        // The start is reported inside setAnimation.
        EXPECT_EQ(json("heard"), R"(["start:move"])");
        // 0.6 s lies past the event at 0.5 s but short of the end at 1 s, so the event is heard
        // without a complete.
        step(0.6f);
        EXPECT_EQ(json("heard.slice(1)"), R"(["event:move:hit:3:0.25:ouch:0.5"])");
        // The track now stands at 1.2 s, past the duration of 1 s. The event is not heard again,
        // since its time was crossed in the previous step.
        step(0.6f);
        EXPECT_EQ(json("heard.slice(2)"), R"(["complete:move"])");
        // Replacing an entry that has already played interrupts it before the new one starts. The
        // old entry stays linked as the one mixed from, so its end and dispose are still to come
        // after this first step.
        eval("heard = []; node.setAnimation(0, 'move', true);");
        step(0.1f);
        EXPECT_EQ(json("heard"), R"(["interrupt:move","start:move"])");
        // The zero-length mix ends on the next update.
        step(0.1f);
        EXPECT_EQ(json("heard"), R"(["interrupt:move","start:move","end:move","dispose:move"])");
        // Without an argument clearTrack takes track 0. Clearing ends and disposes the entry at
        // once, inside the call, with no update needed.
        eval("heard = []; node.clearTrack();");
        EXPECT_EQ(json("heard"), R"(["end:move","dispose:move"])");
        EXPECT_EQ(json("node.getCurrent()"), "null");
        // The next pass reuses the same global names, so this pass's node leaves the scene first.
        eval("node.removeFromParent();");
    }
}

// Follows one handover in full: "move" plays, "idle" waits behind it with a delay of 0.5 s, takes
// over with a 0.2 s mix, and the old entry is disposed when that mix is over.
TEST_F(AnimationScriptTest, QueuedAndMixedAnimationsStartFromLaterUpdates)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    eval(kRecordListeners);
    // The mix has to be set before the queueing, because the runtime looks up the mix duration for
    // the pair when it creates the entry. Set afterwards, the queued entry would switch without
    // mixing.
    eval("node.setMix('move', 'idle', 0.2); node.setAnimation(0, 'move', false);"
         "var queued = node.addAnimation(0, 'idle', true, 0.5); var current = node.getCurrent(0);");
    // The loop flags cross to script as the numbers 1 and 0, not as booleans. The delay counts
    // from the start of the entry in front.
    EXPECT_EQ(json("[current.next() === queued, queued.delay, queued.loop, current.loop, queued.trackIndex]"),
              "[true,0.5,1,0,0]");
    // 0.4 s is short of both the event and the delay at 0.5 s, so the log still holds just the
    // start.
    step(0.4f);
    EXPECT_EQ(json("heard"), R"(["start:move"])");
    // The state compares the delay with the track time it last applied. This step brings "move" to
    // 0.6 s and fires its event; the small step after it finds 0.6 past 0.5 and makes the switch.
    step(0.2f);
    step(0.01f);
    // After 0.5 s the queued entry takes over, mixing from "move" for 0.2 s.
    EXPECT_EQ(json("[node.getCurrent() === queued, queued.mixingFrom() === current, queued.mixDuration]"),
              "[true,true,0.20000000298023224]");
    // The event comes before the interrupt because "move" is still applied up to 0.6 s before it
    // hands over.
    EXPECT_EQ(json("heard.slice(1)"), R"(["event:move:hit:3:0.25:ouch:0.5","interrupt:move","start:idle"])");
    // 0.3 s outlasts the mix of 0.2 s; the short step after it gives the state another update in
    // which to let go of the finished entry.
    step(0.3f);
    step(0.01f);
    // Four records came before: start, event, interrupt and start. No complete of "idle" appears,
    // since it took over with 0.1 s on its clock and 0.1 + 0.01 + 0.3 + 0.01 = 0.42 s is short of
    // its 0.5 s duration.
    EXPECT_EQ(json("heard.slice(4)"), R"(["end:move","dispose:move"])");
    EXPECT_EQ(json("queued.mixingFrom()"), "null");
    // The mixed-from entry is gone: its script object stays, unbound.
    EXPECT_EQ(json("[current.trackIndex === undefined, current.next() === undefined]"), "[true,true]");
    // Three arguments queue with delay 0, which the state turns into "after the looping idle's
    // duration".
    EXPECT_EQ(json("node.addAnimation(0, 'move', false).delay"), "0.5");
}

// Script may compare entries with ===, so setAnimation and getCurrent must hand out the same
// object for the same entry. Once the entry is disposed that object remains, but its fields and
// methods answer undefined.
TEST_F(AnimationScriptTest, TrackEntriesAreOneObjectPerEntryUntilDisposed)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    EXPECT_EQ(json("node.getCurrent()"), "null");
    eval("var entry = node.setAnimation(0, 'move', true);");
    EXPECT_EQ(json("[entry === node.getCurrent(0), entry === node.getCurrent(), entry instanceof TrackEntry]"),
              "[true,true,true]");
    // A collection and a frame between making the entry and reading it show that the object held
    // by the global keeps its binding.
    collectGarbage();
    drawFrames(1);
    // A trackEnd of 3.4028234663852886e+38 is the largest float, the runtime's way of saying that
    // the track has no end. The loop flag reads as a number here too.
    EXPECT_EQ(json("[entry.loop, entry.trackIndex, entry.timeScale, entry.alpha, entry.animationEnd, entry.trackEnd]"),
              "[1,0,1,1,1,3.4028234663852886e+38]");
    // The animation arrives as a plain record. Its timelines field is a single record with a type,
    // even though the count is 2.
    EXPECT_EQ(json("entry.animation"), R"({"name":"move","duration":1,"timelineCount":2,"timelines":{"type":1}})");
    // A live entry answers null for a link that is not there; undefined is what a disposed entry
    // answers, as checked further down.
    EXPECT_EQ(json("[entry.mixingFrom(), entry.next()]"), "[null,null]");
    // 0.25 has an exact float form, so the track time can be compared as text without rounding.
    step(0.25f);
    EXPECT_EQ(json("entry.trackTime"), "0.25");
    EXPECT_EQ(json("node.findAnimation('move').duration"), "1");
    EXPECT_EQ(json("node.findAnimation('nope')"), "null");
    EXPECT_EQ(json("node.getState()"), R"({"timeScale":1,"trackCount":1})");
    eval("node.clearTracks();");
    // The map to String is needed because JSON writes undefined inside an array as null, which
    // would make a disposed entry look like a live one without links.
    EXPECT_EQ(json("[entry.trackIndex, entry.animation, entry.mixingFrom(), entry.next()].map(String)"),
              R"(["undefined","undefined","undefined","undefined"])");
    // A script-made entry object wraps no entry.
    EXPECT_EQ(json("[new TrackEntry().loop, TrackEntry.prototype.loop].map(String)"), R"(["undefined","undefined"])");
}

// Each row pairs a call with the JSON of its result and a piece of the expected log. The undefined
// results cover refused calls as well as functions that return nothing, while null stands for a
// play request that produced no entry.
TEST_F(AnimationScriptTest, CallsWithWrongCountsOrUnknownNamesFailCleanly)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    struct Case {
        const char* call;
        const char* result;
        // Matched as a part of the output; an empty text demands that the call prints nothing at
        // all, as for a track index of 1e9 or -5.
        const char* message;
    };
    const Case cases[] = {
        {"node.getCurrent(0, 1)", "undefined", "wrong number of arguments: 2, was expecting 1"},
        {"node.setAnimation(0, 'nope', true)", "null", "Spine: Animation not found: nope"},
        {"node.addAnimation(0, 'nope', true)", "null", "Spine: Animation not found: nope"},
        {"node.setAnimationStateData(1)", "undefined",
         "js_qf_spine_SkeletonAnimation_setAnimationStateData : Error processing arguments"},
        {"sp.SkeletonAnimation.create(1)", "undefined", "wrong number of arguments: 1, was expecting 0"},
        {"node.setStartListener()", "undefined", "wrong number of arguments: 0, was expecting 1"},
        {"node.setAnimation(1e9, 'move', true)", "null", ""},
        {"node.clearTrack(-5)", "undefined", ""},
        {"node.setMix('nope', 'move', 1)", "undefined", ""},
        {"sp.Skeleton.create(1, 2, 3, 4)", "undefined", "wrong number of arguments: 4"},
        {"sp.Skeleton.create(jsonPath, atlasPath, '1')", "undefined",
         "[ERROR] Failed to invoke js_qf_spine_SkeletonRenderer_createWithFile"},
        {"sp.Skeleton.prototype.setTimeScale(1)", "undefined", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::string result;
        // The call runs once, inside the capture, so that its result and its log belong to the
        // same invocation.
        const std::string out = output([&] { result = json(c.call); });
        EXPECT_EQ(result, c.result);
        if (*c.message) {
            EXPECT_TRUE(contains(out, c.message)) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

// A node whose skeleton did not load is a live, empty node; asked to play, it says besides the
// missing animation that it has no skeleton at all, so that the name is not blamed for the load.
TEST_F(AnimationScriptTest, PlayingOnANodeWithoutSkeletonSaysTheSkeletonIsMissing)
{
    // Cut off after the first key, so this file is found but cannot be parsed, unlike the missing
    // ones in the table.
    writeText("broken.json", "{\"skeleton\": ");
    const char* const noSkeleton =
        "Spine: the node has no skeleton (none was given, or it did not load), so it has no animations\n";
    const struct {
        const char* create;
        const char* loadLine; // what the creation logs
        // Also decides the expected log of the play calls: a loaded skeleton gets one line, an
        // empty node gets that line and the one about the missing skeleton.
        bool loaded;
    } cases[] = {
        {"sp.SkeletonAnimation.createWithJsonFile(dir + 'missing.json', atlasPath)",
         "Skeleton: cannot load \"", false},
        {"sp.SkeletonAnimation.createWithJsonFile(dir + 'broken.json', atlasPath)", "Skeleton: cannot load \"", false},
        {"sp.SkeletonAnimation.createWithBinaryFile(skelPath, dir + 'missing.atlas')", "Skeleton: cannot load \"",
         false},
        {"new sp.SkeletonAnimation(dir + 'missing.json', atlasPath)", "Skeleton: cannot load \"", false},
        {"sp.SkeletonAnimation.create()", "", false},
        {"sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        // Creation is captured apart from the play calls, so a load message cannot be mistaken for
        // one of theirs.
        const std::string created = output([&] { createNode(c.create); });
        if (*c.loadLine) {
            EXPECT_TRUE(contains(created, c.loadLine)) << created;
        } else {
            EXPECT_EQ(created, "");
        }
        // getCurrent is null in either case because nothing has played yet; the skeleton and the
        // bone tell a loaded node from an empty one.
        EXPECT_EQ(json("[node instanceof sp.SkeletonAnimation, node.getCurrent(0), node.getSkeleton() === null,"
                       " node.findBone('body') === null]"),
                  c.loaded ? "[true,null,false,false]" : "[true,null,true,true]");
        // None of the skeletons has an animation "run", so the loaded node fails as well and gives
        // the log to compare with. Both ways of playing must report alike.
        for (const char* call : {"node.setAnimation(0, 'run', true)", "node.addAnimation(0, 'run', true, 0)"}) {
            std::string result;
            const std::string out = output([&] { result = json(call); });
            EXPECT_EQ(result, "null") << call;
            // Compared as a whole, line ends included, so a repeated or additional line fails the
            // test too.
            EXPECT_EQ(out, std::string("Spine: Animation not found: run\n") + (c.loaded ? "" : noSkeleton)) << call;
        }
        eval("node.removeFromParent();");
    }
}

// A listener setter holds one function per kind: a second call replaces the first, and a value
// that is not a function clears it.
TEST_F(AnimationScriptTest, ListenersAreReplacedAndClearedBySetters)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    eval("var calls = []; node.setStartListener(function () { calls.push('first'); });"
         "node.setStartListener(function () { calls.push('second'); }); node.setAnimation(0, 'move', true);");
    EXPECT_EQ(json("calls"), R"(["second"])");
    // Null, an object and a number are each taken as "no listener", without a message. The start
    // of "idle" and the clearing that follows would otherwise reach them.
    EXPECT_EQ(printed("node.setStartListener(null); node.setEndListener({}); node.setDisposeListener(3);"
                      "node.setAnimation(0, 'idle', true); node.clearTracks();"),
              "");
    EXPECT_EQ(json("calls"), R"(["second"])");
    // A throwing listener is reported and the dispatch goes on.
    eval("node.setStartListener(function () { throw new Error('boom'); });"
         "node.setEndListener(function () { calls.push('end'); });");
    // The start listener throws inside setAnimation, yet the track is set and clearTrack still
    // reaches the end listener.
    const std::string out = printed("node.setAnimation(0, 'move', true); node.clearTrack(0);");
    EXPECT_TRUE(contains(out, "boom")) << out;
    EXPECT_EQ(json("calls"), R"(["second","end"])");
}

// A listener runs while the state is walking its tracks, so replacing the skeleton there would
// pull the state from under its caller. The node refuses both the init function and initialize
// during that time, logs it and keeps its skeleton.
TEST_F(AnimationScriptTest, ListenersCannotReplaceTheSkeletonUnderTheRunningState)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    // The same function serves three kinds so that the refusal is tried from setAnimation (start),
    // from an update (event) and from clearing (dispose).
    eval("var calls = 0; function reload() { calls++; this.initWithJsonFile(jsonPath, atlasPath); this.initialize(); }"
         "node.setStartListener(reload); node.setEventListener(reload); node.setDisposeListener(reload);");
    const std::string out = printed("node.setAnimation(0, 'move', false);");
    EXPECT_TRUE(contains(out, "Spine: a skeleton cannot be initialised again while its animations are being played"))
        << out;
    // Crosses the event at 0.5 s, which calls reload from within the update.
    step(0.6f);
    eval("node.setAnimation(0, 'idle', true); node.clearTracks();");
    step(0.1f);
    // Start of "move", the event and start of "idle" already make three calls, so a count above 2
    // proves that the attempts were really made. The bone is still readable, so the first skeleton
    // survived them.
    EXPECT_EQ(json("[calls > 2, node.getCurrent(), node.findBone('body').data.name]"), R"([true,null,"body"])");
    // Outside the listeners the node may be initialised again.
    eval("node.setStartListener(null); node.setEventListener(null); node.setDisposeListener(null);"
         "node.initWithBinaryFile(skelPath, atlasPath); node.setAnimation(0, 'move', true);");
    // The refusal lasts no longer than the dispatch: the same node accepts the binary skeleton and
    // plays from it.
    EXPECT_EQ(json("node.getCurrent().animation.name"), "\"move\"");
}

// Objects of a script subclass are bound to their node before _ctor runs, so _ctor can already
// call methods on this.
TEST_F(AnimationScriptTest, DerivedClassesGetTheirNodeThroughCtor)
{
    // getCurrent answers null on a bound node without animation, so comparing with null tells a
    // bound object from one whose call yields undefined.
    eval("var Derived = sp.SkeletonAnimation.extend({ _ctor: function () { this.bound = this.getCurrent() === null; } });"
         "var d = new Derived(); d.initWithJsonFile(jsonPath, atlasPath);");
    EXPECT_EQ(json("[d instanceof sp.SkeletonAnimation, d.bound, d.setAnimation(0, 'move', true) === d.getCurrent()]"),
              "[true,true,true]");
    // The base class offers no extend, so script can derive from sp.SkeletonAnimation but not from
    // sp.Skeleton in this way.
    EXPECT_EQ(json("typeof sp.Skeleton.extend"), "\"undefined\"");
    eval("d = undefined;");
}

// Goes through the refusals first and then two successful calls on nodes made without files. The
// atlas comes as text, and its pages are looked up by name among the textures passed in.
TEST_F(AnimationScriptTest, EditorInitialiserBuildsTheAtlasFromTextAndGivenTextures)
{
    eval("var texture = qf.Director.getInstance().getTextureCache().addImage(dir + 'page.png');"
         "var node = new sp.SkeletonAnimation();");
    struct Case {
        const char* call;
        const char* message;
    };
    // Each row spoils one argument and leaves the rest valid, so the message can be tied to it. A
    // null node is the exception: it is accepted silently and does nothing.
    const Case cases[] = {
        {"sp._initSkeletonRenderer(node, jsonPath, atlasText, {'page.png': texture})",
         "wrong number of arguments: 4, was expecting 5"},
        {"sp._initSkeletonRenderer(node, jsonPath, atlasText, {'page.png': 3}, 1)",
         "js_editor_sp_initSkeletonRenderer: Invalid textures!"},
        {"sp._initSkeletonRenderer(node, jsonPath, atlasText, 7, 1)", "js_editor_sp_initSkeletonRenderer: Invalid textures!"},
        {"sp._initSkeletonRenderer(node, jsonPath, atlasText, {'page.png': texture}, '1')",
         "js_editor_sp_initSkeletonRenderer: Invalid scale!"},
        {"sp._initSkeletonRenderer({}, jsonPath, atlasText, {'page.png': texture}, 1)",
         "js_editor_sp_initSkeletonRenderer: Converting 'sgNode' failed!"},
        {"sp._initSkeletonRenderer(new qf.Node(), jsonPath, atlasText, {'page.png': texture}, 1)",
         "js_editor_sp_initSkeletonRenderer: Converting 'sgNode' failed!"},
        {"sp._initSkeletonRenderer(texture, jsonPath, atlasText, {'page.png': texture}, 1)",
         "js_editor_sp_initSkeletonRenderer: Converting 'sgNode' failed!"},
        {"sp._initSkeletonRenderer(node, jsonPath, atlasText, {'page.png': new qf.Node()}, 1)",
         "js_editor_sp_initSkeletonRenderer: Invalid textures!"},
        {"sp._initSkeletonRenderer(null, jsonPath, atlasText, {'page.png': texture}, 1)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string out = printed(c.call);
        if (*c.message) {
            EXPECT_TRUE(contains(out, c.message)) << out;
            EXPECT_TRUE(contains(out, "js_editor_sp_initSkeletonRenderer, location: "
                                      "engine/scripting/js-bindings/manual/jsb_editor_manual:65"))
                << out;
        } else {
            EXPECT_EQ(out, "");
        }
        // A refused call must leave the node empty; that is also what lets all rows share one
        // node.
        EXPECT_EQ(json("node.getSkeleton()"), "null");
    }
    // The page comes from the given texture (an unknown extra key is harmless); scale 0.5 halves the square.
    EXPECT_EQ(printed("sp._initSkeletonRenderer(node, jsonPath, atlasText, {'page.png': texture, 'x': texture}, 0.5);"
                      "node.setPosition(240, 160); node.updateWorldTransform(); scene.addChild(node);"),
              "");
    // The bone lies at x = 20 in the file, so scale 0.5 puts the centre of the square at 240 + 10
    // = 250.
    EXPECT_EQ(drawnPixel(250, 160), 0xffffffffu);
    // 12 pixels from the centre is outside the halved square but would be inside one of full size,
    // so black here proves that the scale reached the attachment and not just the bone.
    EXPECT_EQ(pixelAt(250 + 12, 160), 0x000000ffu);
    EXPECT_EQ(json("node.findBone('body').worldX"), "10");
    // The given texture serves the page even where a file of the page's name exists: a red one
    // under "page.png" draws the square red.
    eval("var red = qf.Director.getInstance().getTextureCache().addImage('" + writePng("red.png", 16, 16) + "');"
         "var other = new sp.SkeletonAnimation();"
         "sp._initSkeletonRenderer(other, jsonPath, atlasText, {'page.png': red}, 1);"
         "node.removeFromParent(); other.setPosition(240, 160); other.updateWorldTransform(); scene.addChild(other);");
    // At scale 1 the centre moves to 240 + 20 = 260. Red, not the white of the page file, shows
    // which texture was used.
    EXPECT_EQ(drawnPixel(260, 160), 0xff0000ffu);
    eval("other.removeFromParent(); other = undefined;");
}

// Bones, slots and their data reach script as newly built plain objects. Scripts read these fields
// by name, so the lists below pin both the names and their order.
TEST_F(AnimationScriptTest, RuntimeRecordsCarryEveryFieldAsPlainCopies)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    // The world fields are results of this call, so it has to run before the bone is read.
    eval("node.updateWorldTransform();");
    const char* keys = "function keys(o) { return Object.keys(o).join(); }";
    eval(keys);
    EXPECT_EQ(json("keys(node.findBone('body'))"),
              R"("data,parent,x,y,rotation,scaleX,scaleY,shearX,shearY,m00,m01,m10,m11,worldX,worldY")");
    EXPECT_EQ(json("keys(node.findBone('body').data)"),
              R"("index,name,parent,length,x,y,rotation,scaleX,scaleY,shearX,shearY,transformMode")");
    EXPECT_EQ(json("keys(node.findSlot('body'))"), R"("r,g,b,a,bone,attachment,data")");
    // The nesting goes up the whole parent chain: the slot's bone data holds "body", which holds
    // "root", and the JSON of "root" shows no parent.
    EXPECT_EQ(json("node.findSlot('body').data"),
              R"({"name":"body","attachmentName":"white","r":1,"g":1,"b":1,"a":1,"blendMode":0,)"
              R"("boneData":{"index":1,"name":"body","parent":{"index":0,"name":"root","length":0,"x":0,"y":0,)"
              R"("rotation":0,"scaleX":1,"scaleY":1,"shearX":0,"shearY":0,"transformMode":0},"length":50,"x":20,)"
              R"("y":0,"rotation":0,"scaleX":1,"scaleY":1,"shearX":0,"shearY":0,"transformMode":0}})");
    // Rounding to four decimals hides the small residue that sine and cosine may leave in the
    // matrix, and adding 0 turns a negative zero into a plain one.
    EXPECT_EQ(json("['m00', 'm01', 'm10', 'm11', 'worldY'].map(function (k) {"
                   " return Math.round(node.findBone('body')[k] * 1e4) / 1e4 + 0; })"),
              "[1,0,0,1,0]");
    // The records are copies: writing to one changes nothing in the skeleton.
    EXPECT_EQ(json("(function () { var b = node.findBone('body'); b.worldX = 99; b.data.name = 'x';"
                   " return [node.findBone('body').worldX, node.findBone('body').data.name]; })()"),
              R"([20,"body"])");
    // null as a name is the text "null", which names no attachment.
    EXPECT_EQ(json("[node.setAttachment('body', null), node.findSlot('body').attachment.name]"), R"([false,"white"])");
}

// Half of the nodes, those with an even index, are held neither by the scene nor by a global, so
// they may be collected while their animations still run. Their entries stay in the array
// throughout.
TEST_F(AnimationScriptTest, NodesCollectedMidAnimationNeverReachFreedObjects)
{
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        // The complete listener reads the track time on purpose, to touch the entry's native side
        // at the moment of dispatch.
        eval("var heardCount = 0, kept = [];"
             "for (var i = 0; i < 8; ++i) {"
             "  var n = sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath);"
             "  n.setCompleteListenerNative(function (entry) { heardCount++; kept.push(entry); entry.trackTime; });"
             "  n.setEventListener(function (entry, event) { heardCount++; });"
             "  kept.push(n.setAnimation(0, 'idle', true));"
             "  if (i % 2) scene.addChild(n);"
             "}"
             "n = undefined;");
        // Six steps of 0.3 s make 1.8 s, in which the looping "idle" of 0.5 s completes about
        // three times on a playing node, with a collection before each step.
        for (int frame = 0; frame < 6; ++frame) {
            collectGarbage();
            step(0.3f);
            drawFrames(1);
        }
        // This compares text, not numbers; it holds for a positive count because its first digit
        // sorts after "0".
        EXPECT_GT(json("heardCount"), "0");
        eval("scene.removeAllChildren();");
        // Several rounds give the collector the chance to finalise the nodes the scene has just
        // released before their entries are read.
        for (int frame = 0; frame < 3; ++frame) {
            collectGarbage();
            drawFrames(1);
        }
        // Entries of destroyed nodes answer nothing; a node the conservative collector still keeps
        // alive keeps its entries readable.
        EXPECT_EQ(json("kept.every(function (e) { return (e.trackIndex === undefined && e.next() === undefined)"
                       " || (e.trackIndex === 0 && e.animation.name === 'idle'); })"),
                  "true");
        // The entries held here must not carry over into the next run.
        eval("kept = undefined;");
    }
}

// Calls the functions found on the three classes and their prototypes with eight argument lists.
// Methods get four receivers: a real object, the prototype, an object merely inheriting from it,
// and a node without skeleton, so 32 calls per method. Exceptions are swallowed and the log is
// ignored; the requirement is that the process survives.
TEST_F(AnimationScriptTest, EveryFunctionOfTheNewClassesToleratesAnyArguments)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    eval("node.setAnimation(0, 'move', true); var entry = node.getCurrent();");
    const std::string out = printed(R"(
var argumentSets = [[], [undefined], [null, null], ['body', 'white', 1], [{}, [], -1, 1e9],
                    [-1, 'move', true, -1], [Symbol.iterator === undefined ? 0 : 1, {valueOf: function () { throw 1; }}],
                    [null, [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1], 0]];
var targets = [
  [sp.Skeleton, function () { return new sp.Skeleton(jsonPath, atlasPath); }],
  [sp.SkeletonAnimation, function () { return sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath); }],
  [TrackEntry, function () { return entry; }],
];
targets.forEach(function (target) {
  var proto = target[0].prototype;
  Object.getOwnPropertyNames(proto).forEach(function (name) {
    if (name === 'constructor') return;
    var descriptor = Object.getOwnPropertyDescriptor(proto, name);
    argumentSets.forEach(function (args) {
      [target[1](), proto, Object.create(proto), new sp.SkeletonAnimation()].forEach(function (self) {
        try {
          if (descriptor.get) { descriptor.get.call(self); }
          else if (typeof descriptor.value === 'function') { descriptor.value.apply(self, args); }
        } catch (e) {}
      });
    });
  });
  Object.getOwnPropertyNames(target[0]).forEach(function (name) {
    if (typeof target[0][name] !== 'function' || name === 'extend') return;
    argumentSets.forEach(function (args) { try { target[0][name].apply(target[0], args); } catch (e) {} });
  });
});
)");
    (void)out;
    // Finalises the many nodes the sweep left behind, then updates and draws, so that damage done
    // by an earlier call has an occasion to show.
    collectGarbage();
    step(0.5f);
    drawFrames(2);
    EXPECT_EQ(json("typeof node.getCurrent"), "\"function\"");
}

} // namespace
} // namespace qf::test
