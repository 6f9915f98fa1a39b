// Helpers of the Spine runtime tests: skeletons from JSON text (with or without an atlas), a
// writer for binary skeletons, and owners that free runtime records at the end of a test.
#pragma once

#include "SpineBinaryWriter.h"

#include <spine/spine.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace spine_test {

// The atlas of the format's example: page 256 x 128 with "plain", "turned" and "nine".
inline const char* exampleAtlasText() {
    return "\ntest.png\nsize: 256,128\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
           "plain\n  rotate: false\n  xy: 2, 4\n  size: 40, 20\n  orig: 50, 30\n  offset: 3, 6\n  index: -1\n"
           "turned\n  rotate: true\n  xy: 100, 10\n  size: 30, 60\n  orig: 30, 60\n  offset: 0, 0\n  index: -1\n"
           "nine\n  rotate: false\n  xy: 150, 2\n  size: 32, 32\n  split: 4, 5, 6, 7\n  pad: 1, 2, 3, 4\n"
           "  orig: 32, 32\n  offset: 0, 0\n  index: 3\n";
}

// Attachments without texture regions, for skeletons that only need geometry and timelines.
inline spAttachment* createPlainAttachment(spAttachmentLoader*, spSkin*, spAttachmentType type, const char* name,
                                           const char*) {
    switch (type) {
    case SP_ATTACHMENT_REGION: return &spRegionAttachment_create(name)->super;
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH: return &spMeshAttachment_create(name)->super.super;
    case SP_ATTACHMENT_BOUNDING_BOX: return &spBoundingBoxAttachment_create(name)->super.super;
    case SP_ATTACHMENT_PATH: return &spPathAttachment_create(name)->super.super;
    }
    return nullptr;
}

inline spAttachmentLoader* createPlainLoader() {
    auto* loader = static_cast<spAttachmentLoader*>(_spCalloc(1, sizeof(spAttachmentLoader)));
    _spAttachmentLoader_init(loader, _spAttachmentLoader_deinit, createPlainAttachment, nullptr, nullptr);
    return loader;
}

// Skeleton data and one skeleton instance read from JSON, freed together.
class Loaded {
public:
    // With an atlas text the atlas loader resolves regions; without, attachments have none.
    explicit Loaded(const std::string& json, const char* atlasText = nullptr, float scale = 1) {
        if (atlasText) {
            atlas_ = spAtlas_create(atlasText, static_cast<int>(std::strlen(atlasText)), "", nullptr);
            loader_ = &spAtlasAttachmentLoader_create(atlas_)->super;
        } else {
            loader_ = createPlainLoader();
        }
        spSkeletonJson* reader = spSkeletonJson_createWithLoader(loader_);
        reader->scale = scale;
        data = spSkeletonJson_readSkeletonData(reader, json.c_str());
        if (reader->error) error = reader->error;
        spSkeletonJson_dispose(reader);
        if (data) skeleton = spSkeleton_create(data);
    }
    // Binary form.
    explicit Loaded(const std::vector<uint8_t>& binary, float scale = 1) {
        loader_ = createPlainLoader();
        spSkeletonBinary* reader = spSkeletonBinary_createWithLoader(loader_);
        reader->scale = scale;
        data = spSkeletonBinary_readSkeletonData(reader, binary.data(), static_cast<int>(binary.size()));
        if (reader->error) error = reader->error;
        spSkeletonBinary_dispose(reader);
        if (data) skeleton = spSkeleton_create(data);
    }
    ~Loaded() {
        spSkeleton_dispose(skeleton);
        spSkeletonData_dispose(data);
        spAttachmentLoader_dispose(loader_);
        spAtlas_dispose(atlas_);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    spBone* bone(const char* name) const { return spSkeleton_findBone(skeleton, name); }
    spSlot* slot(const char* name) const { return spSkeleton_findSlot(skeleton, name); }
    spAnimation* animation(const char* name) const { return spSkeletonData_findAnimation(data, name); }
    // Applies one animation alone at `time`.
    void apply(const char* name, float time, float alpha = 1, bool setupPose = true, bool mixingOut = false,
               float lastTime = -1) {
        spAnimation* found = animation(name);
        ASSERT_NE(found, nullptr) << name;
        spAnimation_apply(found, skeleton, lastTime, time, 0, nullptr, nullptr, alpha, setupPose, mixingOut);
    }

    spSkeletonData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    std::string error;

private:
    spAtlas* atlas_ = nullptr;
    spAttachmentLoader* loader_ = nullptr;
};

inline float rotationOf(const spBone* bone) { return spBone_getWorldRotationX(bone); }

}  // namespace spine_test
