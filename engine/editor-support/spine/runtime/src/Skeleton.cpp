// Skeleton instances: construction, setup pose, skins and attachments, and the update cache that
// orders bone updates around constraints.
#include "Internal.h"

#include <vector>

using namespace spine_internal;

namespace {

// Builds posed instances on top of skeleton data and keeps a flat list of the work needed to
// compute their world transforms. spSkeleton_updateCache sorts bones and constraints into that
// list, using the sorted flag on the bones as its working state, and
// spSkeleton_updateWorldTransform replays it. Changing a pose, skin or attachment does not touch
// world transforms until the next replay. The names, setup values and skins are read from the
// data, while each instance holds its own current values.
enum class CacheKind { Bone, Ik, Transform, Path };

// One step of the update. kind says which type object must be cast back to; the pointer does not
// own anything.
struct CacheItem {
    CacheKind kind;
    void* object;
};

}  // namespace

// items holds the steps in running order, and a bone can occur more than once. reset holds IK
// child bones that had no step of their own before their constraint, so their applied values must
// be filled in before the replay.
struct _spUpdateCache {
    std::vector<CacheItem> items;
    std::vector<spBone*> reset;
};

namespace {

// Appends a bone after all its ancestors. The sorted flag ends the recursion at the first ancestor
// that is already up to date and keeps the bone from being added twice.
void sortBone(_spUpdateCache* cache, spBone* bone) {
    if (bone->sorted) return;
    if (bone->parent) sortBone(cache, bone->parent);
    bone->sorted = 1;
    cache->items.push_back({CacheKind::Bone, bone});
}

// Clears the flag below bones that a constraint has moved, so a later sortBone appends those
// descendants again and they follow the new parent transform. It goes deeper only through sorted
// bones. Items already in the list stay there.
void sortReset(spBone** bones, int count) {
    for (int i = 0; i < count; ++i) {
        spBone* bone = bones[i];
        if (bone->sorted) sortReset(bone->children, bone->childrenCount);
        bone->sorted = 0;
    }
}

// The sorted flag cannot answer this, because sortReset clears it while the earlier item remains
// in the list.
bool inCache(const _spUpdateCache* cache, const spBone* bone) {
    for (const CacheItem& item : cache->items)
        if (item.object == bone) return true;
    return false;
}

// Needs at least one bone: the first is the parent and the last the child, which are the same bone
// when there is just one. Target and parent must have world transforms before the constraint runs.
void sortIk(spSkeleton* skeleton, spIkConstraint* constraint) {
    _spUpdateCache* cache = skeleton->updateCache;
    sortBone(cache, constraint->target);
    spBone* parent = constraint->bones[0];
    sortBone(cache, parent);
    if (constraint->bonesCount > 1) {
        spBone* child = constraint->bones[constraint->bonesCount - 1];
        // The child gets no bone step ahead of the constraint, so its applied values would be left
        // over from an earlier pose unless copied from its local ones.
        if (!inCache(cache, child)) cache->reset.push_back(child);
    }
    cache->items.push_back({CacheKind::Ik, constraint});
    sortReset(parent->children, parent->childrenCount);
    // Must follow the reset, which clears the child's flag too. Marked as sorted, the child gets
    // no bone step after the constraint that would overwrite its result.
    constraint->bones[constraint->bonesCount - 1]->sorted = 1;
}

// Makes sure that every bone that moves the path's vertices is updated before the constraint reads
// them.
void sortPathAttachment(spSkeleton* skeleton, spAttachment* attachment, spBone* slotBone) {
    if (!attachment || attachment->type != SP_ATTACHMENT_PATH) return;
    const spVertexAttachment* path = reinterpret_cast<spVertexAttachment*>(attachment);
    // Unweighted vertices move with the slot's bone alone.
    if (!path->bones) {
        sortBone(skeleton->updateCache, slotBone);
        return;
    }
    for (int i = 0; i < path->bonesCount;) {
        // The list holds a bone count and then that many indices for each vertex: 2, 0, 3, 1, 5
        // means one vertex on bones 0 and 3 and one on bone 5.
        int n = path->bones[i++];
        for (int end = i + n; i < end; ++i) sortBone(skeleton->updateCache, skeleton->bones[path->bones[i]]);
    }
}

void sortPathSkin(spSkeleton* skeleton, const spSkin* skin, int slotIndex, spBone* slotBone) {
    int entrySlot;
    const char* name;
    spAttachment* attachment;
    // spSkin_getEntry returns zero past the last entry, which ends the loop.
    for (int i = 0; spSkin_getEntry(skin, i, &entrySlot, &name, &attachment); ++i)
        if (entrySlot == slotIndex) sortPathAttachment(skeleton, attachment, slotBone);
}

// Sorts the bones of every path that the target slot could show from the skins in the data, not
// just the current one, because changing the skin or attachment does not rebuild the cache. Skins
// visited twice do no harm, since sorted bones are skipped.
void sortPath(spSkeleton* skeleton, spPathConstraint* constraint) {
    spSlot* slot = constraint->target;
    int slotIndex = slot->data->index;
    spBone* slotBone = slot->bone;
    const spSkeletonData* data = skeleton->data;
    if (skeleton->skin) sortPathSkin(skeleton, skeleton->skin, slotIndex, slotBone);
    if (data->defaultSkin && data->defaultSkin != skeleton->skin)
        sortPathSkin(skeleton, data->defaultSkin, slotIndex, slotBone);
    for (int i = 0; i < data->skinsCount; ++i) sortPathSkin(skeleton, data->skins[i], slotIndex, slotBone);
    // The current attachment may come from none of those skins, so it is sorted as well.
    sortPathAttachment(skeleton, slot->attachment, slotBone);
    for (int i = 0; i < constraint->bonesCount; ++i) sortBone(skeleton->updateCache, constraint->bones[i]);
    skeleton->updateCache->items.push_back({CacheKind::Path, constraint});
    // Finish all resets before marking. If a child is listed before its parent, resetting the
    // parent's children in a single loop would clear the mark just set on the child.
    for (int i = 0; i < constraint->bonesCount; ++i)
        sortReset(constraint->bones[i]->children, constraint->bones[i]->childrenCount);
    for (int i = 0; i < constraint->bonesCount; ++i) constraint->bones[i]->sorted = 1;
}

// Puts the target and the constrained bones ahead of the constraint, then has their descendants
// computed again after it. The constrained bones themselves are marked so that no later bone step
// undoes the result.
void sortTransform(spSkeleton* skeleton, spTransformConstraint* constraint) {
    sortBone(skeleton->updateCache, constraint->target);
    for (int i = 0; i < constraint->bonesCount; ++i) sortBone(skeleton->updateCache, constraint->bones[i]);
    skeleton->updateCache->items.push_back({CacheKind::Transform, constraint});
    for (int i = 0; i < constraint->bonesCount; ++i)
        sortReset(constraint->bones[i]->children, constraint->bones[i]->childrenCount);
    for (int i = 0; i < constraint->bonesCount; ++i) constraint->bones[i]->sorted = 1;
}

// A zeroed pointer array, or null for a count of zero.
template <typename T>
T** allocPointers(int count) {
    return newArray<T*>(count);
}

}  // namespace

