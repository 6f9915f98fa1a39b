/*
 * Creates, poses and frees region, mesh, bounding box and path attachments, and provides a loader
 * that builds them from atlas regions. The loader copies UV bounds and trimming data from the
 * region, but the caller still has to set sizes or vertices and then run
 * spRegionAttachment_updateOffset or spMeshAttachment_updateUVs. After that, the
 * computeWorldVertices functions turn the stored local data into world positions from the current
 * bone transforms. Linked meshes borrow their parent's geometry, which decides who frees it.
 */
#include "Internal.h"

using namespace spine_internal;

namespace {

// The allocation is zeroed, so the create functions only set fields whose default is not zero. The
// cast needs spAttachment to sit at the very start of T.
template <typename T>
T* createAttachment(const char* name, spAttachmentType type) {
    T* attachment = static_cast<T*>(_spCalloc(1, sizeof(T)));
    spAttachment* base = reinterpret_cast<spAttachment*>(attachment);
    base->name = _spStrdup(name);
    base->type = type;
    return attachment;
}

void disposeVertexData(spVertexAttachment* self) {
    _spFree(self->bones);
    _spFree(self->vertices);
}

}  // namespace

void spAttachment_dispose(spAttachment* attachment) {
    if (!attachment) return;
    // The loader's hook runs first, while the attachment is still whole. An attachment that refers
    // to a loader must therefore be disposed before that loader.
    if (attachment->attachmentLoader) spAttachmentLoader_disposeAttachment(attachment->attachmentLoader, attachment);
    switch (attachment->type) {
    case SP_ATTACHMENT_REGION:
        _spFree(reinterpret_cast<spRegionAttachment*>(attachment)->path);
        break;
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH: {
        spMeshAttachment* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
        _spFree(mesh->path);
        _spFree(mesh->uvs);
        _spFree(mesh->edges);
        // A linked mesh borrows these arrays, so only a mesh without a parent frees them; uvs and
        // edges belong to each mesh. The test uses parentMesh because the atlas loader gives
        // linked meshes the plain mesh type too. The parent pointer is only tested, not followed,
        // so the parent may already be gone.
        if (!mesh->parentMesh) {
            disposeVertexData(&mesh->super);
            _spFree(mesh->regionUVs);
            _spFree(mesh->triangles);
        }
        break;
    }
    case SP_ATTACHMENT_BOUNDING_BOX:
        disposeVertexData(reinterpret_cast<spVertexAttachment*>(attachment));
        break;
    case SP_ATTACHMENT_PATH:
        disposeVertexData(reinterpret_cast<spVertexAttachment*>(attachment));
        _spFree(reinterpret_cast<spPathAttachment*>(attachment)->lengths);
        break;
    }
    _spFree(attachment->name);
    _spFree(attachment);
}

// Region attachments

spRegionAttachment* spRegionAttachment_create(const char* name) {
    spRegionAttachment* self = createAttachment<spRegionAttachment>(name, SP_ATTACHMENT_REGION);
    // Left at zero, the scale would collapse the quad to a point and the colour would make it
    // fully transparent.
    self->scaleX = self->scaleY = 1;
    self->r = self->g = self->b = self->a = 1;
    return self;
}

// Corners run bottom-left, top-left, top-right, bottom-right, matching updateOffset. For a rotated
// region each corner takes the pair the previous corner has when unrotated, so corner 2 gets (u,
// v2) instead of (u, v).
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, int rotate) {
    float* uvs = self->uvs;
    if (rotate) {
        uvs[SP_VERTEX_X1] = u2, uvs[SP_VERTEX_Y1] = v2;
        uvs[SP_VERTEX_X2] = u, uvs[SP_VERTEX_Y2] = v2;
        uvs[SP_VERTEX_X3] = u, uvs[SP_VERTEX_Y3] = v;
        uvs[SP_VERTEX_X4] = u2, uvs[SP_VERTEX_Y4] = v;
    } else {
        uvs[SP_VERTEX_X1] = u, uvs[SP_VERTEX_Y1] = v2;
        uvs[SP_VERTEX_X2] = u, uvs[SP_VERTEX_Y2] = v;
        uvs[SP_VERTEX_X3] = u2, uvs[SP_VERTEX_Y3] = v;
        uvs[SP_VERTEX_X4] = u2, uvs[SP_VERTEX_Y4] = v2;
    }
}

