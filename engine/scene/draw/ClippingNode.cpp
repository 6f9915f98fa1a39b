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

ClippingNode::ClippingNode() = default;

ClippingNode::~ClippingNode()
{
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
    _originalStencilProgram = _stencil ? _stencil->getGLProgram() : nullptr;
}

bool ClippingNode::hasContent() const
{
    return !_children.empty();
}

void ClippingNode::setAlphaThreshold(float alphaThreshold)
{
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
        _forwardingToStencil = true;
        (_stencil->*step)();
        _forwardingToStencil = false;
    }
}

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

void ClippingNode::queueStencilStep(CustomCommand& command, Renderer* renderer,
                                    void (StencilStateManager::*step)())
{
    command.init(_globalZOrder);
    command.func = [this, step] { (_stencilStateManager.*step)(); };
    command.setOwner(this);
    renderer->addCommand(&command);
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
    _visiting = true;
    beginVisit(renderer);
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (_director) {
        _director->pushMatrix(Director::MatrixStackKind::MODELVIEW, _modelViewTransform);
    }

    // Everything below lands in the group's queue, in order, between the stencil steps.
    _groupCommand.init(_globalZOrder);
    _groupCommand.setOwner(this);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());
    queueStencilStep(_beforeVisitCmd, renderer, &StencilStateManager::prepareStencilLayer);

    const float alphaThreshold = getAlphaThreshold();
    if (alphaThreshold < 1.0f && _stencil) {
        GLProgram* program =
            GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV);
        if (program) {
            program->use();
            program->setUniformLocationWith1f(program->getUniformLocationForName(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE),
                                              alphaThreshold);
            setProgramRecursively(_stencil, program);
        }
    }
    if (_stencil) {
        _stencil->visit(renderer, _modelViewTransform, flags);
    }
    queueStencilStep(_afterDrawStencilCmd, renderer, &StencilStateManager::limitToStencil);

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

    queueStencilStep(_afterVisitCmd, renderer, &StencilStateManager::restoreStencilState);
    renderer->popGroup();
    if (_director) {
        _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    }
    _visiting = false;
    endVisit(renderer);
}

} // namespace qf
