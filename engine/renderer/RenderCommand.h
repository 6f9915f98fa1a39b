#pragma once

#include <cstdint>

namespace qf {

struct Mat4;

// One unit of drawing work that a node hands to the renderer during the scene visit. Nodes own their
// commands and re-initialise them in every draw; the renderer keeps a raw pointer only until the end
// of the frame, so a command must outlive the frame it was added in. Main thread only.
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
    RenderCommand(const RenderCommand&) = delete;
    RenderCommand& operator=(const RenderCommand&) = delete;

    // Stores the global order; the transform and flags are not used.
    void init(float globalZOrder, const Mat4& transform, uint32_t flags);

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    bool isTransparent() const { return _isTransparent; }
    bool isSkipBatching() const { return _isSkipBatching; }
    bool is3D() const { return _is3D; }
    float getDepth() const { return _depth; }

protected:
    RenderCommand() = default;

    Type _type = Type::UNKNOWN;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _isSkipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
};

} // namespace qf
