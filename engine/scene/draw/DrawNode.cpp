// The draw node's buffers and drawing; the primitives are appended in DrawNodePrimitives.cpp.

#include "scene/draw/DrawNode.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qf {

namespace {

// Starting capacities in vertices, not limits: grow enlarges a buffer once an append no longer
// fits. 512 triangle vertices hold 85 dots of 6.
constexpr int kReservedTriangleVertices = 512;
constexpr int kReservedPointVertices = 64;
constexpr int kReservedLineVertices = 256;
constexpr GLsizei kVertexBytes = sizeof(V2F_C4B_T2F);
// Beyond it the byte size of a buffer no longer fits the GL size type.
constexpr int kMaxVertices = INT_MAX / kVertexBytes;

// Asked anew at each use. Without a configuration the answer is false, and the attributes are then
// pointed afresh for every draw.
bool usesVertexArrayObjects()
{
    const Configuration* configuration = Configuration::getInstance();
    return configuration && configuration->supportsShareableVAO();
}

// The attributes of vertices at base: an offset into the bound buffer, or an address in memory.
void pointAttributesAt(uintptr_t base)
{
    // One helper serves both meanings of the GL pointer argument: with a buffer bound the base is
    // 0 and only the member offset counts, with none bound it is the address of the first vertex.
    const auto at = [base](size_t offset) { return reinterpret_cast<const GLvoid*>(base + offset); };
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, kVertexBytes,
                          at(offsetof(V2F_C4B_T2F, vertices)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0; positions and texture
    // coordinates pass unchanged.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexBytes,
                          at(offsetof(V2F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, kVertexBytes,
                          at(offsetof(V2F_C4B_T2F, texCoords)));
}

} // namespace

DrawNode* DrawNode::create(int defaultLineWidth)
{
    return createAutoreleased<DrawNode>(
        [defaultLineWidth](DrawNode* node) {
            // Both widths are set before init, so that clear later returns to the width given here
            // and not to the constructor's.
            node->_lineWidth = node->_defaultLineWidth = defaultLineWidth;
            return node->init();
        });
}

DrawNode::DrawNode(int lineWidth)
    : _lineWidth(lineWidth)
    , _defaultLineWidth(lineWidth)
{
    for (VertexBuffer* buffer : {&_triangles, &_points, &_lines}) {
        // The callback holds the address of a member, so it is valid only as long as the node
        // itself. It goes through drawOwn and reads the buffer when the command runs, not when it
        // is queued.
        buffer->command.func = [this, buffer] { drawOwn(*buffer); };
    }
}

DrawNode::~DrawNode()
{
    const bool vertexArrays = usesVertexArrayObjects();
    for (VertexBuffer* buffer : {&_triangles, &_points, &_lines}) {
        // Pairs with the realloc in grow; a buffer that never got storage holds null, which free
        // accepts.
        std::free(buffer->vertices);
        if (buffer->vbo) {
            glDeleteBuffers(1, &buffer->vbo);
        }
        if (vertexArrays && buffer->vao) {
            // Unbound first, so that the array being deleted is not the current one.
            GL::bindVAO(0);
            GL::deleteVertexArrays(1, &buffer->vao);
        }
    }
}

bool DrawNode::init()
{
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
    // A failed reservation does not fail init: the buffer stays at capacity 0 and the next append
    // tries again.
    grow(_triangles, kReservedTriangleVertices);
    grow(_points, kReservedPointVertices);
    grow(_lines, kReservedLineVertices);
    for (VertexBuffer* buffer : {&_triangles, &_lines, &_points}) {
        setupBuffer(*buffer);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _triangles.dirty = _points.dirty = _lines.dirty = true;
    return true;
}

void DrawNode::setupBuffer(VertexBuffer& buffer)
{
    const bool vertexArrays = usesVertexArrayObjects();
    if (vertexArrays) {
        // The array must be bound before the attributes are enabled and pointed, because it
        // records that state. Later draws then only bind it, and re-uploads keep it valid since
        // they reuse the same buffer name.
        GL::genVertexArrays(1, &buffer.vao);
        GL::bindVAO(buffer.vao);
    }
    glGenBuffers(1, &buffer.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kVertexBytes) * buffer.capacity, buffer.vertices,
                 GL_STREAM_DRAW);
    if (vertexArrays) {
        for (GLuint attribute = 0; attribute < 3; ++attribute) {
            glEnableVertexAttribArray(attribute);
        }
        // Needs the vertex buffer still bound: each attribute remembers the buffer bound at this
        // call.
        pointAttributesAt(0);
        GL::bindVAO(0);
    }
}

void DrawNode::clear()
{
    for (VertexBuffer* buffer : {&_triangles, &_points, &_lines}) {
        // Count 0 makes queue skip the buffer, and the next append writes over the old vertices
        // from the start.
        buffer->count = 0;
        buffer->dirty = true;
    }
    _lineWidth = _defaultLineWidth;
}

bool DrawNode::grow(VertexBuffer& buffer, int amount)
{
    // Compared by subtraction, so that the sum of count and amount cannot overflow. Passing this
    // check also means that a capacity capped at kMaxVertices is large enough.
    if (amount < 0 || amount > kMaxVertices - buffer.count) {
        log("DrawNode: %d more vertices do not fit a buffer", amount);
        return false;
    }
    if (buffer.count + amount <= buffer.capacity) {
        return true;
    }
    // Doubles, or grows by the amount when that is more. With capacity 512 and count 510, 6 more
    // vertices give 1024 and 600 more give 1112, enough for the 1110 needed.
    const int growth = std::max(buffer.capacity, amount);
    const int capacity = growth > kMaxVertices - buffer.capacity ? kMaxVertices : buffer.capacity + growth;
    // The result goes into a local first: when realloc fails the old block is still valid, and the
    // node keeps the primitives it has. A null block, as on the first call, is simply allocated.
    void* vertices = std::realloc(buffer.vertices, static_cast<size_t>(capacity) * kVertexBytes);
    if (!vertices) {
        log("DrawNode: no memory for %d vertices", capacity);
        return false;
    }
    buffer.vertices = static_cast<V2F_C4B_T2F*>(vertices);
    buffer.capacity = capacity;
    return true;
}

V2F_C4B_T2F* DrawNode::append(VertexBuffer& buffer, int amount)
{
    reportUninitialised();
    if (!grow(buffer, amount)) {
        return nullptr;
    }
    V2F_C4B_T2F* appended = buffer.vertices + buffer.count;
    // The vertices count as drawn from here on, so the caller must fill all of them and do
    // whatever can fail beforehand. The returned pointer holds only until the next append to this
    // buffer, which may move the storage.
    buffer.count += amount;
    buffer.dirty = true;
    return appended;
}

// Drawing

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!renderer) {
        return;
    }
    queue(_triangles, GL_TRIANGLES, renderer, transform, flags);
    queue(_points, GL_POINTS, renderer, transform, flags);
    queue(_lines, GL_LINES, renderer, transform, flags);
}

