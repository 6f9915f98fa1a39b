/*
 * Holds a scene node's state and keeps what depends on it in step. Geometry setters return early
 * on an equal value and otherwise store it and call markTransformDirty. Colour and opacity exist
 * twice, as the node's own value and as the displayed one, which is pushed down through the
 * children where cascading is on. The scheduler, action manager and event dispatcher come from the
 * Director, a constructor or setters, and the node withdraws its registrations from each before
 * letting go of it. User objects and program states passed to their setters are also tied to the
 * script side when an engine is installed.
 */
#include "scene/Node.h"

#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "core/base/ScriptEngineManager.h"
#include "core/base/StringUtils.h"
#include "core/events/EventDispatcher.h"
#include "renderer/GLProgramState.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionManager.h"
#include "scene/components/ComponentContainer.h"

#include <new>
#include <utility>

namespace qf {

namespace {

// Null when either the manager or an engine is absent, so callers use the result as the test for
// whether script ties need keeping.
ScriptEngineProtocol* installedScriptEngine()
{
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    return manager ? manager->currentEngine() : nullptr;
}

// Keeps the low 32 bits of the standard hash where size_t is wider. Different names can share a
// value, so equal hashes do not prove equal names.
uint32_t hashOfName(const std::string& name)
{
    return static_cast<uint32_t>(std::hash<std::string>()(name));
}

// Channel × parent channel / 255, in double precision, truncated.
uint8_t cascaded(uint8_t own, uint8_t parent)
{
    // A parent of 255 leaves the value unchanged; own 200 under parent 128 gives 25600 / 255 =
    // 100.39, stored as 100.
    return static_cast<uint8_t>(own * static_cast<double>(parent) / 255.0);
}

} // namespace

Node* Node::create()
{
    return createAutoreleased<Node>();
}

Node::Node()
    : _director(Director::getInstance())
    , _scriptType(installedScriptType())
{
    // Without a Director the three services stay unset, which is why the code below tests each one
    // before using it.
    if (_director) {
        _scheduler = _director->getScheduler();
        _actionManager = _director->getActionManager();
        _eventDispatcher = _director->getEventDispatcher();
    }
}

// Takes no service from the Director: only the given dispatcher is set, and a scheduler or action
// manager has to come through its setter.
Node::Node(EventDispatcher* eventDispatcher)
    : _eventDispatcher(eventDispatcher)
    , _scriptType(installedScriptType())
{
}

Node::~Node()
{
    GLProgramState::forgetBoundNode(this);
    _userObject.reset();
    _glProgramState.reset();
    // The children may outlive this node; they must not reach back to it.
    for (Node* child : _children) {
        child->_parent = nullptr;
    }
    // Components go while the scheduler, action manager and dispatcher are still held, so code run
    // by their removal can still reach them through the node.
    removeAllComponents();
    _componentContainer.reset();
    // The manager and the scheduler are shared and may outlive the node. Their entries for it must
    // go before the references are dropped, or a later step could use a dead pointer.
    if (_actionManager) {
        _actionManager->removeAllActionsFromTarget(this);
    }
    if (_scheduler) {
        _scheduler->unscheduleAllForTarget(this);
    }
    _actionManager.reset();
    _scheduler.reset();
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListenersForTarget(this, false);
    }
    _eventDispatcher.reset();
    _children.clear();
}

bool Node::init()
{
    return true;
}

std::string Node::getDescription() const
{
    return StringUtils::format("<Node | Tag = %d", _tag);
}

void Node::linkToScript(Ref* target, TieReason reason)
{
    tieScriptObjects(this, target, reason);
}

void Node::unlinkFromScript(Ref* target, TieReason reason)
{
    untieScriptObjects(this, target, reason);
}

bool Node::sendNodeEventToScript(int32_t code)
{
    // The type is tested first, so for a node of another script type nothing is sent and the
    // result is false.
    return _scriptType == kJavaScriptScriptType &&
           ScriptEngineManager::sendNodeEventToJS(this, static_cast<NodeScriptEvent>(code));
}