// Creates bones, then slots, then constraints, as each stage finds the earlier objects by their
// index in the data. The data is referenced and not copied, so it must outlive the skeleton.
// Returns null for null data.
spSkeleton* spSkeleton_create(spSkeletonData* data) {
    if (!data) return nullptr;
    spSkeleton* self = static_cast<spSkeleton*>(_spCalloc(1, sizeof(spSkeleton)));
    self->data = data;
    // Created with new because its vectors need their constructors run; zeroed memory from
    // _spCalloc would not do.
    self->updateCache = new _spUpdateCache();
    self->r = self->g = self->b = self->a = 1;

    self->bonesCount = data->bonesCount;
    self->bones = allocPointers<spBone>(data->bonesCount);
    std::vector<int> childCounts(static_cast<size_t>(data->bonesCount), 0);
    // Counting the children first lets each child array be allocated once at its exact size.
    for (int i = 0; i < data->bonesCount; ++i)
        if (data->bones[i]->parent) ++childCounts[static_cast<size_t>(data->bones[i]->parent->index)];
    for (int i = 0; i < data->bonesCount; ++i) {
        spBoneData* boneData = data->bones[i];
        spBone* bone = static_cast<spBone*>(_spCalloc(1, sizeof(spBone)));
        bone->data = boneData;
        bone->skeleton = self;
        // Relies on parents coming before their children in the data; a later parent would still
        // be null here.
        bone->parent = boneData->parent ? self->bones[boneData->parent->index] : nullptr;
        bone->children = allocPointers<spBone>(childCounts[static_cast<size_t>(i)]);
        bone->a = bone->d = 1;
        spBone_setToSetupPose(bone);
        // childrenCount starts at zero and serves as the write position, so children keep the
        // order of the data.
        if (bone->parent) bone->parent->children[bone->parent->childrenCount++] = bone;
        self->bones[i] = bone;
    }
    self->root = self->bonesCount > 0 ? self->bones[0] : nullptr;

    self->slotsCount = data->slotsCount;
    self->slots = allocPointers<spSlot>(data->slotsCount);
    self->drawOrder = allocPointers<spSlot>(data->slotsCount);
    for (int i = 0; i < data->slotsCount; ++i) {
        spSlot* slot = static_cast<spSlot*>(_spCalloc(1, sizeof(spSlot)));
        slot->data = data->slots[i];
        slot->bone = self->bones[slot->data->boneData->index];
        // Both arrays point to the same slots, and only self->slots is used to free them.
        // drawOrder may be rearranged, while slots stays in index order for lookups.
        self->slots[i] = self->drawOrder[i] = slot;
    }
    // Looks up attachments through the skeleton, so the data pointer and slot count must already
    // be set.
    for (int i = 0; i < data->slotsCount; ++i) spSlot_setToSetupPose(self->slots[i]);

    self->ikConstraintsCount = data->ikConstraintsCount;
    self->ikConstraints = allocPointers<spIkConstraint>(data->ikConstraintsCount);
    for (int i = 0; i < data->ikConstraintsCount; ++i) {
        spIkConstraintData* constraintData = data->ikConstraints[i];
        spIkConstraint* constraint = static_cast<spIkConstraint*>(_spCalloc(1, sizeof(spIkConstraint)));
        constraint->data = constraintData;
        constraint->bonesCount = constraintData->bonesCount;
        constraint->bones = allocPointers<spBone>(constraintData->bonesCount);
        // Translates bone data into this instance's bones by index; the other two constraint kinds
        // do the same.
        for (int j = 0; j < constraintData->bonesCount; ++j)
            constraint->bones[j] = self->bones[constraintData->bones[j]->index];
        constraint->target = self->bones[constraintData->target->index];
        // These are copies, so the instance can change them and the setup pose can restore them
        // from the data.
        constraint->bendDirection = constraintData->bendDirection;
        constraint->mix = constraintData->mix;
        self->ikConstraints[i] = constraint;
    }
    self->transformConstraintsCount = data->transformConstraintsCount;
    self->transformConstraints = allocPointers<spTransformConstraint>(data->transformConstraintsCount);
    for (int i = 0; i < data->transformConstraintsCount; ++i) {
        spTransformConstraintData* constraintData = data->transformConstraints[i];
        auto* constraint = static_cast<spTransformConstraint*>(_spCalloc(1, sizeof(spTransformConstraint)));
        constraint->data = constraintData;
        constraint->bonesCount = constraintData->bonesCount;
        constraint->bones = allocPointers<spBone>(constraintData->bonesCount);
        for (int j = 0; j < constraintData->bonesCount; ++j)
            constraint->bones[j] = self->bones[constraintData->bones[j]->index];
        constraint->target = self->bones[constraintData->target->index];
        constraint->rotateMix = constraintData->rotateMix;
        constraint->translateMix = constraintData->translateMix;
        constraint->scaleMix = constraintData->scaleMix;
        constraint->shearMix = constraintData->shearMix;
        self->transformConstraints[i] = constraint;
    }
    self->pathConstraintsCount = data->pathConstraintsCount;
    self->pathConstraints = allocPointers<spPathConstraint>(data->pathConstraintsCount);
    for (int i = 0; i < data->pathConstraintsCount; ++i) {
        spPathConstraintData* constraintData = data->pathConstraints[i];
        auto* constraint = static_cast<spPathConstraint*>(_spCalloc(1, sizeof(spPathConstraint)));
        constraint->data = constraintData;
        constraint->bonesCount = constraintData->bonesCount;
        constraint->bones = allocPointers<spBone>(constraintData->bonesCount);
        for (int j = 0; j < constraintData->bonesCount; ++j)
            constraint->bones[j] = self->bones[constraintData->bones[j]->index];
        // A path constraint targets a slot and not a bone, since the path is whatever attachment
        // that slot shows.
        constraint->target = self->slots[constraintData->target->index];
        constraint->position = constraintData->position;
        constraint->spacing = constraintData->spacing;
        constraint->rotateMix = constraintData->rotateMix;
        constraint->translateMix = constraintData->translateMix;
        self->pathConstraints[i] = constraint;
    }
    // Must come last: sorting reads the finished bones, constraints and slot attachments.
    spSkeleton_updateCache(self);
    return self;
}