void DrawNode::queue(VertexBuffer& buffer, GLenum mode, Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (buffer.count <= 0) {
        return;
    }
    // Either the buffer's own command, which draws the live buffer through drawOwn, or a copy for
    // this visit, which needs its own data.
    CustomCommand& command = renderer->commandForVisit(buffer.command);
    command.init(_globalZOrder, transform, flags);
    command.setOwner(this);
    if (!command.isVisitCopy()) {
        // Nothing is copied here: primitives added or cleared before the command runs still change
        // what it draws.
        renderer->addCommand(&command);
        return;
    }
    // Drawn later than the game may clear or add to the node: what this visit shows is kept (or, when
    // memory runs out, not drawn).
    VisitStorage& storage = renderer->getVisitStorage();
    const Look look{mode,
                    static_cast<const V2F_C4B_T2F*>(
                        storage.keep(buffer.vertices, sizeof(V2F_C4B_T2F) * static_cast<size_t>(buffer.count))),
                    buffer.count, _displayedOpacity, _blendFunc, _lineWidth, transform};
    // The look is kept in the visit's storage too, so the callback captures just two pointers. A
    // null means that either the vertices or the look could not be kept.
    const Look* kept = look.vertices ? storage.copyValue(look) : nullptr;
    if (kept) {
        // Replaces the callback for this visit and calls drawPrimitives directly, so overrides of
        // onDraw, onDrawGLPoint and onDrawGLLine do not run for it.
        command.func = [this, kept] { drawPrimitives(*kept, nullptr); };
        renderer->addCommand(&command);
    }
}

