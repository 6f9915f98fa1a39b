// Render buffers, draw records, clearing and drawing of the graphics node.
#include "editor/GraphicsNode.h"

#include "core/base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace editor {

namespace {

// Keeps the triangles of fills and strokes in plain memory arrays with matching GL buffers,
// describes ranges of them as draw records, and draws those records. Tessellation reserves room in
// _currentBuffer, writes there and calls pushDrawRecord; onDraw later uploads the arrays marked
// dirty and draws record by record. For a visit copy, draw() instead has keepDrawing copy records
// and arrays into the visit's storage, and drawKept reads those copies from memory without
// touching the node's GL buffers. clear() either rewinds the counts for reuse or frees the pools
// and buffers.
constexpr int kInitialVertexCapacity = 256;
constexpr int kInitialIndexCapacity = 768;
// 16-bit indices address at most 65536 vertices.
constexpr int64_t kVertexLimit = 65536;

// Doubles capacity until it holds total and reallocates array; false (array unchanged) without memory.
template <class T>
bool growArray(T*& array, int& capacity, int64_t total)
{
    // Starts from 1 when there is no capacity yet, since doubling 0 would never end. With capacity
    // 256 and a total of 700 it tries 512, then 1024.
    int64_t newCapacity = capacity > 0 ? capacity : 1;
    while (newCapacity < total) {
        newCapacity *= 2;
    }
    if (newCapacity > INT32_MAX) {
        return false;
    }
    // The result goes into its own variable because a failed realloc leaves the old block valid
    // and still owned by array. A null array works too: realloc then allocates afresh.
    auto* grown = static_cast<T*>(std::realloc(array, static_cast<size_t>(newCapacity) * sizeof(T)));
    if (!grown) {
        return false;
    }
    array = grown;
    capacity = static_cast<int>(newCapacity);
    return true;
}

// The vertex attributes of vertices at base: an offset into the bound buffer, or an address in memory.
void pointAttributesAt(uintptr_t base)
{
    using Vertex = GraphicsNode::Vertex;
    // With a 16-byte Vertex, x lies at offset 0 and u at offset 8. GL reads the pointer as an
    // offset or as an address depending on what is bound to GL_ARRAY_BUFFER at this call, so bind
    // first.
    glVertexAttribPointer(qf::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(base + offsetof(Vertex, x)));
    glVertexAttribPointer(qf::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(base + offsetof(Vertex, u)));
}

} // namespace

// Needs a current GL context. A failed malloc leaves capacity 0, so the next reserve call tries
// again through growArray instead of letting anyone write to null.
GraphicsNode::RenderBuffer::RenderBuffer()
{
    vertices = static_cast<Vertex*>(std::malloc(kInitialVertexCapacity * sizeof(Vertex)));
    vertexCapacity = vertices ? kInitialVertexCapacity : 0;
    indices = static_cast<uint16_t*>(std::malloc(kInitialIndexCapacity * sizeof(uint16_t)));
    indexCapacity = indices ? kInitialIndexCapacity : 0;
    GLuint names[2] = {0, 0};
    glGenBuffers(2, names);
    vertexBuffer = names[0];
    indexBuffer = names[1];
}

GraphicsNode::RenderBuffer::~RenderBuffer()
{
    std::free(vertices);
    std::free(indices);
    const GLuint names[2] = {vertexBuffer, indexBuffer};
    glDeleteBuffers(2, names);
}

bool GraphicsNode::RenderBuffer::reserveVertices(int n)
{
    // Summed in 64 bits so that it cannot overflow. With 65000 vertices present, 535 more give
    // 65535 and pass, while 536 more are refused. Growing can move the array, so pointers into it
    // do not outlive this call; vertexCount itself is advanced by the writer.
    const int64_t total = static_cast<int64_t>(vertexCount) + n;
    if (n < 0 || total >= kVertexLimit) {
        return false;
    }
    return total <= vertexCapacity || growArray(vertices, vertexCapacity, total);
}

bool GraphicsNode::RenderBuffer::reserveIndices(int n)
{
    const int64_t total = static_cast<int64_t>(indexCount) + n;
    return n >= 0 && (total <= indexCapacity || growArray(indices, indexCapacity, total));
}

void GraphicsNode::nextRenderBuffer()
{
    // After clear(false) the buffers made earlier are still listed, so the one behind the current
    // is taken before a new one is made. Without a current buffer the search is skipped and a new
    // one is appended.
    for (size_t i = 0; _currentBuffer && i + 1 < _renderBuffers.size(); ++i) {
        if (_renderBuffers[i] == _currentBuffer) {
            _currentBuffer = _renderBuffers[i + 1];
            return;
        }
    }
    auto* buffer = new (std::nothrow) RenderBuffer();
    if (buffer) {
        _renderBuffers.push_back(buffer);
    }
    _currentBuffer = buffer;
}