// Frees the objects and arrays the instance owns, contents before the arrays that point to them.
// The skeleton data, skins and attachments are only referenced and stay alive. Null is ignored.
void spSkeleton_dispose(spSkeleton* self) {
    if (!self) return;
    for (int i = 0; i < self->bonesCount; ++i) {
        _spFree(self->bones[i]->children);
        _spFree(self->bones[i]);
    }
    for (int i = 0; i < self->slotsCount; ++i) {
        _spFree(self->slots[i]->attachmentVertices);
        _spFree(self->slots[i]);
    }
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        _spFree(self->ikConstraints[i]->bones);
        _spFree(self->ikConstraints[i]);
    }
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        _spFree(self->transformConstraints[i]->bones);
        _spFree(self->transformConstraints[i]);
    }
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        spPathConstraint* constraint = self->pathConstraints[i];
        _spFree(constraint->bones);
        // Scratch arrays that spPathConstraint_apply allocates on demand; they are null if it
        // never needed them.
        _spFree(constraint->spaces);
        _spFree(constraint->positions);
        _spFree(constraint->world);
        _spFree(constraint->curves);
        _spFree(constraint->lengths);
        _spFree(constraint);
    }
    _spFree(self->bones);
    _spFree(self->slots);
    _spFree(self->drawOrder);
    _spFree(self->ikConstraints);
    _spFree(self->transformConstraints);
    _spFree(self->pathConstraints);
    delete self->updateCache;
    _spFree(self);
}

