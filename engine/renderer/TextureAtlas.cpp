/*
 * Keeps an array of textured quads in memory and draws ranges of it as indexed triangles. Methods
 * that edit quads change only the array, most of them setting _dirty. A draw with _dirty set sends
 * the vertices straight from memory and marks the vertex buffer stale; the next draw without a
 * change uploads the quads once, and later ones reuse the buffer. Index values start over with
 * each block of 16384 quads, so longer ranges are split at block borders. The editing methods do
 * not check indices against the capacity: callers must make room with resizeCapacity first.
 */
#include "renderer/TextureAtlas.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/NativeMemory.h"
#include "core/base/RefPtr.h"
#include "core/base/StringUtils.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qf {

namespace {

// 16-bit indices reach 65536 vertices: the index pattern starts over every 16384 quads, and each such
// block of quads is drawn with the attributes pointed at its own first vertex.
constexpr int kQuadsPerIndexBlock = 65536 / 4;

constexpr size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
// Two triangles of three indices each: 12 bytes a quad.
constexpr size_t kIndexBytesPerQuad = 6 * sizeof(uint16_t);

bool supportsVAO()
{
    const Configuration* configuration = Configuration::getInstance();
    return configuration && configuration->supportsShareableVAO();
}

// While an index buffer is bound, GL reads the pointer given to glDrawElements as a byte offset
// into it. Quad 100 starts at byte 1200.
const GLvoid* indexByteOffset(int firstQuad)
{
    return reinterpret_cast<const GLvoid*>(kIndexBytesPerQuad * static_cast<size_t>(firstQuad));
}

// Resizes a malloc'd block, zeroing any bytes it gains. On failure returns null and leaves block as it
// was (still owned by the caller).
void* resizeBlock(void* block, size_t oldBytes, size_t newBytes)
{
    // Asks for at least one byte, because realloc may return null for a size of zero and that
    // would look like a failure.
    void* resized = std::realloc(block, std::max<size_t>(newBytes, 1));
    if (resized && newBytes > oldBytes) {
        std::memset(static_cast<char*>(resized) + oldBytes, 0, newBytes - oldBytes);
    }
    return resized;
}

} // namespace

TextureAtlas* TextureAtlas::createWithTexture(Texture2D* texture, int capacity)
{
    TextureAtlas* atlas = createAutoreleased<TextureAtlas>(
        [texture, capacity](TextureAtlas* made) { return made->initWithTexture(texture, capacity); });
    if (!atlas) {
        log("TextureAtlas: no atlas of %d quads could be made", capacity);
    }
    return atlas;
}

TextureAtlas::TextureAtlas() = default;

TextureAtlas::~TextureAtlas()
{
    freeArrays();
    glDeleteBuffers(2, _buffers);
    if (_vertexArrayObject) {
        GL::deleteVertexArrays(1, &_vertexArrayObject);
        GL::bindVAO(0);
    }
    if (_texture) {
        _texture->release();
    }
}

std::string TextureAtlas::getDescription() const
{
    return StringUtils::format("<TextureAtlas | totalQuads = %d>", _totalQuads);
}

// A capacity of 0 is valid. When memory runs out, the atlas is left with no arrays, no texture and
// a capacity of 0.
bool TextureAtlas::initWithTexture(Texture2D* texture, int capacity)
{
    if (capacity < 0) {
        log("TextureAtlas: invalid capacity %d", capacity);
        return false;
    }
    _totalQuads = 0;
    _capacity = capacity;
    setTexture(texture);

    freeArrays();
    // At least one element, since calloc may return null for none and the check below would take
    // that for a failure.
    _quads = static_cast<V3F_C4B_T2F_Quad*>(std::calloc(std::max(capacity, 1), kQuadBytes));
    _indices = static_cast<uint16_t*>(std::calloc(std::max(capacity, 1), kIndexBytesPerQuad));
    if (!_quads || !_indices) {
        freeArrays();
        setTexture(nullptr);
        _capacity = 0;
        return false;
    }
    setupIndices();

    if (supportsVAO()) {
        setupVBOAndVAO();
    } else {
        glGenBuffers(2, _buffers);
        refillBuffers();
    }
    // The quads and indices, here and in GL's buffers.
    NativeMemory::didAllocate(2 * (kQuadBytes + kIndexBytesPerQuad) * static_cast<size_t>(capacity));
    // Makes the first draw take the quads from memory, whatever the buffer holds.
    _dirty = true;
    return true;
}

