#include "renderer/Renderer.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Ref.h"
#include "renderer/BatchCommand.h"
#include "renderer/CustomCommand.h"
#include "renderer/ForeignGLCalls.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/GroupCommand.h"
#include "renderer/ProgramQuadCommand.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/VisibleArea.h"

#include <xxhash.h>

#include <GLES2/gl2ext.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace qf {

namespace {

VisibleView makeView(const Mat4& projection)
{
    return {projection, XXH64(projection.m, sizeof(projection.m), 0), planeWindowOf(projection)};
}

// A view pushed during the visit, and whether what it is pushed for draws into the target it is in.
struct PushedView {
    VisibleView view;
    bool sameTarget;
};

// Pushed by render textures and cameras during the visit, innermost last. Never destroyed, so that a
// renderer cleaned during the program's exit still finds it; made before main, so that the check
// every culling node makes needs no guard.
std::vector<PushedView>* const s_pushedViews = new std::vector<PushedView>();

std::vector<PushedView>& pushedViews()
{
    return *s_pushedViews;
}

// The screen's view, made again when what it is made from changes.
struct ScreenView {
    Mat4 directorProjection;
    Rect visibleRect;
    Size winSize;
    VisibleView view;
    bool made = false;
};
ScreenView s_screenView;

// The director's projection maps its window (0, 0, winSize) to clip space -1 … 1; the visible area
// inside it is the part of clip space that the scale and shift returned map to -1 … 1.
Mat4 visibleAreaInClipSpace(const Rect& visible, const Size& win)
{
    Mat4 narrowing;
    if (!(visible.size.width > 0 && visible.size.height > 0 && win.width > 0 && win.height > 0)) {
        return narrowing;
    }
    const float left = 2 * visible.getMinX() / win.width - 1;
    const float right = 2 * visible.getMaxX() / win.width - 1;
    const float bottom = 2 * visible.getMinY() / win.height - 1;
    const float top = 2 * visible.getMaxY() / win.height - 1;
    narrowing.m[0] = 2 / (right - left);
    narrowing.m[12] = -(right + left) / (right - left);
    narrowing.m[5] = 2 / (top - bottom);
    narrowing.m[13] = -(top + bottom) / (top - bottom);
    return narrowing;
}

const VisibleView& currentView()
{
    if (!pushedViews().empty()) {
        return pushedViews().back().view;
    }
    const Director* director = Director::getInstance();
    const Mat4& projection = director->getMatrix(Director::MatrixStackKind::PROJECTION);
    const Rect visible(director->getVisibleOrigin(), director->getVisibleSize());
    const Size& win = director->getWinSize();
    ScreenView& screen = s_screenView;
    if (!screen.made || std::memcmp(screen.directorProjection.m, projection.m, sizeof(projection.m)) != 0 ||
        !screen.visibleRect.equals(visible) || !screen.winSize.equals(win)) {
        screen = {projection, visible, win, makeView(visibleAreaInClipSpace(visible, win) * projection), true};
    }
    return screen.view;
}

bool supportsVAO()
{
    const Configuration* configuration = Configuration::getInstance();
    return configuration && configuration->supportsShareableVAO();
}

bool supportsMapBuffer()
{
    const Configuration* configuration = Configuration::getInstance();
    return configuration && configuration->supportsMapBuffer();
}

// How far ahead of the command or part being handled the renderer asks for its memory: a frame of
// many commands outgrows the processor's caches, and each command lives in its own node.
constexpr size_t kPrefetchDistance = 8;

const GLvoid* indexByteOffset(int firstIndex)
{
    return reinterpret_cast<const GLvoid*>(sizeof(uint16_t) * static_cast<size_t>(firstIndex));
}

// A software GL driver (llvmpipe) allocates its binning memory and streamed vertices afresh every
// frame and frees them at its end. glibc gave the freed top of the heap back to the kernel (and
// large blocks went to mmap), so every frame faulted the same megabytes in again: most of the
// frame's CPU time with many draws or many vertices. Freed memory up to these sizes stays with the
// process instead.
void keepFreedMemoryForTheDriver()
{
#if defined(__GLIBC__)
    constexpr int kRetainedBytes = 32 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kRetainedBytes);
    mallopt(M_MMAP_THRESHOLD, kRetainedBytes);
#endif
}

} // namespace

