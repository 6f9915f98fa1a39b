// Reading skeleton and atlas JSON: versions, loosely typed values, and bad input that must fail
// with a reason and no data.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/parser/JSONDataParser.h"

namespace {

using namespace dbtest;

// Parses short JSON texts, through the fixture's parser or a HeadlessFactory, and checks either
// the data that comes out or how a bad text is refused. The log handler set before each test
// collects failure lines in logged, so a refusal can be seen as a null result, in getLastError()
// and as a logged line. Tests that loop over cases clear logged each time, or they would count the
// line of the case before. Data from parse() is the test's to give back with returnToPool(), while
// data stored in a factory stays the factory's.
class DragonBonesParser : public ::testing::Test {
protected:
    void SetUp() override
    {
        dragonBones::setLogHandler([this](const std::string& message) { logged.push_back(message); });
    }
    // The handler captures this fixture, so leaving it set would let a later log line write into a
    // destroyed vector.
    void TearDown() override { dragonBones::setLogHandler(nullptr); }

    // Returns null for a refused text. The scale multiplies positions, lengths and mesh vertices
    // as they are read.
    dragonBones::DragonBonesData* parse(const std::string& text, float scale = 1.f)
    {
        return parser.parseDragonBonesData(text.c_str(), scale);
    }

    dragonBones::JSONDataParser parser;
    std::vector<std::string> logged;
};

struct VersionCase {
    const char* keys;
    bool accepted;
};

TEST_F(DragonBonesParser, VersionTable)
{
    const VersionCase cases[] = {
        {R"("version":"4.5")", true},
        {R"("version":"4.0")", true},
        {R"("version":4.5)", true},
        {R"("version":4.0)", false}, // the number 4.0 reads as "4"
        {R"("version":"5.0")", false},
        {R"("version":"5.5","compatibleVersion":"4.5")", true},
        {R"("version":"3.0")", false},
        {R"("version":"2.3")", false},
        {R"("name":"x")", false},
    };
    for (const VersionCase& testCase : cases) {
        SCOPED_TRACE(testCase.keys);
        logged.clear();
        dragonBones::DragonBonesData* data = parse(std::string("{") + testCase.keys + R"(,"armature":[]})");
        EXPECT_EQ(data != nullptr, testCase.accepted);
        if (data != nullptr) {
            data->returnToPool();
        } else {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged.front().find("unsupported data version"), std::string::npos);
        }
    }
}

// The reason only has to occur somewhere in the logged line, so the names and positions around it
// are free to change.
struct BadCase {
    const char* what;
    std::string text;
    const char* reason; // part of the logged line
};

