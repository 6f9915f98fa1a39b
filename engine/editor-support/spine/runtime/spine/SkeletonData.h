// Immutable skeleton data shared by skeleton instances: bones, slots, constraints, skins, events
// and animations, as read by spSkeletonJson or spSkeletonBinary.
#pragma once

#include "Attachment.h"

// Set for each bone in spBoneData. NORMAL is 0, so a record from the zeroing _spCalloc starts with
// it; keep it first.
enum spTransformMode {
    SP_TRANSFORMMODE_NORMAL,
    SP_TRANSFORMMODE_ONLYTRANSLATION,
    SP_TRANSFORMMODE_NOROTATIONORREFLECTION,
    SP_TRANSFORMMODE_NOSCALE,
    SP_TRANSFORMMODE_NOSCALEORREFLECTION
};

// In these four enums too the first value is 0 and is what a zeroed record holds, so reordering
// them changes the default.
enum spBlendMode { SP_BLEND_MODE_NORMAL, SP_BLEND_MODE_ADDITIVE, SP_BLEND_MODE_MULTIPLY, SP_BLEND_MODE_SCREEN };
enum spPositionMode { SP_POSITION_MODE_FIXED, SP_POSITION_MODE_PERCENT };
enum spSpacingMode { SP_SPACING_MODE_LENGTH, SP_SPACING_MODE_FIXED, SP_SPACING_MODE_PERCENT };
enum spRotateMode { SP_ROTATE_MODE_TANGENT, SP_ROTATE_MODE_CHAIN, SP_ROTATE_MODE_CHAIN_SCALE };

// Setup values shared by instances; the pose that changes lives in spBone, which points back here
// through its data field. Rotate timelines key angles relative to rotation: with a setup angle of
// 30, a key of 20 poses the bone at 50.
struct spBoneData {
    int index;
    char* name;
    spBoneData* parent;
    float length;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    spTransformMode transformMode;
    spColor color;  // editor colour
};

// The moving counterpart is spSlot, which has its own colour and holds an attachment pointer where
// this record holds a name.
struct spSlotData {
    int index;
    char* name;
    spBoneData* boneData;
    char* attachmentName;
    float r, g, b, a;
    spBlendMode blendMode;
};

struct spIkConstraintData {
    char* name;
    int order;
    int bonesCount;
    spBoneData** bones;
    spBoneData* target;
    int bendDirection;
    float mix;
};

struct spTransformConstraintData {
    char* name;
    int order;
    int bonesCount;
    spBoneData** bones;
    spBoneData* target;
    float rotateMix, translateMix, scaleMix, shearMix;
    float offsetRotation, offsetX, offsetY, offsetScaleX, offsetScaleY, offsetShearY;
};

// Unlike the IK and transform constraints, whose target is a bone, a path constraint targets a
// slot.
struct spPathConstraintData {
    char* name;
    int order;
    int bonesCount;
    spBoneData** bones;
    spSlotData* target;
    spPositionMode positionMode;
    spSpacingMode spacingMode;
    spRotateMode rotateMode;
    float offsetRotation;
    float position, spacing, rotateMix, translateMix;
};

struct spEventData {
    char* name;
    int intValue;
    float floatValue;
    char* stringValue;
};

// Declared but not defined here, so the container behind a skin stays out of the header.
struct _spSkinEntries;

// Maps (slot index, attachment key) to an attachment; owns its attachments.
struct spSkin {
    char* name;
    _spSkinEntries* entries;
};

struct spAnimation;

// Each count goes with the pointer array that follows it. Animation states keep plain pointers to
// this record and its animations, so it must stay alive and in place while they use it.
struct spSkeletonData {
    char* version;
    char* hash;
    float width, height;
    float fps;
    char* imagesPath;

    int bonesCount;
    spBoneData** bones;
    int slotsCount;
    spSlotData** slots;
    int skinsCount;
    spSkin** skins;
    spSkin* defaultSkin;
    int eventsCount;
    spEventData** events;
    // spAnimationState_create walks this array once to size its event buffer, so an animation
    // added later is not taken into account by states that already exist.
    int animationsCount;
    spAnimation** animations;
    int ikConstraintsCount;
    spIkConstraintData** ikConstraints;
    int transformConstraintsCount;
    spTransformConstraintData** transformConstraints;
    int pathConstraintsCount;
    spPathConstraintData** pathConstraints;
};

spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* self);
// The skin takes ownership of the attachment; a second attachment under the same key replaces
// (and disposes) the first.
void spSkin_addAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name);
// Entry i in insertion order: its slot index, key and attachment; false past the end.
int spSkin_getEntry(const spSkin* self, int i, int* slotIndex, const char** name, spAttachment** attachment);

void spSkeletonData_dispose(spSkeletonData* self);
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name);
int spSkeletonData_findBoneIndex(const spSkeletonData* self, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name);
int spSkeletonData_findSlotIndex(const spSkeletonData* self, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name);
// Callers in the animation state take null as "no such animation": setting a mix then does
// nothing, and setting or adding an animation returns null.
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name);
spIkConstraintData* spSkeletonData_findIkConstraint(const spSkeletonData* self, const char* name);
spTransformConstraintData* spSkeletonData_findTransformConstraint(const spSkeletonData* self, const char* name);
spPathConstraintData* spSkeletonData_findPathConstraint(const spSkeletonData* self, const char* name);