const VisibleView* Renderer::s_cullingView = nullptr;

Renderer::Renderer()
{
    // A renderer made after another (a director made again) finds the screen's view afresh.
    s_cullingView = nullptr;
    _queueStack.push_back({0, nullptr, false});
    _renderQueues.emplace_back();
    enterOpenGroup();
    _queuedTriangles.reserve(RESERVED_TRIANGLE_COMMANDS);
    _batches = static_cast<TriangleBatch*>(std::malloc(sizeof(TriangleBatch) * _batchCapacity));
    if (!_batches) {
        _batchCapacity = 0;
    }
    _groupCommandManager = new (std::nothrow) GroupCommandManager(this);
}

Renderer::~Renderer()
{
    clean();
    _renderQueues.clear();
    if (_groupCommandManager) {
        _groupCommandManager->detachRenderer();
        _groupCommandManager->release();
    }
    glDeleteBuffers(2, _buffers);
    std::free(_batches);
    if (_vertexArrayObject) {
        GL::deleteVertexArrays(1, &_vertexArrayObject);
        GL::bindVAO(0);
    }
}

void Renderer::initGLView()
{
    // GL objects are made once, whatever number of views the director is given.
    if (_glViewAssigned) {
        return;
    }
    keepFreedMemoryForTheDriver();
    setupBuffer();
    _glViewAssigned = true;
}

void Renderer::setupBuffer()
{
    if (supportsVAO()) {
        setupVBOAndVAO();
    } else {
        generateBuffers();
    }
}

void Renderer::generateBuffers()
{
    // Storage is given at every flush.
    glGenBuffers(2, _buffers);
}

void Renderer::setupVBOAndVAO()
{
    GL::genVertexArrays(1, &_vertexArrayObject);
    GL::bindVAO(_vertexArrayObject);

    glGenBuffers(2, _buffers);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[VERTEX_BUFFER]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(_vertices), _vertices, GL_DYNAMIC_DRAW);
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        glEnableVertexAttribArray(attribute);
    }
    pointVertexAttribsAtV3F_C4B_T2F();

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[INDEX_BUFFER]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(_indices), _indices, GL_STATIC_DRAW);

    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Renderer::pushGroup(int renderQueueID, RenderCommand* closingCommand, bool capturesVisits)
{
    _queueStack.push_back({renderQueueID, closingCommand, _capturing || capturesVisits});
    enterOpenGroup();
}

void Renderer::popGroup()
{
    // The main queue stays at the bottom.
    if (_queueStack.size() > 1) {
        _queueStack.pop_back();
        enterOpenGroup();
    }
}

void Renderer::enterOpenGroup()
{
    // A deque: the queue stays where it is while queues are added.
    const OpenGroup& open = _queueStack.back();
    const bool known = open.renderQueueID >= 0 && static_cast<size_t>(open.renderQueueID) < _renderQueues.size();
    _openQueue = known ? &_renderQueues[static_cast<size_t>(open.renderQueueID)] : nullptr;
    _capturing = open.capturing;
    _freeBelow = _capturing ? 0 : _emptyings;
}

void Renderer::queueVisitCopy(RenderQueue* queue, RenderCommand* command)
{
    // What the copy draws from is kept with it, its texture too: the node may let go of that before
    // the copy is drawn.
    if (command->getType() == RenderCommand::Type::TRIANGLES) {
        auto* triangles = static_cast<TrianglesCommand*>(command);
        keepTriangles(triangles);
        holdUntilDrawn(triangles->getTexture());
    } else if (command->getType() == RenderCommand::Type::BATCH) {
        const auto* batch = static_cast<const BatchCommand*>(command);
        holdUntilDrawn(batch->getTextureAtlas() ? batch->getTextureAtlas()->getTexture() : nullptr);
        if (RenderCommand* quads = keepBatchQuads(batch)) {
            command = quads;
        }
    }
    queue->push_back(command);
    holdUntilDrawn(command->getOwner());
}

