// Particle systems, their presets and particle batch nodes from script.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

// Checks particle emitters, the ready-made presets and batch nodes by running script against them
// and comparing JSON results or logged text. Each test starts with a small PNG whose path script
// reads as imagePath. The emitter tests cover the class chain, property conversion and particle
// counts, mostly without a scene. The batch tests follow the atlas index that ties each emitter to
// its stretch of the shared atlas, and what is refused once that atlas is gone.
class ParticleBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        image = writePng("spark.png", 8, 8);
        // The path is pasted between single quotes, so it must not contain a quote or a backslash
        // that script would read as an escape.
        eval("var imagePath = '" + image + "';");
    }

    // Path of the 8 by 8 image; the batch test recognises the loaded texture by its width of 8.
    std::string image;
};

TEST_F(ParticleBindingTest, TheQuadEmitterIsParticleSystemAndTheEmitterUnderneathIsUnderscored)
{
    // Comparing direct prototypes pins each link of the chain; instanceof would also accept an
    // extra class in between.
    EXPECT_TRUE(eval("Object.getPrototypeOf(qf.ParticleSystem.prototype) === qf._ParticleSystem.prototype &&"
                     " Object.getPrototypeOf(qf._ParticleSystem.prototype) === qf.Node.prototype &&"
                     " Object.getPrototypeOf(qf.ParticleRain.prototype) === qf.ParticleSystem.prototype")
                    .toBoolean());
    // Each creation static makes an object of its own class, a new one on every call.
    eval("var base = qf._ParticleSystem.createWithTotalParticles(20);"
         "var quad = qf.ParticleSystem.createWithTotalParticles(30);"
         "var plain = qf.ParticleSystem.create();");
    EXPECT_EQ(json("[base.constructor === qf._ParticleSystem, quad.constructor === qf.ParticleSystem,"
                   " plain instanceof qf.ParticleSystem, base.getTotalParticles(), quad.getTotalParticles(),"
                   " qf._ParticleSystem.createWithTotalParticles(20) !== base]"),
              "[true,true,true,20,30,true]");
    // A missing file and an empty dictionary both give null, not an emitter that is only partly
    // set up.
    EXPECT_EQ(json("[qf._ParticleSystem.create('missing.plist'), qf.ParticleSystem.create({})]"), "[null,null]");
    // The quad emitter's own setTexture runs through the emitter's binding.
    eval("var texture = qf.Director.getInstance().getTextureCache().addImage(imagePath);"
         "qf._ParticleSystem.prototype.setTexture.call(quad, texture);");
    // Only quad was given the texture, so base still answers null; a null batch node shows that
    // quad draws on its own.
    EXPECT_TRUE(eval("quad.getTexture() === texture && base.getTexture() === null && quad.getBatchNode() === null")
                    .toBoolean());
    // Creation without arguments and with one argument was accepted above, so two is the first
    // count that is refused.
    const std::string two = printed("qf.ParticleSystem.create('a', 'b');");
    EXPECT_TRUE(contains(two, "wrong number of arguments: 2\n")) << two;
    const std::string rect = printed("quad.setTextureWithRect(texture);");
    EXPECT_TRUE(contains(rect, "wrong number of arguments: 1, was expecting 2\n")) << rect;
}

