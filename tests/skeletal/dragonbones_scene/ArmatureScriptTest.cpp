// The "dragonBones" module from script: the factory, building, animations and their events, bones
// and slots, the world clock, and script objects of pooled runtime objects.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

namespace qf::test {
namespace {

using ArmatureScriptTest = DragonBonesSceneTest;

TEST_F(ArmatureScriptTest, TheModuleRegistersItsClassesInOrderWithTheirParents)
{
    // The names are sorted and compared as one string, so a class added to or removed from the
    // module changes this list too. getOwnPropertyNames also reports properties that are not
    // enumerable.
    EXPECT_EQ(json("Object.getOwnPropertyNames(dragonBones).sort().join()"),
              "\"Animation,AnimationData,AnimationState,Armature,ArmatureData,BaseFactory,BaseObject,Bone,BoneData,DBQFSprite,"
              "DragonBonesData,EventObject,Matrix,QFArmatureDisplay,QFFactory,QFSlot,QFTextureAtlasData,QFTextureData,"
              "SkinData,Slot,SlotData,TextureAtlasData,TextureData,Transform,TransformObject,WorldClock\"");
    // The "false" rows matter as much as the others: they fix which classes do not inherit from a
    // base in script. The last two rows check that the shared factory and the shared clock are the
    // same script object on each access.
    const char* const chains[][2] = {
        {"dragonBones.QFSlot.prototype instanceof dragonBones.Slot", "true"},
        {"dragonBones.Slot.prototype instanceof dragonBones.TransformObject", "false"},
        {"dragonBones.Bone.prototype instanceof dragonBones.TransformObject", "true"},
        {"dragonBones.Armature.prototype instanceof dragonBones.BaseObject", "true"},
        {"dragonBones.AnimationData.prototype instanceof dragonBones.BaseObject", "false"},
        {"dragonBones.QFArmatureDisplay.prototype instanceof qf.Node", "true"},
        {"dragonBones.DBQFSprite.prototype instanceof qf.Sprite", "true"},
        {"dragonBones.QFFactory.prototype instanceof dragonBones.BaseFactory", "true"},
        {"dragonBones.QFTextureAtlasData.prototype instanceof dragonBones.TextureAtlasData", "true"},
        {"dragonBones.QFFactory.getFactory() === dragonBones.QFFactory.getFactory()", "true"},
        {"dragonBones.WorldClock.clock === dragonBones.WorldClock.clock", "true"},
    };
    for (const auto& chain : chains) {
        EXPECT_EQ(json(chain[0]), chain[1]) << chain[0];
    }
}

TEST_F(ArmatureScriptTest, ParsingBuildingAndTheDataModel)
{
    eval("var data = factory.parseDragonBonesData(skeletonJson);");
    EXPECT_EQ(json("[data.name, data.armatureNames, data.getArmatureNames(), factory.getDragonBonesData('T') === data]"),
              R"(["T",["hero","inner"],["hero","inner"],true])");
    eval("var hero = data.getArmature('hero');");
    // The keys are sorted because only the set of names is checked here, not the order in which
    // the maps list them.
    EXPECT_EQ(json("[hero.name, hero.frameRate, Object.keys(hero.bones).sort(), Object.keys(hero.animations).sort()]"),
              R"(["hero",10,["body","childBone","meshBone","root","skinBone"],["idle","move","skin"]])");
    // An empty name means the default animation to getAnimation, but no bone at all to getBone.
    // Each read of animations gives another object, so two reads are never identical.
    EXPECT_EQ(json("[hero.getAnimation('') === hero.getDefaultAnimation(), hero.getBone(''), hero.getBone('body').parent.name,"
                   " hero.getSlot('mesh').parent.name, hero.animations !== hero.animations]"),
              R"([true,null,"root","meshBone",true])");
    EXPECT_EQ(json("[hero.getAnimation('move').duration, hero.getAnimation('move').getClassTypeIndex() ==="
                   " dragonBones.AnimationData.getTypeIndex()]"),
              "[1,true]");
    // A display built from names that no data holds is null; one-argument builds search every data.
    eval("factory.parseTextureAtlasData(atlasJson, dir + 'page.png');");
    // The first name is unknown in all the data, the second armature exists but is asked for in
    // data of an unknown name.
    EXPECT_EQ(json("[factory.buildArmatureDisplay('nobody'), factory.buildArmatureDisplay('hero', 'nope')]"), "[null,null]");
    eval("var display = factory.buildArmatureDisplay('hero'); var armature = display.armature();");
    EXPECT_EQ(json("[armature.getName(), armature.getDisplay() === display, armature.getParent(),"
                   " armature.getArmatureData() === hero, display.getAnimation() === armature.getAnimation()]"),
              R"(["hero",true,null,true,true])");
    // Script-made factories keep their own data.
    EXPECT_EQ(json("(function(){ var f = new dragonBones.QFFactory(); return [f.getDragonBonesData('T'),"
                   " f.parseDragonBonesData(skeletonJson, 'X') !== data, f !== factory]; })()"),
              "[null,true,true]");
    // The factory made inside the function above is out of reach by now, so the collection may
    // finalize it while the display of the shared factory is still held by script. The frame
    // afterwards runs on what is left.
    collectGarbage();
    runFrames(1);
}

TEST_F(ArmatureScriptTest, AnimationsPlayFadeAndReportTheirStates)
{
    buildHero();
    eval("var animation = display.getAnimation();");
    // Before anything has played, the last name is an empty string and the last state is null.
    EXPECT_EQ(json("[animation.getLastAnimationName(), animation.getLastAnimationState(), animation.getAnimationNames()]"),
              R"(["",null,["idle","move","skin"]])");
    eval("var state = animation.play('move');");
    // The state has no bone mask, and then a name that is not even a bone of "hero" counts as
    // contained.
    EXPECT_EQ(json("[state.getName(), state.getTotalTime(), state.isPlaying(), animation.isPlaying(),"
                   " animation.getLastAnimationState() === state, state.containsBoneMask('any')]"),
              R"(["move",1,true,true,true,true])");
    step(0.5f);
    EXPECT_NEAR(eval("state.getCurrentTime()").toFloat(), 0.5f, 1e-4f);
    // The body rests at x 20 and "move" has carried it 50 further after half a second. Both views
    // of the bone, its transform and its matrix, must agree on 70.
    EXPECT_EQ(json("[armature.getBone('body').global.x, armature.getBone('body').globalTransformMatrix.tx]"), "[70,70]");
    // Fades: the faded-in state rises to full weight while the earlier one fades out and is pooled.
    eval("var faded = animation.fadeIn('idle', 0.2);");
    // Right after fadeIn the earlier state is only fading, so its script object still answers with
    // its name.
    EXPECT_EQ(json("[faded.getName(), faded.getLayer(), faded.getGroup(), faded.displayControl, state.getName()]"),
              R"(["idle",0,"",true,"move"])");
    // The first step already outlasts the 0.2 s fade; the earlier state is looked at only after
    // one more update.
    step(0.3f);
    step(0.1f);
    // Script still holds the object of the pooled state. Its call must end in a printed error, not
    // reach a native object that may serve something else by then.
    const std::string text = printed("state.getName();");
    EXPECT_TRUE(contains(text, "js_qf_dragonbones_AnimationState_getName : Invalid Native Object")) << text;
    EXPECT_EQ(json("animation.getState('move')"), "null");
    // Goto and stop: the state stays at its start.
    EXPECT_EQ(json("(function(){ var s = animation.gotoAndStopByProgress('move', 0.5); return [s.isPlaying(), s.getCurrentTime()]; })()"),
              "[false,0.5]");
    EXPECT_EQ(json("animation.play('nope')"), "null");
    // Both calls fail in one script, so the first error must not stop the second call: one is
    // refused for its number of arguments, the other because 'x' is no fade time.
    const std::string wrong = printed("animation.fadeIn(); animation.fadeIn('move', 'x');");
    EXPECT_TRUE(contains(wrong, "wrong number of arguments: 0, was expecting 10")) << wrong;
    EXPECT_TRUE(contains(wrong, "js_qf_dragonbones_Animation_fadeIn : Error processing arguments")) << wrong;
}

TEST_F(ArmatureScriptTest, EventsArriveInOrderThroughTheCallbackAndTheDispatcher)
{
    buildHero();
    // Both ways of listening write into the same array with different prefixes, so the checks
    // below see their order relative to each other as well as the order of the events.
    eval("var heard = []; display.setEventCallback(function(e){ heard.push('cb ' + e.type + (e.name ? ' ' + e.name : '')); });"
         "display.addEventListener('frameEvent', function(e){ heard.push('listener ' + e.name + ' ' + (e.armature === armature)"
         " + ' ' + e.animationState.getName()); });"
         "display.addEventListener('start', function(e){ heard.push('listener start'); });");
    // hasEvent is true here even for a type that has no listener.
    EXPECT_EQ(json("[display.hasEventCallback(), display.hasEvent('anything')]"), "[true,true]");
    eval("display.getAnimation().play('move');");
    // These events are delivered inside play(), before any step, and the callback hears "start"
    // ahead of the listener.
    EXPECT_EQ(json("heard"), R"(["cb fadeIn","cb fadeInComplete","cb start","listener start"])");
    eval("heard = [];");
    // The two steps reach 0.6 s and pass the key "hit" once.
    step(0.3f);
    step(0.3f);
    EXPECT_EQ(json("heard"), R"(["cb frameEvent hit","listener hit true move"])");
    // Sound events go to the factory's shared sound display.
    eval("heard = []; factory.getSoundEventManater().setEventCallback(function(e){ heard.push('sound ' + e.name); });"
         "display.getAnimation().play('move');");
    step(0.1f);
    step(0.2f);
    // The display's own callback still writes into the same array, so its entries are filtered
    // out.
    EXPECT_EQ(json("heard.filter(function(h){ return h.indexOf('sound') === 0; })"), R"(["sound ding"])");
    // "move" is played again below, and with this callback in place its sound would turn up in the
    // last comparison.
    eval("factory.getSoundEventManater().clearEventCallback();");
    // Removing the listeners of one type and the callback.
    eval("heard = []; display.removeEventListener('frameEvent'); display.setEventCallback(null);"
         "display.getAnimation().play('move');");
    EXPECT_EQ(json("display.hasEventCallback()"), "false");
    step(0.3f);
    step(0.3f);
    // Removing the listeners of "frameEvent" leaves the one for "start", which is all that is
    // heard over the same 0.6 s.
    EXPECT_EQ(json("heard"), R"(["listener start"])");
}

TEST_F(ArmatureScriptTest, EventObjectsAreBoundOnlyWhileTheyAreDelivered)
{
    buildHero();
    // Two events are kept beyond their time: one is stored by the callback and read after
    // delivery, the other is returned to the pool by the listener itself. The listener reads the
    // type first, because the object is of no use after returnToPool.
    eval("var kept = null, early = null; display.setEventCallback(function(e){ if (e.type === 'start') { kept = e; } });"
         "display.addEventListener('frameEvent', function(e){ early = e; heard = [e.type]; e.returnToPool(); });"
         "var heard = null; display.getAnimation().play('move');");
    // Without a stored event the next line would fail on null and say nothing about the binding,
    // so the test stops here in that case.
    ASSERT_EQ(json("kept === null"), "false");
    // play() has already delivered "start" and returned, so the event is no longer bound although
    // script still refers to it.
    const std::string text = printed("kept.name;");
    EXPECT_TRUE(contains(text, "js_qf_dragonbones_EventObject_get_name : Invalid Native Object")) << text;
    step(0.3f);
    step(0.3f);
    EXPECT_EQ(json("heard"), R"(["frameEvent"])");
    EXPECT_TRUE(contains(printed("early.type;"), "Invalid Native Object"));
    // The event the listener pooled was still delivered once, and the armature goes on.
    step(0.1f);
    EXPECT_EQ(json("armature.getName()"), R"("hero")");
}

TEST_F(ArmatureScriptTest, AnArmatureDisposedByItsListenerLivesUntilItsUpdateEnds)
{
    buildHero();
    // The listener runs inside the armature's own update. It reads the armature after disposing
    // it, which works only if the release waits until that update is over.
    eval("var during = null; display.addEventListener('frameEvent', function(e){ armature.dispose();"
         " during = [armature.getName(), e.armature === armature]; }); display.getAnimation().play('move');");
    step(0.3f);
    step(0.3f);
    EXPECT_EQ(json("during"), R"(["hero",true])");
    // Once the step has returned the release has happened, and the same call that worked in the
    // listener now reports an error.
    EXPECT_TRUE(contains(printed("armature.getName();"), "js_qf_dragonbones_Armature_getName : Invalid Native Object"));
    // The display outlives its armature, but keeps neither a reference to it nor the children that
    // drew its slots.
    EXPECT_EQ(json("[display.armature(), display.getChildrenCount()]"), "[null,0]");
    // One more update runs on the display that has no armature left.
    step(0.1f);
}

TEST_F(ArmatureScriptTest, DataPooledWhileTheCollectorRunsIsUnboundAtOnce)
{
    // Each script-made factory is deleted by its finalizer, which pools its data inside the
    // collection: the data's script objects lose their native objects there and then.
    eval("var kept = []; for (var i = 0; i < 20; ++i) { kept.push((function(){ var f = new dragonBones.QFFactory();"
         " return f.parseDragonBonesData(skeletonJson, 'X'); })()); }");
    // A single collection need not finalize all twenty factories, so three are run, each followed
    // by a frame.
    for (int i = 0; i < 3; ++i) {
        collectGarbage();
        runFrames(1);
    }
    // The array keeps the script objects of the data alive, so they can be called after their
    // native objects are gone; each such call prints one message.
    const std::string text = printed("kept.forEach(function(d){ d.getArmatureNames(); });");
    size_t invalid = 0;
    for (size_t at = text.find("Invalid Native Object"); at != std::string::npos; at = text.find("Invalid Native Object", at + 1)) {
        ++invalid;
    }
    // Half of the twenty is enough, since which factories a collection reaches is up to the
    // collector.
    EXPECT_GE(invalid, 10u) << text;
    // Data parsed since then takes the pooled objects with new script objects.
    eval("var fresh = factory.parseDragonBonesData(skeletonJson);");
    // An index of -1 means the new data did not come back as one of the old script objects, even
    // if it took over a pooled native object that one of them once stood for.
    EXPECT_EQ(json("[fresh.name, kept.indexOf(fresh)]"), R"(["T",-1])");
}

TEST_F(ArmatureScriptTest, BonesAndSlotsAreReadAndChanged)
{
    buildHero();
    eval("var body = armature.getBone('body'), root = armature.getBone('root'), slot = armature.getSlot('body');");
    // A bone does not contain itself. contains() accepts a slot although the slot is no
    // TransformObject in script, and answers false for null. The slot's own name is null, even
    // though getSlot finds it as 'body'.
    EXPECT_EQ(json("[body.name, body.getParent() === root, root.getParent(), body.getArmature() === armature,"
                   " root.contains(body), body.contains(body), root.contains(slot), root.contains(null),"
                   " slot instanceof dragonBones.QFSlot, slot instanceof dragonBones.TransformObject, slot.name,"
                   " slot.getClassTypeIndex() === dragonBones.QFSlot.getTypeIndex()]"),
              R"(["body",true,null,true,true,false,true,false,true,false,null,true])");
    // These reads return the same script object every time, unlike the animations of the data.
    EXPECT_EQ(json("[body.global === body.global, body.globalTransformMatrix === body.globalTransformMatrix,"
                   " slot.getChildArmature(), slot.inheritAnimation, armature.getSlot('nope'), armature.getBone('')]"),
              "[true,true,null,true,null,null]");
    // Offsets move the bone at the next update.
    eval("body.offset.x = 30; body.invalidUpdate(); armature.advanceTime(0);");
    // The rest position 20 plus the offset 30 gives 50, drawn at 240 + 50 = 290. Advancing by 0
    // recomputes the bones without moving any animation on.
    EXPECT_EQ(json("body.global.x"), "50");
    EXPECT_EQ(drawnPixel(290, 160), 0xffffffffu);
    // A parent that would make a cycle, or one of another armature, is refused.
    eval("root._setParent(body); armature.advanceTime(0);");
    EXPECT_EQ(json("root.getParent()"), "null");
    // Transform helpers.
    EXPECT_EQ(json("[dragonBones.Transform.normalizeRadian(0), dragonBones.Transform.normalizeRadian(Math.PI) > 3.14]"),
              "[0,true]");
    // setRotation keeps the skew between the two axes: skewY goes from 0.2 to 1, so skewX moves by
    // the same 0.8 from 0.1 to 0.9. The product is rounded because the fields do not hold these
    // fractions exactly.
    EXPECT_EQ(json("(function(){ var t = body.origin; t.skewX = 0.1; t.skewY = 0.2; t.setRotation(1);"
                   " return [Math.round(t.skewX * 1000), t.getRotation()]; })()"),
              "[900,1]");
    // The second assignment depends on the first being refused: had null been stored, there would
    // be no matrix to set a field on.
    const std::string text = printed("body.globalTransformMatrix = null; body.globalTransformMatrix.a = '3';");
    EXPECT_TRUE(contains(text, "js_qf_dragonbones_TransformObject_set_globalTransformMatrix : Error processing new value")) << text;
    EXPECT_TRUE(contains(text, "js_qf_dragonbones_Matrix_set_a : Error processing new value")) << text;
    eval("armature.advanceTime(0.1);");
}

TEST_F(ArmatureScriptTest, DisposedArmaturesLeaveScriptObjectsWithoutNativeObjects)
{
    buildHero();
    // One script object of each kind that goes down with the armature is kept: animation, bone,
    // slot, transform and state. The armature is also put on the clock, which then has to let go
    // of it.
    eval("var animation = display.getAnimation(), body = armature.getBone('body'), slot = armature.getSlot('body'),"
         " global = body.global, state = animation.play('idle'); dragonBones.WorldClock.clock.add(armature);");
    EXPECT_EQ(json("dragonBones.WorldClock.clock.contains(armature)"), "true");
    // The second call finds the display without an armature and must do nothing.
    eval("display.dispose(); display.dispose();");
    const std::string text = printed("armature.getName(); animation.play('move'); body.getIK(); slot.getDisplayIndex();"
                                     " state.getName(); global.getRotation();");
    // Each binding is looked for by name, so one object that stayed bound is not hidden by the
    // errors of the others. The transform is part of its bone and loses its native object with it.
    for (const char* binding : {"js_qf_dragonbones_Armature_getName", "js_qf_dragonbones_Animation_play",
                                "js_qf_dragonbones_Bone_getIK", "js_qf_dragonbones_Slot_getDisplayIndex",
                                "js_qf_dragonbones_AnimationState_getName", "js_qf_dragonbones_Transform_getRotation"}) {
        EXPECT_TRUE(contains(text, std::string(binding) + " : Invalid Native Object")) << binding << "\n" << text;
    }
    // The display lives on without an armature; the clock dropped the pooled armature.
    EXPECT_EQ(json("[display.armature(), display.getAnimation(), display.getChildrenCount()]"), "[null,null,0]");
    // A clock that still held the disposed armature would update it here.
    eval("dragonBones.WorldClock.clock.advanceTime(0.5);");
    // A new armature takes the pooled objects again, with new script objects.
    eval("var again = factory.buildArmatureDisplay('hero'); scene.addChild(again); again.setPosition(240, 160);");
    // The old script object is still held in a variable, so the comparison shows that the new
    // armature did not get it back.
    EXPECT_EQ(json("[again.armature() !== armature, again.armature().getName()]"), R"([true,"hero"])");
    EXPECT_EQ(drawnPixel(260, 160), 0xffffffffu);
    eval("again.removeFromParent(); again.dispose();");
}

TEST_F(ArmatureScriptTest, TheWorldClockAdvancesArmaturesItHolds)
{
    buildHero();
    // With its own updates off, the armature moves only when the clock does; otherwise both could
    // advance it and the position would not show which one did.
    eval("display.advanceTimeBySelf(false); var clock = dragonBones.WorldClock.clock; clock.add(armature);"
         "display.getAnimation().play('move');");
    EXPECT_EQ(json("clock.contains(armature)"), "true");
    // Half a second of "move" takes the body from 20 to 70.
    eval("clock.advanceTime(0.5);");
    EXPECT_EQ(json("armature.getBone('body').global.x"), "70");
    eval("clock.remove(armature); clock.advanceTime(0.5);");
    // Nothing advances the armature after its removal, so it keeps the 70 it had.
    EXPECT_EQ(json("[clock.contains(armature), armature.getBone('body').global.x]"), "[false,70]");
    // null and undefined are turned away before a native pointer is looked for. An empty object
    // passes that first check and fails at the pointer, and a string is not accepted as a time.
    const std::string text = printed("clock.add(null); clock.add(undefined); clock.remove({}); clock.advanceTime('1');");
    EXPECT_FALSE(contains(text, "WorldClock_add argument get native ptr failed!")) << text;
    EXPECT_TRUE(contains(text, "WorldClock_add argument isn't object")) << text;
    EXPECT_TRUE(contains(text, "WorldClock_remove argument get native ptr failed!")) << text;
    EXPECT_TRUE(contains(text, "js_qf_dragonbones_WorldClock_advanceTime : Error processing arguments")) << text;
}

TEST_F(ArmatureScriptTest, ObjectsStillOwnedAreNotPooledFromScript)
{
    buildHero();
    // Each of these objects still has an owner: the armature, the animation or the parsed data.
    // Script asks for each to be pooled, and the request must have no effect.
    eval("var animation = display.getAnimation(), state = animation.play('idle'), body = armature.getBone('body'),"
         " data = armature.getArmatureData(); animation.returnToPool(); state.returnToPool(); body.returnToPool();"
         " data.returnToPool(); data.getBone('body').returnToPool(); armature.getSlot('mesh').getChildArmature();");
    // A pooled object would have lost its binding, so plain reads are enough to tell that these
    // were left alone.
    EXPECT_EQ(json("[animation.getLastAnimationState() === state, body.name, data.name, state.getName()]"),
              R"([true,"body","hero","idle"])");
    // The update and the drawn pixel go through the same objects natively, beyond what the script
    // getters show.
    step(0.2f);
    EXPECT_EQ(drawnPixel(260, 160), 0xffffffffu);
}

TEST_F(ArmatureScriptTest, CollectionsWhileArmaturesPlayKeepEverythingSound)
{
    eval("factory.parseDragonBonesData(skeletonJson); factory.parseTextureAtlasData(atlasJson, dir + 'page.png');");
    for (int run = 0; run < 30; ++run) {
        // The displays are local to the function, so afterwards only the scene and the native side
        // keep the playing ones. Odd indices play "move", even ones "skin", and the fourth is
        // disposed as soon as it has started. The callbacks touch each event and its state, so
        // events delivered after a collection need live script objects.
        eval("(function(){ for (var i = 0; i < 4; ++i) { var d = factory.buildArmatureDisplay('hero');"
             " d.setPosition(60 * i + 60, 160); scene.addChild(d); var s = d.getAnimation().play(i % 2 ? 'move' : 'skin');"
             " d.setEventCallback(function(e){ e.name; e.animationState && e.animationState.getName(); });"
             " if (i === 3) { d.removeFromParent(); d.dispose(); } } })();");
        // Collecting between play and the step makes the first update run after unreferenced
        // script objects have gone.
        collectGarbage();
        step(0.15f);
        runFrames(1);
        // Children that are no armature displays are skipped, and so is a display without an
        // animation, since getAnimation() is null once its armature is gone. Displays whose
        // animation has not completed stay for the next runs and overlap with new ones.
        eval("scene.getChildren().forEach(function(c){ if (c.armature && c.getAnimation() && c.getAnimation().isCompleted())"
             " { c.removeFromParent(); c.dispose(); } });");
        collectGarbage();
        runFrames(1);
    }
    // What is still playing after the last run is released before the final collection.
    eval("scene.getChildren().forEach(function(c){ if (c.armature) { c.removeFromParent(); c.dispose(); } });");
    collectGarbage();
    runFrames(2);
    // The parsed data was shared by all the displays and must outlast them.
    EXPECT_EQ(json("factory.getDragonBonesData('T').name"), R"("T")");
}

} // namespace
} // namespace qf::test