void Renderer::keepTriangles(TrianglesCommand* command)
{
    const TrianglesCommand::Triangles& triangles = command->getTriangles();
    if (triangles.vertexCount <= 0 || triangles.indexCount <= 0 || !triangles.vertices || !triangles.indices) {
        return;
    }
    // The shared quad pattern stays as it is for the frame; any other indices are the node's.
    void* vertices = _visitStorage.keep(triangles.vertices, sizeof(V3F_C4B_T2F) * size_t(triangles.vertexCount));
    void* indices = command->getIndexPatternQuads() > 0
                        ? triangles.indices
                        : _visitStorage.keep(triangles.indices, sizeof(uint16_t) * size_t(triangles.indexCount));
    if (vertices && indices) {
        command->drawFrom(static_cast<V3F_C4B_T2F*>(vertices), static_cast<uint16_t*>(indices));
    }
}

RenderCommand* Renderer::keepBatchQuads(const BatchCommand* command)
{
    // A streamed batch writes its quads as it draws: its owner keeps what the stream reads.
    TextureAtlas* atlas = command->getTextureAtlas();
    if (command->streamsQuads() || !atlas || atlas->getTotalQuads() <= 0) {
        return nullptr;
    }
    const int count = atlas->getTotalQuads();
    void* quads = _visitStorage.keep(atlas->getQuads(), sizeof(V3F_C4B_T2F_Quad) * size_t(count));
    ProgramQuadCommand* copy = quads ? _visitStorage.copyCommand(_batchQuads) : nullptr;
    if (!copy) {
        return nullptr;
    }
    copy->init(command->getGlobalOrder(), command->getTextureID(), command->getGLProgram(), command->getBlendFunc(),
               static_cast<V3F_C4B_T2F_Quad*>(quads), count, command->getModelView());
    copy->setOwner(command->getOwner());
    return copy;
}

int Renderer::createRenderQueue()
{
    _renderQueues.emplace_back();
    return static_cast<int>(_renderQueues.size()) - 1;
}

void Renderer::closeOpenGroups()
{
    if (_queueStack.size() > 1) {
        log("Renderer: %d group(s) left open at the end of the frame are closed", int(_queueStack.size() - 1));
    }
    while (_queueStack.size() > 1) {
        RenderCommand* closing = _queueStack.back().closingCommand;
        if (closing) {
            addCommand(closing);
        }
        _queueStack.pop_back();
        enterOpenGroup();
    }
}

void Renderer::render()
{
    closeOpenGroups();
    GL::restoreAfterForeignCalls();
    _isRendering = true;
    if (_glViewAssigned) {
        for (RenderQueue& queue : _renderQueues) {
            queue.sort();
        }
        visitRenderQueue(_renderQueues[0]);
    }
    _isRendering = false;
    clean();
}

bool Renderer::renderGroupNow(int renderQueueID, const VisitStorage::Mark* copiesSince)
{
    if (_isRendering || !_glViewAssigned || renderQueueID <= 0 ||
        static_cast<size_t>(renderQueueID) >= _renderQueues.size()) {
        return false;
    }
    GL::restoreAfterForeignCalls();
    _isRendering = true;
    _renderingGroupNow = true;
    visitRenderQueue(_renderQueues[renderQueueID]);
    _renderingGroupNow = false;
    _isRendering = false;
    if (copiesSince) {
        _visitStorage.releaseTo(*copiesSince);
    }
    return true;
}

void Renderer::clean()
{
    for (RenderQueue& queue : _renderQueues) {
        queue.clear();
    }
    // Whatever was left open, the next frame files into the main queue again, and culls against the
    // screen.
    _queueStack.resize(1);
    pushedViews().clear();
    s_cullingView = nullptr;
    ++_renderedFrames;
    ++_emptyings;
    enterOpenGroup();
    _queuedTriangles.clear();
    _filledVertexCount = 0;
    _filledIndexCount = 0;
    // Before the notices, which may queue copies for the next frame; before the owners, which the
    // copies point into.
    _visitStorage.release();
    std::vector<std::function<void()>> notices;
    notices.swap(_emptiedNotices);
    for (const std::function<void()>& notice : notices) {
        notice();
    }
    releaseHeldOwners();
}