TEST_F(DragonBonesParser, BadInputFailsWithAReason)
{
    // The deep nesting text is valid JSON with an array as its root, so it must be read to the end
    // without exhausting the stack and fail only on that root. Triangle index 3 is one past the
    // three vertices. Weights hold an influence count, then bone and weight pairs: [1,9,1] names
    // bone 9 where there is one bone, [1,1,1] names bone 1 while bonePose covers only bone 0, and
    // [1e9,0,1] claims far more pairs than follow.
    const BadCase cases[] = {
        {"empty text", "", "malformed JSON"},
        {"truncated", R"({"version":"4.5","armature":[)", "malformed JSON"},
        {"root is an array", "[]", "root is not an object"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "root is not an object"},
        {"armature list is an object", R"({"version":"4.5","armature":{}})", "\"armature\" is not an array"},
        {"armature entry is a number", R"({"version":"4.5","armature":[3]})", "not an object"},
        {"armature without name", R"({"version":"4.5","armature":[{"bone":[]}]})", "has no \"name\""},
        {"duplicate armature", R"({"version":"4.5","armature":[{"name":"a"},{"name":"a"}]})", "used twice"},
        {"bone list is a string", skeleton(R"("bone":"b")"), "\"bone\" is not an array"},
        {"duplicate bone", skeleton(R"("bone":[{"name":"b"},{"name":"b"}])"), "used twice"},
        {"unknown parent", skeleton(R"("bone":[{"name":"b","parent":"nobody"}])"), "unknown parent"},
        {"bone cycle", skeleton(R"("bone":[{"name":"a","parent":"b"},{"name":"b","parent":"a"}])"), "own ancestor"},
        {"self parent", skeleton(R"("bone":[{"name":"a","parent":"a"}])"), "own ancestor"},
        {"transform is a number", skeleton(R"("bone":[{"name":"b","transform":5}])"), "not an object"},
        {"slot without parent", skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s"}])"), "has no \"parent\""},
        {"slot on unknown bone", skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"x"}])"), "unknown parent"},
        {"skin names unknown slot", skeleton(R"("skin":[{"slot":[{"name":"s"}]}])"), "unknown slot"},
        {"duplicate skin", skeleton(R"("skin":[{"name":"k"},{"name":"k"}])"), "used twice"},
        {"mesh without uvs", skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[
            {"type":"mesh","name":"m","vertices":[0,0],"triangles":[]}]}]}])"), "no \"uvs\""},
        {"triangle index past the vertices", skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[
            {"type":"mesh","name":"m","vertices":[0,0,1,1,2,2],"uvs":[0,0,1,1,1,0],"triangles":[0,1,3]}]}]}])"), "out of range"},
        {"weights past the bones", skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[
            {"type":"mesh","name":"m","vertices":[0,0],"uvs":[0,0],"triangles":[],"weights":[1,9,1],"bonePose":[0,1,0,0,1,0,0]}]}]}])"), "out of range"},
        {"weights without bonePose", skeleton(R"("bone":[{"name":"b"},{"name":"c"}],"slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[
            {"type":"mesh","name":"m","vertices":[0,0],"uvs":[0,0],"triangles":[],"weights":[1,1,1],"bonePose":[0,1,0,0,1,0,0]}]}]}])"), "without bonePose"},
        {"influence count past the array", skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[
            {"type":"mesh","name":"m","vertices":[0,0],"uvs":[0,0],"triangles":[],"weights":[1e9,0,1],"bonePose":[0,1,0,0,1,0,0]}]}]}])"), "inconsistent"},
        {"two meshes of one name", skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[
            {"type":"mesh","name":"m","vertices":[],"uvs":[],"triangles":[]},{"type":"mesh","name":"m","vertices":[],"uvs":[],"triangles":[]}]}]}])"), "two meshes"},
        {"timeline of unknown bone", skeleton(R"("animation":[{"name":"m","bone":[{"name":"x","frame":[{}]}]}])"), "unknown bone"},
        {"timeline without keyframes", skeleton(R"("bone":[{"name":"b"}],"animation":[{"name":"m","bone":[{"name":"b","frame":[]}]}])"), "no keyframe"},
        {"timeline of unknown slot", skeleton(R"("animation":[{"name":"m","slot":[{"name":"x","frame":[{}]}]}])"), "unknown slot"},
        {"ffd of unknown mesh", skeleton(R"("animation":[{"name":"m","ffd":[{"name":"x","slot":"s","frame":[{}]}]}])"), "unknown mesh"},
        {"duplicate animation", skeleton(R"("animation":[{"name":"m"},{"name":"m"}])"), "used twice"},
        {"unnamed animations twice", skeleton(R"("animation":[{},{"name":""}])"), "used twice"},
    };
    for (const BadCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        logged.clear();
        EXPECT_EQ(parse(testCase.text), nullptr);
        EXPECT_NE(parser.getLastError(), "");
        // One refused text gives one line: the error must not be logged again on its way out of
        // the parser.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged.front().find(testCase.reason), std::string::npos) << logged.front();
    }
}

