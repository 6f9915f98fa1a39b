/*
 * Keeps a second list of children beside the node's ordinary one and carries the node's events,
 * drawing and colour over to it. Adding ends in the form that takes z order and tag, which links
 * the child to script, retains it and, in a running node, enters it; removing exits the child,
 * unlinks it and releases it. Adding and reordering only mark the list dirty, and the next visible
 * visit sorts it before drawing. The life-cycle overrides share one helper that asks script first,
 * then calls the plain node, then the protected children.
 */
#include "scene/ProtectedNode.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/ScriptEngineManager.h"
#include "scene/ScriptHooks.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace qf {

namespace {

constexpr size_t kReservedProtectedChildren = 4;

// Visits the children from index on while their z order is below limit; returns the index reached.
size_t visitBelow(const Vector<Node*>& children, size_t index, int limit, Renderer* renderer, const Mat4& transform,
                  uint32_t flags)
{
    // Relies on the list being sorted by z order, since it stops at the first child at or above
    // the limit. With z orders -2, -1, 0, 3 and limit 0 it visits two children and returns 2; a
    // second call from index 2 with a higher limit carries on with the other two.
    for (; index < children.size(); ++index) {
        Node* child = children.at(index);
        if (child->getLocalZOrder() >= limit) {
            break;
        }
        child->visit(renderer, transform, flags);
    }
    return index;
}

} // namespace

ProtectedNode* ProtectedNode::create()
{
    return createAutoreleased<ProtectedNode>();
}

ProtectedNode::~ProtectedNode()
{
    // A protected child that is also retained elsewhere outlives this node, so its parent pointer
    // must not be left aimed at it.
    for (Node* child : _protectedChildren) {
        child->setParent(nullptr);
    }
}

// Adding and removing

void ProtectedNode::addProtectedChild(Node* child)
{
    // The check has to come before the child's z order and tag are read, because it is also what
    // refuses null.
    if (acceptsNewChild(child)) {
        addProtectedChild(child, child->getLocalZOrder(), child->getTag());
    }
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder)
{
    if (acceptsNewChild(child)) {
        addProtectedChild(child, localZOrder, child->getTag());
    }
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag)
{
    // Checked again because this form can be called directly. A child refused by a shorter form
    // does not get this far, so the refusal is logged once.
    if (!acceptsNewChild(child)) {
        return;
    }
    if (_protectedChildren.empty()) {
        _protectedChildren.reserve(kReservedProtectedChildren);
    }
    linkToScript(child, TieReason::ProtectedChild);
    _reorderProtectedChildDirty = true;
    _protectedChildren.pushBack(child);
    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    child->setParent(this);
    child->stampOrderOfArrival();

    if (_running) {
        child->onEnter();
        // While the node's transition is still running the child is only entered; it gets this
        // second call with the rest of the list when the node's own transition finishes.
        if (_isTransitionFinished) {
            child->onEnterTransitionDidFinish();
        }
    }
    if (_cascadeColorEnabled) {
        updateCascadeColor();
    }
    if (_cascadeOpacityEnabled) {
        updateCascadeOpacity();
    }
}

Node* ProtectedNode::getProtectedChildByTag(int tag)
{
    for (Node* child : _protectedChildren) {
        if (child->getTag() == tag) {
            return child;
        }
    }
    return nullptr;
}

void ProtectedNode::detachProtectedChild(Node* child, bool cleanup)
{
    // Both callers run this while the child is still in the list and still has its parent, so exit
    // and cleanup code can reach the node. Cleanup comes after the exit calls.
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup)
{
    if (!child || !_protectedChildren.contains(child)) {
        return;
    }
    detachProtectedChild(child, cleanup);
    child->setParent(nullptr);
    unlinkFromScript(child, TieReason::ProtectedChild);
    // The calls above may have run script code that already removed it.
    _protectedChildren.eraseObject(child);
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup)
{
    if (Node* child = getProtectedChildByTag(tag)) {
        removeProtectedChild(child, cleanup);
    }
}

void ProtectedNode::removeAllProtectedChildren()
{
    removeAllProtectedChildrenWithCleanup(true);
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup)
{
    // By index: script code run by a child's exit may change the list.
    for (size_t index = 0; index < _protectedChildren.size(); ++index) {
        // The list is cleared only after the loop, so it goes on retaining each child during these
        // calls unless script takes the child out.
        Node* child = _protectedChildren.at(index);
        detachProtectedChild(child, cleanup);
        unlinkFromScript(child, TieReason::ProtectedChild);
        child->setParent(nullptr);
    }
    _protectedChildren.clear();
}