// Precomputes the four corners in bone space, so it must run again after a change to position,
// rotation, scale, size or region data. Trimmed borders are respected: with width 100, original
// width 50, region width 40, offset 5 and scale 1, the region scale is 2 and x runs from -50 + 10
// = -40 to -40 + 80 = 40.
void spRegionAttachment_updateOffset(spRegionAttachment* self) {
    float originalWidth = static_cast<float>(self->regionOriginalWidth);
    float originalHeight = static_cast<float>(self->regionOriginalHeight);
    // A region with no original size gives a quad of zero extent here instead of a division by
    // zero.
    float regionScaleX = originalWidth != 0 ? self->width / originalWidth * self->scaleX : 0;
    float regionScaleY = originalHeight != 0 ? self->height / originalHeight * self->scaleY : 0;
    float localX = -self->width / 2 * self->scaleX + self->regionOffsetX * regionScaleX;
    float localY = -self->height / 2 * self->scaleY + self->regionOffsetY * regionScaleY;
    float localX2 = localX + self->regionWidth * regionScaleX;
    float localY2 = localY + self->regionHeight * regionScaleY;
    float cosine = cosDeg(self->rotation), sine = sinDeg(self->rotation);
    const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
    for (int i = 0; i < 8; i += 2) {
        // Rotates around the attachment's own origin first and then moves it; the other order
        // would swing x and y around the bone as well.
        self->offset[i] = corners[i] * cosine - corners[i + 1] * sine + self->x;
        self->offset[i + 1] = corners[i] * sine + corners[i + 1] * cosine + self->y;
    }
}

// Writes eight floats, x and y for each corner. Uses the offsets from the last updateOffset call
// and the bone's current world transform, so both must be up to date.
void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spBone* bone, float* vertices) {
    const float* offset = self->offset;
    for (int i = 0; i < 8; i += 2) {
        vertices[i] = offset[i] * bone->a + offset[i + 1] * bone->b + bone->worldX;
        vertices[i + 1] = offset[i] * bone->c + offset[i + 1] * bone->d + bone->worldY;
    }
}

// Vertex attachments

void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, float* worldVertices) {
    spVertexAttachment_computeWorldVertices1(self, 0, self->worldVerticesLength, slot, worldVertices, 0);
}

