#pragma once

#include "core/math/Colors.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "renderer/RenderQueue.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/VertexTypes.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace qf {

class GroupCommandManager;
class RenderCommand;

// Turns the render commands queued during a frame's scene visit into GL draw calls, merging
// consecutive triangles commands of equal material into one draw call per filled buffer. The director
// owns the one renderer (deleted with it). Main thread only; commands must not be added while render()
// runs.
class Renderer {
public:
    // Capacity of the batch buffers; larger commands are drawn in several parts.
    static constexpr int VERTEX_BUFFER_SIZE = 65536;
    static constexpr int INDEX_BUFFER_SIZE = VERTEX_BUFFER_SIZE * 6 / 4;
    static constexpr int RESERVED_TRIANGLE_COMMANDS = 64;
    static constexpr int DEFAULT_BATCH_CAPACITY = 500;

    // Fills rect with the active camera's visible rectangle and returns true while the commands of a
    // camera target's subtree are being added; false leaves the director's visible rectangle in use.
    using CameraVisibleRectProvider = bool (*)(Rect* rect);

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Called when the director receives its GL view: creates the GL buffers once. Until then render()
    // draws nothing.
    void initGLView();

    // Files the command into the render queue on top of the group stack. Not owned.
    void addCommand(RenderCommand* command);
    // A closing command, when given, is filed at the end of the group's queue if the frame is rendered
    // with the group still open, so that its state is put back; it must outlive the frame.
    void pushGroup(int renderQueueID, RenderCommand* closingCommand = nullptr);
    void popGroup();
    // Appends an empty render queue and returns its id.
    int createRenderQueue();

    // Sorts the queues, draws them from the main queue on, then empties them.
    void render();
    // Empties every queue without drawing.
    void clean();
    // Called, in the order given, once the queues holding what was added so far are emptied, drawn
    // by render() or dropped by clean() (a director reset): for work that must be answered either
    // way, such as a render texture's save. Work added by a notice waits for the next emptying.
    void whenQueuesEmptied(std::function<void()> notice);
    // Clears colour (with the clear colour), depth and stencil; leaves depth writes off.
    void clear();

    void setClearColor(const Color4F& clearColor);
    const Color4F& getClearColor() const { return _clearColor; }
    void setDepthTest(bool enable);

    // Whether a node of that size under that transform overlaps the visible rectangle.
    bool checkVisibility(const Mat4& transform, const Size& size);
    // The part of the scene on screen, in the space of the transforms nodes draw with: the active
    // camera's rectangle, else the director's visible area.
    static Rect getVisibleRect();
    // Installed by the camera component; null restores the director's rectangle.
    static void setCameraVisibleRectProvider(CameraVisibleRectProvider provider);
    // What the target being drawn into can show, for nodes that cull with their whole transform: the
    // matrix from the space of the transforms nodes draw with to clip space, where a point shows when
    // |x| and |y| are at most w. While a camera target's subtree is visited, the camera's visible
    // rectangle; else the director's projection, which a render texture's replaces while its subtree
    // is visited.
    static Mat4 getVisibleProjection();

    // Draw statistics: cleared by the director before it renders the scene, shown by its statistics.
    void addDrawnBatches(int number) { _drawnBatches += number; }
    void addDrawnVertices(int number) { _drawnVertices += number; }
    uint32_t getDrawnBatches() const { return _drawnBatches; }
    uint32_t getDrawnVertices() const { return _drawnVertices; }
    void clearDrawStats()
    {
        _drawnBatches = 0;
        _drawnVertices = 0;
    }

    // Not retained for the caller; lives as long as the renderer (or a group command holding it).
    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }

    bool isRendering() const { return _isRendering; }
    // How many times the queues were emptied (after each render): commands added since belong to the
    // next frame.
    uint64_t getRenderedFrames() const { return _renderedFrames; }
    bool isGLViewAssigned() const { return _glViewAssigned; }

private:
    // One draw call of a flush: the material of its last command, and its run of the index array.
    struct TriangleBatch {
        const TrianglesCommand* command;
        int indicesToDraw;
        int offset;
    };

    // A triangles command, or the part of it that fits the buffers; indexBias is subtracted from its
    // indices so that they count from its first vertex.
    struct QueuedTriangles {
        const TrianglesCommand* command;
        TrianglesCommand::Triangles triangles;
        int indexBias;
    };

    void setupBuffer();
    void setupVBOAndVAO();
    void generateBuffers();

    // Files the closing commands of the groups still open and leaves only the main queue open.
    void closeOpenGroups();
    void visitRenderQueue(RenderQueue& queue);
    void processCommands(const RenderQueue& queue, RenderQueue::Group group);
    void setGroupRenderState() const;
    void processRenderCommand(RenderCommand* command);
    void queueTrianglesCommand(const TrianglesCommand* command);
    void queueQuadsInParts(const TrianglesCommand* command);
    void queueTrianglesInParts(const TrianglesCommand* command);
    void queueTriangles(const QueuedTriangles& part);
    int freeVertices() const { return VERTEX_BUFFER_SIZE - _filledVertexCount; }
    int freeIndices() const { return INDEX_BUFFER_SIZE - _filledIndexCount; }

    void drawBatchedTriangles();
    // Where the flush writes its vertices: straight into the mapped vertex buffer when the buffer
    // can be mapped, else into _vertices. finishVertexUpload hands them to GL either way.
    V3F_C4B_T2F* beginVertexUpload(int vertexCount);
    void finishVertexUpload(const V3F_C4B_T2F* vertices, int vertexCount) const;
    void fillVerticesAndIndices(const QueuedTriangles& part, V3F_C4B_T2F* vertices);
    bool growBatches();
    void abandonBatchedTriangles();
    void uploadIndices() const;

    Color4F _clearColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    // The queues commands are filed into, the innermost last, each with its closing command (or null).
    struct OpenGroup {
        int renderQueueID;
        RenderCommand* closingCommand;
    };
    std::deque<OpenGroup> _queueStack;
    // A deque: queues created while one is being walked must not move it.
    std::deque<RenderQueue> _renderQueues;
    std::vector<QueuedTriangles> _queuedTriangles;
    V3F_C4B_T2F _vertices[VERTEX_BUFFER_SIZE];
    uint16_t _indices[INDEX_BUFFER_SIZE] = {};
    GLuint _vertexArrayObject = 0;
    enum { VERTEX_BUFFER, INDEX_BUFFER };
    GLuint _buffers[2] = {0, 0};
    int _batchCapacity = DEFAULT_BATCH_CAPACITY;
    TriangleBatch* _batches = nullptr;
    int _filledVertexCount = 0;
    int _filledIndexCount = 0;
    bool _glViewAssigned = false;
    uint32_t _drawnBatches = 0;
    uint32_t _drawnVertices = 0;
    bool _isRendering = false;
    uint64_t _renderedFrames = 0;
    bool _isDepthTestFor2D = false;
    GroupCommandManager* _groupCommandManager = nullptr;
    std::vector<std::function<void()>> _emptiedNotices;
};

} // namespace qf
