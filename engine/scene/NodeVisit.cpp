/*
 * Walks the tree to draw it, passes life cycle events down, and hands a node's actions and timers
 * to the managers. A visit turns the parent's flags and the node's own dirty marks into one set of
 * flags, refreshes the model view if they call for it, then goes through the sorted children with
 * the node's own draw in between. Enter, exit and cleanup calls are offered to script code first,
 * which can take them over entirely. _running ties the parts together: what is started on a node
 * that is not running starts paused, and onEnter resumes it.
 */
#include "scene/Node.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/base/ScriptEngineManager.h"
#include "core/events/EventDispatcher.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionManager.h"
#include "scene/components/ComponentContainer.h"

#include <cstring>
#include <new>

namespace qf {

namespace {

// How many children ahead of the one visited the walk asks for a child's fields.
constexpr size_t kVisitPrefetchDistance = 4;
// The getters return a reference, so the empty callback they fall back on has to outlive every
// call.
const std::function<void(Renderer*)> kNoCallback;

// parent × local for a local transform that only scales (m0, m5, m10) and moves (m12, m13, m14): the
// parent's first three columns scaled, and its translation moved. The same sums, in the same order, as
// the whole product, less the terms of the local zeros.
void multiplyByScaleAndMove(const Mat4& parent, const Mat4& local, Mat4* destination)
{
    typedef float Column __attribute__((vector_size(16)));
    // Copying through memcpy lets the matrices lie at any address; a direct vector load would ask
    // for 16-byte alignment.
    const auto load = [](const float* source) {
        Column column;
        std::memcpy(&column, source, sizeof column);
        return column;
    };
    const auto store = [](Column column, float* target) { std::memcpy(target, &column, sizeof column); };
    const float* l = local.m;
    const Column x = load(parent.m);
    const Column y = load(parent.m + 4);
    const Column z = load(parent.m + 8);
    const Column w = load(parent.m + 12);
    store(x * l[0], destination->m);
    store(y * l[5], destination->m + 4);
    store(z * l[10], destination->m + 8);
    // The parent's translation w is added as it is. A parent that moves by 10 in x and a local
    // that scales by 2 and moves by 5 give an x scale of 2 and a move of 1 × 5 + 10 = 15.
    store(x * l[12] + y * l[13] + z * l[14] + w, destination->m + 12);
}

// The node's callback holder, made on first use; null only when that allocation fails.
std::function<void(Renderer*)>* holderOf(std::unique_ptr<std::function<void(Renderer*)>>& holder)
{
    if (!holder) {
        holder.reset(new (std::nothrow) std::function<void(Renderer*)>());
    }
    return holder.get();
}

} // namespace

// One pointer for all nodes, null until it is set. The counter stays the caller's: nothing here
// frees it.
int32_t* Node::s_activeCameraVisitDepth = nullptr;

void Node::setActiveCameraVisitDepth(int32_t* counter)
{
    s_activeCameraVisitDepth = counter;
}

int32_t* Node::getActiveCameraVisitDepth()
{
    return s_activeCameraVisitDepth;
}

// Visiting

void Node::setBeforeVisitCallback(const std::function<void(Renderer*)>& callback)
{
    // Without a holder the callback is not stored, and the getter then returns the empty one.
    if (auto* holder = holderOf(_onBeforeVisitCallback)) {
        *holder = callback;
    }
}

void Node::setAfterVisitCallback(const std::function<void(Renderer*)>& callback)
{
    if (auto* holder = holderOf(_onAfterVisitCallback)) {
        *holder = callback;
    }
}

const std::function<void(Renderer*)>& Node::getBeforeVisitCallback()
{
    // Asking makes the holder too, so the reference returned also shows a callback set later.
    auto* holder = holderOf(_onBeforeVisitCallback);
    return holder ? *holder : kNoCallback;
}

const std::function<void(Renderer*)>& Node::getAfterVisitCallback()
{
    auto* holder = holderOf(_onAfterVisitCallback);
    return holder ? *holder : kNoCallback;
}

inline void Node::computeModelView(const Mat4& parentTransform)
{
    // Has to come before the flag is read, since it may rebuild the matrix and change
    // _transformScalesAndMoves.
    const Mat4& local = getNodeToParentTransform();
    // The flag describes _transform only. If the call above returned some other matrix, the full
    // product is needed.
    if (&local == &_transform && _transformScalesAndMoves) {
        multiplyByScaleAndMove(parentTransform, local, &_modelViewTransform);
    } else {
        Mat4::multiply(parentTransform, local, &_modelViewTransform);
    }
}

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags)
{
    if (_uninitialisedNotice) {
        reportUninitialised();
    }
    // A normalized position depends on the parent's size, so it is worked out again when either
    // changes: (0.5, 0.5) in a parent of 960 × 640 gives (480, 320). It has to be settled before
    // the model view is computed from it.
    if (_usingNormalizedPosition && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || _normalizedPositionDirty)) {
        if (_parent) {
            const Size& parentSize = _parent->getContentSize();
            _position.set(_normalizedPosition.x * parentSize.width, _normalizedPosition.y * parentSize.height);
        }
        markTransformDirty();
        _normalizedPositionDirty = false;
    }

    // Starting from the parent's flags is what carries a change down: once a node has moved, its
    // whole visited subtree computes new model views.
    uint32_t flags = parentFlags;
    if (_transformUpdated) {
        flags |= FLAGS_TRANSFORM_DIRTY;
    }
    if (_contentSizeDirty) {
        flags |= FLAGS_CONTENT_SIZE_DIRTY;
    }
    // Otherwise the model view of the last visit still holds and is used again.
    if (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)) {
        computeModelView(parentTransform);
    }
    // Read before the marks are cleared, and added to the result only: a culling change alone does
    // not call for a new model view.
    const bool cullingDirty = _cullingDirty;
    _contentSizeDirty = false;
    _transformUpdated = false;
    _cullingDirty = false;
    return cullingDirty ? flags | FLAGS_CULLING_DIRTY : flags;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Skips the children as well. The node's own dirty marks are not cleared, so they are still
    // there for its next visible visit.
    if (!_visible) {
        return;
    }
    beginVisit(renderer);
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (_director) {
        // Pushed after processParentFlags, which brings _modelViewTransform up to date, and
        // matched by the popMatrix below.
        _director->pushMatrix(Director::MatrixStackKind::MODELVIEW, _modelViewTransform);
    }

    if (_children.empty()) {
        draw(renderer, _modelViewTransform, flags);
    } else {
        // The first loop stops at the first z of 0 or more, which is right only in a sorted list.
        // With z −2, −1, 0 and 3, two children are visited, the node draws, and index carries on
        // with the other two.
        sortAllChildren();
        // Large scenes outgrow the processor's caches: the fields a visit reads are asked for a few
        // children ahead, so that the walk does not wait on memory at every node.
        const auto prefetchChild = [this](size_t ahead) {
            // Near the end there is no child four ahead: with 6 children, nothing is asked for
            // from index 2 on, as 2 + 4 is past the last.
            if (ahead < _children.size()) {
                const Node* child = _children.at(ahead);
                __builtin_prefetch(child);
                __builtin_prefetch(&child->_position);
                __builtin_prefetch(&child->_modelViewTransform);
                __builtin_prefetch(&child->_transform);
                __builtin_prefetch(&child->_globalZOrder);
            }
        };
        // By index: a child's visit may run code that changes this node's children.
        size_t index = 0;
        for (; index < _children.size(); ++index) {
            Node* child = _children.at(index);
            if (child->_localZOrder >= 0) {
                break;
            }
            prefetchChild(index + kVisitPrefetchDistance);
            child->visit(renderer, _modelViewTransform, flags);
        }
        draw(renderer, _modelViewTransform, flags);
        for (; index < _children.size(); ++index) {
            prefetchChild(index + kVisitPrefetchDistance);
            _children.at(index)->visit(renderer, _modelViewTransform, flags);
        }
    }

    if (_director) {
        _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    }
    endVisit(renderer);
}