// start, count and offset are counted in floats, two per vertex, so they should be even. Results
// fill worldVertices from offset up to offset + count, and that range must exist in the caller's
// buffer.
void spVertexAttachment_computeWorldVertices1(spVertexAttachment* self, int start, int count, spSlot* slot,
                                              float* worldVertices, int offset) {
    // From here on count is the end index in the output, not a length.
    count += offset;
    const int deformLength = slot->attachmentVerticesCount;
    const float* deform = slot->attachmentVertices;
    // Without bone weights all vertices follow the slot's bone. Deform values are then complete
    // positions that replace the stored vertices, unlike the weighted case below, where they are
    // added.
    if (!self->bones) {
        const float* vertices = deformLength > 0 ? deform : self->vertices;
        const spBone* bone = slot->bone;
        for (int v = start, w = offset; w < count; v += 2, w += 2) {
            float vx = vertices[v], vy = vertices[v + 1];
            worldVertices[w] = vx * bone->a + vy * bone->b + bone->worldX;
            worldVertices[w + 1] = vx * bone->c + vy * bone->d + bone->worldY;
        }
        return;
    }
    // For weighted vertices, bones holds for each vertex a count followed by that many skeleton
    // bone indices, and vertices holds x, y and weight for each of those influences.
    spBone** skeletonBones = slot->bone->skeleton->bones;
    const int* bones = self->bones;
    const float* vertices = self->vertices;
    int v = 0, skip = 0;
    // Entries vary in length, so the start can only be found by walking. With bones {2, 0, 1, 1,
    // 3} and start 2, one vertex is skipped: v becomes 3 and skip 2, so reading resumes at
    // vertices[6] and deform[4].
    for (int i = 0; i < start; i += 2) {
        int n = bones[v];
        v += n + 1;
        skip += n;
    }
    for (int w = offset, b = skip * 3, f = skip << 1; w < count; w += 2) {
        float wx = 0, wy = 0;
        int n = bones[v++];
        // Turns the influence count into the index just past this vertex's last bone.
        n += v;
        for (; v < n; ++v, b += 3) {
            const spBone* bone = skeletonBones[bones[v]];
            float vx = vertices[b], vy = vertices[b + 1], weight = vertices[b + 2];
            // Deform holds an x, y pair for each influence, not for each vertex, because every
            // influence stores the position in its own bone's space. That is why f advances inside
            // this loop.
            if (deformLength > 0) {
                vx += deform[f];
                vy += deform[f + 1];
                f += 2;
            }
            // The weighted sum is not normalised, so weights that don't add up to 1 would scale
            // and shift the vertex.
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        worldVertices[w] = wx;
        worldVertices[w + 1] = wy;
    }
}

// Meshes

spMeshAttachment* spMeshAttachment_create(const char* name) {
    spMeshAttachment* self = createAttachment<spMeshAttachment>(name, SP_ATTACHMENT_MESH);
    self->r = self->g = self->b = self->a = 1;
    self->inheritDeform = 1;
    // With u and v starting at 0, this covers the whole texture until a region is assigned.
    self->regionU2 = self->regionV2 = 1;
    return self;
}

// Maps regionUVs, which are relative to the region, into the page. Call it after the region bounds
// and vertex length are set, and for a linked mesh after setParentMesh, which supplies both the
// length and regionUVs. The old array is freed first, so repeated calls are fine.
void spMeshAttachment_updateUVs(spMeshAttachment* self) {
    int verticesLength = self->super.worldVerticesLength;
    float width = self->regionU2 - self->regionU, height = self->regionV2 - self->regionV;
    _spFree(self->uvs);
    self->uvs = newArray<float>(verticesLength);
    if (!self->regionUVs) return;
    // The axes swap and one is flipped. For u 0.2 to 0.4, v 0.5 to 0.9 and a relative UV of (0.25,
    // 0.5), the rotated result is (0.3, 0.8); unrotated it is (0.25, 0.7).
    if (self->regionRotate) {
        for (int i = 0; i < verticesLength; i += 2) {
            self->uvs[i] = self->regionU + self->regionUVs[i + 1] * width;
            self->uvs[i + 1] = self->regionV + height - self->regionUVs[i] * height;
        }
    } else {
        for (int i = 0; i < verticesLength; i += 2) {
            self->uvs[i] = self->regionU + self->regionUVs[i] * width;
            self->uvs[i + 1] = self->regionV + self->regionUVs[i + 1] * height;
        }
    }
}

// Copies pointers, not contents, so the parent must be fully loaded first and must outlive any use
// of this mesh. Existing pointers are overwritten without being freed, so call it on a mesh that
// has no geometry of its own. uvs are left out because the linked mesh can use a different region.
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parentMesh) {
    self->parentMesh = parentMesh;
    if (!parentMesh) return;
    self->super.bones = parentMesh->super.bones;
    self->super.bonesCount = parentMesh->super.bonesCount;
    self->super.vertices = parentMesh->super.vertices;
    self->super.verticesCount = parentMesh->super.verticesCount;
    self->super.worldVerticesLength = parentMesh->super.worldVerticesLength;
    self->regionUVs = parentMesh->regionUVs;
    self->triangles = parentMesh->triangles;
    self->trianglesCount = parentMesh->trianglesCount;
    self->hullLength = parentMesh->hullLength;
}

void spMeshAttachment_computeWorldVertices(spMeshAttachment* self, spSlot* slot, float* worldVertices) {
    spVertexAttachment_computeWorldVertices(&self->super, slot, worldVertices);
}

spBoundingBoxAttachment* spBoundingBoxAttachment_create(const char* name) {
    return createAttachment<spBoundingBoxAttachment>(name, SP_ATTACHMENT_BOUNDING_BOX);
}

// Once lengths is set, the attachment owns it and frees it on disposal.
spPathAttachment* spPathAttachment_create(const char* name) {
    spPathAttachment* self = createAttachment<spPathAttachment>(name, SP_ATTACHMENT_PATH);
    self->constantSpeed = 1;
    return self;
}

// Attachment loaders

void _spAttachmentLoader_init(spAttachmentLoader* self, void (*dispose)(spAttachmentLoader*),
                              spAttachment* (*create)(spAttachmentLoader*, spSkin*, spAttachmentType, const char*,
                                                      const char*),
                              void (*configure)(spAttachmentLoader*, spAttachment*),
                              void (*disposeAttachment)(spAttachmentLoader*, spAttachment*)) {
    // createAttachment is called without a null test, so it is required; the other three hooks may
    // be null.
    self->vtable.dispose = dispose;
    self->vtable.createAttachment = create;
    self->vtable.configureAttachment = configure;
    self->vtable.disposeAttachment = disposeAttachment;
}