// Rebuilds the step list from scratch. Constraints go in by their order value, each pulling in the
// bones it depends on, and the bones left over follow. Call it again after changing the
// constraints or giving a path slot an attachment that is in none of the data's skins.
void spSkeleton_updateCache(spSkeleton* self) {
    _spUpdateCache* cache = self->updateCache;
    cache->items.clear();
    cache->reset.clear();
    for (int i = 0; i < self->bonesCount; ++i) self->bones[i]->sorted = 0;
    int constraintCount = self->ikConstraintsCount + self->transformConstraintsCount + self->pathConstraintsCount;
    // The three kinds share one numbering, expected to run from 0 to constraintCount - 1 without
    // repeats. Each number adds the first match, looking at IK, then transform, then path
    // constraints, so a duplicate or a number out of range would leave a constraint without a
    // step.
    for (int order = 0; order < constraintCount; ++order) {
        bool found = false;
        for (int i = 0; i < self->ikConstraintsCount && !found; ++i)
            if (self->ikConstraints[i]->data->order == order) sortIk(self, self->ikConstraints[i]), found = true;
        for (int i = 0; i < self->transformConstraintsCount && !found; ++i)
            if (self->transformConstraints[i]->data->order == order)
                sortTransform(self, self->transformConstraints[i]), found = true;
        for (int i = 0; i < self->pathConstraintsCount && !found; ++i)
            if (self->pathConstraints[i]->data->order == order)
                sortPath(self, self->pathConstraints[i]), found = true;
    }
    // Adds bones that no constraint needed, and again those whose flag was cleared because a
    // constraint moved an ancestor.
    for (int i = 0; i < self->bonesCount; ++i) sortBone(cache, self->bones[i]);
}

