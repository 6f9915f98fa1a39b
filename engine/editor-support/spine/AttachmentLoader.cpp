/*
 * Wraps the runtime's atlas attachment loader so that region and mesh attachments also carry
 * render data. The atlas loader creates the attachment and leaves an atlas region in its
 * rendererObject. configureAttachment reads the page texture through that region, then stores an
 * AttachmentVertices in the same field, and disposeAttachment deletes it. The field changes
 * meaning at that point, so an attachment must be configured only once. Other attachment types
 * pass through without render data.
 */
#include "editor-support/spine/AttachmentLoader.h"

#include "editor-support/spine/AttachmentVertices.h"
#include "renderer/Texture2D.h"

#include <cstdint>

namespace {

// Two triangles over the 4 corners of every region attachment.
uint16_t s_quadTriangles[] = {0, 1, 2, 2, 3, 0};

qf::Texture2D* pageTexture(void* region)
{
    auto* atlasRegion = static_cast<spAtlasRegion*>(region);
    return atlasRegion && atlasRegion->page ? static_cast<qf::Texture2D*>(atlasRegion->page->rendererObject) : nullptr;
}

void disposeLoader(spAttachmentLoader* loader)
{
    // The cast holds because super is the first member, so both structs share one address.
    auto* self = reinterpret_cast<EngineAttachmentLoader*>(loader);
    spAttachmentLoader_dispose(&self->atlasAttachmentLoader->super);
    _spAttachmentLoader_deinit(loader);
}

spAttachment* createAttachment(spAttachmentLoader* loader, spSkin* skin, spAttachmentType type, const char* name,
                               const char* path)
{
    auto* self = reinterpret_cast<EngineAttachmentLoader*>(loader);
    spAttachment* attachment =
        spAttachmentLoader_createAttachment(&self->atlasAttachmentLoader->super, skin, type, name, path);
    // The caller holds only the outer loader, so an error of the inner one is copied across. A
    // null attachment without error1 is passed on with no error set.
    if (!attachment && self->atlasAttachmentLoader->super.error1) {
        _spAttachmentLoader_setError(loader, self->atlasAttachmentLoader->super.error1,
                                     self->atlasAttachmentLoader->super.error2 ? self->atlasAttachmentLoader->super.error2 : "");
    }
    return attachment;
}

void configureAttachment(spAttachmentLoader* loader, spAttachment* attachment)
{
    // Disposal goes through the loader named here, which is how the render data gets back to
    // disposeAttachment.
    attachment->attachmentLoader = loader;
    switch (attachment->type) {
    case SP_ATTACHMENT_REGION: {
        auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
        // Every region borrows the same static index array; AttachmentVertices never frees it.
        auto* vertices = new spine::AttachmentVertices(pageTexture(region->rendererObject), 4, s_quadTriangles, 6);
        for (int i = 0; i < 4; ++i) {
            vertices->triangles->vertices[i].texCoords.u = region->uvs[i * 2];
            vertices->triangles->vertices[i].texCoords.v = region->uvs[i * 2 + 1];
        }
        region->rendererObject = vertices;
        break;
    }
    case SP_ATTACHMENT_MESH: {
        auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
        // The length counts floats, an x and a y per vertex: 10 floats make 5 vertices.
        const int vertexCount = mesh->super.worldVerticesLength / 2;
        auto* vertices = new spine::AttachmentVertices(pageTexture(mesh->rendererObject), vertexCount,
                                                       mesh->triangles, mesh->trianglesCount);
        // A mesh without uvs keeps the initial texture coordinates.
        for (int i = 0; i < vertexCount && mesh->uvs; ++i) {
            vertices->triangles->vertices[i].texCoords.u = mesh->uvs[i * 2];
            vertices->triangles->vertices[i].texCoords.v = mesh->uvs[i * 2 + 1];
        }
        mesh->rendererObject = vertices;
        break;
    }
    default:
        break;
    }
}

void disposeAttachment(spAttachmentLoader*, spAttachment* attachment)
{
    void* renderData = nullptr;
    if (attachment->type == SP_ATTACHMENT_REGION) {
        renderData = reinterpret_cast<spRegionAttachment*>(attachment)->rendererObject;
    } else if (attachment->type == SP_ATTACHMENT_MESH) {
        renderData = reinterpret_cast<spMeshAttachment*>(attachment)->rendererObject;
    }
    // For other types renderData is still null, and deleting null does nothing.
    delete static_cast<spine::AttachmentVertices*>(renderData);
}

} // namespace

spAttachmentLoader* EngineAttachmentLoader_create(spAtlas* atlas)
{
    spine::linkRuntimeGlue();
    auto* self = static_cast<EngineAttachmentLoader*>(_spCalloc(1, sizeof(EngineAttachmentLoader)));
    _spAttachmentLoader_init(&self->super, disposeLoader, createAttachment, configureAttachment, disposeAttachment);
    self->atlasAttachmentLoader = spAtlasAttachmentLoader_create(atlas);
    return &self->super;
}
