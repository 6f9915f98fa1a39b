// Spine JSON skeleton reader: any text gives skeleton data or a clean error; data that is read
// is posed and animated.
#include "spine_fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    spAttachmentLoader* loader = spine_fuzz::createLoader();
    spSkeletonJson* json = spSkeletonJson_createWithLoader(loader);
    spSkeletonData* skeletonData =
        spSkeletonJson_readSkeletonDataWithLength(json, reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (skeletonData) {
        spine_fuzz::exercise(skeletonData);
        spSkeletonData_dispose(skeletonData);
    }
    spSkeletonJson_dispose(json);
    spAttachmentLoader_dispose(loader);
    return 0;
}