void Renderer::releaseHeldOwners()
{
    // Last: what goes now may be what a notice answered for. A copy, as an owner's destructor may
    // queue or empty again.
    std::vector<Ref*> owners;
    owners.swap(_heldOwners);
    for (Ref* owner : owners) {
        owner->release();
    }
    // The next frame holds about as many: the room stays.
    owners.clear();
    if (_heldOwners.empty()) {
        _heldOwners.swap(owners);
    }
}

void Renderer::whenQueuesEmptied(std::function<void()> notice)
{
    _emptiedNotices.push_back(std::move(notice));
}

void Renderer::clear()
{
    GL::restoreAfterForeignCalls();
    glDepthMask(GL_TRUE);
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    // The stencil goes with the depth: a frame starts on undefined ancillary buffers anyway, and a
    // packed depth-stencil buffer cleared in part costs a software rasteriser a read and a write of
    // every pixel (about a twentieth of a tile-map frame), where a whole clear only writes.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDepthMask(GL_FALSE);
}

void Renderer::setClearColor(const Color4F& clearColor)
{
    _clearColor = clearColor;
}

void Renderer::setDepthTest(bool enable)
{
    if (enable) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    _isDepthTestFor2D = enable;
}

void Renderer::visitRenderQueue(RenderQueue& queue)
{
    if (_renderingGroupNow) {
        queue.sort();
    }
    queue.saveRenderState();
    for (int group = 0; group < RenderQueue::GROUP_COUNT; ++group) {
        const auto kind = static_cast<RenderQueue::Group>(group);
        if (queue.getGroup(kind).empty()) {
            continue;
        }
        if (kind != RenderQueue::OPAQUE_3D && kind != RenderQueue::TRANSPARENT_3D) {
            setGroupRenderState();
        }
        processCommands(queue, kind);
        drawBatchedTriangles();
    }
    queue.restoreRenderState();
    if (_renderingGroupNow) {
        // A group visited again later in the frame files its commands afresh.
        queue.clear();
    }
}

void Renderer::processCommands(const RenderQueue& queue, RenderQueue::Group group)
{
    // By index: a custom command's drawing may still add commands, which may move the array.
    for (size_t i = 0; i < queue.getGroup(group).size(); ++i) {
        const std::vector<RenderCommand*>& commands = queue.getGroup(group);
        if (i + kPrefetchDistance < commands.size()) {
            const RenderCommand* ahead = commands[i + kPrefetchDistance];
            __builtin_prefetch(ahead);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
        }
        processRenderCommand(commands[i]);
    }
}

void Renderer::setGroupRenderState() const
{
    if (_isDepthTestFor2D) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    glEnable(GL_BLEND);
    // Keeps the state cache in step: left believing blending off after a (GL_ONE, GL_ZERO) pair, it would
    // skip switching it off again for the next such command, which would then draw blended.
    GL::blendFunc(BlendFunc::ALPHA_PREMULTIPLIED.src, BlendFunc::ALPHA_PREMULTIPLIED.dst);
    glDisable(GL_CULL_FACE);
}

inline void Renderer::processRenderCommand(RenderCommand* command)
{
    if (!command) {
        return;
    }
    // What the game's script did since the last command (in a callback it ran) is undone first.
    GL::restoreAfterForeignCalls();
    switch (command->getType()) {
    case RenderCommand::Type::TRIANGLES:
        queueTrianglesCommand(static_cast<const TrianglesCommand*>(command));
        break;
    case RenderCommand::Type::CUSTOM:
        drawBatchedTriangles();
        static_cast<const CustomCommand*>(command)->execute();
        break;
    case RenderCommand::Type::BATCH:
        drawBatchedTriangles();
        static_cast<BatchCommand*>(command)->execute();
        break;
    case RenderCommand::Type::GROUP: {
        drawBatchedTriangles();
        const int queueID = static_cast<const GroupCommand*>(command)->getRenderQueueID();
        // Queue 0 is never a group's: walking it again would never end.
        if (queueID > 0 && static_cast<size_t>(queueID) < _renderQueues.size()) {
            visitRenderQueue(_renderQueues[queueID]);
        }
        break;
    }
    default:
        break;
    }
}

