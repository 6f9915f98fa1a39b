#pragma once

#include <cstdint>

namespace qf {

class Ref;
struct Mat4;

// One unit of drawing work that a node hands to the renderer during the scene visit. Nodes own their
// commands and re-initialise them in every draw; the renderer keeps a raw pointer only until the end
// of the frame. A node visited again while its command is still queued, or visited into a render
// texture, fills a copy the renderer makes for that visit instead (Renderer::commandForVisit). A
// command with an owner keeps it alive through the renderer until its frame has been drawn or
// dropped; one without must outlive that frame by itself. Main thread only.
class RenderCommand {
public:
    // The renderer executes commands by this code; any other code is skipped.
    enum class Type : int32_t {
        UNKNOWN = 0,
        CUSTOM = 2,
        BATCH = 3,
        GROUP = 4,
        // Triangles and quads.
        TRIANGLES = 6,
    };

    virtual ~RenderCommand();
    RenderCommand& operator=(const RenderCommand&) = delete;

    // Stores the global order; the transform and flags are not used.
    void init(float globalZOrder, const Mat4& /*transform*/, uint32_t /*flags*/)
    {
        _globalOrder = globalZOrder;
        _is3D = false;
        _depth = 0.0f;
    }

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    bool isTransparent() const { return _isTransparent; }
    bool isSkipBatching() const { return _isSkipBatching; }
    bool is3D() const { return _is3D; }
    float getDepth() const { return _depth; }

    // The object that holds the command and everything it draws from (vertices, texture, program
    // state, the function's captures), set by the owner before it queues the command. Not retained
    // here: the renderer retains it for as long as the command is queued.
    void setOwner(Ref* owner) { _owner = owner; }
    Ref* getOwner() const { return _owner; }

    // Whether the renderer made this command as a copy for one visit: it lives until the queues
    // holding it are emptied, and draws from copies of what it was given.
    bool isVisitCopy() const { return _isVisitCopy; }

protected:
    RenderCommand() = default;
    // For the renderer's copies: the same draw, queued on its own.
    RenderCommand(const RenderCommand&) = default;

    Type _type = Type::UNKNOWN;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _isSkipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
    Ref* _owner = nullptr;

private:
    friend class Renderer;
    bool _isVisitCopy = false;
    // The renderer's count of emptied queues when a visit last took the command: while it is the
    // current count, the command may still be queued.
    uint64_t _takenAt = 0;
};

} // namespace qf
