#pragma once

#include "core/base/RefPtr.h"
#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"
#include "scene/Node.h"
#include "scene/draw/StencilStateManager.h"

namespace qf {

class GLProgram;
enum class NodeScriptEvent : int32_t;

// Draws its children only where its stencil node covers the screen (inverted: only where it does not).
// The stencil, any node, is drawn into one bit of the stencil buffer and never to the colour buffer;
// with an alpha threshold below 1 its pixels of alpha up to the threshold do not count. Clipping nodes
// nest, one stencil bit per level. Everything the node draws goes into a render queue of its own,
// bracketed by the stencil steps. Main thread only.
class ClippingNode : public Node {
public:
    // Autoreleased; null when allocation fails.
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);

    ClippingNode();
    ~ClippingNode() override;

    bool init() override;
    virtual bool init(Node* stencil);

    // Retained. A running node exits the old stencil and enters the new one. The node itself or one of
    // its ancestors is refused (logged).
    Node* getStencil() const { return _stencil; }
    void setStencil(Node* stencil);
    // Whether there is anything to clip: at least one child.
    virtual bool hasContent() const;

    float getAlphaThreshold() const { return _stencilStateManager.getAlphaThreshold(); }
    // Setting exactly 1 gives the stencil's subtree back the stencil's own program.
    void setAlphaThreshold(float alphaThreshold);
    bool isInverted() const { return _stencilStateManager.isInverted(); }
    void setInverted(bool inverted) { _stencilStateManager.setInverted(inverted); }

    // The stencil follows the node's life cycle.
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

private:
    // True when the script handled the life-cycle event.
    bool sendLifeCycleEventToScript(NodeScriptEvent event);
    void forwardToStencil(void (Node::*step)());
    // Queues a stencil step: the command, or a copy of it for this visit.
    CustomCommand& queueStencilStep(CustomCommand& own, Renderer* renderer);
    // The first step at render time, with a visit's settings.
    void prepareStencil(bool inverted, float alphaThreshold);
    static GLProgram* alphaTestProgram();

    RefPtr<Node> _stencil;
    // The program the stencil had when it was set, given back when the alpha threshold returns to 1.
    GLProgram* _originalStencilProgram = nullptr;
    StencilStateManager _stencilStateManager;
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmd;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmd;
    bool _visiting = false;
    bool _forwardingToStencil = false;
};

} // namespace qf
