// Skeleton instances: the mutable pose (bones, slots, constraints, draw order) over shared data.
#pragma once

#include "Animation.h"

struct spSkeleton;

struct spBone {
    spBoneData* data;
    spSkeleton* skeleton;
    spBone* parent;
    int childrenCount;
    spBone** children;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;            // local
    float ax, ay, arotation, ascaleX, ascaleY, ashearX, ashearY;     // applied
    int appliedValid;
    float a, b, worldX;
    float c, d, worldY;
    int sorted;
};

struct spSlot {
    spSlotData* data;
    spBone* bone;
    float r, g, b, a;
    spAttachment* attachment;
    float attachmentTime;  // skeleton time when the attachment was set
    int attachmentVerticesCapacity;
    int attachmentVerticesCount;  // the deform vector; 0 = none
    float* attachmentVertices;
};

struct spIkConstraint {
    spIkConstraintData* data;
    int bonesCount;
    spBone** bones;
    spBone* target;
    int bendDirection;
    float mix;
};

struct spTransformConstraint {
    spTransformConstraintData* data;
    int bonesCount;
    spBone** bones;
    spBone* target;
    float rotateMix, translateMix, scaleMix, shearMix;
};

struct spPathConstraint {
    spPathConstraintData* data;
    int bonesCount;
    spBone** bones;
    spSlot* target;
    float position, spacing, rotateMix, translateMix;
    // scratch arrays, grown on demand
    int spacesCount;
    float* spaces;
    int positionsCount;
    float* positions;
    int worldCount;
    float* world;
    int curvesCount;
    float* curves;
    int lengthsCount;
    float* lengths;
    float segments[10];
};

struct _spUpdateCache;

struct spSkeleton {
    spSkeletonData* data;
    int bonesCount;
    spBone** bones;
    spBone* root;
    int slotsCount;
    spSlot** slots;
    spSlot** drawOrder;
    int ikConstraintsCount;
    spIkConstraint** ikConstraints;
    int transformConstraintsCount;
    spTransformConstraint** transformConstraints;
    int pathConstraintsCount;
    spPathConstraint** pathConstraints;
    spSkin* skin;
    float r, g, b, a;
    float time;
    int flipX, flipY;
    float x, y;
    _spUpdateCache* updateCache;
};

// Bones
void spBone_updateWorldTransform(spBone* self);
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY);
void spBone_updateAppliedTransform(spBone* self);
void spBone_setToSetupPose(spBone* self);
float spBone_getWorldRotationX(const spBone* self);
float spBone_getWorldRotationY(const spBone* self);
float spBone_getWorldScaleX(const spBone* self);
float spBone_getWorldScaleY(const spBone* self);
void spBone_worldToLocal(const spBone* self, float worldX, float worldY, float* localX, float* localY);
void spBone_localToWorld(const spBone* self, float localX, float localY, float* worldX, float* worldY);
float spBone_worldToLocalRotationX(const spBone* self);
float spBone_worldToLocalRotationY(const spBone* self);
void spBone_rotateWorld(spBone* self, float degrees);

// Slots
void spSlot_setAttachment(spSlot* self, spAttachment* attachment);
void spSlot_setToSetupPose(spSlot* self);
float spSlot_getAttachmentTime(const spSlot* self);
// Resizes the deform vector (contents kept up to the smaller length).
void spSlot_setAttachmentVerticesCount(spSlot* self, int count);

// Constraints
void spIkConstraint_apply(spIkConstraint* self);
void spIkConstraint_apply1(spBone* bone, float targetX, float targetY, float alpha);
void spIkConstraint_apply2(spBone* parent, spBone* child, float targetX, float targetY, int bendDirection, float alpha);
void spTransformConstraint_apply(spTransformConstraint* self);
void spPathConstraint_apply(spPathConstraint* self);

// Skeleton. spSkeleton_create returns null when data is null. Caller owns; the data must outlive it.
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* self);
void spSkeleton_updateCache(spSkeleton* self);
void spSkeleton_updateWorldTransform(const spSkeleton* self);
void spSkeleton_setToSetupPose(const spSkeleton* self);
void spSkeleton_setBonesToSetupPose(const spSkeleton* self);
void spSkeleton_setSlotsToSetupPose(const spSkeleton* self);
spBone* spSkeleton_findBone(const spSkeleton* self, const char* boneName);
int spSkeleton_findBoneIndex(const spSkeleton* self, const char* boneName);
spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* slotName);
int spSkeleton_findSlotIndex(const spSkeleton* self, const char* slotName);
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin);
// Null name removes the skin; false when no skin has that name.
int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName);
spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName);
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName);
// Null attachment name clears the slot; false when the slot or the attachment is not found.
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName);
spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name);
spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name);
spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name);
void spSkeleton_update(spSkeleton* self, float deltaTime);
// Names of the update cache in order (bones by name, constraints by name) for inspection; the
// reset list separately. Returns the count; names point into the data.
int spSkeleton_getUpdateCacheNames(const spSkeleton* self, const char** names, int capacity);
int spSkeleton_getUpdateCacheResetNames(const spSkeleton* self, const char** names, int capacity);