// Z orders

void Node::setLocalZOrder(int localZOrder)
{
    if (localZOrder == getLocalZOrder()) {
        return;
    }
    // The stored order and the sort key change first, so both are current when the parent reorders
    // its children. A node without a parent just keeps them.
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
    // Packs the order into the high 32 bits and keeps the arrival in the low 32, so one integer
    // comparison sorts by order and then by arrival: order 2 with arrival 7 gives
    // 0x0000000200000007. An order of -1 fills the high half with ones, so it sorts before 0 only
    // when the key is compared as a signed number.
    _localZOrderAndArrival = (static_cast<uint64_t>(static_cast<uint32_t>(localZOrder)) << 32) |
                             static_cast<uint32_t>(_localZOrderAndArrival);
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
    // The parent is not asked to reorder, unlike for the local order, because the children's sort
    // key does not contain the global order.
    if (_eventDispatcher) {
        _eventDispatcher->setDirtyForNode(this);
    }
}

float Node::getGlobalZOrder() const
{
    return _globalZOrder;
}

// Geometry

void Node::setScaleX(float scaleX)
{
    if (_scaleX == scaleX) {
        return;
    }
    _scaleX = scaleX;
    markTransformDirty();
}

float Node::getScaleX() const
{
    return _scaleX;
}

void Node::setScaleY(float scaleY)
{
    if (_scaleY == scaleY) {
        return;
    }
    _scaleY = scaleY;
    markTransformDirty();
}

float Node::getScaleY() const
{
    return _scaleY;
}

void Node::setScaleZ(float scaleZ)
{
    if (_scaleZ == scaleZ) {
        return;
    }
    _scaleZ = scaleZ;
    markTransformDirty();
}

float Node::getScaleZ() const
{
    return _scaleZ;
}

void Node::setScale(float scale)
{
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) {
        return;
    }
    _scaleX = _scaleY = _scaleZ = scale;
    markTransformDirty();
}

float Node::getScale() const
{
    // Speaks for all axes only while they are equal; after separate scales it is the x scale
    // alone.
    return _scaleX;
}

