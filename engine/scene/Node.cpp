#include "scene/Node.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/ScriptEngineManager.h"
#include "core/base/StringUtils.h"
#include "core/events/EventDispatcher.h"
#include "scene/Scene.h"

#include <algorithm>
#include <functional>
#include <new>

namespace qf {

namespace {

constexpr int8_t kJavaScriptType = 2;
constexpr size_t kReservedChildren = 4;

ScriptEngineProtocol* installedScriptEngine()
{
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    return manager ? manager->currentEngine() : nullptr;
}

EventDispatcher* directorEventDispatcher()
{
    Director* director = Director::getInstance();
    return director ? director->getEventDispatcher() : nullptr;
}

uint32_t hashOfName(const std::string& name)
{
    return static_cast<uint32_t>(std::hash<std::string>()(name));
}

} // namespace

Node* Node::create()
{
    auto* node = new (std::nothrow) Node();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

Node::Node()
    : Node(directorEventDispatcher())
{
}

Node::Node(EventDispatcher* eventDispatcher)
    : _eventDispatcher(eventDispatcher)
{
    if (_eventDispatcher) {
        _eventDispatcher->retain();
    }
    if (ScriptEngineProtocol* engine = installedScriptEngine()) {
        _scriptType = static_cast<int8_t>(engine->scriptKind());
    }
}

Node::~Node()
{
    // The children may outlive this node; they must not reach back to it.
    for (Node* child : _children) {
        child->_parent = nullptr;
    }
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListenersForTarget(this, false);
        _eventDispatcher->release();
    }
}

bool Node::init()
{
    return true;
}

std::string Node::getDescription() const
{
    return StringUtils::format("<Node | Tag = %d", _tag);
}

void Node::setLocalZOrder(int localZOrder)
{
    if (localZOrder == getLocalZOrder()) {
        return;
    }
    _setLocalZOrder(localZOrder);
    if (_parent) {
        _parent->reorderChild(this, localZOrder);
    }
    if (_eventDispatcher) {
        _eventDispatcher->setDirtyForNode(this);
    }
}

void Node::_setLocalZOrder(int localZOrder)
{
    _localZOrder = localZOrder;
}

int Node::getLocalZOrder() const
{
    return _localZOrder;
}

void Node::setGlobalZOrder(float globalZOrder)
{
    if (_globalZOrder == globalZOrder) {
        return;
    }
    _globalZOrder = globalZOrder;
    if (_eventDispatcher) {
        _eventDispatcher->setDirtyForNode(this);
    }
}

float Node::getGlobalZOrder() const
{
    return _globalZOrder;
}

void Node::setAnchorPoint(const Vec2& anchorPoint)
{
    if (anchorPoint.equals(_anchorPoint)) {
        return;
    }
    _anchorPoint = anchorPoint;
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
}

const Vec2& Node::getAnchorPoint() const
{
    return _anchorPoint;
}

const Vec2& Node::getAnchorPointInPoints() const
{
    return _anchorPointInPoints;
}

void Node::setContentSize(const Size& contentSize)
{
    if (contentSize.equals(_contentSize)) {
        return;
    }
    _contentSize = contentSize;
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
}

const Size& Node::getContentSize() const
{
    return _contentSize;
}

void Node::setVisible(bool visible)
{
    _visible = visible;
}

bool Node::isVisible() const
{
    return _visible;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    _ignoreAnchorPointForPosition = ignore;
}

bool Node::isIgnoreAnchorPointForPosition() const
{
    return _ignoreAnchorPointForPosition;
}

void Node::addChild(Node* child)
{
    if (!child) {
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getName());
}

void Node::addChild(Node* child, int localZOrder)
{
    if (!child) {
        return;
    }
    addChild(child, localZOrder, child->getName());
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    attachChild(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    attachChild(child, localZOrder, 0, name, false);
}

void Node::attachChild(Node* child, int localZOrder, int tag, const std::string& name, bool setTag)
{
    if (!child) {
        return;
    }
    if (child->_parent) {
        log("child already added. It can't be added again");
        return;
    }
    // A cycle would make every walk over the tree endless.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->_parent) {
        if (ancestor == child) {
            log("a node can't be added to itself or to one of its descendants");
            return;
        }
    }
    if (_children.empty()) {
        _children.reserve(kReservedChildren);
    }
    if (ScriptEngineProtocol* engine = installedScriptEngine()) {
        engine->linkScriptObject(this, child);
    }
    _reorderChildDirty = true;
    _children.pushBack(child);
    child->_setLocalZOrder(localZOrder);
    if (setTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }
    child->setParent(this);
    enterNewChild(child);
}

void Node::enterNewChild(Node* child)
{
    if (!_running) {
        return;
    }
    child->onEnter();
    if (_isTransitionFinished) {
        child->onEnterTransitionDidFinish();
    }
}

Node* Node::getChildByTag(int tag) const
{
    for (Node* child : _children) {
        if (child->_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    if (name.empty()) {
        return nullptr;
    }
    const uint32_t hash = hashOfName(name);
    for (Node* child : _children) {
        if (child->_hashOfName == hash && child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

Vector<Node*>& Node::getChildren()
{
    return _children;
}

const Vector<Node*>& Node::getChildren() const
{
    return _children;
}

size_t Node::getChildrenCount() const
{
    return _children.size();
}

void Node::setParent(Node* parent)
{
    _parent = parent;
}

Node* Node::getParent()
{
    return _parent;
}

const Node* Node::getParent() const
{
    return _parent;
}

void Node::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent) {
        _parent->removeChild(this, cleanup);
    }
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (!child || _children.empty()) {
        return;
    }
    const std::ptrdiff_t index = _children.getIndex(child);
    if (index >= 0) {
        removeChildAtIndex(child, static_cast<size_t>(index), cleanup);
    }
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (name.empty()) {
        return;
    }
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildAtIndex(Node* child, size_t index, bool cleanup)
{
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    if (ScriptEngineProtocol* engine = installedScriptEngine()) {
        engine->unlinkScriptObject(this, child);
    }
    child->setParent(nullptr);
    // The calls above may have run script code that changed the children.
    if (_children.at(index) != child) {
        const std::ptrdiff_t current = _children.getIndex(child);
        if (current < 0) {
            return;
        }
        index = static_cast<size_t>(current);
    }
    _children.erase(index);
}

void Node::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    ScriptEngineProtocol* engine = installedScriptEngine();
    for (size_t index = 0; index < _children.size(); ++index) {
        Node* child = _children.at(index);
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) {
            child->cleanup();
        }
        if (engine) {
            engine->unlinkScriptObject(this, child);
        }
        child->setParent(nullptr);
    }
    _children.clear();
}

void Node::reorderChild(Node* child, int localZOrder)
{
    if (!child) {
        return;
    }
    _reorderChildDirty = true;
    child->_setLocalZOrder(localZOrder);
}

void Node::sortAllChildren()
{
    if (!_reorderChildDirty) {
        return;
    }
    std::stable_sort(_children.begin(), _children.end(),
                     [](const Node* a, const Node* b) { return a->_localZOrder < b->_localZOrder; });
    _reorderChildDirty = false;
}

int Node::getTag() const
{
    return _tag;
}

void Node::setTag(int tag)
{
    _tag = tag;
}

const std::string& Node::getName() const
{
    return _name;
}

void Node::setName(const std::string& name)
{
    _name = name;
    _hashOfName = hashOfName(name);
}

bool Node::isRunning() const
{
    return _running;
}

bool Node::sendNodeEventToScript(int32_t code)
{
    return _scriptType == kJavaScriptType &&
           ScriptEngineManager::sendNodeEventToJS(this, static_cast<NodeScriptEvent>(code));
}

void Node::onEnter()
{
    if (sendNodeEventToScript(static_cast<int32_t>(NodeScriptEvent::onEnter))) {
        return;
    }
    _isTransitionFinished = false;
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->onEnter();
    }
    resume();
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
    pause();
    _running = false;
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->onExit();
    }
}

void Node::cleanup()
{
    if (sendNodeEventToScript(static_cast<int32_t>(NodeScriptEvent::cleanup))) {
        return;
    }
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListenersForTarget(this, false);
    }
    for (size_t index = 0; index < _children.size(); ++index) {
        _children.at(index)->cleanup();
    }
}