void TextureAtlas::freeArrays()
{
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
}

void TextureAtlas::setupIndices()
{
    // Starts over every kQuadsPerIndexBlock quads, as each block is drawn from its own first vertex.
    writeQuadIndices(_indices, static_cast<size_t>(_capacity));
}

void TextureAtlas::setupVBOAndVAO()
{
    GL::genVertexArrays(1, &_vertexArrayObject);
    GL::bindVAO(_vertexArrayObject);

    glGenBuffers(2, _buffers);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[VERTEX_BUFFER]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        glEnableVertexAttribArray(attribute);
    }
    // GL ties each attribute pointer to the array buffer bound at this moment, so the vertex
    // buffer has to be bound before this call.
    pointVertexAttribsAtV3F_C4B_T2F();

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[INDEX_BUFFER]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytesPerQuad * _capacity), _indices,
                 GL_STATIC_DRAW);

    // Unbound before the index buffer: the index buffer binding belongs to the vertex-array
    // object, and clearing it first would leave the object without indices.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Gives both buffers new storage for the whole capacity. Their names stay the same, so a
// vertex-array object made earlier still refers to them.
void TextureAtlas::refillBuffers()
{
    // Keeps the index buffer bindings below from being recorded in a vertex-array object that
    // happens to be bound.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[VERTEX_BUFFER]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[INDEX_BUFFER]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytesPerQuad * _capacity), _indices,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TextureAtlas::setTexture(Texture2D* texture)
{
    // Retained before the old one is released, so that setting the same texture again cannot
    // destroy it in between.
    if (texture) {
        texture->retain();
    }
    if (_texture) {
        _texture->release();
    }
    _texture = texture;
}

V3F_C4B_T2F_Quad* TextureAtlas::getQuads()
{
    // The caller can write through the pointer, so the quads count as changed. Ask again after a
    // draw before writing more, and after resizeCapacity, which may move the array.
    _dirty = true;
    return _quads;
}

void TextureAtlas::updateQuad(const V3F_C4B_T2F_Quad* quad, int index)
{
    // Writing past the last used quad extends the count over the gap: with 3 quads, index 5 makes
    // 6, and quads 3 and 4 are drawn with whatever they hold.
    _totalQuads = std::max(index + 1, _totalQuads);
    _quads[index] = *quad;
    _dirty = true;
}

void TextureAtlas::insertQuad(const V3F_C4B_T2F_Quad* quad, int index)
{
    _totalQuads++;
    // The count has already grown here. Inserting at 2 among 5 quads gives 6 - 1 - 2 = 3, so quads
    // 2 to 4 move up to 3 to 5. One free slot is needed beforehand.
    const int quadsAbove = _totalQuads - 1 - index;
    if (quadsAbove > 0) {
        std::memmove(&_quads[index + 1], &_quads[index], kQuadBytes * quadsAbove);
    }
    _quads[index] = *quad;
    _dirty = true;
}

void TextureAtlas::removeQuadAtIndex(int index)
{
    removeQuadsAtIndex(index, 1);
}

void TextureAtlas::removeQuadsAtIndex(int index, int amount)
{
    // Worked out from the old count. Removing 3 quads at index 2 out of 10 leaves 5 above, and
    // quads 5 to 9 move down to 2 to 6.
    const int quadsAbove = _totalQuads - (index + amount);
    _totalQuads -= amount;
    if (quadsAbove > 0) {
        std::memmove(&_quads[index], &_quads[index + amount], kQuadBytes * quadsAbove);
    }
    _dirty = true;
}

void TextureAtlas::removeAllQuads()
{
    // Only the count changes; the quads stay in the array until they are overwritten.
    _totalQuads = 0;
}

// newIndex is where the run starts once the move is done. Moving 2 quads from 1 to 3 in A B C D E
// F sets B C aside, slides D E down to 1 and puts B C at 3, giving A D E B C F. Both the old and
// the new range must lie inside the array.
void TextureAtlas::moveQuadsFromIndex(int oldIndex, int amount, int newIndex)
{
    if (oldIndex == newIndex || amount <= 0) {
        return;
    }
    auto* run = static_cast<V3F_C4B_T2F_Quad*>(std::malloc(kQuadBytes * amount));
    if (!run) {
        log("TextureAtlas: could not move %d quads", amount);
        return;
    }
    std::memcpy(run, &_quads[oldIndex], kQuadBytes * amount);
    if (newIndex > oldIndex) {
        std::memmove(&_quads[oldIndex], &_quads[oldIndex + amount], kQuadBytes * (newIndex - oldIndex));
    } else {
        std::memmove(&_quads[newIndex + amount], &_quads[newIndex], kQuadBytes * (oldIndex - newIndex));
    }
    std::memcpy(&_quads[newIndex], run, kQuadBytes * amount);
    std::free(run);
    _dirty = true;
}

// Shifts the used quads from index onwards so that they start at newIndex, and leaves the count
// alone. With 10 quads, moving 4 to 6 fills slots 6 to 11, so the capacity must be at least 12.
void TextureAtlas::moveQuadsFromIndex(int index, int newIndex)
{
    if (_totalQuads > index) {
        std::memmove(&_quads[newIndex], &_quads[index], kQuadBytes * (_totalQuads - index));
    }
}

void TextureAtlas::fillWithEmptyQuadsFromIndex(int index, int amount)
{
    if (amount > 0) {
        std::fill_n(&_quads[index], amount, V3F_C4B_T2F_Quad());
    }
}

void TextureAtlas::increaseTotalQuadsWith(int amount)
{
    _totalQuads += amount;
}

bool TextureAtlas::resizeCapacity(int newCapacity)
{
    if (newCapacity == _capacity) {
        return true;
    }
    if (newCapacity < 0) {
        log("TextureAtlas: invalid capacity %d", newCapacity);
        return false;
    }
    // Without an array there is nothing to keep, so the whole new block counts as gained and is
    // zeroed.
    const size_t oldCapacity = _quads ? static_cast<size_t>(_capacity) : 0;
    _capacity = newCapacity;
    // Shrinking drops the quads that no longer fit.
    _totalQuads = std::min(_totalQuads, newCapacity);

    void* quads = resizeBlock(_quads, kQuadBytes * oldCapacity, kQuadBytes * newCapacity);
    if (quads) {
        // Stored at once, because a successful realloc has already given up the old block. If the
        // indices then fail, freeArrays still frees the right pointers.
        _quads = static_cast<V3F_C4B_T2F_Quad*>(quads);
    }
    void* indices = resizeBlock(_indices, kIndexBytesPerQuad * (_indices ? oldCapacity : 0),
                                kIndexBytesPerQuad * newCapacity);
    if (indices) {
        _indices = static_cast<uint16_t*>(indices);
    }
    // One array at the new size is of no use without the other, so both go. With a capacity of 0,
    // drawNumberOfQuads returns early.
    if (!quads || !indices) {
        freeArrays();
        _capacity = 0;
        _totalQuads = 0;
        return false;
    }
    setupIndices();
    // The buffers were sized for the old capacity, and uploadQuads only writes into storage that
    // exists.
    refillBuffers();
    if (static_cast<size_t>(newCapacity) > oldCapacity) {
        NativeMemory::didAllocate(2 * (kQuadBytes + kIndexBytesPerQuad) * (newCapacity - oldCapacity));
    }
    _dirty = true;
    return true;
}

void TextureAtlas::drawQuads()
{
    drawNumberOfQuads(_totalQuads, 0);
}

void TextureAtlas::drawNumberOfQuads(int numberOfQuads, int start)
{
    if (numberOfQuads <= 0 || start < 0 || start >= _capacity) {
        return;
    }
    // Limits the range to the capacity, not to the quads in use. Comparing with what is left after
    // start avoids overflow in start + numberOfQuads: at capacity 100, 20 quads from 90 end at
    // 100.
    const int end = start + std::min(numberOfQuads, _capacity - start);
    GL::bindTexture2D(_texture ? _texture->getName() : 0);
    if (_dirty) {
        drawFromMemory(start, end);
        // The memory draw sent nothing to the vertex buffer, so the change is remembered as
        // staleness. After one edit, the first draw uses memory, the second uploads and draws, and
        // the third only draws.
        _dirty = false;
        _bufferStale = true;
        return;
    }
    if (_bufferStale) {
        uploadQuads();
    }
    drawFromBuffer(start, end);
}

// Draws quads that belong to no atlas, using none of an atlas's buffers. The caller binds the
// texture. The index pattern is built on the first call and reused; 20000 quads take two draws, of
// 16384 and 3616.
void TextureAtlas::drawQuadsFromMemory(const V3F_C4B_T2F_Quad* quads, int count)
{
    // One block's indices, in memory beside the vertices.
    static const std::vector<uint16_t> pattern = [] {
        std::vector<uint16_t> indices(static_cast<size_t>(kQuadsPerIndexBlock) * 6);
        writeQuadIndices(indices.data(), kQuadsPerIndexBlock);
        return indices;
    }();
    if (!quads || count <= 0) {
        return;
    }
    GL::bindVAO(0);
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    // With no buffers bound, GL takes the vertex and index pointers below as addresses in memory
    // and not as offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    Renderer* renderer = Director::getInstance()->getRenderer();
    for (int first = 0; first < count; first += kQuadsPerIndexBlock) {
        const int quadsInRun = std::min(count - first, kQuadsPerIndexBlock);
        pointVertexAttribsAtV3F_C4B_T2F(reinterpret_cast<size_t>(quads + first));
        glDrawElements(GL_TRIANGLES, quadsInRun * 6, GL_UNSIGNED_SHORT, pattern.data());
        if (renderer) {
            renderer->addDrawnBatches(1);
            renderer->addDrawnVertices(quadsInRun * 6);
        }
    }
}

void TextureAtlas::drawFromMemory(int start, int end)
{
    // Quads that may have changed since the last draw go to the driver straight from memory, as
    // any streamed vertices do: quads that change every frame never touch the vertex buffer. Writing
    // a buffer between draws made a software driver (llvmpipe) allocate, fault in and copy tens of
    // kilobytes per write, whether the buffer was given new storage, written in part or mapped.
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    // No array buffer, so the vertex pointers are plain addresses; the indices still come from
    // their buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[INDEX_BUFFER]);
    drawIndexedRuns(start, end, {0, reinterpret_cast<const char*>(_quads), false});
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TextureAtlas::uploadQuads()
{
    // Once the quads stay as they are. The buffer keeps the storage made for the capacity: only the
    // quads in use are sent.
    if (_totalQuads > 0) {
        glBindBuffer(GL_ARRAY_BUFFER, _buffers[VERTEX_BUFFER]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(kQuadBytes * _totalQuads), _quads);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    _bufferStale = false;
}

void TextureAtlas::drawFromBuffer(int start, int end)
{
    // Null memory makes the vertex pointers count from the start of the buffer.
    const VertexSource buffer = {_buffers[VERTEX_BUFFER], nullptr, _vertexArrayObject != 0};
    if (_vertexArrayObject) {
        // The object already holds the enabled attributes, their pointers and the index buffer,
        // which the path below has to set each time.
        GL::bindVAO(_vertexArrayObject);
        drawIndexedRuns(start, end, buffer);
        GL::bindVAO(0);
        return;
    }
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[INDEX_BUFFER]);
    drawIndexedRuns(start, end, buffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Draws quads start up to, but not including, end, with one call for each index block touched.
// From 16000 to 40000 the runs begin at 16000, 16384 and 32768. The caller must have bound the
// index buffer and enabled the attributes.
void TextureAtlas::drawIndexedRuns(int start, int end, const VertexSource& source)
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // A vertex-array object points at the first block already.
    int pointedBlock = source.pointedAtFirstBlock ? 0 : -1;
    for (int quad = start; quad < end;) {
        const int block = quad / kQuadsPerIndexBlock;
        const int runEnd = std::min(end, (block + 1) * kQuadsPerIndexBlock);
        if (block != pointedBlock) {
            // Must come before the pointers are set, as they take the buffer bound at that time.
            // For memory the name is 0.
            glBindBuffer(GL_ARRAY_BUFFER, source.buffer);
            pointVertexAttribsAtV3F_C4B_T2F(reinterpret_cast<size_t>(source.memory) +
                                            kQuadBytes * kQuadsPerIndexBlock * block);
            pointedBlock = block;
        }
        // The offset counts from the start of the whole index buffer, while the values found there
        // count from the block's first vertex, where the attributes now point.
        glDrawElements(GL_TRIANGLES, (runEnd - quad) * 6, GL_UNSIGNED_SHORT, indexByteOffset(quad));
        if (renderer) {
            renderer->addDrawnBatches(1);
            renderer->addDrawnVertices((runEnd - quad) * 6);
        }
        quad = runEnd;
    }
    if (source.pointedAtFirstBlock && pointedBlock != 0) {
        // The vertex-array object keeps the pointers: leave them as set up.
        pointVertexAttribsAtV3F_C4B_T2F();
        // The array buffer binding is not part of the vertex-array object, so clearing it leaves
        // the restored pointers intact.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

} // namespace qf
