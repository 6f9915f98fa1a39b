/*
 * Stores a skin's attachments by slot and name, and finds and frees the parts of loaded skeleton
 * data. A skin keeps its entries in a vector for ordered walking and in a hash map from key to
 * vector position for lookup, and the two are updated together. The find functions scan the data's
 * pointer arrays by name, so their cost grows with the list. Disposal runs from the skeleton data
 * down: it frees the lists and, through the skins, the attachments they own.
 */
#include "Internal.h"

#include <string>
#include <unordered_map>
#include <vector>

// The map stores positions, not pointers, so growth of the vector doesn't invalidate it. Removing
// or reordering entries would leave the stored positions wrong.
struct _spSkinEntries {
    struct Entry {
        int slotIndex;
        char* name;
        spAttachment* attachment;
    };
    std::vector<Entry> entries;  // insertion order
    std::unordered_map<std::string, size_t> index;

    // The slot index goes in as raw fixed-width bytes ahead of the name, so slot 1 with "2x" and
    // slot 12 with "x" give different keys. The key can contain zero bytes and mustn't be handled
    // as a C string.
    static void makeKey(std::string* key, int slotIndex, const char* name) {
        key->assign(reinterpret_cast<const char*>(&slotIndex), sizeof slotIndex);
        key->append(name);
    }
};

spSkin* spSkin_create(const char* name) {
    spSkin* self = static_cast<spSkin*>(_spCalloc(1, sizeof(spSkin)));
    self->name = _spStrdup(name);
    // The struct itself comes from _spCalloc, which runs no constructors, so this C++ object is
    // built with new and must be released with delete.
    self->entries = new _spSkinEntries();
    return self;
}

void spSkin_dispose(spSkin* self) {
    if (!self) return;
    for (auto& entry : self->entries->entries) {
        spAttachment_dispose(entry.attachment);
        _spFree(entry.name);
    }
    delete self->entries;
    _spFree(self->name);
    _spFree(self);
}

// Takes ownership of the attachment and copies the name. A repeated slot and name disposes the old
// attachment and puts the new one in its entry, which keeps its position in the order.
void spSkin_addAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment) {
    std::string key;
    _spSkinEntries::makeKey(&key, slotIndex, name);
    auto found = self->entries->index.find(key);
    if (found != self->entries->index.end()) {
        auto& entry = self->entries->entries[found->second];
        spAttachment_dispose(entry.attachment);
        entry.attachment = attachment;
        return;
    }
    // The size is read before the push, so it is the position the new entry is about to take.
    self->entries->index.emplace(key, self->entries->entries.size());
    self->entries->entries.push_back({slotIndex, _spStrdup(name), attachment});
}

spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name) {
    // Lookups on one thread reuse this string's buffer, and separate threads don't share it.
    thread_local std::string key;
    _spSkinEntries::makeKey(&key, slotIndex, name);
    auto found = self->entries->index.find(key);
    return found == self->entries->index.end() ? nullptr : self->entries->entries[found->second].attachment;
}

// Returns 0 and leaves the outputs untouched when i is out of range, so a caller can count up from
// 0 until it gets 0. The name and attachment still belong to the skin.
int spSkin_getEntry(const spSkin* self, int i, int* slotIndex, const char** name, spAttachment** attachment) {
    if (i < 0 || static_cast<size_t>(i) >= self->entries->entries.size()) return 0;
    const auto& entry = self->entries->entries[static_cast<size_t>(i)];
    *slotIndex = entry.slotIndex;
    *name = entry.name;
    *attachment = entry.attachment;
    return 1;
}

namespace {

template <typename T, typename Dispose>
void disposeList(T** list, int count, Dispose dispose) {
    if (!list) return;
    for (int i = 0; i < count; ++i)
        if (list[i]) dispose(list[i]);
    _spFree(list);
}

// Gives the first match. A null name finds nothing, and null elements or elements without a name
// are skipped.
template <typename T>
int findIndexByName(T* const* list, int count, const char* name) {
    if (!name) return -1;
    for (int i = 0; i < count; ++i)
        if (list[i] && list[i]->name && std::strcmp(list[i]->name, name) == 0) return i;
    return -1;
}

template <typename T>
T* findByName(T* const* list, int count, const char* name) {
    int index = findIndexByName(list, count, name);
    return index < 0 ? nullptr : list[index];
}

}  // namespace

void spSkeletonData_dispose(spSkeletonData* self) {
    if (!self) return;
    // Linked meshes borrow from their parents: skins holding them are disposed first in reverse.
    disposeList(self->animations, self->animationsCount, spAnimation_dispose);
    for (int i = self->skinsCount - 1; i >= 0; --i) spSkin_dispose(self->skins[i]);
    _spFree(self->skins);
    disposeList(self->events, self->eventsCount, [](spEventData* data) {
        _spFree(data->name);
        _spFree(data->stringValue);
        _spFree(data);
    });
    disposeList(self->slots, self->slotsCount, [](spSlotData* data) {
        _spFree(data->name);
        _spFree(data->attachmentName);
        _spFree(data);
    });
    // Frees the array of bone pointers but not the bones, which belong to self->bones and are
    // freed further down.
    disposeList(self->ikConstraints, self->ikConstraintsCount, [](spIkConstraintData* data) {
        _spFree(data->name);
        _spFree(data->bones);
        _spFree(data);
    });
    disposeList(self->transformConstraints, self->transformConstraintsCount, [](spTransformConstraintData* data) {
        _spFree(data->name);
        _spFree(data->bones);
        _spFree(data);
    });
    disposeList(self->pathConstraints, self->pathConstraintsCount, [](spPathConstraintData* data) {
        _spFree(data->name);
        _spFree(data->bones);
        _spFree(data);
    });
    disposeList(self->bones, self->bonesCount, [](spBoneData* data) {
        _spFree(data->name);
        _spFree(data);
    });
    _spFree(self->version);
    _spFree(self->hash);
    _spFree(self->imagesPath);
    _spFree(self);
}

spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name) {
    return findByName(self->bones, self->bonesCount, name);
}
int spSkeletonData_findBoneIndex(const spSkeletonData* self, const char* name) {
    return findIndexByName(self->bones, self->bonesCount, name);
}
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name) {
    return findByName(self->slots, self->slotsCount, name);
}
int spSkeletonData_findSlotIndex(const spSkeletonData* self, const char* name) {
    return findIndexByName(self->slots, self->slotsCount, name);
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name) {
    return findByName(self->skins, self->skinsCount, name);
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name) {
    return findByName(self->events, self->eventsCount, name);
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name) {
    return findByName(self->animations, self->animationsCount, name);
}
spIkConstraintData* spSkeletonData_findIkConstraint(const spSkeletonData* self, const char* name) {
    return findByName(self->ikConstraints, self->ikConstraintsCount, name);
}
spTransformConstraintData* spSkeletonData_findTransformConstraint(const spSkeletonData* self, const char* name) {
    return findByName(self->transformConstraints, self->transformConstraintsCount, name);
}
spPathConstraintData* spSkeletonData_findPathConstraint(const spSkeletonData* self, const char* name) {
    return findByName(self->pathConstraints, self->pathConstraintsCount, name);
}
