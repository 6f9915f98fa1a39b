// Skeleton readers: the binary and JSON forms of one skeleton give the same data and pose, the
// format's binary example decodes, the loader scale applies to lengths only, and malformed,
// truncated or lying input fails cleanly with a reason.
#include "SpineTestSupport.h"

using spine_test::BinaryWriter;
using spine_test::Loaded;

namespace {

// One rig that touches most parts of the format: a two-bone IK, a transform constraint, a weighted
// mesh, a region, and an animation with slot, bone, constraint, deform, draw order and event keys.
// rigBinary() spells out the same rig by hand, so a change to a value here needs the same change
// there. Binary data refers to things by position: bones are root 0, hip 1, arm 2, hand 3, target
// 4, tail 5, and slots are body 0, hand 1.
const char* const rigJson = R"({
  "skeleton": { "hash": "h", "spine": "3.5.51", "width": 10, "height": 20 },
  "bones": [ { "name": "root" },
    { "name": "hip", "parent": "root", "x": 10, "y": 20, "rotation": 15, "scaleX": 1.2 },
    { "name": "arm", "parent": "hip", "x": 30, "length": 40, "rotation": 30, "shearX": 5, "transform": "noScale" },
    { "name": "hand", "parent": "arm", "x": 40, "length": 20 },
    { "name": "target", "parent": "root", "x": 60, "y": 70 },
    { "name": "tail", "parent": "root", "x": -20 } ],
  "slots": [ { "name": "body", "bone": "hip", "color": "ff8040c0", "attachment": "m", "blend": "additive" },
             { "name": "hand", "bone": "hand", "attachment": "h" } ],
  "ik": [ { "name": "reach", "bones": [ "arm", "hand" ], "target": "target", "bendPositive": false, "mix": 0.75 } ],
  "transform": [ { "name": "follow", "order": 1, "bones": [ "tail" ], "target": "hip", "rotateMix": 0.5,
                   "translateMix": 0.25, "scaleMix": 0, "shearMix": 0, "x": 3 } ],
  "skins": { "default": {
    "body": { "m": { "type": "mesh", "uvs": [0,0, 1,0, 0,1], "triangles": [0, 1, 2], "hull": 3,
                     "vertices": [1, 1,0,0,1,  2, 1,5,0,0.5, 2,5,5,0.5,  1, 2,10,10,1] } },
    "hand": { "h": { "x": 2, "y": 3, "rotation": 45, "width": 10, "height": 10 } } } },
  "events": { "step": { "int": 3, "float": 0.25, "string": "s" } },
  "animations": { "walk": {
    "slots": { "body": { "color": [ { "time": 0, "color": "ff000080" }, { "time": 1, "color": "0000ffff" } ] } },
    "bones": {
      "hip": { "rotate": [ { "time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1] }, { "time": 1, "angle": 90 } ] },
      "arm": { "translate": [ { "time": 0, "x": 0, "y": 0, "curve": "stepped" }, { "time": 1, "x": 20, "y": 10 } ] },
      "hand": { "scale": [ { "time": 0, "x": 1, "y": 1 }, { "time": 1, "x": 2, "y": 0.5 } ] } },
    "ik": { "reach": [ { "time": 0, "mix": 1, "bendPositive": true }, { "time": 1, "mix": 0.5, "bendPositive": false } ] },
    "transform": { "follow": [ { "time": 0 }, { "time": 1, "rotateMix": 0.5, "translateMix": 0.25, "scaleMix": 0, "shearMix": 0 } ] },
    "deform": { "default": { "body": { "m": [ { "time": 0 }, { "time": 1, "offset": 2, "vertices": [4, -4] } ] } } },
    "drawOrder": [ { "time": 0.5, "offsets": [ { "slot": "hand", "offset": -1 } ] } ],
    "events": [ { "time": 0.5, "name": "step", "int": 7 } ]
  } } })";

// Writes rigJson's skeleton field by field in the order the binary reader consumes it. The stream
// has no field names or markers, so one extra, missing or reordered value shifts the meaning of
// what follows. The false that ends the header says there is no nonessential data, which is why no
// bone colours or mesh edges are written below.
std::vector<uint8_t> rigBinary() {
    BinaryWriter w;
    w.string("h").string("3.5.51").f32(10).f32(20).boolean(false);
    w.varint(6);
    // Bones go parent first, since a parent is an index into the bones already written. The root
    // passes -1 and gets no parent field at all, not a zero.
    auto bone = [&](const char* name, int parent, float rotation, float x, float y, float scaleX, float scaleY,
                    float shearX, float shearY, float length, int mode) {
        w.string(name);
        if (parent >= 0) w.varint(parent);
        w.f32(rotation).f32(x).f32(y).f32(scaleX).f32(scaleY).f32(shearX).f32(shearY).f32(length).varint(mode);
    };
    bone("root", -1, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    bone("hip", 0, 15, 10, 20, 1.2f, 1, 0, 0, 0, 0);
    // Mode 3 is the "noScale" of the JSON form; the pose test checks it as
    // SP_TRANSFORMMODE_NOSCALE.
    bone("arm", 1, 30, 30, 0, 1, 1, 5, 0, 40, 3);
    bone("hand", 2, 0, 40, 0, 1, 1, 0, 0, 20, 0);
    bone("target", 0, 0, 60, 70, 1, 1, 0, 0, 0, 0);
    bone("tail", 0, 0, -20, 0, 1, 1, 0, 0, 0, 0);
    w.varint(2);
    w.string("body").varint(1).color(0xff8040c0).string("m").varint(1);
    w.string("hand").varint(3).color(0xffffffff).string("h").varint(0);
    // After the name come order 0, two bones (2 and 3), target 4 and the mix. The last byte is the
    // bend direction as a signed byte: 0xFF is -1, the JSON form's "bendPositive": false.
    w.varint(1).string("reach").varint(0).varint(2).varint(2).varint(3).varint(4).f32(0.75f).byte(0xFF);
    w.varint(1).string("follow").varint(1).varint(1).varint(5).varint(1);
    // Six offsets (rotation, x, y, scale x, scale y, shear y) and then four mixes (rotate,
    // translate, scale, shear). The 3 is the "x" of the JSON form; 0.5 and 0.25 are its rotate and
    // translate mixes.
    w.f32(0).f32(3).f32(0).f32(0).f32(0).f32(0).f32(0.5f).f32(0.25f).f32(0).f32(0);
    w.varint(0);  // path constraints
    // default skin: 2 slot entries
    w.varint(2);
    // Slot 0 holds one attachment with the key "m". The first null string leaves its name to
    // default to that key and the second does the same for the path. Type byte 2 is a mesh, and
    // the closing 3 is its vertex count, which sets how many UV pairs and vertices are read.
    w.varint(0).varint(1).string("m").string(nullptr).byte(2).string(nullptr).color(0xffffffff).varint(3);
    for (float uv : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f}) w.f32(uv);
    w.varint(3).int16(0).int16(1).int16(2);
    // True marks the vertices as weighted: each starts with its influence count, then has bone
    // index, x, y and weight per influence. The middle vertex has two, half on bone 1 and half on
    // bone 2, so the mesh has four influences in all.
    w.boolean(true);
    w.varint(1).varint(1).f32(0).f32(0).f32(1);
    w.varint(2).varint(1).f32(5).f32(0).f32(0.5f).varint(2).f32(5).f32(5).f32(0.5f);
    w.varint(1).varint(2).f32(10).f32(10).f32(1);
    w.varint(3);  // hull
    w.varint(1).varint(1).string("h").string(nullptr).byte(0).string(nullptr);
    // A region stores its rotation first, then x, y, the two scales, width and height.
    w.f32(45).f32(2).f32(3).f32(1).f32(1).f32(10).f32(10).color(0xffffffff);
    w.varint(0);  // further skins
    // The event's integer is signed, so it is written with the zigzag form (the false argument),
    // unlike counts and indices.
    w.varint(1).string("step").varint(3, false).f32(0.25f).string("s");
    w.varint(1).string("walk");
    // A timeline is a type byte, a key count and the keys. A curve byte follows each key but the
    // last, because a curve describes the way to the next key; here 0 means linear.
    w.varint(1).varint(0).varint(1).byte(1).varint(2).f32(0).color(0xff000080).byte(0).f32(1).color(0x0000ffff);
    w.varint(3);
    // Curve byte 2 is a Bezier curve and is followed by its four control values. The two other
    // bone timelines show the remaining kinds: 1 is stepped and 0 is linear, and neither has
    // values after it.
    w.varint(1).varint(1).byte(0).varint(2).f32(0).f32(0).byte(2).f32(0.25f).f32(0).f32(0.75f).f32(1).f32(1).f32(90);
    w.varint(2).varint(1).byte(1).varint(2).f32(0).f32(0).f32(0).byte(1).f32(1).f32(20).f32(10);
    w.varint(3).varint(1).byte(2).varint(2).f32(0).f32(1).f32(1).byte(0).f32(1).f32(2).f32(0.5f);
    w.varint(1).varint(0).varint(2).f32(0).f32(1).byte(1).byte(0).f32(1).f32(0.5f).byte(0xFF);
    w.varint(1).varint(0).varint(2).f32(0).f32(1).f32(1).f32(1).f32(1).byte(0).f32(1).f32(0.5f).f32(0.25f).f32(0).f32(0);
    w.varint(0);  // path timelines
    w.varint(1).varint(0).varint(1).varint(0).varint(1).string("m").varint(2);
    // A deform key gives the number of changed floats, then the first index, then the values. The
    // key at time 0 has a count of 0, so no index follows and it stands for the undeformed mesh.
    // The key at time 1 changes two floats from index 2 on, to 4 and -4.
    w.f32(0).varint(0).byte(0).f32(1).varint(2).varint(2).f32(4).f32(-4);
    // Slot 1 moves by -1, so the hand is drawn before the body from 0.5 on. The negative offset is
    // written as a plain varint, which takes five bytes.
    w.varint(1).f32(0.5f).varint(1).varint(1).varint(-1);
    // The key carries its own integer, 7, in place of the event's 3. The closing false says it has
    // no string of its own, so the event's "s" applies.
    w.varint(1).f32(0.5f).varint(0).varint(7, false).f32(0.25f).boolean(false);
    return w.bytes;
}

// Compares two skeletons that have already been posed at the same time: world transforms of the
// bones, then slot colour, deform and draw order, then the skinned mesh. The counts come from a,
// so b must have at least as many bones and slots. EXPECT_FLOAT_EQ allows a difference of a few
// units in the last place.
void expectSamePose(const Loaded& a, const Loaded& b) {
    for (int i = 0; i < a.skeleton->bonesCount; ++i) {
        const spBone* x = a.skeleton->bones[i];
        const spBone* y = b.skeleton->bones[i];
        SCOPED_TRACE(x->data->name);
        EXPECT_FLOAT_EQ(x->a, y->a);
        EXPECT_FLOAT_EQ(x->b, y->b);
        EXPECT_FLOAT_EQ(x->c, y->c);
        EXPECT_FLOAT_EQ(x->d, y->d);
        EXPECT_FLOAT_EQ(x->worldX, y->worldX);
        EXPECT_FLOAT_EQ(x->worldY, y->worldY);
    }
    for (int i = 0; i < a.skeleton->slotsCount; ++i) {
        const spSlot* x = a.skeleton->slots[i];
        const spSlot* y = b.skeleton->slots[i];
        EXPECT_FLOAT_EQ(x->r, y->r);
        EXPECT_FLOAT_EQ(x->a, y->a);
        EXPECT_EQ(x->attachmentVerticesCount, y->attachmentVerticesCount);
        for (int v = 0; v < x->attachmentVerticesCount; ++v)
            EXPECT_FLOAT_EQ(x->attachmentVertices[v], y->attachmentVertices[v]);
        EXPECT_EQ(a.skeleton->drawOrder[i]->data->index, b.skeleton->drawOrder[i]->data->index);
    }
    // Six floats are enough only because the rig's body mesh has three vertices, each giving an x
    // and a y. A larger mesh in the rig needs larger arrays here.
    float worldA[6], worldB[6];
    spSlot* bodyA = a.slot("body");
    spSlot* bodyB = b.slot("body");
    // The cast relies on the body slot showing the mesh "m", which is a vertex attachment; a
    // region in that slot would be read as the wrong struct.
    spVertexAttachment_computeWorldVertices(reinterpret_cast<spVertexAttachment*>(bodyA->attachment), bodyA, worldA);
    spVertexAttachment_computeWorldVertices(reinterpret_cast<spVertexAttachment*>(bodyB->attachment), bodyB, worldB);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(worldA[i], worldB[i]);
}

TEST(ReaderTest, JsonAndBinaryOfOneSkeletonGiveTheSamePose) {
    Loaded json(rigJson);
    Loaded binary(rigBinary());
    ASSERT_NE(json.skeleton, nullptr) << json.error;
    ASSERT_NE(binary.skeleton, nullptr) << binary.error;
    EXPECT_STREQ(binary.data->version, "3.5.51");
    EXPECT_STREQ(binary.data->hash, "h");
    EXPECT_EQ(binary.data->bonesCount, json.data->bonesCount);
    EXPECT_EQ(binary.data->slots[0]->blendMode, SP_BLEND_MODE_ADDITIVE);
    EXPECT_EQ(binary.data->bones[2]->transformMode, SP_TRANSFORMMODE_NOSCALE);
    EXPECT_EQ(binary.data->ikConstraints[0]->bendDirection, -1);
    EXPECT_EQ(binary.animation("walk")->timelinesCount, json.animation("walk")->timelinesCount);
    EXPECT_FLOAT_EQ(binary.animation("walk")->duration, 1);
    // Timelines are compared position by position, so both readers must also build them in the
    // same order, not merely create the same set.
    for (int i = 0; i < json.animation("walk")->timelinesCount; ++i)
        EXPECT_EQ(binary.animation("walk")->timelines[i]->type, json.animation("walk")->timelines[i]->type) << i;
    // The times cover the first keys, the middle of the curves, the exact moment of the draw order
    // key at 0.5, a point after it, and 1.2, which is past the last key at 1.
    for (float time : {0.0f, 0.3f, 0.5f, 0.8f, 1.2f}) {
        SCOPED_TRACE("time " + std::to_string(time));
        for (Loaded* loaded : {&json, &binary}) {
            // Resetting first makes each time stand alone; a draw order or deform left from the
            // previous time could otherwise hide or cause a difference. World transforms are
            // computed last because they depend on the local values that apply sets.
            spSkeleton_setToSetupPose(loaded->skeleton);
            loaded->apply("walk", time);
            spSkeleton_updateWorldTransform(loaded->skeleton);
        }
        expectSamePose(json, binary);
    }
    spEvent* events[4];
    int count = 0;
    // Applies the span from time 0 to 1 without looping, so the event key at 0.5 fires once. The
    // values checked below show the key's 7 overriding the event's 3, and the string coming from
    // the event itself.
    spAnimation_apply(binary.animation("walk"), binary.skeleton, 0, 1, 0, events, &count, 1, 1, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(events[0]->intValue, 7);
    EXPECT_FLOAT_EQ(events[0]->floatValue, 0.25f);
    EXPECT_STREQ(events[0]->stringValue, "s");
}

// Turns the hex text into bytes. Spaces are skipped only between pairs, so each group must have an
// even number of digits; an odd group would make a pair take in the space and shift the rest.
std::vector<uint8_t> exampleBinary() {
    const char* hex =
        "04616263 07332E352E3531 42C80000 43480000 00 02 05726F6F74 00000000 00000000 00000000 3F800000 3F800000 "
        "00000000 00000000 00000000 00 0461726D 00 42B40000 41200000 00000000 3F800000 3F800000 00000000 00000000 "
        "42480000 00 01 0568616E64 01 FFFFFFFF 0568616E64 00 000000 01 0001 0568616E64 00 00 00 00000000 00000000 "
        "00000000 3F800000 3F800000 42000000 42000000 FFFFFFFF 00 01 04686974 0A 3F000000 01 01 0577617665 00 01 01 01 "
        "0002 00000000 00000000 02 3E800000 00000000 3F400000 3F800000 3F800000 42340000 0000000000 01 3F000000 00 0A "
        "3F000000 00";
    std::vector<uint8_t> bytes;
    for (const char* c = hex; *c;) {
        if (*c == ' ') {
            ++c;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(c, 2), nullptr, 16)));
        c += 2;
    }
    return bytes;
}

TEST(ReaderTest, TheFormatsBinaryExampleMatchesItsJsonForm) {
    std::vector<uint8_t> bytes = exampleBinary();
    // Checks the length first, so a byte dropped from or added to the hex text shows up here and
    // not as a puzzling reader error.
    ASSERT_EQ(bytes.size(), 234u);
    Loaded binary(bytes);
    ASSERT_NE(binary.skeleton, nullptr) << binary.error;
    Loaded json(R"({
      "skeleton": { "hash": "abc", "spine": "3.5.51", "width": 100, "height": 200 },
      "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "length": 50, "x": 10, "rotation": 90 } ],
      "slots": [ { "name": "hand", "bone": "arm", "attachment": "hand" } ],
      "skins": { "default": { "hand": { "hand": { "width": 32, "height": 32 } } } },
      "events": { "hit": { "int": 5, "float": 0.5 } },
      "animations": { "wave": {
          "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1] }, { "time": 1, "angle": 45 } ] } },
          "events": [ { "time": 0.5, "name": "hit" } ] } } })");
    ASSERT_NE(json.skeleton, nullptr) << json.error;
    EXPECT_STREQ(binary.data->hash, "abc");
    EXPECT_FLOAT_EQ(binary.data->width, 100);
    EXPECT_FLOAT_EQ(binary.data->height, 200);
    EXPECT_EQ(binary.data->events[0]->intValue, 5);
    EXPECT_STREQ(binary.data->events[0]->stringValue, "");
    auto* region = reinterpret_cast<spRegionAttachment*>(binary.slot("hand")->attachment);
    ASSERT_NE(region, nullptr);
    EXPECT_FLOAT_EQ(region->width, 32);
    // The JSON form gives this region no path, and the attachment's own name is expected in its
    // place.
    EXPECT_STREQ(region->path, "hand");
    // Neither skeleton is reset between times. Both go through the same sequence, so whatever
    // carries over carries over in both.
    for (float time : {0.0f, 0.25f, 0.5f, 1.0f}) {
        binary.apply("wave", time);
        json.apply("wave", time);
        spSkeleton_updateWorldTransform(binary.skeleton);
        spSkeleton_updateWorldTransform(json.skeleton);
        EXPECT_FLOAT_EQ(binary.bone("arm")->rotation, json.bone("arm")->rotation) << time;
        EXPECT_FLOAT_EQ(binary.bone("arm")->a, json.bone("arm")->a) << time;
    }
}