void Node::setScale(float scaleX, float scaleY)
{
    if (_scaleX == scaleX && _scaleY == scaleY) {
        return;
    }
    // The z scale keeps its value here, whereas the one-argument form sets all three axes.
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setPosition(const Vec2& position)
{
    setPosition(position.x, position.y);
}

void Node::setNormalizedPosition(const Vec2& position)
{
    if (position.equals(_normalizedPosition)) {
        return;
    }
    // No coordinates are worked out here: the value is stored and the flags record that the
    // position has yet to follow from it.
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    _normalizedPositionDirty = true;
    markTransformDirty();
}

const Vec2& Node::getPosition() const
{
    return _position;
}

const Vec2& Node::getNormalizedPosition() const
{
    return _normalizedPosition;
}

void Node::setPosition(float x, float y)
{
    if (_position.x == x && _position.y == y) {
        return;
    }
    _position.set(x, y);
    markTransformDirty();
    // Ends the mode that setNormalizedPosition turned on, so the explicit coordinates count from
    // now on. setPositionX and setPositionY come through here and end it too.
    _usingNormalizedPosition = false;
}

void Node::getPosition(float* x, float* y) const
{
    *x = _position.x;
    *y = _position.y;
}

void Node::setPositionX(float x)
{
    setPosition(x, _position.y);
}

float Node::getPositionX() const
{
    return _position.x;
}

void Node::setPositionY(float y)
{
    setPosition(_position.x, y);
}

float Node::getPositionY() const
{
    return _position.y;
}

void Node::setPositionZ(float z)
{
    if (_positionZ == z) {
        return;
    }
    _positionZ = z;
    markTransformDirty();
}

float Node::getPositionZ() const
{
    return _positionZ;
}

void Node::setSkewX(float skewX)
{
    if (_skewX == skewX) {
        return;
    }
    _skewX = skewX;
    markTransformDirty();
}

float Node::getSkewX() const
{
    return _skewX;
}

void Node::setSkewY(float skewY)
{
    if (_skewY == skewY) {
        return;
    }
    _skewY = skewY;
    markTransformDirty();
}

float Node::getSkewY() const
{
    return _skewY;
}

void Node::setAnchorPoint(const Vec2& anchorPoint)
{
    if (anchorPoint.equals(_anchorPoint)) {
        return;
    }
    _anchorPoint = anchorPoint;
    // A cached product of size and anchor, so setContentSize must refresh it as well: anchor (0.5,
    // 0.5) on a 200 × 100 node gives (100, 50).
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransformDirty();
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
    markTransformDirty();
    _contentSizeDirty = true;
}

const Size& Node::getContentSize() const
{
    return _contentSize;
}

void Node::setVisible(bool visible)
{
    if (visible == _visible) {
        return;
    }
    _visible = visible;
    // A hidden node is not visited, so its transform may be stale when it shows again.
    if (_visible) {
        markTransformDirty();
    } else if (s_hiddenListener) {
        // Reached only on the change from shown to hidden, since an unchanged value has already
        // returned above. Descendants are not reported, as their own flags do not change.
        s_hiddenListener(this);
    }
}

Node::HiddenListener Node::s_hiddenListener = nullptr;

void Node::setHiddenListener(HiddenListener listener)
{
    // There is one slot for all nodes: a new listener replaces the previous one, and null turns
    // the notices off.
    s_hiddenListener = listener;
}

bool Node::isVisible() const
{
    return _visible;
}

void Node::setRotation(float rotation)
{
    if (_rotationZ_X == rotation) {
        return;
    }
    _rotationZ_X = _rotationZ_Y = rotation;
    markTransformDirty();
    // The quaternion is stored apart from the angles, so every setter that changes one of them
    // must refresh it or it would keep the old rotation.
    updateRotationQuat();
}

float Node::getRotation() const
{
    // After setRotationSkewX or setRotationSkewY the two angles may differ; this then reports only
    // the X one.
    return _rotationZ_X;
}

void Node::setRotationSkewX(float rotationX)
{
    if (_rotationZ_X == rotationX) {
        return;
    }
    _rotationZ_X = rotationX;
    markTransformDirty();
    updateRotationQuat();
}

float Node::getRotationSkewX() const
{
    return _rotationZ_X;
}

void Node::setRotationSkewY(float rotationY)
{
    if (_rotationZ_Y == rotationY) {
        return;
    }
    _rotationZ_Y = rotationY;
    markTransformDirty();
    updateRotationQuat();
}

float Node::getRotationSkewY() const
{
    return _rotationZ_Y;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (ignore == _ignoreAnchorPointForPosition) {
        return;
    }
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

bool Node::isIgnoreAnchorPointForPosition() const
{
    return _ignoreAnchorPointForPosition;
}

// Names, tags, user data, program state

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
    // Kept beside the name, so code that assigned _name directly would leave the hash stale.
    _hashOfName = hashOfName(name);
}

void* Node::getUserData()
{
    return _userData;
}

const void* Node::getUserData() const
{
    return _userData;
}

void Node::setUserData(void* userData)
{
    // A plain pointer that the node neither frees nor ties to script; whoever sets it must keep
    // the target alive while it is read.
    _userData = userData;
}

Ref* Node::getUserObject()
{
    return _userObject;
}

const Ref* Node::getUserObject() const
{
    return _userObject;
}

void Node::setUserObject(Ref* userObject)
{
    if (installedScriptEngine()) {
        if (userObject) {
            // The new object is tied before the old one is untied, and the member changes last, so
            // the old object is still held while its tie is undone. Null only unties.
            linkToScript(userObject, TieReason::UserObject);
        }
        // The same object again stays tied.
        if (_userObject && _userObject != userObject) {
            unlinkFromScript(_userObject, TieReason::UserObject);
        }
    }
    _userObject = userObject;
}

GLProgram* Node::getGLProgram() const
{
    return _glProgramState ? _glProgramState->getGLProgram() : nullptr;
}

void Node::setGLProgram(GLProgram* program)
{
    if (_glProgramState && _glProgramState->getGLProgram() == program) {
        return;
    }
    _glProgramState = GLProgramState::getOrCreateWithGLProgram(program);
    if (_glProgramState) {
        // The state now refers to this node, which is why the destructor calls forgetBoundNode.
        _glProgramState->setNodeBinding(this);
    }
}

void Node::setGLProgramState(GLProgramState* glProgramState)
{
    if (glProgramState == _glProgramState) {
        return;
    }
    if (installedScriptEngine()) {
        // The early return above rules out the same state, so the old one can be untied without
        // the identity test setUserObject needs.
        if (glProgramState) {
            linkToScript(glProgramState, TieReason::ProgramState);
        }
        if (_glProgramState) {
            unlinkFromScript(_glProgramState, TieReason::ProgramState);
        }
    }
    _glProgramState = glProgramState;
    if (_glProgramState) {
        _glProgramState->setNodeBinding(this);
    }
}

// Services

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (dispatcher == _eventDispatcher) {
        return;
    }
    if (_eventDispatcher) {
        // Listeners are removed, not moved: those wanted on the new dispatcher must be added
        // again.
        _eventDispatcher->removeEventListenersForTarget(this, false);
    }
    _eventDispatcher = dispatcher;
}

