/*
 * Draws its children only where a stencil node allows, by queuing stencil-state changes around the
 * two. visit merely records commands; the state changes run later, when the renderer executes the
 * group, so their settings are captured at visit time. The stencil is not added as a child, so
 * life-cycle steps are forwarded to it by hand. Two flags, _visiting and _forwardingToStencil,
 * stop the recursion that arises when the stencil comes to contain this node.
 */
#include "scene/draw/ClippingNode.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/ScriptEngineManager.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/Renderer.h"

namespace qf {

namespace {

constexpr int8_t kJavaScriptType = 2;

// Covers the whole subtree, because each node below the stencil draws with its own program.
void setProgramRecursively(Node* node, GLProgram* program)
{
    node->setGLProgram(program);
    for (Node* child : node->getChildren()) {
        setProgramRecursively(child, program);
    }
}

} // namespace

ClippingNode* ClippingNode::create()
{
    return createAutoreleased<ClippingNode>();
}

ClippingNode* ClippingNode::create(Node* stencil)
{
    return createAutoreleased<ClippingNode>([stencil](ClippingNode* node) { return node->init(stencil); });
}

ClippingNode::ClippingNode()
{
    // These two steps need no per-visit settings and are set once; the function of _beforeVisitCmd
    // is made anew in each visit.
    _afterDrawStencilCmd.func = [this] { _stencilStateManager.limitToStencil(); };
    _afterVisitCmd.func = [this] { _stencilStateManager.restoreStencilState(); };
}

ClippingNode::~ClippingNode()
{
    // setStencil does not put the stencil among the children, so its actions are stopped here
    // separately.
    if (_stencil) {
        _stencil->stopAllActions();
    }
}

bool ClippingNode::init()
{
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil)
{
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil)
{
    if (_stencil == stencil) {
        return;
    }
    // Refuses before anything is changed, so the old stencil stays in place. Only the ancestors of
    // this moment are seen; a loop made later by moving nodes is caught by the flags in visit and
    // forwardToStencil.
    for (const Node* ancestor = this; stencil && ancestor; ancestor = ancestor->getParent()) {
        if (ancestor == stencil) {
            log("ClippingNode: a clipping node cannot be clipped by itself or by one of its ancestors");
            return;
        }
    }
    if (_stencil) {
        unlinkFromScript(_stencil, TieReason::Stencil);
    }
    if (stencil) {
        linkToScript(stencil, TieReason::Stencil);
    }
    // forwardToStencil acts on _stencil, so the old one has to leave before the assignment and the
    // new one enter after it. The new one is brought just as far as this node has come: the
    // finished transition is passed on only if it has already happened here.
    if (_stencil && _stencil->isRunning()) {
        forwardToStencil(&Node::onExitTransitionDidStart);
        forwardToStencil(&Node::onExit);
    }
    _stencil = stencil;
    if (_stencil && isRunning()) {
        forwardToStencil(&Node::onEnter);
        if (_isTransitionFinished) {
            forwardToStencil(&Node::onEnterTransitionDidFinish);
        }
    }
    // Remembered before a visit puts the alpha-test program on the stencil, so that
    // setAlphaThreshold can put it back.
    _originalStencilProgram = _stencil ? _stencil->getGLProgram() : nullptr;
}

bool ClippingNode::hasContent() const
{
    return !_children.empty();
}

void ClippingNode::setAlphaThreshold(float alphaThreshold)
{
    // Compares with the old threshold, so it has to run before the new one is stored. Going from
    // 0.5 to 1 restores the program; setting 1 again touches nothing.
    if (alphaThreshold == 1.0f && getAlphaThreshold() != 1.0f && _stencil && _originalStencilProgram) {
        setProgramRecursively(_stencil, _originalStencilProgram);
    }
    _stencilStateManager.setAlphaThreshold(alphaThreshold);
}

// Life cycle: the stencil follows the node in, and leaves before it.

void ClippingNode::forwardToStencil(void (Node::*step)())
{
    // A stencil that holds this node would forward back here without end.
    if (_stencil && !_forwardingToStencil) {
        // One flag serves all steps, so whichever life-cycle step comes back here during another
        // is dropped.
        _forwardingToStencil = true;
        (_stencil->*step)();
        _forwardingToStencil = false;
    }
}

// True makes the calling method return at once: neither the Node version nor the stencil is then
// told by it.
bool ClippingNode::sendLifeCycleEventToScript(NodeScriptEvent event)
{
    return _scriptType == kJavaScriptType && ScriptEngineManager::sendNodeEventToJSExtended(this, event);
}

void ClippingNode::onEnter()
{
    if (sendLifeCycleEventToScript(NodeScriptEvent::onEnter)) {
        return;
    }
    Node::onEnter();
    forwardToStencil(&Node::onEnter);
}

void ClippingNode::onEnterTransitionDidFinish()
{
    if (sendLifeCycleEventToScript(NodeScriptEvent::onEnterTransitionDidFinish)) {
        return;
    }
    Node::onEnterTransitionDidFinish();
    forwardToStencil(&Node::onEnterTransitionDidFinish);
}

void ClippingNode::onExitTransitionDidStart()
{
    if (sendLifeCycleEventToScript(NodeScriptEvent::onExitTransitionDidStart)) {
        return;
    }
    forwardToStencil(&Node::onExitTransitionDidStart);
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit()
{
    if (sendLifeCycleEventToScript(NodeScriptEvent::onExit)) {
        return;
    }
    forwardToStencil(&Node::onExit);
    Node::onExit();
}

// Drawing

GLProgram* ClippingNode::alphaTestProgram()
{
    return GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV);
}

// Runs when the renderer reaches the command, not during visit. The threshold is set here because
// the alpha-test program comes from a shared cache, where another clipping node may have left its
// own value.
void ClippingNode::prepareStencil(bool inverted, float alphaThreshold)
{
    GLProgram* program = alphaThreshold < 1.0f ? alphaTestProgram() : nullptr;
    if (program) {
        program->use();
        program->setUniformLocationWith1f(program->getUniformLocationForName(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE),
                                          alphaThreshold);
    }
    // The manager reads its own inverted flag, so the visit's value is put in for this one call
    // and the current setting restored afterwards.
    const bool current = _stencilStateManager.isInverted();
    _stencilStateManager.setInverted(inverted);
    _stencilStateManager.prepareStencilLayer();
    _stencilStateManager.setInverted(current);
}

CustomCommand& ClippingNode::queueStencilStep(CustomCommand& own, Renderer* renderer)
{
    // The renderer decides which command serves this visit, so a caller that sets a function must
    // do so on the returned command and not on own.
    CustomCommand& command = renderer->commandForVisit(own);
    command.init(_globalZOrder);
    command.setOwner(this);
    renderer->addCommand(&command);
    return command;
}

void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible || !hasContent() || !renderer) {
        return;
    }
    // A stencil that holds this node would visit it again without end.
    if (_visiting) {
        log("ClippingNode: a clipping node inside its own stencil is not drawn there");
        return;
    }
    // The early returns all lie above this line; a new one further down would leave the flag set
    // and the matrix and group stacks unbalanced.
    _visiting = true;
    beginVisit(renderer);
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (_director) {
        _director->pushMatrix(Director::MatrixStackKind::MODELVIEW, _modelViewTransform);
    }

    // Everything below lands in the group's queue, in order, between the stencil steps.
    GroupCommand& group = renderer->commandForVisit(_groupCommand);
    group.init(_globalZOrder);
    group.setOwner(this);
    renderer->addCommand(&group);
    renderer->pushGroup(group.getRenderQueueID());
    // The visit's settings, drawn with it: a stamp made before setInverted or setAlphaThreshold, or
    // another clipping node's threshold, changes nothing in it.
    const bool inverted = _stencilStateManager.isInverted();
    const float alphaThreshold = getAlphaThreshold();
    queueStencilStep(_beforeVisitCmd, renderer).func = [this, inverted, alphaThreshold] {
        prepareStencil(inverted, alphaThreshold);
    };
    // Repeated in each visit, which also reaches nodes added to the stencil since the last one. It
    // has to precede the stencil's own visit, where the drawing is queued.
    if (alphaThreshold < 1.0f && _stencil) {
        if (GLProgram* program = alphaTestProgram()) {
            setProgramRecursively(_stencil, program);
        }
    }
    if (_stencil) {
        _stencil->visit(renderer, _modelViewTransform, flags);
    }
    // Marks the end of the stencil drawing: whatever is queued from here until _afterVisitCmd is
    // limited to the stencil. The steps are queued even when there is no stencil.
    queueStencilStep(_afterDrawStencilCmd, renderer);

    // The split below relies on sorted children: with local orders -1, 0 and 2, the first is
    // visited before this node's own draw and the other two after it.
    sortAllChildren();
    size_t index = 0;
    for (; index < _children.size(); ++index) {
        Node* child = _children.at(index);
        if (child->getLocalZOrder() >= 0) {
            break;
        }
        child->visit(renderer, _modelViewTransform, flags);
    }
    draw(renderer, _modelViewTransform, flags);
    for (; index < _children.size(); ++index) {
        _children.at(index)->visit(renderer, _modelViewTransform, flags);
    }

    // Queued before popGroup so that it stays in the group; after it, the command would land in
    // the outer queue.
    queueStencilStep(_afterVisitCmd, renderer);
    renderer->popGroup();
    if (_director) {
        _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    }
    _visiting = false;
    endVisit(renderer);
}

} // namespace qf
