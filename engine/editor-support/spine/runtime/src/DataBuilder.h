// What the JSON and binary skeleton readers share: the lists of a skeleton data under
// construction (freed together on any failure), linked-mesh resolution, draw order and deform key
// expansion, and the checks that keep bad files from reaching the runtime.
#pragma once

#include "Timelines.h"

#include <string>
#include <vector>

namespace spine_internal {

struct LinkedMesh {
    spMeshAttachment* mesh;
    std::string skin;  // empty: the default skin
    bool hasSkin;
    int slotIndex;
    std::string parent;
};

class DataBuilder {
public:
    explicit DataBuilder(spAttachmentLoader* loader);
    ~DataBuilder();

    spSkeletonData* data;
    std::vector<spBoneData*> bones;
    std::vector<spSlotData*> slots;
    std::vector<spIkConstraintData*> ikConstraints;
    std::vector<spTransformConstraintData*> transformConstraints;
    std::vector<spPathConstraintData*> pathConstraints;
    std::vector<spSkin*> skins;
    std::vector<spEventData*> events;
    std::vector<spAnimation*> animations;
    std::vector<LinkedMesh> linkedMeshes;
    std::vector<spTimeline*> timelines;  // of the animation being read
    std::string error;

    bool fail(const std::string& message);
    // Moves the lists into `data`; afterwards lookups by the data functions work.
    void commit();
    // Success: the data (ownership to the caller). Failure: null, everything freed.
    spSkeletonData* finish(bool ok);

    bool checkVersion(const char* version);
    int boneIndex(const char* name) const;
    int slotIndex(const char* name) const;
    spSkin* findSkin(const char* name) const;

    // Creates an attachment through the loader; null with `error` set when it cannot.
    spAttachment* createAttachment(spSkin* skin, spAttachmentType type, const char* name, const char* path);
    // Computes offsets / UVs and hands the attachment to the loader's configure step.
    void finishAttachment(spAttachment* attachment);
    // Sets the vertex data from a flat list in the file's layout (unweighted when it holds
    // exactly 2 * vertexCount values). Bone indices are checked.
    bool setVertices(spVertexAttachment* attachment, int vertexCount, const std::vector<float>& values, float scale,
                     int weighted = -1);  // -1: decide by the count, as the JSON layout does
    bool checkMesh(spMeshAttachment* mesh, int vertexCount);
    bool resolveLinkedMeshes();
    bool checkConstraints();

    // Draw order key: (slot index, offset) pairs sorted by slot. Null result = setup order.
    bool expandDrawOrder(const std::vector<std::pair<int, int>>& offsets, int** drawOrder);
    // Deform key: values replacing floats [offset, offset + count), expanded to a full vector.
    bool expandDeform(const spVertexAttachment* attachment, int offset, const float* values, int count, float scale,
                      float** vector);
    static int deformLength(const spVertexAttachment* attachment);

    bool checkTime(float time, float previous);
    // Keys expanded from short records (deform vectors, draw orders, copied event strings) may
    // take at most this many bytes in all: a small file cannot make the reader allocate without
    // bound. Readers set it from the input size.
    void setExpansionBudget(size_t inputBytes);
    bool charge(size_t bytes);
    // Ends an animation: computes its duration and adds it to the list.
    bool addAnimation(const char* name);

private:
    spAttachmentLoader* loader_;
    size_t expansionBudget_ = 0;
};

bool isVertexAttachment(const spAttachment* attachment);

}  // namespace spine_internal