void Node::visit()
{
    if (_director) {
        // Entry point for a visit without a parent: it begins at the director's current matrix,
        // and the dirty flag makes every visited node compute its model view.
        visit(_director->getRenderer(), _director->getMatrix(Director::MatrixStackKind::MODELVIEW),
              FLAGS_TRANSFORM_DIRTY);
    } else {
        visit(nullptr, Mat4::IDENTITY, FLAGS_TRANSFORM_DIRTY);
    }
}

void Node::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, uint32_t /*flags*/)
{
}

void Node::reportUninitialised()
{
    if (_uninitialisedNotice) {
        log("%s", _uninitialisedNotice);
        // Cleared after the first report, so that the notice is logged once and not at every
        // visit.
        _uninitialisedNotice = nullptr;
    }
}

void Node::draw()
{
    // Uses the model view left by the last visit; nothing is recomputed here.
    draw(_director ? _director->getRenderer() : nullptr, _modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::updateTransform()
{
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->updateTransform();
    }
}

// Life cycle. By index throughout: script code run by a child's call may change the children.

bool Node::isRunning() const
{
    return _running;
}

void Node::onEnter()
{
    // When the script reports the event as handled, nothing below happens: the children are not
    // entered and _running is not set here.
    if (sendNodeEventToScript(static_cast<int32_t>(NodeScriptEvent::onEnter))) {
        return;
    }
    if (_componentContainer && !_componentContainer->isEmpty()) {
        _componentContainer->onEnter();
    }
    // Until the transition ends, children added later must get onEnter alone; enterNewChild reads
    // this flag.
    _isTransitionFinished = false;
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->onEnter();
    }
    resume();
    // Set after the children have entered. A child appended by code in the loop is then not
    // entered by enterNewChild, but by the loop itself, which reads the size anew each time.
    _running = true;
}

