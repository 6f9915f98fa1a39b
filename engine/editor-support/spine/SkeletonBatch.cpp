#include "editor-support/spine/SkeletonBatch.h"

namespace spine {

namespace {

SkeletonBatch* s_sharedSkeletonBatch = nullptr;

} // namespace

SkeletonBatch::SkeletonBatch() = default;

SkeletonBatch::~SkeletonBatch() = default;

void SkeletonBatch::destroyInstance()
{
    delete s_sharedSkeletonBatch;
    s_sharedSkeletonBatch = nullptr;
}

} // namespace spine