void Renderer::queueTrianglesCommand(const TrianglesCommand* command)
{
    const TrianglesCommand::Triangles& triangles = command->getTriangles();
    if (triangles.vertexCount < 0 || triangles.indexCount < 0 ||
        (triangles.indexCount > 0 && (!triangles.indices || !triangles.vertices))) {
        return;
    }
    const int patternQuads = command->getIndexPatternQuads();
    const bool fitsWhole = triangles.vertexCount <= VERTEX_BUFFER_SIZE && triangles.indexCount <= INDEX_BUFFER_SIZE &&
                           (patternQuads == 0 || triangles.indexCount <= patternQuads * 6);
    if (fitsWhole) {
        queueTriangles({command, triangles, 0});
    } else if (patternQuads > 0) {
        queueQuadsInParts(command);
    } else {
        queueTrianglesInParts(command);
    }
}

void Renderer::queueQuadsInParts(const TrianglesCommand* command)
{
    const TrianglesCommand::Triangles& triangles = command->getTriangles();
    const int quadCount = triangles.indexCount / 6;
    for (int firstQuad = 0; firstQuad < quadCount;) {
        const int quads = std::min({quadCount - firstQuad, command->getIndexPatternQuads(), freeVertices() / 4,
                                    freeIndices() / 6});
        if (quads == 0) {
            drawBatchedTriangles();
            continue;
        }
        // Every part starts at a quad boundary, so the pattern's first indices serve it.
        const TrianglesCommand::Triangles part = {triangles.vertices + firstQuad * 4, triangles.indices, quads * 4,
                                                  quads * 6};
        queueTriangles({command, part, 0});
        firstQuad += quads;
    }
}

void Renderer::queueTrianglesInParts(const TrianglesCommand* command)
{
    const TrianglesCommand::Triangles& triangles = command->getTriangles();
    const uint16_t* indices = triangles.indices;
    // A part copies the span of vertices its indices use, so each index must lie within the record.
    const uint16_t* outside = std::find_if(indices, indices + triangles.indexCount,
                                           [&triangles](uint16_t index) { return index >= triangles.vertexCount; });
    if (outside != indices + triangles.indexCount) {
        log("Renderer: a triangles command indexes vertex %d of %d; it is not drawn", int(*outside),
            triangles.vertexCount);
        return;
    }
    for (int first = 0; first < triangles.indexCount;) {
        // Whole triangles while the span of vertices they use and their indices fit the free room.
        int lowest = INT_MAX;
        int highest = -1;
        int next = first;
        for (; next < triangles.indexCount; next += 3) {
            const int low = std::min({lowest, int(indices[next]), int(indices[next + 1]), int(indices[next + 2])});
            const int high = std::max({highest, int(indices[next]), int(indices[next + 1]), int(indices[next + 2])});
            if (high - low + 1 > freeVertices() || next + 3 - first > freeIndices()) {
                break;
            }
            lowest = low;
            highest = high;
        }
        if (next == first) {
            // Empty buffers hold any triangle: 16-bit indices span at most VERTEX_BUFFER_SIZE vertices.
            drawBatchedTriangles();
            continue;
        }
        const TrianglesCommand::Triangles part = {triangles.vertices + lowest, triangles.indices + first,
                                                  highest - lowest + 1, next - first};
        queueTriangles({command, part, lowest});
        first = next;
    }
}

inline void Renderer::queueTriangles(const QueuedTriangles& part)
{
    if (part.triangles.vertexCount > freeVertices() || part.triangles.indexCount > freeIndices()) {
        drawBatchedTriangles();
    }
    _queuedTriangles.push_back(part);
    _filledVertexCount += part.triangles.vertexCount;
    _filledIndexCount += part.triangles.indexCount;
}

