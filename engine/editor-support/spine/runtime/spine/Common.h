// Shared basics of the Spine runtime: colours, the allocator the records are made with, the
// host seams (texture and file hooks) and the process-wide hooks the engine installs.
// The runtime includes no engine header; the engine reaches it only through these functions.
#pragma once

#include <cstddef>

struct spAtlasPage;
struct spTrackEntry;

struct spColor {
    float r, g, b, a;
};

// Zeroed allocation and release of runtime records. Records made by a host for the runtime (an
// attachment loader, for example) are made with _spCalloc so the runtime can free them.
void* _spCalloc(size_t count, size_t size);
void* _spMalloc(size_t size);
void _spFree(void* pointer);
char* _spStrdup(const char* text);

// Host seams. The runtime defines weak defaults; a host defines its own to replace them.
// _spAtlasPage_createTexture sets the page's rendererObject and, when it knows them, its width
// and height (the default keeps the atlas file's "size" and asks the custom texture loader).
// _spUtil_readFile returns a buffer the caller frees with free(), or null (length untouched).
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* page);
char* _spUtil_readFile(const char* path, int* length);

// Process-wide custom texture loader for atlas pages: given the page path, returns the host's
// texture (not owned by the runtime) or null to fall back to the normal loading. Null removes it.
typedef void* (*spAtlasPage_customTextureLoader)(const char* path);
void spAtlasPage_setCustomTextureLoader(spAtlasPage_customTextureLoader loader);
spAtlasPage_customTextureLoader spAtlasPage_getCustomTextureLoader(void);

// Process-wide callback called with every track entry just before the runtime frees it (after its
// dispose notification, and for every remaining entry when an animation state is disposed).
typedef void (*spTrackEntryDisposeCallback)(spTrackEntry* entry);
void spTrackEntry_setDisposeCallback(spTrackEntryDisposeCallback callback);