// Extends the last record when the new range follows it directly in the same buffer with the same
// style, which saves a draw call. For example, a record of vertices 0 to 9 and indices 0 to 23
// absorbs a range starting at vertex 10 and index 24. A fill's body and its fringe join this way.
void GraphicsNode::pushDrawRecord(const qf::Color4F& color, float strokeMult, int vertexStart, int vertexCount,
                                  int indexStart, int indexCount)
{
    if (_drawRecordCount >= 1) {
        DrawRecord& last = *_drawRecords[static_cast<size_t>(_drawRecordCount - 1)];
        if (last.vertexStart + last.vertexCount == vertexStart && last.indexStart + last.indexCount == indexStart &&
            last.color.r == color.r && last.color.g == color.g && last.color.b == color.b &&
            last.color.a == color.a && last.strokeMult == strokeMult && last.buffer == _currentBuffer) {
            last.vertexCount += vertexCount;
            last.indexCount += indexCount;
            return;
        }
    }
    ++_drawRecordCount;
    const size_t index = static_cast<size_t>(_drawRecordCount - 1);
    // _drawRecords is a pool that can be longer than _drawRecordCount after a clear, so an old
    // object is reused and each of its fields is overwritten.
    if (index >= _drawRecords.size()) {
        _drawRecords.push_back(new DrawRecord());
    }
    DrawRecord& record = *_drawRecords[index];
    record.color = color;
    record.strokeMult = strokeMult;
    record.vertexStart = vertexStart;
    record.vertexCount = vertexCount;
    record.indexStart = indexStart;
    record.indexCount = indexCount;
    record.buffer = _currentBuffer;
}

void GraphicsNode::clear(bool clean)
{
    if (clean) {
        // Paths hold borrowed point pointers, so the points are deleted from their own pool below.
        // Deleting the render buffers needs the GL context.
        for (Path* path : _paths) {
            delete path;
        }
        for (PathPoint* point : _points) {
            delete point;
        }
        for (DrawRecord* record : _drawRecords) {
            delete record;
        }
        for (RenderBuffer* buffer : _renderBuffers) {
            delete buffer;
        }
        _paths.clear();
        _points.clear();
        _drawRecords.clear();
        _renderBuffers.clear();
        _currentBuffer = nullptr;
    } else {
        for (RenderBuffer* buffer : _renderBuffers) {
            buffer->vertexCount = 0;
            buffer->indexCount = 0;
        }
        _currentBuffer = _renderBuffers.empty() ? nullptr : _renderBuffers.front();
    }
    _pointCount = 0;
    _drawRecordCount = 0;
    _pathCount = 0;
    _pathOffset = 0;
    _currentPath = nullptr;
}

void GraphicsNode::draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags)
{
    if (!renderer) {
        return;
    }
    qf::CustomCommand& command = renderer->commandForVisit(_customCommand);
    command.init(_globalZOrder, transform, flags);
    command.setOwner(this);
    if (!command.isVisitCopy()) {
        renderer->addCommand(&command);
        return;
    }
    // Drawn later than the game may clear or draw on: this visit's paths are kept (or, when memory
    // runs out, not drawn).
    if (const KeptDrawing* kept = keepDrawing(renderer->getVisitStorage(), transform)) {
        // The lambda captures bare pointers, so the node and the visit's storage must live until
        // the command has run.
        command.func = [this, kept] { drawKept(*kept); };
        renderer->addCommand(&command);
    }
}

const GraphicsNode::KeptDrawing* GraphicsNode::keepDrawing(qf::VisitStorage& storage, const qf::Mat4& transform) const
{
    const auto count = static_cast<size_t>(std::max(_drawRecordCount, 0));
    // Room for at least one record is requested, so that an empty drawing does not ask for zero
    // bytes and null keeps meaning that memory ran out.
    auto* records = static_cast<KeptRecord*>(storage.allocate(sizeof(KeptRecord) * std::max<size_t>(count, 1),
                                                              alignof(KeptRecord)));
    if (!records) {
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        const DrawRecord& record = *_drawRecords[i];
        // Starts as an empty record; if it is skipped below, its index count of 0 makes
        // drawTriangles pass over it.
        records[i] = {record.color, record.strokeMult, record.vertexCount, 0, nullptr, nullptr};
        if (!record.buffer || record.indexCount <= 0) {
            continue;
        }
        // A buffer's arrays are kept once, whatever number of records draw from them.
        const RenderBuffer& buffer = *record.buffer;
        const auto* vertices = static_cast<const Vertex*>(
            storage.keep(buffer.vertices, sizeof(Vertex) * static_cast<size_t>(buffer.vertexCount)));
        const auto* indices = static_cast<const uint16_t*>(
            storage.keep(buffer.indices, sizeof(uint16_t) * static_cast<size_t>(buffer.indexCount)));
        if (!vertices || !indices) {
            return nullptr;
        }
        records[i].indexCount = record.indexCount;
        records[i].vertices = vertices;
        // The indices count from the start of the buffer, so the whole vertex array is kept and
        // only the index pointer moves on to this record's first index.
        records[i].indices = indices + record.indexStart;
    }
    return storage.copyValue(KeptDrawing{transform, records, static_cast<int>(count)});
}

