// Texture atlas: pages (images) and the regions packed into them, read from the atlas text.
#pragma once

#include "Common.h"

enum spAtlasFormat {
    SP_ATLAS_UNKNOWN_FORMAT,
    SP_ATLAS_ALPHA,
    SP_ATLAS_INTENSITY,
    SP_ATLAS_LUMINANCE_ALPHA,
    SP_ATLAS_RGB565,
    SP_ATLAS_RGBA4444,
    SP_ATLAS_RGB888,
    SP_ATLAS_RGBA8888
};

enum spAtlasFilter {
    SP_ATLAS_UNKNOWN_FILTER,
    SP_ATLAS_NEAREST,
    SP_ATLAS_LINEAR,
    SP_ATLAS_MIPMAP,
    SP_ATLAS_MIPMAP_NEAREST_NEAREST,
    SP_ATLAS_MIPMAP_LINEAR_NEAREST,
    SP_ATLAS_MIPMAP_NEAREST_LINEAR,
    SP_ATLAS_MIPMAP_LINEAR_LINEAR
};

enum spAtlasWrap { SP_ATLAS_MIRROREDREPEAT, SP_ATLAS_CLAMPTOEDGE, SP_ATLAS_REPEAT };

struct spAtlas;

struct spAtlasPage {
    const spAtlas* atlas;
    char* name;
    spAtlasFormat format;
    spAtlasFilter minFilter, magFilter;
    spAtlasWrap uWrap, vWrap;
    void* rendererObject;  // the host's texture, set by _spAtlasPage_createTexture
    int width, height;     // pixels
    spAtlasPage* next;
};

struct spAtlasRegion {
    char* name;
    int x, y, width, height;  // packed rectangle, unrotated orientation
    float u, v, u2, v2;
    int offsetX, offsetY;
    int originalWidth, originalHeight;
    int index;
    int rotate;
    int* splits;  // 4 values or null
    int* pads;    // 4 values or null
    spAtlasPage* page;
    spAtlasRegion* next;
};

struct spAtlas {
    spAtlasPage* pages;
    spAtlasRegion* regions;
    void* rendererObject;
};

// Reads atlas text; page images are requested as dir + "/" + page name (the name alone when dir is
// empty). Returns null on malformed text and keeps the reason for spAtlas_getError. Caller owns.
spAtlas* spAtlas_create(const char* data, int length, const char* dir, void* rendererObject);
spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject);
void spAtlas_dispose(spAtlas* atlas);
// First region of that name in file order, or null.
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);
// Reason of the last failed spAtlas_create on this thread ("" when none).
const char* spAtlas_getError(void);