EventDispatcher* Node::getEventDispatcher() const
{
    return _eventDispatcher;
}

void Node::setActionManager(ActionManager* actionManager)
{
    if (actionManager == _actionManager) {
        return;
    }
    if (_actionManager) {
        // Running actions end here and do not carry over to the new manager.
        _actionManager->removeAllActionsFromTarget(this);
    }
    _actionManager = actionManager;
}

ActionManager* Node::getActionManager()
{
    return _actionManager;
}

const ActionManager* Node::getActionManager() const
{
    return _actionManager;
}

void Node::setScheduler(Scheduler* scheduler)
{
    if (scheduler == _scheduler) {
        return;
    }
    if (_scheduler) {
        // What script scheduled on the node is known to the scheduler by the script object's id, not
        // by the node: it goes from there first.
        tellScriptOfNode(this, _scriptType, NodeScriptEvent::leavingScheduler);
        _scheduler->unscheduleAllForTarget(this);
    }
    _scheduler = scheduler;
}

Scheduler* Node::getScheduler()
{
    return _scheduler;
}

const Scheduler* Node::getScheduler() const
{
    return _scheduler;
}

// Components

bool Node::addComponent(Component* component)
{
    // Made with the first component, so the lookups and removals below treat a missing container
    // as one without components.
    if (!_componentContainer) {
        _componentContainer.reset(new (std::nothrow) ComponentContainer(this));
        if (!_componentContainer) {
            return false;
        }
    }
    scheduleUpdate();
    return _componentContainer->add(component);
}

Component* Node::getComponent(const std::string& name) const
{
    return _componentContainer ? _componentContainer->get(name) : nullptr;
}

bool Node::removeComponent(const std::string& name)
{
    return _componentContainer && _componentContainer->remove(name);
}

bool Node::removeComponent(Component* component)
{
    return _componentContainer && _componentContainer->remove(component);
}

void Node::removeAllComponents()
{
    if (_componentContainer) {
        _componentContainer->removeAll();
    }
}

// Colour and opacity

uint8_t Node::getOpacity() const
{
    return _realOpacity;
}

uint8_t Node::getDisplayedOpacity() const
{
    return _displayedOpacity;
}