TEST_F(ParticleBindingTest, PropertiesConvertByTheirNativeTypes)
{
    // The position type is given as true and reads back as the number 1, so a boolean converts
    // here where the text passed to setLife below does not.
    eval("var system = qf.ParticleSystem.createWithTotalParticles(10);"
         "system.setEmitterMode(2); system.setPositionType(true); system.setLife(1.5);"
         "system.setStartColor({r: 255, g: 0, b: 255, a: 0}); system.setGravity({x: 3, y: -4});"
         "system.setBlendFunc({src: 1, dst: 771});");
    // The particle count is the number alive, not the capacity of 10; no frame has run since
    // creation, so it is 0.
    EXPECT_EQ(json("[system.getEmitterMode(), system.getPositionType(), system.getLife(), system.getStartColor(),"
                   " system.getGravity(), system.getBlendFunc(), system.getParticleCount(), system.getResourceFile()]"),
              "[2,1,1.5,{\"r\":255,\"g\":0,\"b\":255,\"a\":0},{\"x\":3,\"y\":-4},{\"src\":1,\"dst\":771},0,\"\"]");
    const std::string life = printed("system.setLife('long');");
    EXPECT_TRUE(contains(life, "js_qf_ParticleSystem_setLife : Error processing arguments\n")) << life;
    // Null and a dictionary holding only maxParticles both answer false, with or without the
    // second argument.
    EXPECT_EQ(json("[system.initWithDictionary(null), system.initWithDictionary({maxParticles: 5}, 'dir')]"),
              "[false,false]");
    // Zero and three arguments lie just outside the accepted one and two. As there is more than
    // one accepted count, the message names only the count given.
    for (const char* call : {"system.initWithDictionary()", "system.initWithDictionary({}, 'a', 'b')"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "): wrong number of arguments: ")) << call << ":\n" << text;
        EXPECT_FALSE(contains(text, "was expecting")) << call << ":\n" << text;
    }
    // The receiver is a real node but not a quad emitter, so the call is stopped at its receiver.
    // The log uses the native name, ParticleSystemQuad, although script knows the class as
    // ParticleSystem.
    const std::string lost = printed("qf.ParticleSystem.prototype.setDisplayFrame.call(new qf.Node(), null);");
    EXPECT_TRUE(contains(lost, "js_qf_ParticleSystemQuad_setDisplayFrame : Invalid Native Object\n")) << lost;
}

// One preset: its class name without the qf. prefix, and the particle count it must have when none
// is given.
struct PresetCase {
    const char* scriptClass;
    int defaultCount;
};

TEST_F(ParticleBindingTest, EveryPresetMakesItselfWithItsOwnOrAGivenParticleCount)
{
    const PresetCase presets[] = {
        {"ParticleFire", 250},      {"ParticleFireworks", 1500}, {"ParticleSun", 350},   {"ParticleGalaxy", 200},
        {"ParticleFlower", 250},    {"ParticleMeteor", 150},     {"ParticleSpiral", 500}, {"ParticleExplosion", 700},
        {"ParticleSmoke", 200},     {"ParticleSnow", 700},       {"ParticleRain", 1000},
    };
    for (const PresetCase& preset : presets) {
        const std::string cls = std::string("qf.") + preset.scriptClass;
        // For ParticleFire the expected text is [250,30,true,true]: its own count, the given
        // count, its own class, and two calls making two objects.
        EXPECT_EQ(json("[" + cls + ".create().getTotalParticles(), " + cls
                       + ".createWithTotalParticles(30).getTotalParticles(), " + cls + ".create() instanceof " + cls
                       + ", " + cls + ".create() !== " + cls + ".create()]"),
                  "[" + std::to_string(preset.defaultCount) + ",30,true,true]")
            << preset.scriptClass;
        // Made by new it has no particles until initialised, through its own binding or the
        // prototype chain's.
        eval("var fresh = new " + cls + "();");
        // Array elements are evaluated left to right, so each count shows the effect of the call
        // before it. ParticleFire goes from 0 to 250 after init, and a second initialisation
        // replaces that with 12.
        EXPECT_EQ(json("[fresh.getTotalParticles(), fresh.init(), fresh.getTotalParticles(),"
                       " fresh.initWithTotalParticles(12), fresh.getTotalParticles()]"),
                  "[0,true," + std::to_string(preset.defaultCount) + ",true,12]")
            << preset.scriptClass;
    }
    const std::string fire = printed("qf.ParticleFire.create(5);");
    EXPECT_TRUE(contains(fire, "wrong number of arguments: 1, was expecting 0\n")) << fire;
    const std::string snow = printed("qf.ParticleSnow.createWithTotalParticles('many');");
    EXPECT_TRUE(contains(snow, "js_qf_ParticleSnow_createWithTotalParticles : Error processing arguments\n")) << snow;
    // The error names js_qf_Node_init, so a call with an argument too many travels up the
    // prototype chain and is reported by the node's binding.
    const std::string init = printed("new qf.ParticleFire().init(1);");
    EXPECT_TRUE(contains(init, "[ERROR] Failed to invoke js_qf_Node_init")) << init;
}

