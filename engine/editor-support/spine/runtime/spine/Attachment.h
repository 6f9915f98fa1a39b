// Attachments (region, bounding box, mesh, linked mesh, path), their world geometry, and the
// attachment loaders through which skeleton readers create them.
#pragma once

#include "Atlas.h"

enum spAttachmentType {
    SP_ATTACHMENT_REGION,
    SP_ATTACHMENT_BOUNDING_BOX,
    SP_ATTACHMENT_MESH,
    SP_ATTACHMENT_LINKED_MESH,
    SP_ATTACHMENT_PATH
};

struct spAttachmentLoader;
struct spSkin;
struct spSlot;
struct spBone;

// Every attachment starts with this record. Owned by its skin; freed with spAttachment_dispose.
struct spAttachment {
    char* name;
    spAttachmentType type;
    spAttachmentLoader* attachmentLoader;  // told when the attachment is disposed
};

struct spVertexAttachment {
    spAttachment super;
    int bonesCount;  // 0 when unweighted; else per vertex: n, bone indices...
    int* bones;
    int verticesCount;
    float* vertices;  // unweighted: x, y per vertex; weighted: x, y, weight per influence
    int worldVerticesLength;
};

enum {
    SP_VERTEX_X1 = 0, SP_VERTEX_Y1, SP_VERTEX_X2, SP_VERTEX_Y2,
    SP_VERTEX_X3, SP_VERTEX_Y3, SP_VERTEX_X4, SP_VERTEX_Y4
};

struct spRegionAttachment {
    spAttachment super;
    char* path;
    float x, y, scaleX, scaleY, rotation, width, height;
    float r, g, b, a;
    void* rendererObject;  // the atlas region after loading; the host may replace it
    int regionOffsetX, regionOffsetY, regionWidth, regionHeight;
    int regionOriginalWidth, regionOriginalHeight;
    float offset[8];  // corners 1-4 (bottom-left, top-left, top-right, bottom-right), x, y each
    float uvs[8];
};

struct spMeshAttachment {
    spVertexAttachment super;
    void* rendererObject;
    int regionOffsetX, regionOffsetY, regionWidth, regionHeight;
    int regionOriginalWidth, regionOriginalHeight;
    float regionU, regionV, regionU2, regionV2;
    int regionRotate;
    char* path;
    float* regionUVs;  // borrowed from the parent mesh for linked meshes
    float* uvs;
    int trianglesCount;
    unsigned short* triangles;  // borrowed from the parent mesh for linked meshes
    float r, g, b, a;
    int hullLength;
    spMeshAttachment* parentMesh;
    int inheritDeform;
    int edgesCount;
    int* edges;
    float width, height;
};

struct spBoundingBoxAttachment {
    spVertexAttachment super;
};

struct spPathAttachment {
    spVertexAttachment super;
    int lengthsLength;
    float* lengths;
    int closed, constantSpeed;
};

void spAttachment_dispose(spAttachment* attachment);

spRegionAttachment* spRegionAttachment_create(const char* name);
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, int rotate);
void spRegionAttachment_updateOffset(spRegionAttachment* self);
// Writes the 4 corners (8 floats) in world space for the slot's bone.
void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spBone* bone, float* vertices);

spMeshAttachment* spMeshAttachment_create(const char* name);
void spMeshAttachment_updateUVs(spMeshAttachment* self);
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parentMesh);
// Writes worldVerticesLength floats.
void spMeshAttachment_computeWorldVertices(spMeshAttachment* self, spSlot* slot, float* worldVertices);

spBoundingBoxAttachment* spBoundingBoxAttachment_create(const char* name);
spPathAttachment* spPathAttachment_create(const char* name);

// All vertices (worldVerticesLength floats) or the float range [start, start + count).
void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, float* worldVertices);
void spVertexAttachment_computeWorldVertices1(spVertexAttachment* self, int start, int count, spSlot* slot,
                                              float* worldVertices, int offset);

// Attachment loader: a record with four functions; hosts embed it first in their own record.
struct spAttachmentLoader;
struct _spAttachmentLoaderVtable {
    spAttachment* (*createAttachment)(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                      const char* name, const char* path);
    void (*configureAttachment)(spAttachmentLoader* self, spAttachment* attachment);
    void (*disposeAttachment)(spAttachmentLoader* self, spAttachment* attachment);
    void (*dispose)(spAttachmentLoader* self);
};

struct spAttachmentLoader {
    char* error1;
    char* error2;
    _spAttachmentLoaderVtable vtable;
};

void _spAttachmentLoader_init(spAttachmentLoader* self, void (*dispose)(spAttachmentLoader*),
                              spAttachment* (*createAttachment)(spAttachmentLoader*, spSkin*, spAttachmentType,
                                                                const char*, const char*),
                              void (*configureAttachment)(spAttachmentLoader*, spAttachment*),
                              void (*disposeAttachment)(spAttachmentLoader*, spAttachment*));
void _spAttachmentLoader_deinit(spAttachmentLoader* self);
void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2);
// Calls the loader's dispose function, then frees the record with _spFree.
void spAttachmentLoader_dispose(spAttachmentLoader* self);
// Null with error1/error2 set when the attachment cannot be made.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path);
void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment);
void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment);

// Resolves region and mesh paths to regions of an atlas (not owned); the attachment's
// rendererObject is the region found. Bounding boxes and paths need no atlas.
struct spAtlasAttachmentLoader {
    spAttachmentLoader super;
    spAtlas* atlas;
};
spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