void Renderer::drawBatchedTriangles()
{
    if (_queuedTriangles.empty()) {
        return;
    }
    _filledVertexCount = 0;
    _filledIndexCount = 0;
    if (_batchCapacity < 1 && !growBatches()) {
        abandonBatchedTriangles();
        return;
    }
    // The vertices are written straight into the buffer: it must be made as large as they are.
    int vertexCount = 0;
    for (const QueuedTriangles& part : _queuedTriangles) {
        vertexCount += part.triangles.vertexCount;
    }
    V3F_C4B_T2F* vertices = beginVertexUpload(vertexCount);
    _batches[0] = {nullptr, 0, 0};
    int batch = 0;
    bool first = true;
    bool joinable = false;
    uint32_t previousMaterialID = 0;
    const size_t queuedParts = _queuedTriangles.size();
    for (size_t i = 0; i < queuedParts; ++i) {
        if (i + kPrefetchDistance < queuedParts) {
            const QueuedTriangles& ahead = _queuedTriangles[i + kPrefetchDistance];
            __builtin_prefetch(&ahead.command->getModelView());
            __builtin_prefetch(ahead.triangles.vertices);
            __builtin_prefetch(ahead.triangles.vertices + ahead.triangles.vertexCount - 1);
        }
        const QueuedTriangles& part = _queuedTriangles[i];
        fillVerticesAndIndices(part, vertices);
        const TrianglesCommand* command = part.command;
        const bool skipsBatching = command->isSkipBatching();
        const uint32_t materialID = command->getMaterialID();
        if (!skipsBatching && (first || (joinable && previousMaterialID == materialID))) {
            _batches[batch].command = command;
            _batches[batch].indicesToDraw += part.triangles.indexCount;
        } else {
            if (!first) {
                const TriangleBatch& current = _batches[batch];
                _batches[batch + 1].offset = current.offset + current.indicesToDraw;
                ++batch;
            }
            _batches[batch].command = command;
            _batches[batch].indicesToDraw = part.triangles.indexCount;
        }
        joinable = !skipsBatching;
        previousMaterialID = materialID;
        if (batch + 1 >= _batchCapacity && !growBatches()) {
            finishVertexUpload(vertices, _filledVertexCount);
            abandonBatchedTriangles();
            return;
        }
        first = false;
    }

    finishVertexUpload(vertices, _filledVertexCount);
    uploadIndices();
    for (int i = 0; i <= batch; ++i) {
        const TriangleBatch& current = _batches[i];
        current.command->useMaterial();
        glDrawElements(GL_TRIANGLES, current.indicesToDraw, GL_UNSIGNED_SHORT, indexByteOffset(current.offset));
        // A uniform callback of the material may have called GL from script for this draw.
        GL::restoreAfterForeignCalls();
        _drawnBatches++;
        _drawnVertices += current.indicesToDraw;
    }
    if (_vertexArrayObject) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    _queuedTriangles.clear();
    _filledVertexCount = 0;
    _filledIndexCount = 0;
}

bool Renderer::growBatches()
{
    const int capacity = _batchCapacity > 0
                             ? static_cast<int>(_batchCapacity * 1.4)
                             : DEFAULT_BATCH_CAPACITY;
    auto* grown = static_cast<TriangleBatch*>(std::realloc(_batches, sizeof(TriangleBatch) * capacity));
    if (!grown) {
        log("Renderer: could not grow the batch records to %d", capacity);
        return false;
    }
    _batches = grown;
    _batchCapacity = capacity;
    return true;
}

void Renderer::abandonBatchedTriangles()
{
    _queuedTriangles.clear();
    _filledVertexCount = 0;
    _filledIndexCount = 0;
}