TEST(ReaderTest, VarintsAndColoursDecodeAsDocumented) {
    // Plain varints store seven bits per byte, lowest first, with the high bit set when more
    // follow. 300 is 2 * 128 + 44, giving 0x2C with the high bit (0xAC) and then 0x02. A negative
    // number is written as its 32-bit pattern and needs five bytes, the last holding the top four
    // bits.
    struct Case {
        std::vector<uint8_t> bytes;
        int value;
    } cases[] = {{{0x00}, 0}, {{0x01}, 1}, {{0x3F}, 63}, {{0x80, 0x01}, 128}, {{0xAC, 0x02}, 300},
                 {{0x80, 0x80, 0x01}, 16384}, {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, -1}, {{0xF7, 0xFF, 0xFF, 0xFF, 0x0F}, -9}};
    BinaryWriter w;
    // The signed form interleaves the signs: n becomes 2n, and a negative n becomes -2n - 1. So -1
    // gives 1, 63 gives 0x7E and -64 gives 0x7F, each in one byte, while 64 gives 128 and spills
    // into a second. That is why seven values make eight bytes.
    for (int value : {0, 1, -1, -2, 63, -64, 64}) w.varint(value, false);
    const std::vector<uint8_t> zigzag = {0x00, 0x02, 0x01, 0x03, 0x7E, 0x7F, 0x80, 0x01};
    EXPECT_EQ(w.bytes, zigzag);
    for (const Case& c : cases) {
        // This checks the bytes that BinaryWriter produces, which the other tests depend on; the
        // reader's side is exercised wherever those bytes are loaded.
        BinaryWriter plus;
        plus.varint(c.value);
        EXPECT_EQ(plus.bytes, c.bytes) << c.value;
    }
    Loaded colour(rigBinary());
    ASSERT_NE(colour.data, nullptr) << colour.error;
    // The body's colour is ff8040c0, read as red, green, blue, alpha. Green 0x80 and alpha 0xc0
    // together pin down the channel order, since reading alpha first would give 0xff.
    EXPECT_FLOAT_EQ(colour.data->slots[0]->g, 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(colour.data->slots[0]->a, 0xc0 / 255.0f);
}

TEST(ReaderTest, LoaderScaleMultipliesLengthsOnly) {
    // The null is the atlas text, so no atlas is involved, and the 2 is the scale. Both readers
    // get the same checks below.
    Loaded scaled(rigJson, nullptr, 2);
    Loaded scaledBinary(rigBinary(), 2);
    ASSERT_NE(scaled.data, nullptr) << scaled.error;
    ASSERT_NE(scaledBinary.data, nullptr) << scaledBinary.error;
    for (Loaded* loaded : {&scaled, &scaledBinary}) {
        const spSkeletonData* data = loaded->data;
        // Positions, lengths and offsets double (10 to 20, 40 to 80, 3 to 6), while angles and
        // scale factors keep the values in the file.
        EXPECT_FLOAT_EQ(data->bones[1]->x, 20);
        EXPECT_FLOAT_EQ(data->bones[1]->rotation, 15);
        EXPECT_FLOAT_EQ(data->bones[1]->scaleX, 1.2f);
        EXPECT_FLOAT_EQ(data->bones[2]->length, 80);
        EXPECT_FLOAT_EQ(data->transformConstraints[0]->offsetX, 6);
        auto* region = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(data->defaultSkin, 1, "h"));
        EXPECT_FLOAT_EQ(region->width, 20);
        EXPECT_FLOAT_EQ(region->rotation, 45);
        auto* mesh = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(data->defaultSkin, 0, "m"));
        // Weighted vertices are kept as x, y, weight per influence, without the bone indices. The
        // first vertex fills floats 0 to 2, so float 3 is the 5 of the next influence, doubled.
        EXPECT_FLOAT_EQ(mesh->super.vertices[3], 10);  // x of the second influence
        EXPECT_FLOAT_EQ(mesh->super.vertices[5], 0.5f);  // its weight
        loaded->apply("walk", 1);
        // The setup x of 30 becomes 60, and the translate key at time 1 adds its 20 as 40, since
        // translate keys are relative to the setup pose. Both parts have to be scaled.
        EXPECT_FLOAT_EQ(loaded->bone("arm")->x, 60 + 40);
        // The key's values start at float 2, so this is its 4, doubled. The deform index itself is
        // not scaled.
        EXPECT_FLOAT_EQ(loaded->slot("body")->attachmentVertices[2], 8);
    }
}