qf::GLProgram* GraphicsNode::beginDrawing(const qf::Mat4& transform, Locations* locations) const
{
    qf::GLProgram* program = getGLProgram();
    if (!program) {
        return nullptr;
    }
    program->use();
    program->setUniformsForBuiltins(transform);
    // Through the state cache, so that later commands see the blend function that is really set.
    qf::GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    locations->color = program->getUniformLocation("color");
    locations->strokeMult = program->getUniformLocation("strokeMult");
    return program;
}

// indices is a byte offset while an element buffer is bound and a memory address otherwise.
// vertexCount feeds the statistics alone.
void GraphicsNode::drawTriangles(qf::GLProgram* program, const Locations& locations, const qf::Color4F& color,
                                 float strokeMult, int vertexCount, int indexCount, const void* indices) const
{
    if (indexCount <= 0) {
        return;
    }
    program->setUniformLocationWith4f(locations.color, color.r, color.g, color.b, color.a);
    program->setUniformLocationWith1f(locations.strokeMult, strokeMult);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    qf::Director* director = _director ? _director : qf::Director::getInstance();
    if (qf::Renderer* renderer = director->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(vertexCount);
    }
}

void GraphicsNode::onDraw(const qf::Mat4& transform, uint32_t /*flags*/)
{
    Locations locations;
    qf::GLProgram* program = _drawRecordCount > 0 ? beginDrawing(transform, &locations) : nullptr;
    if (!program) {
        return;
    }
    for (int i = 0; i < _drawRecordCount; ++i) {
        const DrawRecord& record = *_drawRecords[static_cast<size_t>(i)];
        RenderBuffer& buffer = *record.buffer;
        qf::GL::enableVertexAttribs(qf::GL::VERTEX_ATTRIB_FLAG_POSITION | qf::GL::VERTEX_ATTRIB_FLAG_TEX_COORD);
        glBindBuffer(GL_ARRAY_BUFFER, buffer.vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.indexBuffer);
        // The first record drawn from a changed buffer uploads it whole; later records of the same
        // buffer find the flag cleared. glBufferData works on the bound buffer, hence the binds
        // before it.
        if (buffer.verticesDirty) {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer.vertexCount) * sizeof(Vertex),
                         buffer.vertices, GL_DYNAMIC_DRAW);
            buffer.verticesDirty = false;
        }
        if (buffer.indicesDirty) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer.indexCount) * sizeof(uint16_t),
                         buffer.indices, GL_STREAM_DRAW);
            buffer.indicesDirty = false;
        }
        // Has to follow the bind, because the attribute pointers remember the buffer bound at this
        // moment.
        pointAttributesAt(0);
        // The start is converted to bytes: index 24 becomes offset 48.
        drawTriangles(program, locations, record.color, record.strokeMult, record.vertexCount, record.indexCount,
                      reinterpret_cast<const void*>(static_cast<uintptr_t>(record.indexStart) * sizeof(uint16_t)));
    }
    // Left bound, these would make later draws from client memory read their addresses as offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GraphicsNode::drawKept(const KeptDrawing& kept) const
{
    Locations locations;
    qf::GLProgram* program = kept.count > 0 ? beginDrawing(kept.transform, &locations) : nullptr;
    if (!program) {
        return;
    }
    // Straight from the copies: the node's buffers keep what they hold now.
    qf::GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    qf::GL::enableVertexAttribs(qf::GL::VERTEX_ATTRIB_FLAG_POSITION | qf::GL::VERTEX_ATTRIB_FLAG_TEX_COORD);
    for (int i = 0; i < kept.count; ++i) {
        const KeptRecord& record = kept.records[i];
        pointAttributesAt(reinterpret_cast<uintptr_t>(record.vertices));
        drawTriangles(program, locations, record.color, record.strokeMult, record.vertexCount, record.indexCount,
                      record.indices);
    }
}

} // namespace editor