// Covers a small text with a huge result. Each keyframe, even an empty one, would hold offsets for
// the whole mesh: 60,000 vertices * 2 floats * 4 bytes is 480 kB, and 3,000 keyframes make 1.44 GB
// out of about 0.5 MB of text.
TEST_F(DragonBonesParser, ExpansionBeyondTheBudgetIsRefused)
{
    // A 60 000-vertex mesh deformed by many empty keyframes would expand to gigabytes.
    std::string vertices, uvs;
    for (int i = 0; i < 60000; ++i) {
        vertices += i ? ",0,0" : "0,0";
    }
    uvs = vertices;
    std::string frames;
    for (int i = 0; i < 3000; ++i) {
        frames += i ? ",{}" : "{}";
    }
    // The duration of 5000 leaves room for all 3,000 keyframes at one frame each; keyframes
    // starting past an animation's end are dropped, which would shrink the expansion.
    const std::string text = skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[
        {"type":"mesh","name":"m","vertices":[)" + vertices + R"(],"uvs":[)" + uvs + R"(],"triangles":[]}]}]}],
        "animation":[{"name":"a","duration":5000,"ffd":[{"name":"m","slot":"s","frame":[)" + frames + "]}]}]");
    EXPECT_EQ(parse(text), nullptr);
    EXPECT_NE(parser.getLastError().find("expands beyond"), std::string::npos);
}

// Values of the wrong JSON type are converted, not refused. Text is read as a number, true counts
// as 1, and null, "NaN" or text that is no number gives 0. For a flag, 0, "0" and "false" mean
// false, while "yes" means true. An unknown blend mode falls back to None.
TEST_F(DragonBonesParser, LooselyTypedValues)
{
    dragonBones::DragonBonesData* data = parse(skeleton(R"("bone":[
        {"name":"s","length":"12.5","inheritScale":0,"inheritRotation":"false","transform":{"x":"3","y":true,"skX":null,"skY":"NaN","scX":"abc"}},
        {"name":"t","inheritScale":"0","inheritRotation":"yes","transform":{"x":""}}],
        "slot":[{"name":"k","parent":"s","displayIndex":"2","blendMode":"ADD"},{"name":"l","parent":"t","blendMode":"mystery","z":-1}],
        "skin":[{}],"animation":[{"duration":0,"playTimes":"3","fadeInTime":"0.5"}])",
                                                        12.0));
    ASSERT_NE(data, nullptr) << parser.getLastError();
    dragonBones::ArmatureData* armature = data->getArmature("a");
    ASSERT_NE(armature, nullptr);
    const dragonBones::BoneData* s = armature->getBone("s");
    EXPECT_FLOAT_EQ(s->length, 12.5f);
    EXPECT_FALSE(s->inheritScale);
    EXPECT_FALSE(s->inheritRotation);
    EXPECT_FLOAT_EQ(s->transform.x, 3);
    EXPECT_FLOAT_EQ(s->transform.y, 1);
    EXPECT_FLOAT_EQ(s->transform.skewX, 0);
    EXPECT_FLOAT_EQ(s->transform.skewY, 0);
    EXPECT_FLOAT_EQ(s->transform.scaleX, 0); // not a number → 0, not the default
    const dragonBones::BoneData* t = armature->getBone("t");
    EXPECT_FALSE(t->inheritScale);
    EXPECT_TRUE(t->inheritRotation);
    EXPECT_FLOAT_EQ(t->transform.x, 0);
    // The index is kept as 2 although the skin gives this slot no displays.
    EXPECT_EQ(armature->getSlot("k")->displayIndex, 2);
    EXPECT_EQ(armature->getSlot("k")->blendMode, dragonBones::BlendMode::Add);
    EXPECT_EQ(armature->getSlot("l")->blendMode, dragonBones::BlendMode::None);
    EXPECT_EQ(armature->getSortedSlots().front()->name, "l"); // z −1 first
    const dragonBones::AnimationData* animation = armature->getDefaultAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->name, "__default");
    // A duration of 0 is raised to one frame, so the length in seconds checked below is 1 / 12 at
    // 12 frames a second, not 0.
    EXPECT_EQ(animation->frameCount, 1u);
    EXPECT_EQ(animation->playTimes, 3u);
    EXPECT_FLOAT_EQ(animation->fadeInTime, 0.5f);
    EXPECT_FLOAT_EQ(animation->duration, 1.f / 12);
    EXPECT_EQ(armature->getSkin("")->name, "__default");
    data->returnToPool();
}