TEST(ReaderTest, MalformedJsonSkeletonsFailWithAReason) {
    // Two bones and one slot, written as bare members without braces. A case adds the braces and
    // its own faulty part, so what surrounds the fault is valid and the fault is what gets
    // reported.
    const std::string base = R"("bones": [ { "name": "root" }, { "name": "b", "parent": "root" } ],
      "slots": [ { "name": "s", "bone": "b" } ])";
    // The name only labels a failing case. Some cases depend on counts. A mesh is weighted when
    // its vertices are not two numbers per UV pair, so one UV pair with [1, 7, 0, 0, 1] means one
    // influence on bone 7, where only bones 0 and 1 exist. A deform at offset 1 with two values
    // needs three floats, but a one-vertex mesh has two. A draw order offset of 5 cannot fit in a
    // list of one slot.
    struct Case {
        const char* name;
        std::string json;
    } cases[] = {
        {"not JSON", "{ \"bones\": [ "},
        {"not an object", "[]"},
        {"other version", R"({ "skeleton": { "spine": "3.6.53" }, )" + base + "}"},
        {"old version", R"({ "skeleton": { "spine": "2.1.27" }, )" + base + "}"},
        {"unknown parent", R"({ "bones": [ { "name": "root" }, { "name": "b", "parent": "x" } ] })"},
        {"parent after child", R"({ "bones": [ { "name": "root" }, { "name": "a", "parent": "b" }, { "name": "b", "parent": "a" } ] })"},
        {"duplicate bone", R"({ "bones": [ { "name": "root" }, { "name": "root" } ] })"},
        {"bone without name", R"({ "bones": [ { "x": 1 } ] })"},
        {"wrong type", R"({ "bones": [ { "name": "root", "x": "far" } ] })"},
        {"unknown transform", R"({ "bones": [ { "name": "root", "transform": "sideways" } ] })"},
        {"bad colour", R"({ "bones": [ { "name": "root" } ], "slots": [ { "name": "s", "bone": "root", "color": "red" } ] })"},
        {"slot unknown bone", R"({ "bones": [ { "name": "root" } ], "slots": [ { "name": "s", "bone": "x" } ] })"},
        {"skin unknown slot", "{" + base + R"(, "skins": { "default": { "x": { "a": { "width": 1, "height": 1 } } } } })"},
        {"ik on the root", "{" + base + R"(, "ik": [ { "name": "i", "bones": [ "root" ], "target": "b" } ] })"},
        {"ik unrelated bones", R"({ "bones": [ { "name": "root" }, { "name": "a", "parent": "root" }, { "name": "b", "parent": "root" } ],
           "ik": [ { "name": "i", "bones": [ "a", "b" ], "target": "root" } ] })"},
        {"ik three bones", R"({ "bones": [ { "name": "root" }, { "name": "a", "parent": "root" }, { "name": "b", "parent": "a" },
           { "name": "c", "parent": "b" } ], "ik": [ { "name": "i", "bones": [ "a", "b", "c" ], "target": "root" } ] })"},
        {"path unknown slot", "{" + base + R"(, "path": [ { "name": "p", "bones": [ "b" ], "target": "x" } ] })"},
        {"region without size", "{" + base + R"(, "skins": { "default": { "s": { "a": { "x": 1 } } } } })"},
        {"triangle past the vertices", "{" + base + R"(, "skins": { "default": { "s": { "m": { "type": "mesh",
           "uvs": [0,0, 1,0, 0,1], "triangles": [0, 1, 3], "vertices": [0,0, 1,0, 0,1] } } } } })"},
        {"hull past the vertices", "{" + base + R"(, "skins": { "default": { "s": { "m": { "type": "mesh",
           "uvs": [0,0, 1,0, 0,1], "triangles": [0, 1, 2], "hull": 9, "vertices": [0,0, 1,0, 0,1] } } } } })"},
        {"weighted bone out of range", "{" + base + R"(, "skins": { "default": { "s": { "m": { "type": "mesh",
           "uvs": [0,0], "triangles": [0, 0, 0], "vertices": [1, 7, 0, 0, 1] } } } } })"},
        {"weighted influences lie", "{" + base + R"(, "skins": { "default": { "s": { "m": { "type": "mesh",
           "uvs": [0,0], "triangles": [0, 0, 0], "vertices": [1000000, 1, 0, 0, 1] } } } } })"},
        {"linked mesh without parent", "{" + base + R"(, "skins": { "default": { "s": { "l": { "type": "linkedmesh", "parent": "m" } } } } })"},
        {"linked mesh missing skin", "{" + base + R"(, "skins": { "default": { "s": { "m": { "type": "mesh",
           "uvs": [0,0], "triangles": [0, 0, 0], "vertices": [0, 0] }, "l": { "type": "linkedmesh", "parent": "m", "skin": "x" } } } } })"},
        {"path vertex count", "{" + base + R"(, "skins": { "default": { "s": { "p": { "type": "path", "vertexCount": 4,
           "vertices": [0,0, 1,1, 2,2, 3,3], "lengths": [1] } } } } })"},
        {"path lengths count", "{" + base + R"(, "skins": { "default": { "s": { "p": { "type": "path", "vertexCount": 3,
           "vertices": [0,0, 1,1, 2,2], "lengths": [1, 2] } } } } })"},
        {"animated bone unknown", "{" + base + R"(, "animations": { "a": { "bones": { "x": { "rotate": [ { "time": 0, "angle": 1 } ] } } } } })"},
        {"unknown bone timeline", "{" + base + R"(, "animations": { "a": { "bones": { "b": { "wiggle": [ { "time": 0 } ] } } } } })"},
        {"unknown slot timeline", "{" + base + R"(, "animations": { "a": { "slots": { "s": { "glow": [ { "time": 0 } ] } } } } })"},
        {"key without time", "{" + base + R"(, "animations": { "a": { "bones": { "b": { "rotate": [ { "angle": 1 } ] } } } } })"},
        {"keys out of order", "{" + base + R"(, "animations": { "a": { "bones": { "b": { "rotate": [ { "time": 1, "angle": 1 }, { "time": 0, "angle": 2 } ] } } } } })"},
        {"negative key time", "{" + base + R"(, "animations": { "a": { "bones": { "b": { "rotate": [ { "time": -1, "angle": 1 } ] } } } } })"},
        {"bad curve", "{" + base + R"(, "animations": { "a": { "bones": { "b": { "rotate": [ { "time": 0, "angle": 1, "curve": [1, 2] }, { "time": 1, "angle": 1 } ] } } } } })"},
        {"unknown event", "{" + base + R"(, "animations": { "a": { "events": [ { "time": 0, "name": "x" } ] } } })"},
        {"deform unknown attachment", "{" + base + R"(, "skins": { "default": {} }, "animations": { "a": { "deform": { "default": { "s": { "m": [ { "time": 0 } ] } } } } } })"},
        {"deform past the vertices", "{" + base + R"(, "skins": { "default": { "s": { "m": { "type": "mesh",
           "uvs": [0,0], "triangles": [0, 0, 0], "vertices": [0, 0] } } } },
           "animations": { "a": { "deform": { "default": { "s": { "m": [ { "time": 0, "offset": 1, "vertices": [1, 2] } ] } } } } } })"},
        {"draw order offset out of range", "{" + base + R"(, "animations": { "a": { "drawOrder": [ { "time": 0, "offsets": [ { "slot": "s", "offset": 5 } ] } ] } } })"},
        {"draw order unknown slot", "{" + base + R"(, "animations": { "a": { "drawOrder": [ { "time": 0, "offsets": [ { "slot": "x", "offset": 0 } ] } ] } } })"},
    };
    for (const Case& c : cases) {
        Loaded loaded(c.json);
        // A failed read must give both signs: no data and a non-empty reason. The wording is left
        // open here.
        EXPECT_EQ(loaded.data, nullptr) << c.name;
        EXPECT_FALSE(loaded.error.empty()) << c.name;
    }
    // A region the atlas does not hold.
    Loaded missingRegion("{" + base + R"(, "skins": { "default": { "s": { "a": { "path": "nope", "width": 1, "height": 1 } } } } })",
                         spine_test::exampleAtlasText());
    EXPECT_EQ(missingRegion.data, nullptr);
    // The message must contain the path "nope", the name that was looked up, and not just the
    // attachment's key "a".
    EXPECT_NE(missingRegion.error.find("nope"), std::string::npos) << missingRegion.error;
    // Accepted: an unknown attachment type is skipped, a "draworder" alias, a 3.5 version.
    Loaded lenient(R"({ "skeleton": { "spine": "3.5.03-beta" }, )" + base + R"(,
      "skins": { "default": { "s": { "c": { "type": "clipping" }, "r": { "width": 1, "height": 1 } } } },
      "animations": { "a": { "draworder": [ { "time": 2 } ] } } })");
    ASSERT_NE(lenient.data, nullptr) << lenient.error;
    // The skipped attachment leaves no entry, while the region listed after it still loads, so
    // skipping does not end the skin early.
    EXPECT_EQ(spSkin_getAttachment(lenient.data->defaultSkin, 0, "c"), nullptr);
    EXPECT_NE(spSkin_getAttachment(lenient.data->defaultSkin, 0, "r"), nullptr);
    // The draw order key at time 2 is the animation's only key, so a duration of 2 proves that the
    // "draworder" spelling was read and not ignored.
    EXPECT_FLOAT_EQ(lenient.animation("a")->duration, 2);
}