TEST_F(ParticleBindingTest, BatchNodeCreationStaticsTakeOneOrTwoArgumentsAndAlwaysMakeANode)
{
    eval("var batch = qf.ParticleBatchNode.create(imagePath);");
    // A missing image or a null texture still yields a node; only its texture is null. Callers
    // therefore cannot detect a failed load by testing the node itself.
    EXPECT_EQ(json("[batch.getTexture().getPixelsWide(), batch !== qf.ParticleBatchNode.create(imagePath, 10),"
                   " qf.ParticleBatchNode.create('missing.png').getTexture(),"
                   " qf.ParticleBatchNode.createWithTexture(null) instanceof qf.ParticleBatchNode]"),
              "[8,true,null,true]");
    // Both refusals say that 2 were expected, although one argument is accepted as well.
    for (const char* call : {"qf.ParticleBatchNode.create()", "qf.ParticleBatchNode.create('a.png', 10, 1)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, ", was expecting 2\n")) << call << ":\n" << text;
    }
    // Children share the atlas in child order.
    eval("var first = qf.ParticleSystem.createWithTotalParticles(10);"
         "var second = qf.ParticleSystem.createWithTotalParticles(20);"
         "batch.addChild(first); batch.addChild(second);");
    // The first emitter's 10 particles take atlas places 0 to 9, so the second starts at 10.
    EXPECT_EQ(json("[first.getBatchNode() === batch, first.getAtlasIndex(), second.getAtlasIndex()]"), "[true,0,10]");
    // Taking out the first child closes the gap: the second moves from 10 to 0, and the removed
    // emitter no longer refers to the batch.
    eval("batch.removeChildAtIndex(0, true);");
    EXPECT_EQ(json("[batch.getChildrenCount(), second.getAtlasIndex(), first.getBatchNode()]"), "[1,0,null]");
    // An atlas index set by script before the atlas's start draws nothing instead of writing there.
    eval("var scene = new qf.Scene(); scene.addChild(batch); qf.Director.getInstance().runWithScene(scene);"
         "second.setEmissionRate(1000); second.setDuration(-1); second.setLife(5); second.resetSystem(); second.setAtlasIndex(-15);");
    // With 20 particles starting at -15, the first 15 places would lie before the atlas. The live
    // particle count checked next proves that the emitter really ran during these frames.
    runFrames(3);
    EXPECT_EQ(json("[second.getAtlasIndex(), second.getParticleCount() > 0]"), "[-15,true]");
}

TEST_F(ParticleBindingTest, BatchNodeIndicesAndAMissingAtlasAreRefused)
{
    // The capacity of 4 makes 3 the last valid particle index, and the single child makes 0 the
    // only valid child index. The calls below try the nearest values outside both ranges.
    eval("var batch = qf.ParticleBatchNode.create(imagePath, 4);"
         "batch.addChild(qf.ParticleSystem.createWithTotalParticles(2));");
    for (const char* call : {"batch.disableParticle(4)", "batch.disableParticle(-1)", "batch.removeChildAtIndex(1, true)",
                             "batch.removeChildAtIndex(-1, false)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, " : Error processing arguments\n")) << call << ":\n" << text;
    }
    // The last valid index passes silently, so the limit is neither too tight nor too loose.
    EXPECT_EQ(printed("batch.disableParticle(3);"), "");
    EXPECT_EQ(json("batch.getChildrenCount()"), "1");
    // Without an atlas (never initialised, or dropped) nothing that goes through it runs.
    eval("var bare = new qf.ParticleBatchNode(); batch.setTextureAtlas(null);");
    // One node never had an atlas and the other lost its own; both must refuse the same calls.
    for (const std::string receiver : {"bare", "batch"}) {
        for (const std::string call : {"getTexture()", "setTexture(null)", "disableParticle(0)",
                                       "insertChild(qf.ParticleSystem.createWithTotalParticles(2), 0)"}) {
            const std::string text = printed(receiver + "." + call + ";");
            EXPECT_TRUE(contains(text, " : Error processing arguments\n")) << receiver << "." << call << ":\n" << text;
        }
    }
    // This node does have an atlas, so the refusal comes from the null child alone.
    const std::string insertNull = printed("qf.ParticleBatchNode.create(imagePath).insertChild(null, 0);");
    EXPECT_TRUE(contains(insertNull, "js_qf_ParticleBatchNode_insertChild : Error processing arguments\n")) << insertNull;
    // The children of a node that lost its atlas can still leave it.
    eval("batch.removeChildAtIndex(0, true); batch.removeAllChildrenWithCleanup(true);");
    // The blend function is not read through the atlas, so even the uninitialised node answers
    // with a value.
    EXPECT_EQ(json("[batch.getChildrenCount(), bare.getBlendFunc()]"), "[0,{\"src\":1,\"dst\":771}]");
    runFrames(1);
}

} // namespace
} // namespace qf::test
