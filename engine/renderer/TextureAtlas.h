#pragma once

#include "core/base/Ref.h"
#include "renderer/VertexTypes.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>

namespace qf {

class Texture2D;

// An array of quads that share one texture, with their index array and GL buffers; draws any run of
// them with one draw call per 16384 quads. The quads in memory are the truth: a draw after anything
// that may have changed them takes them from memory; the next draw without a change uploads them to
// the vertex buffer, which later draws take them from. Retains its texture. Main thread only.
//
// The quad operations do not check their arguments: callers keep indices below the total (or, when
// adding, below the capacity) and grow the capacity first.
class TextureAtlas : public Ref {
public:
    // Autoreleased; null (logged) when initWithTexture fails.
    static TextureAtlas* createWithTexture(Texture2D* texture, int capacity);

    TextureAtlas();
    ~TextureAtlas() override;

    virtual std::string getDescription() const;

    // False, leaving the atlas empty, when the arrays cannot be allocated or the capacity is negative.
    bool initWithTexture(Texture2D* texture, int capacity);

    int getTotalQuads() const { return _totalQuads; }
    int getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    // Marks the atlas dirty: the caller may write the quads.
    V3F_C4B_T2F_Quad* getQuads();

    // Raises the total to index + 1 when it was lower.
    void updateQuad(const V3F_C4B_T2F_Quad* quad, int index);
    // Moves the quads from index on up by one.
    void insertQuad(const V3F_C4B_T2F_Quad* quad, int index);
    void removeQuadAtIndex(int index);
    void removeQuadsAtIndex(int index, int amount);
    void removeAllQuads();
    // Moves the run of amount quads at oldIndex to start at newIndex; the quads between shift to close
    // the gap.
    void moveQuadsFromIndex(int oldIndex, int amount, int newIndex);
    // Moves the quads from index to the end so that they start at newIndex; the total stays.
    void moveQuadsFromIndex(int index, int newIndex);
    void fillWithEmptyQuadsFromIndex(int index, int amount);
    void increaseTotalQuadsWith(int amount);

    // Keeps the first newCapacity quads. False, leaving the atlas empty with capacity 0, when the
    // arrays cannot be allocated or the capacity is negative.
    bool resizeCapacity(int newCapacity);

    void drawQuads();
    // Quads past the capacity are not drawn.
    void drawNumberOfQuads(int numberOfQuads, int start);
    // Draws quads from memory (a copy kept for a visit) with the program and texture in use, one draw
    // call per 16384 quads, and counts them.
    static void drawQuadsFromMemory(const V3F_C4B_T2F_Quad* quads, int count);

private:
    void setupIndices();
    void setupVBOAndVAO();
    void refillBuffers();
    // Where a draw takes the vertices from: a buffer (0 for none) and, in memory, their address.
    struct VertexSource {
        GLuint buffer;
        const char* memory;
        bool pointedAtFirstBlock;
    };
    void drawFromMemory(int start, int end);
    void drawFromBuffer(int start, int end);
    void uploadQuads();
    void drawIndexedRuns(int start, int end, const VertexSource& source);
    void freeArrays();

    uint16_t* _indices = nullptr;
    GLuint _vertexArrayObject = 0;
    enum { VERTEX_BUFFER, INDEX_BUFFER };
    GLuint _buffers[2] = {0, 0};
    bool _dirty = false;
    // The vertex buffer does not hold the quads last drawn from memory.
    bool _bufferStale = false;
    int _totalQuads = 0;
    int _capacity = 0;
    Texture2D* _texture = nullptr;
    V3F_C4B_T2F_Quad* _quads = nullptr;
};

} // namespace qf