// Tries each prefix of the rig, from no bytes to one byte short. This works because the rig has no
// optional tail: its last byte, the event key's string flag, is required. The full data is loaded
// at the end to show that the cuts caused the failures.
TEST(ReaderTest, EveryTruncationOfABinarySkeletonFails) {
    const std::vector<uint8_t> full = rigBinary();
    for (size_t length = 0; length < full.size(); ++length) {
        Loaded loaded(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(length)));
        EXPECT_EQ(loaded.data, nullptr) << length;
        EXPECT_FALSE(loaded.error.empty()) << length;
    }
    Loaded whole(full);
    EXPECT_NE(whole.data, nullptr) << whole.error;
}

TEST(ReaderTest, LyingBinarySkeletonsFail) {
    // Writes everything before the bone count, so a case goes on with that count.
    auto header = [](const char* version = "3.5.51") {
        BinaryWriter w;
        w.string("h").string(version).f32(0).f32(0).boolean(false);
        return w;
    };
    // A minimal first bone: no parent field, eight floats and the transform mode. The caller
    // writes the bone count before it.
    auto rootBone = [](BinaryWriter& w) {
        w.string("root").f32(0).f32(0).f32(0).f32(1).f32(1).f32(0).f32(0).f32(0).varint(0);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        BinaryWriter w = header();
        // Claims over two billion bones with no bytes behind them. A reader that allocated by the
        // count alone would ask for a huge block before noticing.
        w.varint(0x7fffffff);
        cases.push_back({"huge bone count", w.bytes});
    }
    {
        BinaryWriter w = header("3.6.10");
        w.varint(0);
        cases.push_back({"other version", w.bytes});
    }
    {
        BinaryWriter w = header();
        w.varint(2);
        rootBone(w);
        // The second bone has index 1 and names 1 as its parent. A parent must have a lower index,
        // because it has to be read before its child.
        w.string("b").varint(1).f32(0).f32(0).f32(0).f32(1).f32(1).f32(0).f32(0).f32(0).varint(0);
        cases.push_back({"bone is its own parent", w.bytes});
    }
    {
        BinaryWriter w = header();
        w.varint(1);
        rootBone(w);
        // Bone 3 is asked for when bone 0 is the only one.
        w.varint(1).string("s").varint(3).color(0xffffffff).string(nullptr).varint(0);
        cases.push_back({"slot bone out of range", w.bytes});
    }
    {
        BinaryWriter w = header();
        w.varint(1);
        w.string("root").f32(0).f32(0).f32(0).f32(1).f32(1).f32(0).f32(0).f32(0).varint(9);
        cases.push_back({"unknown transform mode", w.bytes});
    }
    {
        BinaryWriter w = header();
        w.varint(1);
        rootBone(w);
        w.varint(1).string("s").varint(0).color(0xffffffff).string(nullptr).varint(0);
        // No IK, transform or path constraints. Such zero counts cannot be left out: they keep the
        // stream aligned up to the part under test.
        w.varint(0).varint(0).varint(0);
        w.varint(1).varint(0).varint(1).string("m").string(nullptr).byte(2).string(nullptr).color(0xffffffff).varint(1);
        // The mesh has one vertex, so 0 is the only valid triangle index and the 5 points past it.
        w.f32(0).f32(0).varint(3).int16(0).int16(0).int16(5).boolean(false).f32(0).f32(0).varint(0);
        w.varint(0).varint(0).varint(0);
        cases.push_back({"triangle past the vertices", w.bytes});
    }
    {
        BinaryWriter w = header();
        w.varint(1);
        rootBone(w);
        w.varint(1).string("s").varint(0).color(0xffffffff).string(nullptr).varint(0);
        w.varint(0).varint(0).varint(0);
        w.varint(1).varint(0).varint(1).string("m").string(nullptr).byte(2).string(nullptr).color(0xffffffff).varint(1);
        // The hull count is doubled to count floats. 0x40000000 doubled is 2^31, one past the
        // largest signed 32-bit integer, so a check made only after doubling could see a negative
        // number and let it pass.
        w.f32(0).f32(0).varint(3).int16(0).int16(0).int16(0).boolean(false).f32(0).f32(0).varint(0x40000000);
        w.varint(0).varint(0).varint(0);
        cases.push_back({"hull overflows", w.bytes});
    }
    {
        BinaryWriter w = header();
        w.varint(1);
        rootBone(w);
        w.varint(1).string("s").varint(0).color(0xffffffff).string(nullptr).varint(0);
        w.varint(0).varint(0).varint(0).varint(0).varint(0).varint(0);
        w.varint(1).string("a").varint(0).varint(0).varint(0).varint(0).varint(0).varint(0);
        // One slot means position 0 is the only place in the draw order, so moving slot 0 by 4
        // leaves the list.
        w.varint(1).f32(0).varint(1).varint(0).varint(4);
        w.varint(0);
        cases.push_back({"draw order offset out of range", w.bytes});
    }
    {
        BinaryWriter w = header();
        w.varint(1);
        rootBone(w);
        w.varint(0).varint(0).varint(0).varint(0).varint(0).varint(0).varint(0);
        w.varint(1).string("a").varint(0).varint(0).varint(0).varint(0).varint(0).varint(0).varint(0);
        // The key names event 3, but the skeleton defines no events.
        w.varint(1).f32(0).varint(3).varint(0, false).f32(0).boolean(false);
        cases.push_back({"event index out of range", w.bytes});
    }
    {
        BinaryWriter w = header();
        w.varint(1);
        rootBone(w);
        w.varint(0).varint(0).varint(0).varint(0).varint(0).varint(0).varint(0);
        w.varint(1).string("a").varint(0).varint(1).varint(0).varint(1).byte(0).varint(2);
        // The 7 stands where the first key's curve type belongs; the rig above uses 0, 1 and 2 for
        // linear, stepped and Bezier.
        w.f32(0).f32(1).byte(7).f32(1).f32(2);
        cases.push_back({"unknown curve type", w.bytes});
    }
    {
        BinaryWriter w = header();
        // The high bit promises another length byte and none follows, so the input ends inside the
        // length itself.
        w.byte(0x85);  // a string length that runs past the end
        cases.push_back({"string past the end", w.bytes});
    }
    for (const Case& c : cases) {
        Loaded loaded(c.bytes);
        EXPECT_EQ(loaded.data, nullptr) << c.name;
        EXPECT_FALSE(loaded.error.empty()) << c.name;
    }
}