void Node::onEnterTransitionDidFinish()
{
    if (sendNodeEventToScript(static_cast<int32_t>(NodeScriptEvent::onEnterTransitionDidFinish))) {
        return;
    }
    _isTransitionFinished = true;
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->onEnterTransitionDidFinish();
    }
}

void Node::onExitTransitionDidStart()
{
    if (sendNodeEventToScript(static_cast<int32_t>(NodeScriptEvent::onExitTransitionDidStart))) {
        return;
    }
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->onExitTransitionDidStart();
    }
}

void Node::onExit()
{
    if (sendNodeEventToScript(static_cast<int32_t>(NodeScriptEvent::onExit))) {
        return;
    }
    if (_componentContainer && !_componentContainer->isEmpty()) {
        _componentContainer->onExit();
    }
    pause();
    // The reverse of onEnter: the node is paused and no longer running before its children exit.
    _running = false;
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->onExit();
    }
}

// Ends what pause only suspends: actions, timers and listeners are gone for good. A child removed
// without cleanup keeps them and can go on when it is added again.
void Node::cleanup()
{
    if (sendNodeEventToScript(static_cast<int32_t>(NodeScriptEvent::cleanup))) {
        return;
    }
    stopAllActions();
    if (_scheduler) {
        _scheduler->unscheduleAllForTarget(this);
    }
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListenersForTarget(this, false);
    }
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->cleanup();
    }
}

// Acts on this node alone; the children resume through their own onEnter. pause is its counterpart
// and has to cover the same managers.
void Node::resume()
{
    if (_scheduler) {
        _scheduler->resumeTarget(this);
    }
    if (_actionManager) {
        _actionManager->resumeTarget(this);
    }
    if (_eventDispatcher) {
        _eventDispatcher->resumeEventListenersForTarget(this, false);
    }
    tellScriptOfNode(this, _scriptType, NodeScriptEvent::resumed);
}

void Node::pause()
{
    if (_scheduler) {
        _scheduler->pauseTarget(this);
    }
    if (_actionManager) {
        _actionManager->pauseTarget(this);
    }
    if (_eventDispatcher) {
        _eventDispatcher->pauseEventListenersForTarget(this, false);
    }
    tellScriptOfNode(this, _scriptType, NodeScriptEvent::paused);
}

void Node::update(float dt)
{
    if (_componentContainer && !_componentContainer->isEmpty()) {
        _componentContainer->visit(dt);
    }
}

// Actions

Action* Node::runAction(Action* action)
{
    if (_actionManager) {
        // On a node that is not running the action is added paused, and the resume in onEnter sets
        // it going. Without a manager the action is handed back without having been started.
        _actionManager->addAction(action, this, !_running);
    }
    return action;
}

void Node::stopAction(Action* action)
{
    if (_actionManager) {
        _actionManager->removeAction(action);
    }
}

void Node::stopAllActions()
{
    if (_actionManager) {
        _actionManager->removeAllActionsFromTarget(this);
    }
}

void Node::stopActionByTag(int tag)
{
    if (_actionManager) {
        _actionManager->removeActionByTag(tag, this);
    }
}

void Node::stopAllActionsByTag(int tag)
{
    if (_actionManager) {
        _actionManager->removeAllActionsByTag(tag, this);
    }
}

void Node::stopActionsByFlags(unsigned int flags)
{
    // Flags of 0 select no action, so the manager is not asked.
    if (flags != 0 && _actionManager) {
        _actionManager->removeActionsByFlags(flags, this);
    }
}

Action* Node::getActionByTag(int tag) const
{
    return _actionManager ? _actionManager->getActionByTag(tag, this) : nullptr;
}

std::ptrdiff_t Node::getNumberOfRunningActions() const
{
    return _actionManager ? _actionManager->getNumberOfRunningActionsInTarget(this) : 0;
}

// Scheduling

void Node::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    if (_scheduler) {
        // Paused by the same rule as in runAction: no updates before the node has entered.
        _scheduler->scheduleUpdate(this, priority, !_running);
    }
}

void Node::unscheduleUpdate()
{
    if (_scheduler) {
        _scheduler->unscheduleUpdate(this);
    }
}

void Node::schedule(SEL_SCHEDULE selector, float interval)
{
    if (_scheduler) {
        // Repeats without end and without a first delay, and starts paused if the node is not
        // running.
        _scheduler->schedule(selector, this, interval, Scheduler::REPEAT_ALWAYS, 0.0f, !_running);
    }
}

} // namespace qf
