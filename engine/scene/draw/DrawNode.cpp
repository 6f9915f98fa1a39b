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
#include <cstdlib>
#include <new>

namespace qf {

namespace {

constexpr int kReservedTriangleVertices = 512;
constexpr int kReservedPointVertices = 64;
constexpr int kReservedLineVertices = 256;
constexpr GLsizei kVertexBytes = sizeof(V2F_C4B_T2F);
// Beyond it the byte size of a buffer no longer fits the GL size type.
constexpr int kMaxVertices = INT_MAX / kVertexBytes;

bool usesVertexArrayObjects()
{
    const Configuration* configuration = Configuration::getInstance();
    return configuration && configuration->supportsShareableVAO();
}

void pointAttributesAtVertices()
{
    const auto at = [](size_t offset) { return reinterpret_cast<const GLvoid*>(offset); };
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, kVertexBytes,
                          at(offsetof(V2F_C4B_T2F, vertices)));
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
            node->_lineWidth = node->_defaultLineWidth = defaultLineWidth;
            return node->init();
        });
}

DrawNode::DrawNode(int lineWidth)
    : _lineWidth(lineWidth)
    , _defaultLineWidth(lineWidth)
{
}

DrawNode::~DrawNode()
{
    const bool vertexArrays = usesVertexArrayObjects();
    for (VertexBuffer* buffer : {&_triangles, &_points, &_lines}) {
        std::free(buffer->vertices);
        if (buffer->vbo) {
            glDeleteBuffers(1, &buffer->vbo);
        }
        if (vertexArrays && buffer->vao) {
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
        pointAttributesAtVertices();
        GL::bindVAO(0);
    }
}

void DrawNode::clear()
{
    for (VertexBuffer* buffer : {&_triangles, &_points, &_lines}) {
        buffer->count = 0;
        buffer->dirty = true;
    }
    _lineWidth = _defaultLineWidth;
}

bool DrawNode::grow(VertexBuffer& buffer, int amount)
{
    if (amount < 0 || amount > kMaxVertices - buffer.count) {
        log("DrawNode: %d more vertices do not fit a buffer", amount);
        return false;
    }
    if (buffer.count + amount <= buffer.capacity) {
        return true;
    }
    const int growth = std::max(buffer.capacity, amount);
    const int capacity = growth > kMaxVertices - buffer.capacity ? kMaxVertices : buffer.capacity + growth;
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
    queue(_triangles, renderer, transform, flags, &DrawNode::onDraw);
    queue(_points, renderer, transform, flags, &DrawNode::onDrawGLPoint);
    queue(_lines, renderer, transform, flags, &DrawNode::onDrawGLLine);
}

void DrawNode::queue(VertexBuffer& buffer, Renderer* renderer, const Mat4& transform, uint32_t flags,
                     void (DrawNode::*function)(const Mat4&, uint32_t))
{
    if (buffer.count <= 0) {
        return;
    }
    buffer.command.init(_globalZOrder, transform, flags);
    buffer.command.func = [this, function, transform, flags] { (this->*function)(transform, flags); };
    buffer.command.setOwner(this);
    renderer->addCommand(&buffer.command);
}

void DrawNode::applyOpacity(GLProgram* program) const
{
    if (const Uniform* alpha = program->getUniform("u_alpha")) {
        program->setUniformLocationWith1f(alpha->location, static_cast<float>(_displayedOpacity) / 255.0f);
    }
}

void DrawNode::onDraw(const Mat4& transform, uint32_t /*flags*/)
{
    if (!_glProgramState) {
        return;
    }
    _glProgramState->apply(transform);
    applyOpacity(_glProgramState->getGLProgram());
    drawBuffer(_triangles, GL_TRIANGLES);
}

void DrawNode::onDrawGLLine(const Mat4& transform, uint32_t /*flags*/)
{
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR);
    if (!program) {
        return;
    }
    program->use();
    program->setUniformsForBuiltins(transform);
    applyOpacity(program);
    glLineWidth(static_cast<GLfloat>(_lineWidth));
    drawBuffer(_lines, GL_LINES);
}

void DrawNode::onDrawGLPoint(const Mat4& transform, uint32_t /*flags*/)
{
    GLProgram* program =
        GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE);
    if (!program) {
        return;
    }
    program->use();
    program->setUniformsForBuiltins(transform);
    applyOpacity(program);
    drawBuffer(_points, GL_POINTS);
}

void DrawNode::drawBuffer(VertexBuffer& buffer, GLenum mode)
{
    // Before init there is no GL buffer: the attribute offsets would be read as client addresses.
    if (!buffer.vbo) {
        return;
    }
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    if (buffer.dirty) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kVertexBytes) * buffer.capacity, buffer.vertices,
                     GL_STREAM_DRAW);
        buffer.dirty = false;
    }
    const bool vertexArrays = usesVertexArrayObjects() && buffer.vao;
    if (vertexArrays) {
        GL::bindVAO(buffer.vao);
    } else {
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
        pointAttributesAtVertices();
    }
    glDrawArrays(mode, 0, buffer.count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (vertexArrays) {
        GL::bindVAO(0);
    }
    if (Renderer* renderer = _director ? _director->getRenderer() : nullptr) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(buffer.count);
    }
}

} // namespace qf
