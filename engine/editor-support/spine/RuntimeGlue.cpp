// The engine's side of the Spine runtime's host seams: atlas pages load their images through the
// texture cache (or the custom texture loader, when one is installed), and the runtime reads its
// files through the engine's file utilities.

#include "core/base/Data.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/NativeMemory.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "spine/spine.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>

namespace {

struct FilterEntry {
    spAtlasFilter filter;
    GLuint gl;
};

// Atlas filters and their GL filters; anything else is linear.
const FilterEntry kFilters[] = {
    {SP_ATLAS_NEAREST, GL_NEAREST},
    {SP_ATLAS_LINEAR, GL_LINEAR},
    {SP_ATLAS_MIPMAP, GL_LINEAR_MIPMAP_LINEAR},
    {SP_ATLAS_MIPMAP_NEAREST_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
    {SP_ATLAS_MIPMAP_LINEAR_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
    {SP_ATLAS_MIPMAP_NEAREST_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
    {SP_ATLAS_MIPMAP_LINEAR_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
};

GLuint glFilter(spAtlasFilter filter)
{
    for (const FilterEntry& entry : kFilters) {
        if (entry.filter == filter) {
            return entry.gl;
        }
    }
    return GL_LINEAR;
}

GLuint glWrap(spAtlasWrap wrap)
{
    return wrap == SP_ATLAS_CLAMPTOEDGE ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

// The page image through the texture cache. One that cannot be had is named here in one line with
// why: the atlas loads without it, and its regions draw nothing.
qf::Texture2D* pageTextureFromCache(const char* path)
{
    qf::TextureCache* cache = qf::Director::getInstance()->getTextureCache();
    if (!cache) {
        return nullptr;
    }
    if (qf::Texture2D* cached = cache->getTextureForKey(path)) {
        return cached;
    }
    qf::AssetLoad load("Image", path);
    qf::Texture2D* texture = cache->addImage(path);
    if (!texture) {
        load.failDecoding("");
        qf::log("Spine: atlas page image '%s' cannot be loaded (%s); its regions will not be drawn", path,
                load.takeReason().c_str());
    }
    return texture;
}

} // namespace

namespace spine {

// The runtime's weak defaults satisfy its own references, so nothing would pull this file out of
// the library: the attachment loader calls this to bring the engine's hooks in.
void linkRuntimeGlue() {}

} // namespace spine

void _spAtlasPage_createTexture(spAtlasPage* page, const char* path)
{
    qf::Texture2D* texture = nullptr;
    if (spAtlasPage_customTextureLoader loader = spAtlasPage_getCustomTextureLoader()) {
        texture = static_cast<qf::Texture2D*>(loader(path));
    }
    if (!texture) {
        texture = pageTextureFromCache(path);
    }
    // A page whose image cannot be had stays without a texture: nothing to keep or configure.
    if (!texture) {
        page->rendererObject = nullptr;
        return;
    }
    texture->retain();
    const qf::Texture2D::TexParams params = {glFilter(page->minFilter), glFilter(page->magFilter), glWrap(page->uWrap),
                                             glWrap(page->vWrap)};
    texture->setTexParameters(params);
    page->rendererObject = texture;
    page->width = texture->getPixelsWide();
    page->height = texture->getPixelsHigh();
}

void _spAtlasPage_disposeTexture(spAtlasPage* page)
{
    if (page->rendererObject) {
        static_cast<qf::Texture2D*>(page->rendererObject)->release();
        page->rendererObject = nullptr;
    }
}

char* _spUtil_readFile(const char* path, int* length)
{
    qf::FileUtils* files = qf::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path ? path : "");
    qf::Data data = files->getDataFromFile(fullPath);
    if (data.isNull() || data.getSize() <= 0) {
        return nullptr;
    }
    ssize_t size = 0;
    unsigned char* buffer = data.takeBuffer(&size);
    if (size > 0x7fffffff) {
        free(buffer);
        return nullptr;
    }
    *length = static_cast<int>(size);
    // The runtime reads skeletons and atlases through here; what it builds from a file (bone, slot
    // and attachment data, animations, atlas regions) takes about as much memory as the file.
    qf::NativeMemory::didAllocate(static_cast<size_t>(size));
    return reinterpret_cast<char*>(buffer);
}