void DrawNode::drawOwn(VertexBuffer& buffer)
{
    const Mat4& transform = buffer.command.getTransform();
    const uint32_t flags = buffer.command.getFlags();
    // The kind is told by the buffer's address, as VertexBuffer does not store its GL mode.
    if (&buffer == &_triangles) {
        onDraw(transform, flags);
    } else if (&buffer == &_points) {
        onDrawGLPoint(transform, flags);
    } else {
        onDrawGLLine(transform, flags);
    }
}

void DrawNode::onDraw(const Mat4& transform, uint32_t /*flags*/)
{
    drawPrimitives(lookOf(_triangles, GL_TRIANGLES, transform), &_triangles);
}

void DrawNode::onDrawGLLine(const Mat4& transform, uint32_t /*flags*/)
{
    drawPrimitives(lookOf(_lines, GL_LINES, transform), &_lines);
}

void DrawNode::onDrawGLPoint(const Mat4& transform, uint32_t /*flags*/)
{
    drawPrimitives(lookOf(_points, GL_POINTS, transform), &_points);
}

DrawNode::Look DrawNode::lookOf(const VertexBuffer& buffer, GLenum mode, const Mat4& transform) const
{
    // Filled in the order of Look's members. Opacity, blend function and line width are read now,
    // at render time, so a change made after queueing still applies.
    return {mode, buffer.vertices, buffer.count, _displayedOpacity, _blendFunc, _lineWidth, transform};
}

void DrawNode::drawPrimitives(const Look& look, VertexBuffer* buffer)
{
    // Triangles take the node's program; points and lines their own.
    GLProgram* program = nullptr;
    if (look.mode == GL_TRIANGLES) {
        if (!_glProgramState) {
            return;
        }
        // Applied before the uniform below is set, since a uniform goes to the program in use.
        _glProgramState->apply(look.transform);
        program = _glProgramState->getGLProgram();
    } else {
        const char* name = look.mode == GL_LINES ? GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR
                                                 : GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE;
        program = GLProgramCache::getInstance()->getGLProgram(name);
        if (!program) {
            return;
        }
        program->use();
        program->setUniformsForBuiltins(look.transform);
    }
    // Programs without this uniform draw without the node's opacity. An opacity of 51 is passed as
    // 0.2.
    if (const Uniform* alpha = program->getUniform("u_alpha")) {
        program->setUniformLocationWith1f(alpha->location, static_cast<float>(look.opacity) / 255.0f);
    }
    if (look.mode == GL_LINES) {
        glLineWidth(static_cast<GLfloat>(look.lineWidth));
    }
    GL::blendFunc(look.blendFunc.src, look.blendFunc.dst);
    if (buffer) {
        drawBuffer(*buffer, look.mode);
    } else {
        drawKept(look);
    }
    if (Renderer* renderer = _director ? _director->getRenderer() : nullptr) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(look.count);
    }
}

void DrawNode::drawBuffer(VertexBuffer& buffer, GLenum mode)
{
    // Before init there is no GL buffer: the attribute offsets would be read as client addresses.
    if (!buffer.vbo) {
        return;
    }
    // Uploads the whole capacity, though only count vertices are drawn, so the GL store always
    // matches the size of the processor's array even after it has grown.
    if (buffer.dirty) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kVertexBytes) * buffer.capacity, buffer.vertices,
                     GL_STREAM_DRAW);
        buffer.dirty = false;
    }
    // Also false for a buffer that got no vertex array in setupBuffer; its attributes are then set
    // for this draw.
    const bool vertexArrays = usesVertexArrayObjects() && buffer.vao;
    if (vertexArrays) {
        GL::bindVAO(buffer.vao);
    } else {
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        // Bound even when the upload above was skipped: the offsets that follow refer to whichever
        // buffer is bound.
        glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
        pointAttributesAt(0);
    }
    glDrawArrays(mode, 0, buffer.count);
    // Left bound, it would make later draws from memory, such as drawKept, have their addresses
    // read as offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (vertexArrays) {
        GL::bindVAO(0);
    }
}

void DrawNode::drawKept(const Look& look)
{
    // Straight from the copy, as streamed vertices go: the node's buffer keeps what it holds now.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    pointAttributesAt(reinterpret_cast<uintptr_t>(look.vertices));
    glDrawArrays(look.mode, 0, look.count);
}

} // namespace qf