void Renderer::fillVerticesAndIndices(const QueuedTriangles& part, V3F_C4B_T2F* vertices)
{
    const TrianglesCommand::Triangles& triangles = part.triangles;
    // A copy the compiler knows no vertex write can change, so its columns stay in registers.
    const Mat4 modelView = part.command->getModelView();
    V3F_C4B_T2F* target = vertices + _filledVertexCount;
    const int indexOffset = _filledVertexCount - part.indexBias;
    uint16_t* indices = _indices + _filledIndexCount;
    // Whole vertices (colour and texture coordinates as they are), then each position moved.
    const auto moveVertex = [&](int i) {
        const Vec3& position = triangles.vertices[i].position;
        modelView.transformVector(position.x, position.y, position.z, 1.0f, &target[i].position);
    };
    // Most parts are a single quad: with the counts known, the copies are a few vector moves.
    if (triangles.vertexCount == 4 && triangles.indexCount == 6) {
        std::memcpy(target, triangles.vertices, sizeof(V3F_C4B_T2F) * 4);
        moveVertex(0);
        moveVertex(1);
        moveVertex(2);
        moveVertex(3);
        typedef uint16_t Indices8 __attribute__((vector_size(16)));
        Indices8 quad = {};
        std::memcpy(&quad, triangles.indices, sizeof(uint16_t) * 6);
        quad += static_cast<uint16_t>(indexOffset);
        std::memcpy(indices, &quad, sizeof(uint16_t) * 6);
    } else {
        std::memcpy(target, triangles.vertices, sizeof(V3F_C4B_T2F) * static_cast<size_t>(triangles.vertexCount));
        for (int i = 0; i < triangles.vertexCount; ++i) {
            moveVertex(i);
        }
        for (int i = 0; i < triangles.indexCount; ++i) {
            indices[i] = static_cast<uint16_t>(triangles.indices[i] + indexOffset);
        }
    }
    _filledVertexCount += triangles.vertexCount;
    _filledIndexCount += triangles.indexCount;
}

V3F_C4B_T2F* Renderer::beginVertexUpload(int vertexCount)
{
    // Mapping needs the vertex-array object made at set-up. The buffer gets fresh storage first, so
    // that the writes never wait for draws of an earlier flush still reading the old one.
    if (!_vertexArrayObject || !supportsMapBuffer() || vertexCount <= 0) {
        return _vertices;
    }
    GL::bindVAO(_vertexArrayObject);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[VERTEX_BUFFER]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F) * vertexCount), nullptr,
                 GL_STATIC_DRAW);
    void* mapped = GL::mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    return mapped ? static_cast<V3F_C4B_T2F*>(mapped) : _vertices;
}

void Renderer::finishVertexUpload(const V3F_C4B_T2F* vertices, int vertexCount) const
{
    const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F) * vertexCount);
    if (vertices != _vertices) {
        GL::unmapBuffer(GL_ARRAY_BUFFER);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    if (_vertexArrayObject && supportsMapBuffer()) {
        // The buffer could not be mapped (or there is nothing to map): its storage is set already
        // when vertices were asked for.
        GL::bindVAO(_vertexArrayObject);
        glBindBuffer(GL_ARRAY_BUFFER, _buffers[VERTEX_BUFFER]);
        if (vertexCount > 0) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, _vertices);
        } else {
            glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[VERTEX_BUFFER]);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, _vertices, GL_DYNAMIC_DRAW);
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    pointVertexAttribsAtV3F_C4B_T2F();
}

void Renderer::uploadIndices() const
{
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[INDEX_BUFFER]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(uint16_t) * _filledIndexCount), _indices,
                 GL_STATIC_DRAW);
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size)
{
    const VisibleView& current = currentView();
    return rectShown(current.projection, current.window, transform, Rect(0, 0, size.width, size.height));
}

const VisibleView* Renderer::findCullingView()
{
    s_cullingView = &currentView();
    return s_cullingView;
}

const Mat4& Renderer::getVisibleProjection()
{
    return currentView().projection;
}

void Renderer::pushVisibleProjection(const Mat4& projection, bool sameTarget)
{
    pushedViews().push_back({makeView(projection), sameTarget});
    s_cullingView = nullptr;
}

void Renderer::popVisibleProjection()
{
    if (!pushedViews().empty()) {
        pushedViews().pop_back();
    }
    s_cullingView = nullptr;
}

bool Renderer::isVisitForScreen()
{
    const std::vector<PushedView>& pushed = pushedViews();
    return std::all_of(pushed.begin(), pushed.end(), [](const PushedView& view) { return view.sameTarget; });
}

} // namespace qf