// Replays the cached steps to turn the current local pose into world transforms. Call it after
// posing the bones and before reading world values.
void spSkeleton_updateWorldTransform(const spSkeleton* self) {
    // Copied before any step runs, since the IK constraint reads the child's applied values and no
    // earlier step sets them.
    for (spBone* bone : self->updateCache->reset) {
        bone->ax = bone->x, bone->ay = bone->y, bone->arotation = bone->rotation;
        bone->ascaleX = bone->scaleX, bone->ascaleY = bone->scaleY;
        bone->ashearX = bone->shearX, bone->ashearY = bone->shearY;
        bone->appliedValid = 1;
    }
    // The order matters: a descendant of a constrained bone may be computed once for a constraint
    // and again after its ancestor has moved.
    for (const CacheItem& item : self->updateCache->items) {
        switch (item.kind) {
        case CacheKind::Bone:
            spBone_updateWorldTransform(static_cast<spBone*>(item.object));
            break;
        case CacheKind::Ik:
            spIkConstraint_apply(static_cast<spIkConstraint*>(item.object));
            break;
        case CacheKind::Transform:
            spTransformConstraint_apply(static_cast<spTransformConstraint*>(item.object));
            break;
        case CacheKind::Path:
            spPathConstraint_apply(static_cast<spPathConstraint*>(item.object));
            break;
        }
    }
}

namespace {

// Returns the pointer held by the data, so the name is valid as long as the data is.
const char* cacheItemName(const CacheItem& item) {
    switch (item.kind) {
    case CacheKind::Bone: return static_cast<spBone*>(item.object)->data->name;
    case CacheKind::Ik: return static_cast<spIkConstraint*>(item.object)->data->name;
    case CacheKind::Transform: return static_cast<spTransformConstraint*>(item.object)->data->name;
    case CacheKind::Path: return static_cast<spPathConstraint*>(item.object)->data->name;
    }
    // Not reached for the four kinds; it gives every path a return value.
    return "";
}

}  // namespace

// Returns the full number of steps even when fewer names fit: 12 steps with capacity 5 write 5
// names and return 12. A call with capacity 0 writes nothing and gives the size to allocate. A
// bone that is updated twice is listed twice.
int spSkeleton_getUpdateCacheNames(const spSkeleton* self, const char** names, int capacity) {
    int count = static_cast<int>(self->updateCache->items.size());
    for (int i = 0; i < count && i < capacity; ++i) names[i] = cacheItemName(self->updateCache->items[static_cast<size_t>(i)]);
    return count;
}

// Follows the same counting rule for the bones whose applied values are copied before the steps.
int spSkeleton_getUpdateCacheResetNames(const spSkeleton* self, const char** names, int capacity) {
    int count = static_cast<int>(self->updateCache->reset.size());
    for (int i = 0; i < count && i < capacity; ++i) names[i] = self->updateCache->reset[static_cast<size_t>(i)]->data->name;
    return count;
}

void spSkeleton_setToSetupPose(const spSkeleton* self) {
    spSkeleton_setBonesToSetupPose(self);
    spSkeleton_setSlotsToSetupPose(self);
}

