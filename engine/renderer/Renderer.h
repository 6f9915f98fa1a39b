#pragma once

#include "core/base/Ref.h"
#include "core/math/Colors.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "renderer/ProgramQuadCommand.h"
#include "renderer/RenderQueue.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/VertexTypes.h"
#include "renderer/VisibleArea.h"
#include "renderer/VisitStorage.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace qf {

class BatchCommand;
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

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Called when the director receives its GL view: creates the GL buffers once. Until then render()
    // draws nothing.
    void initGLView();

    // Files the command into the render queue on top of the group stack. Not owned; its owner, when
    // it has one, is retained until the queues are emptied, so that whatever the game frees or drops
    // meanwhile (a dispose, a removal with cleanup, a camera's removeTarget) is still there to draw.
    // A copy made for a visit is given copies of the vertices it draws (and a batch's copy, of its
    // atlas's quads), so that nothing done to the node after the visit changes it.
    // Inline: every drawing node calls it for every command, every frame.
    void addCommand(RenderCommand* command)
    {
        if (!command) {
            return;
        }
        RenderQueue* queue = _openQueue;
        if (!queue) {
            return;
        }
        if (command->_isVisitCopy) {
            queueVisitCopy(queue, command);
            return;
        }
        queue->push_back(command);
        holdUntilDrawn(command->getOwner());
    }
    // The command a node fills and adds for this visit: its own one, unless that one may still be
    // queued from an earlier visit of the frame, or the visit goes into a render texture, which draws
    // it at its end, after the game may have changed the node; then a copy of it (copyForVisit).
    // Inline: every drawing node calls it for every command, every frame.
    template <class Command>
    Command& commandForVisit(Command& own)
    {
        // Taken for this visit: until the queues are emptied, the next visit gets a copy.
        const uint64_t freeBelow = _freeBelow;
        RenderCommand& command = own;
        if (command._takenAt < freeBelow) {
            command._takenAt = freeBelow;
            return own;
        }
        return copyForVisit(own);
    }
    // A copy of the command for one visit, which lives until the queues holding it are emptied; added,
    // it draws from copies of what it was given. The command itself when memory runs out (logged).
    // Out of line: the visits that copy are few beside those that do not.
    template <class Command>
    [[gnu::noinline, gnu::cold]] Command& copyForVisit(const Command& own)
    {
        Command* copy = _visitStorage.copyCommand(own);
        if (!copy) {
            return const_cast<Command&>(own);
        }
        static_cast<RenderCommand*>(copy)->_isVisitCopy = true;
        return *copy;
    }
    // Whether the innermost open group captures visits (a render texture's begin from script, or any
    // group inside one).
    bool isCapturingVisits() const { return _capturing; }
    // Keeps the object (a queued command's owner, or a texture a visit's copy draws with) until the
    // queues are emptied.
    void holdUntilDrawn(Ref* object)
    {
        if (object) {
            object->retain();
            _heldOwners.push_back(object);
        }
    }
    // Where a node keeps, for a visit's copy, more of what it draws (the values a custom command's
    // function reads): it lives as long as the copies made so far.
    VisitStorage& getVisitStorage() { return _visitStorage; }

    // A closing command, when given, is filed at the end of the group's queue if the frame is rendered
    // with the group still open, so that its state is put back; it must outlive the frame. A group
    // that captures visits (a render texture between a script's begin and end) and every group
    // pushed inside it has every command filled and added in it made a copy for its visit.
    void pushGroup(int renderQueueID, RenderCommand* closingCommand = nullptr, bool capturesVisits = false);
    void popGroup();
    // Whether the group open last (above the main queue) files into that queue.
    bool isInnermostGroup(int renderQueueID) const
    {
        return _queueStack.size() > 1 && _queueStack.back().renderQueueID == renderQueueID;
    }
    // Appends an empty render queue and returns its id.
    int createRenderQueue();

    // Sorts the queues, draws them from the main queue on, then empties them.
    void render();
    // Draws a group's queue (and the groups queued in it) at once and empties them, for what draws
    // its subtree as it is at visit time (a render texture's end): nothing done to the nodes later
    // in the frame changes it. Then, when given a mark taken once the group was opened, the copies
    // made for visits since go (they were all filed into the group). False, with the queue left for
    // the frame's render, while render() runs or before the GL view is there.
    bool renderGroupNow(int renderQueueID, const VisitStorage::Mark* copiesSince = nullptr);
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

    // Whether some point of a node's rectangle (0, 0, size) under that transform lies strictly inside
    // what the target being drawn into shows (getVisibleProjection); in an orthographic view a turned
    // rectangle counts as shown when its bounding box is.
    bool checkVisibility(const Mat4& transform, const Size& size);
    // For a node that keeps its last answer of checkVisibility in *inside and the key of the view it
    // was found in in *view: finds it again when the node's transform changed or the view did.
    // Inline, as every culling node calls it every frame.
    void updateVisibility(const Mat4& transform, const Size& size, bool transformChanged, bool* inside,
                          uint64_t* view)
    {
        const VisibleView* current = s_cullingView ? s_cullingView : findCullingView();
        if (transformChanged || *view != current->key) {
            const Rect rect(0, 0, size.width, size.height);
            *inside = rectShown(current->projection, current->window, transform, rect);
            *view = current->key;
        }
    }
    // What the target being drawn into shows, for the nodes that cull: the matrix from the space of the
    // transforms nodes draw with to clip space, where a point shows when |x| and |y| are at most w.
    // The innermost one pushed below; else the screen's: the director's projection narrowed to its
    // visible area. Valid until the next push or pop.
    static const Mat4& getVisibleProjection();
    // Pushed by what sends a subtree's commands to another target or through another projection (a
    // render texture between begin and end, or its own visit of its children; a camera around its
    // targets, which draws into the target it is in: sameTarget) and popped by it after; what a frame
    // leaves pushed goes when its queues are emptied. A pop with nothing pushed does nothing.
    static void pushVisibleProjection(const Mat4& projection, bool sameTarget = false);
    static void popVisibleProjection();
    // Whether what is visited now is drawn onto the screen: no view pushed for another target (a render
    // texture's) is open.
    static bool isVisitForScreen();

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
    // Gives a visit's copy its own vertices (a batch's copy becomes quads of its own) and files it.
    void queueVisitCopy(RenderQueue* queue, RenderCommand* command);
    void keepTriangles(TrianglesCommand* command);
    // Takes up what the innermost open group says: its queue and whether it captures visits.
    void enterOpenGroup();
    // The quads of the batch's atlas as one command of their own; null when the batch keeps its
    // drawing (a streamed one) or there is nothing to keep.
    RenderCommand* keepBatchQuads(const BatchCommand* command);
    void releaseHeldOwners();
    // The view updateVisibility tests against, found again after a push, a pop or the end of a frame:
    // the screen's view may change between frames (a new window size or projection), not within one.
    static const VisibleView* findCullingView();
    static const VisibleView* s_cullingView;
    // Emptied after the walk when drawing a group ahead of the frame's render.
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
        bool capturing;
    };
    std::vector<OpenGroup> _queueStack;
    // The innermost open group's queue; null for a group command that got no queue id (its children
    // are dropped rather than misfiled).
    RenderQueue* _openQueue = nullptr;
    // Whether the innermost open group captures visits.
    bool _capturing = false;
    // How many times the queues were emptied, from 1. A command a visit took at the current count may
    // still be queued.
    uint64_t _emptyings = 1;
    // A command taken before this count may serve a visit: the count of emptyings, or 0 (none may)
    // while visits are captured.
    uint64_t _freeBelow = 1;
    VisitStorage _visitStorage;
    // What the copies of batches are copied from: the owner of their quad indices. Never queued.
    ProgramQuadCommand _batchQuads;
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
    bool _renderingGroupNow = false;
    uint64_t _renderedFrames = 0;
    bool _isDepthTestFor2D = false;
    GroupCommandManager* _groupCommandManager = nullptr;
    std::vector<std::function<void()>> _emptiedNotices;
    // One reference per queued command that has an owner, and per texture a copy for a visit draws
    // with, released when the queues are emptied.
    std::vector<Ref*> _heldOwners;
};

} // namespace qf