// Releases what the loader holds but not the loader itself, which spAttachmentLoader_dispose frees
// after its hook returns. A custom dispose hook must follow the same rule.
void _spAttachmentLoader_deinit(spAttachmentLoader* self) {
    _spFree(self->error1);
    _spFree(self->error2);
    self->error1 = self->error2 = nullptr;
}

void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2) {
    replaceString(&self->error1, error1);
    replaceString(&self->error2, error2);
}

void spAttachmentLoader_dispose(spAttachmentLoader* self) {
    if (!self) return;
    if (self->vtable.dispose) self->vtable.dispose(self);
    _spFree(self);
}

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path) {
    // Clears errors from earlier calls, so whatever is set afterwards belongs to this one.
    _spAttachmentLoader_setError(self, nullptr, nullptr);
    return self->vtable.createAttachment(self, skin, type, name, path);
}

void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment) {
    if (self->vtable.configureAttachment) self->vtable.configureAttachment(self, attachment);
}

void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment) {
    if (self->vtable.disposeAttachment) self->vtable.disposeAttachment(self, attachment);
}

namespace {

// Regions are looked up by path, while name only labels the attachment. A null atlas is handled
// like a missing region: the error is set and null is returned.
spAttachment* atlasLoaderCreate(spAttachmentLoader* loader, spSkin*, spAttachmentType type, const char* name,
                                const char* path) {
    spAtlasAttachmentLoader* self = reinterpret_cast<spAtlasAttachmentLoader*>(loader);
    switch (type) {
    case SP_ATTACHMENT_REGION: {
        spAtlasRegion* region = self->atlas ? spAtlas_findRegion(self->atlas, path) : nullptr;
        if (!region) {
            _spAttachmentLoader_setError(loader, "Region not found: ", path);
            return nullptr;
        }
        spRegionAttachment* attachment = spRegionAttachment_create(name);
        // A borrowed pointer into the atlas, so the atlas must outlive the attachment.
        attachment->rendererObject = region;
        spRegionAttachment_setUVs(attachment, region->u, region->v, region->u2, region->v2, region->rotate);
        // Only the trimming data is known here. Size, position and rotation are still unset, so
        // updateOffset is left to the caller.
        attachment->regionOffsetX = region->offsetX;
        attachment->regionOffsetY = region->offsetY;
        attachment->regionWidth = region->width;
        attachment->regionHeight = region->height;
        attachment->regionOriginalWidth = region->originalWidth;
        attachment->regionOriginalHeight = region->originalHeight;
        return &attachment->super;
    }
    // Both kinds become a plain mesh; a linked one gets its geometry later through
    // spMeshAttachment_setParentMesh. UVs can't be computed yet, as no vertices have been
    // assigned.
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH: {
        spAtlasRegion* region = self->atlas ? spAtlas_findRegion(self->atlas, path) : nullptr;
        if (!region) {
            _spAttachmentLoader_setError(loader, "Region not found: ", path);
            return nullptr;
        }
        spMeshAttachment* attachment = spMeshAttachment_create(name);
        attachment->rendererObject = region;
        attachment->regionU = region->u;
        attachment->regionV = region->v;
        attachment->regionU2 = region->u2;
        attachment->regionV2 = region->v2;
        attachment->regionRotate = region->rotate;
        attachment->regionOffsetX = region->offsetX;
        attachment->regionOffsetY = region->offsetY;
        attachment->regionWidth = region->width;
        attachment->regionHeight = region->height;
        attachment->regionOriginalWidth = region->originalWidth;
        attachment->regionOriginalHeight = region->originalHeight;
        return &attachment->super.super;
    }
    // Boxes and paths have no image, so they need no atlas region.
    case SP_ATTACHMENT_BOUNDING_BOX:
        return &spBoundingBoxAttachment_create(name)->super.super;
    case SP_ATTACHMENT_PATH:
        return &spPathAttachment_create(name)->super.super;
    }
    _spAttachmentLoader_setError(loader, "Unknown attachment type: ", name);
    return nullptr;
}

}  // namespace

// The atlas is borrowed and is not freed with the loader. The plain deinit serves as dispose hook
// because the loader owns nothing beyond its error strings.
spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas) {
    spAtlasAttachmentLoader* self = static_cast<spAtlasAttachmentLoader*>(_spCalloc(1, sizeof(spAtlasAttachmentLoader)));
    _spAttachmentLoader_init(&self->super, _spAttachmentLoader_deinit, atlasLoaderCreate, nullptr, nullptr);
    self->atlas = atlas;
    return self;
}