// Order

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder)
{
    if (!child) {
        return;
    }
    _reorderProtectedChildDirty = true;
    child->stampOrderOfArrival();
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren()
{
    if (!_reorderProtectedChildDirty) {
        return;
    }
    // The sort is stable, so children of equal z order keep their present list order: A(1), B(0),
    // C(1) becomes B, A, C. The arrival stamp is not compared here.
    std::stable_sort(_protectedChildren.begin(), _protectedChildren.end(),
                     [](const Node* a, const Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
    _reorderProtectedChildDirty = false;
}

// Visit and life cycle

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // A hidden node skips sorting too; the dirty flag stays set, so the order is put right at the
    // first visit after it is shown again.
    if (!_visible) {
        return;
    }
    beginVisit(renderer);
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (_director) {
        _director->pushMatrix(Director::MatrixStackKind::MODELVIEW, _modelViewTransform);
    }
    // Both lists must be in order before the visits below, which split each one at z order 0 by
    // index.
    sortAllChildren();
    sortAllProtectedChildren();

    // Z orders are compared within one list only. With ordinary children at -1 and 2 and protected
    // ones at -3 and 0, the drawing order is ordinary -1, protected -3, the node, protected 0,
    // ordinary 2.
    const size_t ordinary = visitBelow(_children, 0, 0, renderer, _modelViewTransform, flags);
    const size_t ownParts = visitBelow(_protectedChildren, 0, 0, renderer, _modelViewTransform, flags);
    draw(renderer, _modelViewTransform, flags);
    visitBelow(_protectedChildren, ownParts, INT_MAX, renderer, _modelViewTransform, flags);
    visitBelow(_children, ordinary, INT_MAX, renderer, _modelViewTransform, flags);

    if (_director) {
        _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    }
    endVisit(renderer);
}

void ProtectedNode::runLifeCycle(NodeScriptEvent event, const std::function<void()>& ownCall, void (Node::*childCall)())
{
    // An event that script handled ends here: neither the plain node's call nor the calls on the
    // protected children are made.
    if (scriptHandledLifeCycle(this, _scriptType, event)) {
        return;
    }
    ownCall();
    // By index: script code run by a child's call may change the list.
    for (size_t index = 0; index < _protectedChildren.size(); ++index) {
        (_protectedChildren.at(index)->*childCall)();
    }
}

void ProtectedNode::onEnter()
{
    // The node's own part is a lambda with a qualified call, because calling through the member
    // pointer is virtual and would come straight back into this override. For the children that
    // virtual call is wanted, so that their own overrides run.
    runLifeCycle(NodeScriptEvent::onEnter, [this] { Node::onEnter(); }, &Node::onEnter);
}

void ProtectedNode::onEnterTransitionDidFinish()
{
    runLifeCycle(NodeScriptEvent::onEnterTransitionDidFinish, [this] { Node::onEnterTransitionDidFinish(); },
                 &Node::onEnterTransitionDidFinish);
}

void ProtectedNode::onExitTransitionDidStart()
{
    runLifeCycle(NodeScriptEvent::onExitTransitionDidStart, [this] { Node::onExitTransitionDidStart(); },
                 &Node::onExitTransitionDidStart);
}

void ProtectedNode::onExit()
{
    runLifeCycle(NodeScriptEvent::onExit, [this] { Node::onExit(); }, &Node::onExit);
}

void ProtectedNode::cleanup()
{
    runLifeCycle(NodeScriptEvent::cleanup, [this] { Node::cleanup(); }, &Node::cleanup);
}

// Colour and opacity: the protected children always follow the node.

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // The base call comes first because it brings the displayed opacity up to date, and that value
    // is what the protected children receive, whether or not cascading is enabled.
    Node::updateDisplayedOpacity(parentOpacity);
    for (Node* child : _protectedChildren) {
        child->updateDisplayedOpacity(_displayedOpacity);
    }
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    for (Node* child : _protectedChildren) {
        child->updateDisplayedColor(_displayedColor);
    }
}

void ProtectedNode::disableCascadeOpacity()
{
    Node::disableCascadeOpacity();
    for (Node* child : _protectedChildren) {
        child->updateDisplayedOpacity(255);
    }
}

void ProtectedNode::disableCascadeColor()
{
    Node::disableCascadeColor();
    for (Node* child : _protectedChildren) {
        child->updateDisplayedColor(Color3B::WHITE);
    }
}

} // namespace qf
