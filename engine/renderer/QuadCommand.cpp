/*
 * Turns quad draws into triangle draws whose indices come from one process-wide array. Each init
 * compares its need with the size its index owner last recorded, has the owner run reIndex when
 * that is too small, then hands the vertices and the current shared array to the base class.
 * reIndex may replace the array; the owner keeps the old one until its own destruction, since
 * commands initialised earlier may still point at it.
 */
#include "renderer/QuadCommand.h"

#include "core/base/Log.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qf {

namespace {

constexpr int kFirstIndexNeed = 2048;
constexpr int kMaxSharedIndices = 65536;

uint16_t* s_sharedIndices = nullptr;
int s_sharedIndexCapacity = -1;

} // namespace

QuadCommand::QuadCommand() = default;

// The copy's own retired list starts empty and stays so, because reIndex runs on the owner; no
// array is freed twice.
QuadCommand::QuadCommand(const QuadCommand& other) : TrianglesCommand(other), _indexOwner(other._indexOwner) {}

QuadCommand::~QuadCommand()
{
    for (uint16_t* indices : _retiredIndexArrays) {
        std::free(indices);
    }
}

int QuadCommand::getSharedIndexCapacity()
{
    return s_sharedIndexCapacity;
}

void QuadCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, BlendFunc blendFunc,
                       V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& modelView, uint32_t flags)
{
    // Keeps the index count representable; no real array comes near the bound.
    quadCount = std::clamp(quadCount, 0, INT32_MAX / 6);
    // An owner's first init always passes this test, since even 0 quads exceed the initial -1.
    if (quadCount * 6 > _indexOwner->_indexSize) {
        _indexOwner->reIndex(quadCount * 6);
    }
    Triangles triangles;
    triangles.vertices = quads ? &quads->tl : nullptr;
    triangles.indices = s_sharedIndices;
    triangles.vertexCount = quadCount * 4;
    triangles.indexCount = quadCount * 6;
    TrianglesCommand::init(globalOrder, textureID, glProgramState, blendFunc, triangles, modelView, flags);
    // Whole quads only: a capacity of 2560 covers 426.
    _indexPatternQuads = s_sharedIndices ? s_sharedIndexCapacity / 6 : 0;
}

void QuadCommand::init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState, BlendFunc blendFunc,
                       V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& modelView, uint32_t flags)
{
    init(globalOrder, texture ? texture->getName() : 0, glProgramState, blendFunc, quads, quadCount, modelView,
         flags);
    _alphaTextureID = texture ? texture->getAlphaTextureName() : 0;
    _texture = texture;
}

void QuadCommand::reIndex(int indicesNeeded)
{
    if (s_sharedIndexCapacity == -1 && indicesNeeded <= kFirstIndexNeed) {
        indicesNeeded = kFirstIndexNeed;
    }
    // Once at the cap the array stays: replacing it by another of the same size on every init would
    // retire a new array each frame.
    if (s_sharedIndexCapacity < indicesNeeded && s_sharedIndexCapacity < kMaxSharedIndices) {
        // A quarter of headroom, capped before the cast: 2048 gives 2560, and 60000 gives 65536
        // rather than 75000.
        const int capacity = static_cast<int>(std::min<double>(indicesNeeded * 1.25, kMaxSharedIndices));
        auto* grown = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * capacity));
        if (grown) {
            if (s_sharedIndices) {
                _retiredIndexArrays.push_back(s_sharedIndices);
            }
            s_sharedIndices = grown;
            s_sharedIndexCapacity = capacity;
            indicesNeeded = std::max(indicesNeeded, capacity);
        } else {
            log("QuadCommand: could not grow the shared quad indices to %d entries", capacity);
        }
    }
    if (s_sharedIndexCapacity >= 6) {
        writeQuadIndices(s_sharedIndices, static_cast<size_t>(s_sharedIndexCapacity / 6));
    }
    // Records the need even above the cap: 20000 quads store 120000, so the same count does not
    // come here again.
    _indexSize = indicesNeeded;
}

} // namespace qf