// Restores the constraints' mixes and settings along with the bones, since those are also part of
// the pose. World transforms keep their old values until the next update.
void spSkeleton_setBonesToSetupPose(const spSkeleton* self) {
    for (int i = 0; i < self->bonesCount; ++i) spBone_setToSetupPose(self->bones[i]);
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        spIkConstraint* constraint = self->ikConstraints[i];
        constraint->bendDirection = constraint->data->bendDirection;
        constraint->mix = constraint->data->mix;
    }
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        spTransformConstraint* constraint = self->transformConstraints[i];
        constraint->rotateMix = constraint->data->rotateMix;
        constraint->translateMix = constraint->data->translateMix;
        constraint->scaleMix = constraint->data->scaleMix;
        constraint->shearMix = constraint->data->shearMix;
    }
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        spPathConstraint* constraint = self->pathConstraints[i];
        constraint->position = constraint->data->position;
        constraint->spacing = constraint->data->spacing;
        constraint->rotateMix = constraint->data->rotateMix;
        constraint->translateMix = constraint->data->translateMix;
    }
}

// Restores the draw order as well as colours and attachments. Attachments are looked up through
// the active skin, so the result depends on which skin is set.
void spSkeleton_setSlotsToSetupPose(const spSkeleton* self) {
    for (int i = 0; i < self->slotsCount; ++i) {
        self->drawOrder[i] = self->slots[i];
        spSlot_setToSetupPose(self->slots[i]);
    }
}

// Instance and data arrays share their indices, so the index found in the data is valid here.
// Returns null for an unknown name.
spBone* spSkeleton_findBone(const spSkeleton* self, const char* boneName) {
    int index = spSkeleton_findBoneIndex(self, boneName);
    return index < 0 ? nullptr : self->bones[index];
}

int spSkeleton_findBoneIndex(const spSkeleton* self, const char* boneName) {
    return spSkeletonData_findBoneIndex(self->data, boneName);
}

spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* slotName) {
    int index = spSkeleton_findSlotIndex(self, slotName);
    return index < 0 ? nullptr : self->slots[index];
}

int spSkeleton_findSlotIndex(const spSkeleton* self, const char* slotName) {
    return spSkeletonData_findSlotIndex(self->data, slotName);
}

// With an earlier skin set, swaps attachments that came from it for their namesakes in the new
// one. With none, attaches the setup attachments that the new skin provides. Passing null only
// clears the skin and leaves the slots showing what they had.
void spSkeleton_setSkin(spSkeleton* self, spSkin* newSkin) {
    if (newSkin) {
        if (self->skin) {
            int slotIndex;
            const char* name;
            spAttachment* attachment;
            for (int i = 0; spSkin_getEntry(self->skin, i, &slotIndex, &name, &attachment); ++i) {
                spSlot* slot = self->slots[slotIndex];
                // A slot that now shows something else, or nothing, was changed on purpose and is
                // left alone.
                if (slot->attachment != attachment) continue;
                // If the new skin has no attachment of that name, the slot keeps the old one.
                if (spAttachment* replacement = spSkin_getAttachment(newSkin, slotIndex, name))
                    spSlot_setAttachment(slot, replacement);
            }
        } else {
            for (int i = 0; i < self->slotsCount; ++i) {
                spSlot* slot = self->slots[i];
                const char* name = slot->data->attachmentName;
                if (!name) continue;
                if (spAttachment* attachment = spSkin_getAttachment(newSkin, i, name))
                    spSlot_setAttachment(slot, attachment);
            }
        }
    }
    // Assigned last, because the loop above still walks the old skin.
    self->skin = newSkin;
}