// Halving applies to whatever is measured in length units: the bone's 10 becomes 5, its (4, -2)
// becomes (2, -1), the display's 6 becomes 3 and the vertex (2, 4) becomes (1, 2). Scale factors,
// angles and uvs have no such unit and must come through unchanged.
TEST_F(DragonBonesParser, DataScaleAppliesToPositionsLengthsAndVertices)
{
    dragonBones::DragonBonesData* data = parse(skeleton(R"("bone":[{"name":"b","length":10,"transform":{"x":4,"y":-2,"skX":90,"skY":90,"scX":3}}],
        "slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[
            {"type":"mesh","name":"m","transform":{"x":6},"vertices":[2,4],"uvs":[0.5,0.5],"triangles":[]}]}]}])"),
                                               0.5f);
    ASSERT_NE(data, nullptr);
    const dragonBones::ArmatureData& armature = *data->getArmature("a");
    const dragonBones::BoneData& bone = *armature.getBone("b");
    EXPECT_FLOAT_EQ(bone.length, 5);
    EXPECT_FLOAT_EQ(bone.transform.x, 2);
    EXPECT_FLOAT_EQ(bone.transform.y, -1);
    EXPECT_FLOAT_EQ(bone.transform.scaleX, 3);
    // Angles are degrees in the file and radians in the data.
    EXPECT_NEAR(bone.transform.skewY, 3.14159265f / 2, 1e-6);
    const dragonBones::DisplayData& display = *armature.getDefaultSkin()->getSlot("s")->displays.front();
    EXPECT_FLOAT_EQ(display.transform.x, 3);
    EXPECT_EQ(display.mesh->vertices, (std::vector<float>{1, 2}));
    EXPECT_EQ(display.mesh->uvs, (std::vector<float>{0.5f, 0.5f}));
    data->returnToPool();
}

// Checks two steps of reading an animation: where keyframes land when their durations are added
// up, and how events and actions on bone and slot keyframes are gathered into the animation's own
// frame list.
TEST_F(DragonBonesParser, KeyframePlacementAndEventMerging)
{
    dragonBones::DragonBonesData* data = parse(skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],"skin":[{}],
      "animation":[{"name":"m","duration":10,
        "bone":[{"name":"b","frame":[{"duration":3,"event":"x","sound":"y"},{"duration":0},{"duration":4,"action":"go"},{"duration":5},{"duration":1}]}],
        "slot":[{"name":"s","frame":[{"duration":7},{"duration":3,"action":"hit"}]}]}])"));
    ASSERT_NE(data, nullptr) << parser.getLastError();
    const dragonBones::AnimationData& animation = *data->getArmature("a")->getAnimation("m");
    // Bone keyframes start at 0, 3, 4 (a zero duration still takes a slot), 8; the one at 13 is dropped.
    const auto& boneFrames = animation.getBoneTimeline("b")->frames;
    ASSERT_EQ(boneFrames.size(), 4u);
    const unsigned starts[] = {0, 3, 4, 8};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(boneFrames[i]->startFrame, starts[i]);
    }
    // This keyframe starts at 8 and asks for 5 frames, but the animation ends at 10. The 2 frames
    // left are 0.2 s at 10 frames a second.
    EXPECT_FLOAT_EQ(boneFrames.back()->duration, 0.2f); // shrunk to the animation's end
    // The keyframes form a ring, so the last one leads back to the first when the animation loops.
    EXPECT_EQ(boneFrames.back()->next, boneFrames.front());
    // Main list made from the items: frames 0 and 10 first, then 4 and 7 inserted.
    ASSERT_EQ(animation.frames.size(), 4u);
    EXPECT_EQ(animation.frames[0]->startFrame, 0u);
    ASSERT_EQ(animation.frames[0]->events.size(), 2u);
    // The sound is placed ahead of the event, although the JSON lists the event first.
    EXPECT_EQ(animation.frames[0]->events[0]->type, dragonBones::EventType::Sound);
    EXPECT_EQ(animation.frames[0]->events[1]->name, "x");
    // The action is on the third bone keyframe, which starts at 4 because the one of zero duration
    // took frame 3.
    EXPECT_EQ(animation.frames[1]->startFrame, 4u);
    ASSERT_EQ(animation.frames[1]->actions.size(), 1u);
    EXPECT_EQ(animation.frames[1]->actions[0]->animationName, "go");
    // A gathered action keeps the bone or slot of its timeline, since the main list itself does
    // not tell where it came from.
    EXPECT_NE(animation.frames[1]->actions[0]->bone, nullptr);
    EXPECT_EQ(animation.frames[2]->startFrame, 7u);
    EXPECT_NE(animation.frames[2]->actions[0]->slot, nullptr);
    EXPECT_EQ(animation.frames[3]->startFrame, 10u);
    data->returnToPool();
}

