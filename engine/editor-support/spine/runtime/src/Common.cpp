/*
 * Wraps the C allocator for the runtime, holds two process-wide hooks, and provides weak defaults
 * for texture and file access. Both hooks start null, and their users test them before calling, so
 * setting either is optional. A strong definition in the host replaces a weak one at link time.
 */
#include "Internal.h"

#include <cstdio>
#include <cstdlib>

void* _spCalloc(size_t count, size_t size) { return std::calloc(count, size); }
void* _spMalloc(size_t size) { return std::malloc(size); }
void _spFree(void* pointer) { std::free(pointer); }

// Null in gives null out. The copy includes the terminator and belongs to the caller.
char* _spStrdup(const char* text) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

namespace {
spAtlasPage_customTextureLoader customTextureLoader = nullptr;
spTrackEntryDisposeCallback trackEntryDisposeCallback = nullptr;
}  // namespace

void spAtlasPage_setCustomTextureLoader(spAtlasPage_customTextureLoader loader) { customTextureLoader = loader; }
spAtlasPage_customTextureLoader spAtlasPage_getCustomTextureLoader(void) { return customTextureLoader; }
void spTrackEntry_setDisposeCallback(spTrackEntryDisposeCallback callback) { trackEntryDisposeCallback = callback; }

// The callback runs first, while the entry and its arrays are still readable; it must not keep the
// pointer.
void spine_internal::freeTrackEntry(spTrackEntry* entry) {
    if (trackEntryDisposeCallback) trackEntryDisposeCallback(entry);
    _spFree(entry->timelinesFirst);
    _spFree(entry->timelinesRotation);
    _spFree(entry);
}

// Default host seams: a host (the engine's glue) replaces them with strong definitions.
__attribute__((weak)) void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
    if (customTextureLoader) page->rendererObject = customTextureLoader(path);
}

__attribute__((weak)) void _spAtlasPage_disposeTexture(spAtlasPage* page) { page->rendererObject = nullptr; }

// Returns a buffer the caller must free, without a terminating zero. A missing, empty, unreadable
// or too large file gives null and leaves length untouched.
__attribute__((weak)) char* _spUtil_readFile(const char* path, int* length) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    char* data = nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size > 0 && size < 0x7fffffff && std::fseek(file, 0, SEEK_SET) == 0) {
        data = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        // A short read discards the buffer, so a caller never gets partly filled data.
        if (data && std::fread(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
            std::free(data);
            data = nullptr;
        }
    }
    std::fclose(file);
    if (data) *length = static_cast<int>(size);
    return data;
}