// Each deform key of 5 bytes expands to the mesh's whole vertex vector: a 170 KB file asking for
// 20,000 keys of 8,192 floats (640 MB) is refused instead of allocated.
TEST(ReaderTest, KeysThatExpandFarBeyondTheFileFail) {
    // Each key needs 4096 * 2 = 8,192 floats in memory, however little it takes in the file.
    const int vertices = 4096, frames = 20000;
    BinaryWriter w;
    w.string(nullptr).string("3.5.51").f32(0).f32(0).boolean(false);
    w.varint(1).string("root").f32(0).f32(0).f32(0).f32(1).f32(1).f32(0).f32(0).f32(0).varint(0);
    w.varint(1).string("s").varint(0).color(0xffffffff).string("m").varint(0);
    w.varint(0).varint(0).varint(0);
    w.varint(1).varint(0).varint(1).string("m").string(nullptr).byte(2).string(nullptr).color(0xffffffff).varint(vertices);
    for (int i = 0; i < vertices * 2; ++i) w.f32(0);
    w.varint(3).int16(0).int16(1).int16(2).boolean(false);
    for (int i = 0; i < vertices * 2; ++i) w.f32(static_cast<float>(i));
    w.varint(0).varint(0).varint(0);
    w.varint(1).string("a").varint(0).varint(0).varint(0).varint(0).varint(0);
    w.varint(1).varint(0).varint(1).varint(0).varint(1).string("m").varint(frames);
    // A key is just its time and a changed-float count of 0, plus a curve byte except on the last.
    // The times rise by one, so the keys are in valid order and cannot be refused for that.
    for (int f = 0; f < frames; ++f) {
        w.f32(static_cast<float>(f)).varint(0);
        if (f < frames - 1) w.byte(0);
    }
    w.varint(0).varint(0);
    Loaded loaded(w.bytes);
    EXPECT_EQ(loaded.data, nullptr);
    // Many faults would give null data, so the text is checked to show that the size limit is what
    // stopped the read.
    EXPECT_NE(loaded.error.find("size limit"), std::string::npos) << loaded.error;
}