// A region name used twice, a region without a name and a cut-off text are each refused. The name
// "A" must still be unknown after them: a refused atlas is not registered, and the good one can
// take the name.
TEST_F(DragonBonesParser, AtlasRegionsAndErrors)
{
    dragonBones::HeadlessFactory factory;
    EXPECT_EQ(factory.parseTextureAtlasData(R"({"name":"A","SubTexture":[{"name":"x"},{"name":"x"}]})", nullptr), nullptr);
    EXPECT_EQ(factory.parseTextureAtlasData(R"({"name":"A","SubTexture":[{"x":1}]})", nullptr), nullptr);
    EXPECT_EQ(factory.parseTextureAtlasData("{", nullptr), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("A"), nullptr);
    dragonBones::TextureAtlasData* atlas = factory.parseTextureAtlasData(
        R"({"name":"A","imagePath":"a.png","scale":0,"SubTexture":[{"name":"p/q","x":1,"y":2,"width":3,"height":4,"frameWidth":5,"frameHeight":0}]})",
        nullptr);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->imagePath, "a.png");
    EXPECT_FLOAT_EQ(atlas->scale, 1); // 0 means the atlas's own scale, 1
    const dragonBones::TextureData* texture = atlas->getTexture("p/q");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->frame, nullptr); // a frame needs both sizes
    EXPECT_EQ(texture->parent, atlas);
    EXPECT_EQ(factory.getTextureAtlasData("A")->size(), 1u);
}

// Follows who owns parsed data: the factory holds what it stores under a name until that name is
// removed, while data read under a name already taken is left to the caller.
TEST_F(DragonBonesParser, FactoryStoresAndBuildsByName)
{
    dragonBones::HeadlessFactory factory;
    const std::string text = R"({"name":"Own","version":"4.5","armature":[{"name":"a","skin":[{}]},{"name":"noskin"}]})";
    dragonBones::DragonBonesData* first = factory.parseDragonBonesData(text.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(factory.getDragonBonesData("Own"), first);
    dragonBones::DragonBonesData* second = factory.parseDragonBonesData(text.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(factory.getDragonBonesData("Own"), first); // the first keeps the name
    EXPECT_EQ(first->getArmatureNames(), (std::vector<std::string>{"a", "noskin"}));
    // The second is the caller's.
    second->removeHold();
    // Reads the object after its release, which works because the pool keeps it. With a pool size
    // of 0 it would be deleted and this pointer would dangle.
    EXPECT_TRUE(second->isInPool());

    dragonBones::Armature* armature = factory.buildArmature("a");
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->getName(), "a");
    armature->dispose();
    // Building gives null for three different reasons: this armature has no skin, the next name is
    // in no loaded data, and the last call looks for a known armature in data that was not loaded.
    EXPECT_EQ(factory.buildArmature("noskin"), nullptr);
    EXPECT_EQ(factory.buildArmature("missing"), nullptr);
    EXPECT_EQ(factory.buildArmature("a", "Other"), nullptr);
    // Drops the factory's hold. The armature built from this data was disposed of above, so
    // nothing else keeps the data out of the pool.
    factory.removeDragonBonesData("Own");
    EXPECT_EQ(factory.getDragonBonesData("Own"), nullptr);
    EXPECT_TRUE(first->isInPool());
}

} // namespace