// A null name clears the skin and counts as success. An unknown name returns 0 and leaves the
// current skin in place.
int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName) {
    if (!skinName) {
        spSkeleton_setSkin(self, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(self->data, skinName);
    if (!skin) return 0;
    spSkeleton_setSkin(self, skin);
    return 1;
}

spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName) {
    int slotIndex = spSkeletonData_findSlotIndex(self->data, slotName);
    return slotIndex < 0 ? nullptr : spSkeleton_getAttachmentForSlotIndex(self, slotIndex, attachmentName);
}

// The active skin wins and the default skin fills the gaps, so a skin needs to hold only what
// differs. A null name or a slot index out of range gives null.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName) {
    if (!attachmentName || slotIndex < 0 || slotIndex >= self->slotsCount) return nullptr;
    if (self->skin) {
        if (spAttachment* attachment = spSkin_getAttachment(self->skin, slotIndex, attachmentName)) return attachment;
    }
    if (self->data->defaultSkin) return spSkin_getAttachment(self->data->defaultSkin, slotIndex, attachmentName);
    return nullptr;
}

// A null attachment name empties the slot and returns 1. An unknown slot or attachment returns 0
// and changes nothing.
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName) {
    int slotIndex = spSkeletonData_findSlotIndex(self->data, slotName);
    if (slotIndex < 0) return 0;
    spSlot* slot = self->slots[slotIndex];
    if (!attachmentName) {
        spSlot_setAttachment(slot, nullptr);
        return 1;
    }
    spAttachment* attachment = spSkeleton_getAttachmentForSlotIndex(self, slotIndex, attachmentName);
    if (!attachment) return 0;
    spSlot_setAttachment(slot, attachment);
    return 1;
}

// Compares names one by one, and strcmp needs a non-null name. Keep the result instead of
// searching every frame.
spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name) {
    for (int i = 0; i < self->ikConstraintsCount; ++i)
        if (std::strcmp(self->ikConstraints[i]->data->name, name) == 0) return self->ikConstraints[i];
    return nullptr;
}

spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name) {
    for (int i = 0; i < self->transformConstraintsCount; ++i)
        if (std::strcmp(self->transformConstraints[i]->data->name, name) == 0) return self->transformConstraints[i];
    return nullptr;
}

spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name) {
    for (int i = 0; i < self->pathConstraintsCount; ++i)
        if (std::strcmp(self->pathConstraints[i]->data->name, name) == 0) return self->pathConstraints[i];
    return nullptr;
}

// Only advances the clock that attachment times are measured against; it does not move bones or
// apply animations.
void spSkeleton_update(spSkeleton* self, float deltaTime) { self->time += deltaTime; }

// Slots

void spSlot_setAttachment(spSlot* self, spAttachment* attachment) {
    // Setting the same attachment again keeps its start time and deformed vertices.
    if (self->attachment == attachment) return;
    self->attachment = attachment;
    self->attachmentTime = self->bone->skeleton->time;
    // The deformed vertices belonged to the previous attachment. Only the count is cleared, so the
    // buffer can be reused.
    self->attachmentVerticesCount = 0;
}

void spSlot_setToSetupPose(spSlot* self) {
    const spSlotData* data = self->data;
    self->r = data->r, self->g = data->g, self->b = data->b, self->a = data->a;
    // Clearing first defeats the early return in spSlot_setAttachment, so the time and the
    // deformed vertices are reset even when the setup attachment is already showing.
    spSlot_setAttachment(self, nullptr);
    if (!data->attachmentName) return;
    spSlot_setAttachment(self, spSkeleton_getAttachmentForSlotIndex(self->bone->skeleton, data->index,
                                                                    data->attachmentName));
}

float spSlot_getAttachmentTime(const spSlot* self) { return self->bone->skeleton->time - self->attachmentTime; }

// The buffer grows but never shrinks. Existing values survive growth and the added ones are zero;
// when the count fits the capacity, entries past the old count hold whatever was there, so the
// caller must write them.
void spSlot_setAttachmentVerticesCount(spSlot* self, int count) {
    if (count > self->attachmentVerticesCapacity) {
        float* grown = newArray<float>(count);
        if (self->attachmentVerticesCount > 0)
            std::memcpy(grown, self->attachmentVertices, sizeof(float) * static_cast<size_t>(self->attachmentVerticesCount));
        _spFree(self->attachmentVertices);
        self->attachmentVertices = grown;
        self->attachmentVerticesCapacity = count;
    }
    self->attachmentVerticesCount = count;
}
