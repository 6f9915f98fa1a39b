/*
 * Collects the parts of a skeleton while a loader reads them, checks them, and hands over one
 * finished spSkeletonData. Parts wait in the builder's lists, where names and indices are looked
 * up; commit moves them into the data's arrays and empties the lists. Timelines wait separately
 * until addAnimation takes them, and linked meshes until resolveLinkedMeshes finds their parents.
 * Checks report through fail, and finish either returns the data or disposes of it.
 */
#include "DataBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <unordered_set>

namespace spine_internal {

namespace {

// Copies the pointers, not the objects, and then clears the list, so the array becomes their one
// holder.
template <typename T>
void moveList(std::vector<T*>* list, T*** array, int* count) {
    *count = static_cast<int>(list->size());
    *array = newArray<T*>(*count);
    for (size_t i = 0; i < list->size(); ++i) (*array)[i] = (*list)[i];
    list->clear();
}

// A null name matches nothing, and the first of several equal names wins. Returns -1 when there is
// no match.
template <typename T>
int indexByName(const std::vector<T*>& list, const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp(list[i]->name, name) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Every type but a region counts as a vertex attachment, and null does not.
bool isVertexAttachment(const spAttachment* attachment) {
    return attachment && attachment->type != SP_ATTACHMENT_REGION;
}

// The zeroed struct matters: commit takes a null array to mean that the list has not been moved
// yet.
DataBuilder::DataBuilder(spAttachmentLoader* loader) : loader_(loader) {
    data = static_cast<spSkeletonData*>(_spCalloc(1, sizeof(spSkeletonData)));
}

// Covers a load that was abandoned. After finish the data pointer is null, so nothing is released
// twice.
DataBuilder::~DataBuilder() {
    if (data) finish(false);
}

// Keeps the first message, since later failures tend to follow from it, and returns false so that
// a check can fail and return in one statement.
bool DataBuilder::fail(const std::string& message) {
    if (error.empty()) error = message;
    return false;
}

void DataBuilder::commit() {
    // Lists already committed are kept; later lists are appended only once.
    if (!data->bones) moveList(&bones, &data->bones, &data->bonesCount);
    if (!data->slots) moveList(&slots, &data->slots, &data->slotsCount);
    if (!data->ikConstraints) moveList(&ikConstraints, &data->ikConstraints, &data->ikConstraintsCount);
    if (!data->transformConstraints)
        moveList(&transformConstraints, &data->transformConstraints, &data->transformConstraintsCount);
    if (!data->pathConstraints) moveList(&pathConstraints, &data->pathConstraints, &data->pathConstraintsCount);
    if (!data->skins) moveList(&skins, &data->skins, &data->skinsCount);
    if (!data->events) moveList(&events, &data->events, &data->eventsCount);
    if (!data->animations) moveList(&animations, &data->animations, &data->animationsCount);
}

spSkeletonData* DataBuilder::finish(bool ok) {
    // Timelines still pending here belong to no animation, so nothing else would release them.
    for (spTimeline* timeline : timelines) spTimeline_dispose(timeline);
    timelines.clear();
    // Unresolved linked meshes are not in a skin yet only if adding failed; they are owned by skins.
    linkedMeshes.clear();
    // Runs after a failure too, so that the single dispose call below receives the parts gathered
    // so far.
    commit();
    spSkeletonData* result = data;
    // Ownership leaves the builder here; a pointer left behind would make the destructor finish
    // again.
    data = nullptr;
    if (ok) return result;
    spSkeletonData_dispose(result);
    return nullptr;
}

// A missing or empty version passes. The dot in the prefix test lets "3.5.1" through but not
// "3.50".
bool DataBuilder::checkVersion(const char* version) {
    if (!version || !*version) return true;
    if (std::strcmp(version, "3.5") == 0 || std::strncmp(version, "3.5.", 4) == 0) return true;
    return fail(std::string("unsupported skeleton version ") + version + " (3.5 expected)");
}

// Searches the builder's own list, which commit empties, so names must be resolved before that.
int DataBuilder::boneIndex(const char* name) const { return indexByName(bones, name); }
int DataBuilder::slotIndex(const char* name) const { return indexByName(slots, name); }

spSkin* DataBuilder::findSkin(const char* name) const {
    int index = indexByName(skins, name);
    return index < 0 ? nullptr : skins[static_cast<size_t>(index)];
}

// Null means failure, with the loader's own error text added to the message when there is one.
spAttachment* DataBuilder::createAttachment(spSkin* skin, spAttachmentType type, const char* name, const char* path) {
    spAttachment* attachment = spAttachmentLoader_createAttachment(loader_, skin, type, name, path);
    if (!attachment) {
        std::string message = "cannot create attachment '";
        message += name;
        message += "'";
        if (loader_->error1) message += std::string(": ") + loader_->error1 + (loader_->error2 ? loader_->error2 : "");
        fail(message);
    }
    return attachment;
}

// Derived offsets or UVs are computed before the loader's configure step sees the attachment. For
// a linked mesh this has to wait until its parent is set.
void DataBuilder::finishAttachment(spAttachment* attachment) {
    if (attachment->type == SP_ATTACHMENT_REGION)
        spRegionAttachment_updateOffset(reinterpret_cast<spRegionAttachment*>(attachment));
    else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH)
        spMeshAttachment_updateUVs(reinterpret_cast<spMeshAttachment*>(attachment));
    spAttachmentLoader_configureAttachment(loader_, attachment);
}

// Zero for weighted means plain x, y pairs, a positive value means weighted data, and a negative
// one lets the number of values decide. A weighted vertex is an influence count followed by bone,
// x, y and weight for each influence.
bool DataBuilder::setVertices(spVertexAttachment* attachment, int vertexCount, const std::vector<float>& values,
                              float scale, int weighted) {
    if (vertexCount < 0) return fail("negative vertex count");
    attachment->worldVerticesLength = vertexCount * 2;
    const size_t count = values.size();
    if (weighted == 0 || (weighted < 0 && count == static_cast<size_t>(vertexCount) * 2)) {
        if (count != static_cast<size_t>(vertexCount) * 2) return fail("vertex count mismatch");
        attachment->verticesCount = static_cast<int>(count);
        attachment->vertices = newArray<float>(static_cast<int>(count));
        for (size_t i = 0; i < count; ++i) attachment->vertices[i] = values[i] * scale;
        return true;
    }
    std::vector<int> boneList;
    std::vector<float> weights;
    size_t i = 0;
    for (int v = 0; v < vertexCount; ++v) {
        if (i >= count) return fail("weighted vertices end early");
        float influences = values[i++];
        // Written as a negated comparison so that NaN fails as well. The last test makes sure four
        // values per influence remain, which keeps the reads in the inner loop inside the input.
        if (!(influences >= 0) || influences != std::floor(influences) || influences * 4 > count - i)
            return fail("bad influence count in weighted vertices");
        int n = static_cast<int>(influences);
        // Splits the input in two: counts and bone indices go to one list, x, y, weight triples to
        // the other. One vertex {1, 0, 5, 6, 1} at scale 2 gives bones {1, 0} and vertices {10,
        // 12, 1}; the weight is not scaled.
        boneList.push_back(n);
        for (int k = 0; k < n; ++k) {
            float bone = values[i];
            if (!(bone >= 0) || bone != std::floor(bone) || bone >= static_cast<float>(bones.size()))
                return fail("weighted vertex bone index out of range");
            boneList.push_back(static_cast<int>(bone));
            weights.push_back(values[i + 1] * scale);
            weights.push_back(values[i + 2] * scale);
            weights.push_back(values[i + 3]);
            i += 4;
        }
    }
    // Values left over mean the vertex count does not fit the data.
    if (i != count) return fail("weighted vertices have extra values");
    attachment->bonesCount = static_cast<int>(boneList.size());
    attachment->bones = newArray<int>(attachment->bonesCount);
    std::copy(boneList.begin(), boneList.end(), attachment->bones);
    attachment->verticesCount = static_cast<int>(weights.size());
    attachment->vertices = newArray<float>(attachment->verticesCount);
    std::copy(weights.begin(), weights.end(), attachment->vertices);
    return true;
}

bool DataBuilder::checkMesh(spMeshAttachment* mesh, int vertexCount) {
    // Keeps the highest vertex index at 65535, within 16 bits.
    if (vertexCount > 65536) return fail("mesh has too many vertices");
    if (mesh->trianglesCount % 3 != 0) return fail("mesh triangle indices are not a multiple of 3");
    for (int i = 0; i < mesh->trianglesCount; ++i)
        if (mesh->triangles[i] >= vertexCount) return fail("mesh triangle index out of range");
    if (mesh->hullLength < 0 || mesh->hullLength > vertexCount * 2) return fail("mesh hull out of range");
    return true;
}

// Must run while the skins are still in the builder's list, because findSkin searches there.
bool DataBuilder::resolveLinkedMeshes() {
    std::unordered_set<const spMeshAttachment*> linked;
    // Gathers all linked meshes first, so a parent that is itself linked is refused whatever the
    // order. Without chains, links can be resolved in any sequence.
    for (const LinkedMesh& link : linkedMeshes) linked.insert(link.mesh);
    for (const LinkedMesh& link : linkedMeshes) {
        spSkin* skin = link.hasSkin ? findSkin(link.skin.c_str()) : data->defaultSkin;
        if (!skin) return fail("linked mesh skin not found: " + (link.hasSkin ? link.skin : std::string("default")));
        spAttachment* parent = spSkin_getAttachment(skin, link.slotIndex, link.parent.c_str());
        if (!parent) return fail("linked mesh parent not found: " + link.parent);
        const spMeshAttachment* parentMesh = reinterpret_cast<const spMeshAttachment*>(parent);
        if (parent->type != SP_ATTACHMENT_MESH || linked.count(parentMesh))
            return fail("linked mesh parent is not a mesh: " + link.parent);
        spMeshAttachment_setParentMesh(link.mesh, reinterpret_cast<spMeshAttachment*>(parent));
        finishAttachment(&link.mesh->super.super);
    }
    linkedMeshes.clear();
    return true;
}

// Enforces what the IK solvers build on: one or two bones, a parent above the first, and the
// second a direct child of the first. The count is tested first because the later checks index the
// bones.
bool DataBuilder::checkConstraints() {
    for (const spIkConstraintData* ik : ikConstraints) {
        if (ik->bonesCount < 1 || ik->bonesCount > 2) return fail(std::string("IK constraint needs 1 or 2 bones: ") + ik->name);
        if (!ik->bones[0]->parent) return fail(std::string("IK constraint on a bone without parent: ") + ik->name);
        if (ik->bonesCount == 2 && ik->bones[1]->parent != ik->bones[0])
            return fail(std::string("IK constraint's second bone is not a child of the first: ") + ik->name);
    }
    return true;
}

// Turns sparse (slot, shift) pairs into a full order. With 4 slots and the pair (0, 2), slot 0
// goes to position 2, slots 1, 2 and 3 are unchanged, and the result is {1, 2, 0, 3}.
bool DataBuilder::expandDrawOrder(const std::vector<std::pair<int, int>>& offsets, int** drawOrder) {
    *drawOrder = nullptr;
    const int slotCount = static_cast<int>(slots.size());
    if (!charge(sizeof(int) * static_cast<size_t>(slotCount))) return false;
    std::vector<int> order(static_cast<size_t>(slotCount), -1), unchanged;
    int original = 0;
    for (const auto& offset : offsets) {
        int slot = offset.first;
        // Since original has already moved past each handled slot, this refuses repeated and
        // descending slots too.
        if (slot < original || slot >= slotCount) return fail("draw order slot out of order or range");
        while (original != slot) unchanged.push_back(original++);
        // Adds in 64 bits so that a huge shift cannot overflow before the range check.
        long long target = static_cast<long long>(original) + offset.second;
        if (target < 0 || target >= slotCount || order[static_cast<size_t>(target)] != -1)
            return fail("draw order offset out of range");
        order[static_cast<size_t>(target)] = original++;
    }
    while (original < slotCount) unchanged.push_back(original++);
    // Fills the gaps from the end while taking from the back of unchanged, which keeps those slots
    // in their relative order.
    for (int i = slotCount - 1; i >= 0; --i) {
        if (order[static_cast<size_t>(i)] != -1) continue;
        if (unchanged.empty()) return fail("draw order is inconsistent");
        order[static_cast<size_t>(i)] = unchanged.back();
        unchanged.pop_back();
    }
    *drawOrder = newArray<int>(slotCount);
    if (slotCount > 0) std::copy(order.begin(), order.end(), *drawOrder);
    return true;
}

// Weighted vertices are stored as x, y, weight triples, but a deform key moves only x and y, so 9
// stored values need 6.
int DataBuilder::deformLength(const spVertexAttachment* attachment) {
    return attachment->bones ? attachment->verticesCount / 3 * 2 : attachment->verticesCount;
}

// Expands a partial key to full length. Offset 2 with values {1, 2} over plain vertices {10, 10,
// 10, 10} at scale 1 gives {10, 10, 11, 12}.
bool DataBuilder::expandDeform(const spVertexAttachment* attachment, int offset, const float* values, int count,
                               float scale, float** vector) {
    const int length = deformLength(attachment);
    if (offset < 0 || count < 0 || static_cast<long long>(offset) + count > length)
        return fail("deform key values out of range");
    if (!charge(sizeof(float) * static_cast<size_t>(length > 0 ? length : 1))) return false;
    // Entries outside the key's range are never assigned, so this relies on newArray returning
    // zeros.
    float* result = newArray<float>(length > 0 ? length : 1);
    for (int i = 0; i < count; ++i) result[offset + i] = values[i] * scale;
    // Plain attachments store absolute positions, so the setup vertices are added; weighted ones
    // keep bare offsets.
    if (!attachment->bones)
        for (int i = 0; i < length; ++i) result[i] += attachment->vertices[i];
    *vector = result;
    return true;
}

// Allows 64 MiB plus 64 bytes per input byte, so 1 MiB of input may expand to 128 MiB. A sum that
// would overflow becomes SIZE_MAX instead of wrapping to a small limit.
void DataBuilder::setExpansionBudget(size_t inputBytes) {
    const size_t floor = size_t(64) << 20, perByte = 64;
    expansionBudget_ = inputBytes > (SIZE_MAX - floor) / perByte ? SIZE_MAX : floor + inputBytes * perByte;
}

// Deducts from a shared budget before the memory is allocated, so many moderate keys are limited
// together as well as one large key.
bool DataBuilder::charge(size_t bytes) {
    if (bytes > expansionBudget_) return fail("the keys expand beyond the size limit for this file");
    expansionBudget_ -= bytes;
    return true;
}

bool DataBuilder::checkTime(float time, float previous) {
    // Has to come first, since NaN would pass both comparisons below. Equal times are accepted.
    if (!std::isfinite(time)) return fail("key time is not a finite number");
    if (time < 0) return fail("key time is negative");
    if (time < previous) return fail("key times are not in ascending order");
    return true;
}

// Takes all pending timelines into one animation, whose duration is that of the longest, or 0
// without timelines.
bool DataBuilder::addAnimation(const char* name) {
    float duration = 0;
    for (const spTimeline* timeline : timelines) duration = std::max(duration, timelineDuration(timeline));
    if (std::isnan(duration)) return fail("animation duration is not a number");
    spAnimation* animation = spAnimation_create(name, static_cast<int>(timelines.size()));
    for (size_t i = 0; i < timelines.size(); ++i) animation->timelines[i] = timelines[i];
    // The animation holds these pointers now; left in the list, they would also be disposed by
    // finish.
    timelines.clear();
    animation->duration = duration;
    animations.push_back(animation);
    return true;
}

}  // namespace spine_internal
