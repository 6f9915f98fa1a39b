// Skeleton readers: JSON and binary skeleton files into spSkeletonData. Skeleton files are outside
// input: anything malformed gives null, no data, and a message in `error`.
#pragma once

#include "SkeletonData.h"

struct spSkeletonJson {
    float scale;
    spAttachmentLoader* attachmentLoader;  // owned only when created with spSkeletonJson_create over an atlas
    char* error;
    int ownsLoader;
};

// Over a loader the caller keeps (and frees after the reader), or over an atlas through an atlas
// attachment loader the reader owns.
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* attachmentLoader);
spSkeletonJson* spSkeletonJson_create(spAttachmentLoader* attachmentLoader);
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* self);
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json);
spSkeletonData* spSkeletonJson_readSkeletonDataWithLength(spSkeletonJson* self, const char* json, int length);
spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path);

struct spSkeletonBinary {
    float scale;
    spAttachmentLoader* attachmentLoader;
    char* error;
    int ownsLoader;
};

spSkeletonBinary* spSkeletonBinary_createWithLoader(spAttachmentLoader* attachmentLoader);
spSkeletonBinary* spSkeletonBinary_create(spAttachmentLoader* attachmentLoader);
spSkeletonBinary* spSkeletonBinary_create(spAtlas* atlas);
void spSkeletonBinary_dispose(spSkeletonBinary* self);
spSkeletonData* spSkeletonBinary_readSkeletonData(spSkeletonBinary* self, const unsigned char* binary, int length);
spSkeletonData* spSkeletonBinary_readSkeletonDataFile(spSkeletonBinary* self, const char* path);