void Node::setOpacity(uint8_t opacity)
{
    _displayedOpacity = _realOpacity = opacity;
    // The displayed value just assigned is provisional: this call works it out again with the
    // parent's share, so 128 under a cascading parent displayed at 128 becomes 64.
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // Starts from the node's own opacity, not the last displayed one, so repeated updates do not
    // fade it further. Own 200 under 128 displays 100, and with cascading on a child of 255 then
    // displays 100 too.
    _displayedOpacity = cascaded(_realOpacity, parentOpacity);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) {
            child->updateDisplayedOpacity(_displayedOpacity);
        }
    }
}

bool Node::isCascadeOpacityEnabled() const
{
    return _cascadeOpacityEnabled;
}

void Node::setCascadeOpacityEnabled(bool cascadeOpacityEnabled)
{
    if (_cascadeOpacityEnabled == cascadeOpacityEnabled) {
        return;
    }
    _cascadeOpacityEnabled = cascadeOpacityEnabled;
    if (cascadeOpacityEnabled) {
        updateCascadeOpacity();
    } else {
        disableCascadeOpacity();
    }
}

void Node::updateCascadeOpacity()
{
    // Asking the direct parent is enough, because its displayed opacity already includes what it
    // took from above. With no parent, or one that does not cascade, 255 is the neutral factor.
    const uint8_t parentOpacity =
        _parent && _parent->isCascadeOpacityEnabled() ? _parent->getDisplayedOpacity() : uint8_t(255);
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    for (Node* child : _children) {
        child->updateDisplayedOpacity(255);
    }
}

const Color3B& Node::getColor() const
{
    return _realColor;
}

const Color3B& Node::getDisplayedColor() const
{
    return _displayedColor;
}

void Node::setColor(const Color3B& color)
{
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    // Each channel is scaled on its own: (255, 100, 50) under a parent of (128, 255, 0) displays
    // (128, 100, 0).
    _displayedColor.r = cascaded(_realColor.r, parentColor.r);
    _displayedColor.g = cascaded(_realColor.g, parentColor.g);
    _displayedColor.b = cascaded(_realColor.b, parentColor.b);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) {
            child->updateDisplayedColor(_displayedColor);
        }
    }
}

bool Node::isCascadeColorEnabled() const
{
    return _cascadeColorEnabled;
}

void Node::setCascadeColorEnabled(bool cascadeColorEnabled)
{
    if (_cascadeColorEnabled == cascadeColorEnabled) {
        return;
    }
    _cascadeColorEnabled = cascadeColorEnabled;
    if (cascadeColorEnabled) {
        updateCascadeColor();
    } else {
        disableCascadeColor();
    }
}

void Node::updateCascadeColor()
{
    const Color3B parentColor =
        _parent && _parent->isCascadeColorEnabled() ? _parent->getDisplayedColor() : Color3B::WHITE;
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor()
{
    // White is the neutral factor, so each child returns to its own colour and passes that on if
    // it cascades itself. This node's displayed colour is left alone.
    for (Node* child : _children) {
        child->updateDisplayedColor(Color3B::WHITE);
    }
}

void Node::setOpacityModifyRGB(bool /*value*/)
{
}

bool Node::isOpacityModifyRGB() const
{
    // The base node keeps no such setting: its setter is empty and the answer is fixed.
    return false;
}

// An empty hook that runs after each update of the displayed colour or opacity and before the
// children are updated, where a subclass can refresh what it derives from them.
void Node::updateColor()
{
}

void Node::setCameraMask(unsigned short mask, bool applyChildren)
{
    _cameraMask = mask;
    // Overwrites the masks of the whole subtree, since each child is told to apply it to its own
    // children; otherwise descendants keep theirs.
    if (applyChildren) {
        for (Node* child : _children) {
            child->setCameraMask(mask, true);
        }
    }
}

} // namespace qf
