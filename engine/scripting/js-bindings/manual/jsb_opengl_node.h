#pragma once

// A node that scripts draw themselves: when the renderer reaches it, it calls the function "draw"
// of its script object (script class qf.GLNode, extended by scripts) with the director's
// model-view matrix set to the node's transform, so that the script's own OpenGL ES calls through
// `gl` land where the node sits. The GL state the engine relies on is put back after each draw
// (ForeignGLCalls.h). Main thread only.

#include "renderer/CustomCommand.h"
#include "scene/Node.h"

#include <cstdint>

namespace se {
class Object;
}

class JSB_GLNode : public qf::Node {
public:
    ~JSB_GLNode() override;

    // Queues the node's command with the transform and flags of this visit; no GL or script call.
    void draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags) override;
    // The command's work, while the renderer runs it: the script's "draw", when there is one.
    void onDraw(const qf::Mat4& transform, uint32_t flags);

private:
    qf::CustomCommand _customCommand;
};

// Registers the script class GLNode (a subclass of qf.Node) on the namespace object; true.
bool js_register_qf_GLNode(se::Object* ns);