TEST(ReaderTest, FilesAreReadThroughTheFileHook) {
    // The loader is created here and passed in, so the test disposes of it too. It is reached
    // through json and therefore has to go before json is freed; the error text is likewise read
    // while json still exists.
    spSkeletonJson* json = spSkeletonJson_createWithLoader(spine_test::createPlainLoader());
    EXPECT_EQ(spSkeletonJson_readSkeletonDataFile(json, "/nonexistent/skeleton.json"), nullptr);
    EXPECT_NE(std::string(json->error).find("/nonexistent/skeleton.json"), std::string::npos);
    spAttachmentLoader_dispose(json->attachmentLoader);
    spSkeletonJson_dispose(json);
    EXPECT_EQ(spAtlas_createFromFile("/nonexistent/a.atlas", nullptr), nullptr);
    // No atlas comes back to hold the reason, so it is fetched through a function that takes no
    // atlas.
    EXPECT_NE(std::string(spAtlas_getError()).find("/nonexistent/a.atlas"), std::string::npos);
}

}  // namespace

// A number the runtime cannot hold (an infinity, NaN, or one beyond a float's range) fails the read
// with a line saying so, where it would have become an infinity or NaN in every pose.
namespace {

// Returns the rig with the header's width replaced by a raw bit pattern, which allows values that
// JSON cannot express, such as NaN. The offset depends on the lengths of the hash and version
// strings in rigBinary().
std::vector<uint8_t> withWidthBits(uint32_t bits) {
    std::vector<uint8_t> bytes = rigBinary();
    // The header: the hash "h" and the version "3.5.51" (a length byte each), then the width.
    const size_t width = 2 + 7;
    // Floats are stored with the highest byte first, so 0x7FC00000 goes in as 7F, C0, 00, 00.
    for (int i = 0; i < 4; ++i) bytes[width + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    return bytes;
}

}  // namespace

TEST(ReaderTest, NumbersNoFloatHoldsFailTheRead) {
    // A quiet NaN, positive infinity and negative infinity, in that order.
    for (const uint32_t bits : {0x7FC00000u, 0x7F800000u, 0xFF800000u}) {
        Loaded loaded(withWidthBits(bits));
        EXPECT_EQ(loaded.data, nullptr) << std::hex << bits;
        EXPECT_EQ(loaded.error, "the skeleton data holds a number that is NaN or infinite") << std::hex << bits;
    }
    // The largest finite float, one bit pattern below positive infinity, must still load, so the
    // check cannot simply refuse very large values.
    Loaded largest(withWidthBits(0x7F7FFFFFu));
    ASSERT_NE(largest.data, nullptr) << largest.error;
    EXPECT_FLOAT_EQ(largest.data->width, 3.40282347e38f);

    // Both numbers fit a double but not a float, whose limit is about 3.4e38, so the check has to
    // come before or at the narrowing. They are spelled the way the message prints them, because
    // the text is searched for as it stands.
    for (const char* x : {"1e+39", "-1e+300"}) {
        Loaded loaded(std::string(R"({ "bones": [ { "name": "root", "x": )") + x + " } ] }");
        EXPECT_EQ(loaded.data, nullptr) << x;
        EXPECT_NE(loaded.error.find(std::string("'x' is ") + x + ", beyond a float's range"), std::string::npos)
            << loaded.error;
    }
    // 3e38 is just inside a float's range and has to be accepted.
    Loaded farButHeld(R"({ "bones": [ { "name": "root", "x": 3e38 } ] })");
    EXPECT_NE(farButHeld.data, nullptr) << farButHeld.error;
}
