// Spine binary skeleton reader: any bytes give skeleton data or a clean error; data that is read
// is posed and animated.
#include "spine_fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    spAttachmentLoader* loader = spine_fuzz::createLoader();
    spSkeletonBinary* binary = spSkeletonBinary_createWithLoader(loader);
    spSkeletonData* skeletonData = spSkeletonBinary_readSkeletonData(binary, data, static_cast<int>(size));
    if (skeletonData) {
        spine_fuzz::exercise(skeletonData);
        spSkeletonData_dispose(skeletonData);
    }
    spSkeletonBinary_dispose(binary);
    spAttachmentLoader_dispose(loader);
    return 0;
}
