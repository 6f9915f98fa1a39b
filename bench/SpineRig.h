// The benchmark skeleton of the Spine benchmarks: about 50 bones in 7 chains, 2 IK constraints and
// 10 weighted meshes with a looping "run" animation, as JSON and as binary; and an attachment
// loader that needs no atlas.
#pragma once

#include <spine/spine.h>

#include "skeletal/spine/SpineBinaryWriter.h"

#include <string>
#include <vector>

namespace spine_bench {

// The builder relies on some limits: CHAINS at least 2, as the IK constraints sit on chains 0 and
// 1, and MESH_VERTICES even and at least 4, as vertices come in pairs and the u step divides by
// the pairs less one.
constexpr int CHAINS = 7, CHAIN_LENGTH = 7, MESHES = 10, MESH_VERTICES = 24, SKELETONS = 100;

// Returns the base struct embedded in the new attachment, and null for types other than mesh and
// region. The path is ignored, so no texture region is looked up.
inline spAttachment* createAttachment(spAttachmentLoader*, spSkin*, spAttachmentType type, const char* name, const char*) {
    if (type == SP_ATTACHMENT_MESH) return &spMeshAttachment_create(name)->super.super;
    if (type == SP_ATTACHMENT_REGION) return &spRegionAttachment_create(name)->super;
    return nullptr;
}

// Allocated with the runtime's own allocator so that the runtime's dispose can free it; the caller
// owns the result.
inline spAttachmentLoader* createLoader() {
    auto* loader = static_cast<spAttachmentLoader*>(_spCalloc(1, sizeof(spAttachmentLoader)));
    _spAttachmentLoader_init(loader, _spAttachmentLoader_deinit, createAttachment, nullptr, nullptr);
    return loader;
}

inline std::string boneName(int chain, int link) { return "c" + std::to_string(chain) + "_" + std::to_string(link); }

// Bone i of a chain: index 1 + chain * CHAIN_LENGTH + link; then the two IK targets.
inline int boneIndex(int chain, int link) { return 1 + chain * CHAIN_LENGTH + link; }

// The same skeleton in both formats, so a change to one must be made to the other.
struct Rig {
    std::string json;
    std::vector<uint8_t> binary;
};

// Mesh m: a strip of MESH_VERTICES vertices along chain m % CHAINS, each weighted to two bones.
inline void meshInfluences(int m, int v, int* bone1, int* bone2, float* x, float* y, float* weight) {
    // The modulo keeps link + 1 inside the chain. Vertex 7 of mesh 8 is in pair 3 on chain 1, so
    // it hangs on bones 11 and 12 at x 9, y 5; the weights cycle through 0.25, 0.5 and 0.75.
    int chain = m % CHAINS, link = (v / 2) % (CHAIN_LENGTH - 1);
    *bone1 = boneIndex(chain, link);
    *bone2 = boneIndex(chain, link + 1);
    *x = static_cast<float>((v / 2) * 3);
    *y = (v % 2) ? 5.0f : -5.0f;
    *weight = 0.25f + 0.5f * static_cast<float>(v % 3) / 2;
}

// Appends each section to the JSON text and the binary writer side by side. The binary has no
// keys, so its fields must come in exactly the order the reader expects, and values the JSON
// leaves at their defaults must be written out.
inline Rig buildRig() {
    Rig rig;
    std::string& j = rig.json;
    spine_test::BinaryWriter w;
    j = R"({ "skeleton": { "spine": "3.5.51" }, "bones": [ { "name": "root" })";
    // The false marks the file as lacking nonessential data, so the reader expects no editor-only
    // fields in later records.
    w.string("h").string("3.5.51").f32(0).f32(0).boolean(false);
    const int boneCount = 1 + CHAINS * CHAIN_LENGTH + 2;
    w.varint(boneCount);
    // The root is the one bone record without a parent index.
    w.string("root").f32(0).f32(0).f32(0).f32(1).f32(1).f32(0).f32(0).f32(0).varint(0);
    for (int chain = 0; chain < CHAINS; ++chain) {
        for (int link = 0; link < CHAIN_LENGTH; ++link) {
            int parent = link == 0 ? 0 : boneIndex(chain, link - 1);
            // First links fan out around the root, chain 1 at about 51.4 degrees. Later links
            // start 20 along their parent, which is the bone length, and bend 10 degrees more.
            float rotation = link == 0 ? chain * 360.0f / CHAINS : 10, x = link == 0 ? 0 : 20;
            j += R"(, { "name": ")" + boneName(chain, link) + R"(", "parent": ")" +
                 (link == 0 ? std::string("root") : boneName(chain, link - 1)) + R"(", "x": )" + std::to_string(x) +
                 R"(, "rotation": )" + std::to_string(rotation) + R"(, "length": 20 })";
            w.string(boneName(chain, link).c_str()).varint(parent).f32(rotation).f32(x).f32(0).f32(1).f32(1).f32(0).f32(0).f32(20).varint(0);
        }
    }
    // Written after the chains, so the targets get the last two indices, 50 and 51 of 52 bones.
    for (int t = 0; t < 2; ++t) {
        j += R"(, { "name": "target)" + std::to_string(t) + R"(", "parent": "root", "x": )" + std::to_string(60 + t * 20) +
             R"(, "y": 40 })";
        w.string(("target" + std::to_string(t)).c_str()).varint(0).f32(0).f32(60.0f + t * 20).f32(40).f32(1).f32(1).f32(0).f32(0).f32(0).varint(0);
    }
    j += R"(], "slots": [)";
    w.varint(MESHES);
    for (int m = 0; m < MESHES; ++m) {
        // Meshes 7 to 9 wrap round to chains 0 to 2, so those chains carry two meshes each.
        int bone = boneIndex(m % CHAINS, 0);
        j += std::string(m ? "," : "") + R"({ "name": "s)" + std::to_string(m) + R"(", "bone": ")" +
             boneName(m % CHAINS, 0) + R"(", "attachment": "m" })";
        w.string(("s" + std::to_string(m)).c_str()).varint(bone).color(0xffffffff).string("m").varint(0);
    }
    j += R"(], "ik": [)";
    w.varint(2);
    for (int t = 0; t < 2; ++t) {
        j += std::string(t ? "," : "") + R"({ "name": "ik)" + std::to_string(t) + R"(", "order": )" + std::to_string(t) +
             R"(, "bones": [ ")" + boneName(t, CHAIN_LENGTH - 2) + R"(", ")" + boneName(t, CHAIN_LENGTH - 1) +
             R"(" ], "target": "target)" + std::to_string(t) + R"(" })";
        // Each constraint bends the last two links of its chain: bones 6 and 7 towards target 50,
        // then 13 and 14 towards 51.
        w.string(("ik" + std::to_string(t)).c_str()).varint(t).varint(2).varint(boneIndex(t, CHAIN_LENGTH - 2))
            .varint(boneIndex(t, CHAIN_LENGTH - 1)).varint(boneCount - 2 + t).f32(1).byte(1);
    }
    j += R"(], "skins": { "default": {)";
    w.varint(0).varint(0);  // transform, path constraints
    w.varint(MESHES);
    for (int m = 0; m < MESHES; ++m) {
        std::string uvs, vertices, triangles;
        // The null strings stand for the attachment's own name and path, which then fall back to
        // the key "m".
        w.varint(m).varint(1).string("m").string(nullptr).byte(2).string(nullptr).color(0xffffffff).varint(MESH_VERTICES);
        for (int v = 0; v < MESH_VERTICES; ++v) {
            // Both vertices of a pair share u, which runs from 0 at the first pair to 1 at the
            // twelfth.
            float u = static_cast<float>(v / 2) / (MESH_VERTICES / 2 - 1), vv = static_cast<float>(v % 2);
            uvs += std::string(v ? "," : "") + std::to_string(u) + "," + std::to_string(vv);
            w.f32(u).f32(vv);
        }
        int triangleCount = MESH_VERTICES - 2;
        // The count is of indices, not triangles: 22 triangles give 66.
        w.varint(triangleCount * 3);
        for (int t = 0; t < triangleCount; ++t) {
            triangles += std::string(t ? "," : "") + std::to_string(t) + "," + std::to_string(t + 1) + "," + std::to_string(t + 2);
            w.int16(t).int16(t + 1).int16(t + 2);
        }
        w.boolean(true);
        for (int v = 0; v < MESH_VERTICES; ++v) {
            int bone1, bone2;
            float x, y, weight;
            meshInfluences(m, v, &bone1, &bone2, &x, &y, &weight);
            // Each vertex takes nine numbers: the bone count, then index, x, y and weight per
            // bone. The second bone starts 20 further along, hence x - 20, and the two weights add
            // up to 1. The JSON reader recognises weighted vertices by this list being longer than
            // the uvs.
            vertices += std::string(v ? "," : "") + "2," + std::to_string(bone1) + "," + std::to_string(x) + "," +
                        std::to_string(y) + "," + std::to_string(weight) + "," + std::to_string(bone2) + "," +
                        std::to_string(x - 20) + "," + std::to_string(y) + "," + std::to_string(1 - weight);
            w.varint(2).varint(bone1).f32(x).f32(y).f32(weight).varint(bone2).f32(x - 20).f32(y).f32(1 - weight);
        }
        w.varint(0);
        j += std::string(m ? "," : "") + R"("s)" + std::to_string(m) + R"(": { "m": { "type": "mesh", "uvs": [)" + uvs +
             R"(], "triangles": [)" + triangles + R"(], "vertices": [)" + vertices + "] } }";
    }
    j += R"(} }, "animations": { "run": { "bones": {)";
    w.varint(0);  // further skins
    w.varint(0);  // events
    w.varint(1).string("run");
    w.varint(0);  // slot timelines
    w.varint(CHAINS * CHAIN_LENGTH);
    for (int chain = 0; chain < CHAINS; ++chain) {
        for (int link = 0; link < CHAIN_LENGTH; ++link) {
            int index = boneIndex(chain, link);
            // The chain length of 7 drops out of the modulo, so the swing depends on the link
            // alone: 6 degrees for link 0, rising to 11 for link 5, then 5 for link 6.
            float amplitude = 5.0f + static_cast<float>(index % 7);
            // The root has no timelines, so index 1 is the first entry and takes no comma.
            j += std::string(index > 1 ? "," : "") + "\"" + boneName(chain, link) + R"(": { "rotate": [)" +
                 R"({ "time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1] }, { "time": 0.5, "angle": )" +
                 std::to_string(amplitude) + R"(, "curve": [0.25, 0, 0.75, 1] }, { "time": 1, "angle": 0 } ],)" +
                 R"( "translate": [ { "time": 0, "x": 0, "y": 0 }, { "time": 1, "x": 2, "y": 1 } ] })";
            w.varint(index).varint(2);
            // Every key but the last is followed by its curve, here a Bezier with four control
            // values; a curve after the last key would shift all later reads.
            w.byte(0).varint(3).f32(0).f32(0).byte(2).f32(0.25f).f32(0).f32(0.75f).f32(1).f32(0.5f).f32(amplitude)
                .byte(2).f32(0.25f).f32(0).f32(0.75f).f32(1).f32(1).f32(0);
            w.byte(1).varint(2).f32(0).f32(0).f32(0).byte(0).f32(1).f32(2).f32(1);
        }
    }
    j += "} } } }";
    w.varint(0).varint(0).varint(0).varint(0).varint(0).varint(0);  // ik, transform, path, deform, draw order, events
    rig.binary = w.bytes;
    return rig;
}

// Built on the first call and kept until the program ends, so call it once before timing to keep
// the build out of the measurement.
inline const Rig& rig() {
    static const Rig built = buildRig();
    return built;
}


}  // namespace spine_bench
