// Shared by the Spine runtime fuzz targets: an attachment loader that needs no atlas, and a
// short pose-and-animate run over whatever skeleton data was read.
#pragma once

#include <spine/spine.h>

#include <vector>

namespace spine_fuzz {

// Serves as the loader's create callback. It ignores the loader, skin and path, so an attachment
// comes from its type and name alone and no image is looked up.
inline spAttachment* createAttachment(spAttachmentLoader*, spSkin*, spAttachmentType type, const char* name,
                                      const char*) {
    switch (type) {
    case SP_ATTACHMENT_REGION: return &spRegionAttachment_create(name)->super;
    case SP_ATTACHMENT_MESH:
    // A linked mesh uses the same struct as a mesh. The address returned is that of the innermost
    // base, two levels down; a region attachment has it one level down.
    case SP_ATTACHMENT_LINKED_MESH: return &spMeshAttachment_create(name)->super.super;
    case SP_ATTACHMENT_BOUNDING_BOX: return &spBoundingBoxAttachment_create(name)->super.super;
    case SP_ATTACHMENT_PATH: return &spPathAttachment_create(name)->super.super;
    }
    // A type without a case above gets null, which the readers must cope with.
    return nullptr;
}

// The caller owns the loader and frees it with spAttachmentLoader_dispose, after the reader that
// uses it.
inline spAttachmentLoader* createLoader() {
    auto* loader = static_cast<spAttachmentLoader*>(_spCalloc(1, sizeof(spAttachmentLoader)));
    _spAttachmentLoader_init(loader, _spAttachmentLoader_deinit, createAttachment, nullptr, nullptr);
    return loader;
}

// Poses every animation for a few steps and computes every attachment's world vertices.
inline void exercise(spSkeletonData* data) {
    spSkeleton* skeleton = spSkeleton_create(data);
    spAnimationStateData* stateData = spAnimationStateData_create(data);
    // A mix time above zero makes an animation that follows another on the same track blend with
    // it instead of replacing it at once.
    stateData->defaultMix = 0.1f;
    spAnimationState* state = spAnimationState_create(stateData);
    std::vector<float> vertices;
    for (int i = 0; i < data->animationsCount && i < 8; ++i) {
        // Tracks alternate and every third animation loops: 0 loops on track 0, 1 runs once on
        // track 1, 2 takes over track 0, 3 takes over track 1 and loops.
        spAnimationState_setAnimation(state, i % 2, data->animations[i], i % 3 == 0);
        for (int step = 0; step < 4; ++step) {
            spAnimationState_update(state, 0.13f);
            spAnimationState_apply(state, skeleton);
            spSkeleton_updateWorldTransform(skeleton);
        }
    }
    for (int i = 0; i < skeleton->slotsCount; ++i) {
        spSlot* slot = skeleton->slots[i];
        spAttachment* attachment = slot->attachment;
        if (!attachment) continue;
        if (attachment->type == SP_ATTACHMENT_REGION) {
            // Four corners, x and y each. A region is no vertex attachment, so the cast in the
            // other branch would be wrong for it.
            float corners[8];
            spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(attachment), slot->bone,
                                                    corners);
        } else {
            auto* vertexAttachment = reinterpret_cast<spVertexAttachment*>(attachment);
            // The extra element keeps data() pointing at real storage when the attachment has no
            // vertices.
            vertices.resize(static_cast<size_t>(vertexAttachment->worldVerticesLength) + 1);
            spVertexAttachment_computeWorldVertices(vertexAttachment, slot, vertices.data());
        }
    }
    // The state goes before the state data it was created from. The skeleton data itself stays
    // with the caller, who disposes of it after this returns.
    spAnimationState_clearTracks(state);
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(stateData);
    spSkeleton_dispose(skeleton);
}

}  // namespace spine_fuzz
