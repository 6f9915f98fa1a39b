// Spine atlas reader: any text gives an atlas or a clean error; region lookups of what was read.
#include <spine/spine.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    spAtlas* atlas = spAtlas_create(reinterpret_cast<const char*>(data), static_cast<int>(size), "dir", nullptr);
    if (atlas) {
        for (spAtlasRegion* region = atlas->regions; region; region = region->next) {
            spAtlasRegion* found = spAtlas_findRegion(atlas, region->name);
            if (!found || !found->page) __builtin_trap();
        }
        spAtlas_dispose(atlas);
    }
    return 0;
}