void Node::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, uint32_t /*flags*/)
{
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    if (_children.empty()) {
        draw(renderer, parentTransform, parentFlags);
        return;
    }
    sortAllChildren();
    size_t index = 0;
    for (; index < _children.size(); ++index) {
        Node* child = _children.at(index);
        if (child->getLocalZOrder() >= 0) {
            break;
        }
        child->visit(renderer, parentTransform, parentFlags);
    }
    draw(renderer, parentTransform, parentFlags);
    for (; index < _children.size(); ++index) {
        _children.at(index)->visit(renderer, parentTransform, parentFlags);
    }
}

Scene* Node::getScene() const
{
    if (!_parent) {
        return nullptr;
    }
    const Node* root = _parent;
    while (root->_parent) {
        root = root->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (dispatcher == _eventDispatcher) {
        return;
    }
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListenersForTarget(this, false);
    }
    if (dispatcher) {
        dispatcher->retain();
    }
    if (_eventDispatcher) {
        _eventDispatcher->release();
    }
    _eventDispatcher = dispatcher;
}

EventDispatcher* Node::getEventDispatcher() const
{
    return _eventDispatcher;
}

void Node::resume()
{
    if (_eventDispatcher) {
        _eventDispatcher->resumeEventListenersForTarget(this, false);
    }
}

void Node::pause()
{
    if (_eventDispatcher) {
        _eventDispatcher->pauseEventListenersForTarget(this, false);
    }
}

} // namespace qf
