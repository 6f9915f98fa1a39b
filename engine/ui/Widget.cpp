/*
 * Gives interface nodes their touch presses, focus, layout relative to the parent, mirrored
 * scaling and cloning. A touch marks the widget pressed, updates its highlight, tells the parent
 * widget if propagation is on and then runs the user callbacks; lifting, cancelling or disabling
 * ends the press. All widgets share the focused widget and the list of pressed ones, and the
 * destructor takes a widget out of both. Layout runs downwards: entering the scene sizes a widget
 * from its parent, and a size change makes its widget children lay themselves out again. init has
 * to succeed before a widget can take part in focus changes.
 */
#include "ui/Widget.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventFocus.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/Touch.h"
#include "scene/ScriptHooks.h"

#include <algorithm>
#include <vector>

namespace qf {
namespace ui {

namespace {

// Holds no reference; the destructor resets it when the focused widget goes, so it does not
// dangle.
Widget* gFocusedWidget = nullptr;

// The widgets with a press under way (a touch began on them and has neither ended nor been cancelled).
std::vector<Widget*>& pressedWidgets()
{
    // Allocated once and not freed, so a widget destroyed late, during the teardown of static
    // objects, can still take itself off the list.
    static auto* widgets = new std::vector<Widget*>();
    return *widgets;
}

// A node counts as being under itself, so cancelling the presses under a widget includes its own.
bool isUnder(const Node* node, const Node* ancestor)
{
    for (; node; node = node->getParent()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

// A fraction of extent, 0 where the extent is not positive.
float fractionOf(float value, float extent)
{
    // 50 of 200 gives 0.25; a parent without a size gives 0 instead of a division by zero.
    return extent > 0.0f ? value / extent : 0.0f;
}

// Holds one reference of the widget while a notification runs its callbacks.
class Hold {
public:
    explicit Hold(Widget* widget) : _widget(widget) { _widget->retain(); }
    ~Hold() { _widget->release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Widget* _widget;
};

} // namespace

// Starts at the parent, so node itself is not returned, and steps over plain nodes in between. A
// null node gives null.
Widget* findAncestorWidget(Node* node)
{
    for (Node* parent = node ? node->getParent() : nullptr; parent; parent = parent->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(parent)) {
            return widget;
        }
    }
    return nullptr;
}

bool canTakePartInFocusChange(Widget* losing, Widget* gaining)
{
    // Null entries pass, so focus can be gained when nobody holds it. The current holder is
    // checked as well, since the losing widget named by a caller need not be that one.
    for (Widget* widget : {losing, gaining, Widget::getCurrentFocusedWidget()}) {
        if (widget && !widget->hasFocusChangedCallback()) {
            return false;
        }
    }
    return true;
}

Widget* Widget::create()
{
    return createAutoreleased<Widget>();
}

Widget::~Widget()
{
    if (_touchListener) {
        if (_eventDispatcher) {
            _eventDispatcher->removeEventListener(_touchListener);
        }
        // Gives back the reference that setTouchEnabled took.
        _touchListener->release();
        _touchListener = nullptr;
    }
    if (gFocusedWidget == this) {
        gFocusedWidget = nullptr;
    }
    // Only leaves the pressed list; unlike cancelPress it runs no callback, as the object is
    // already being destroyed.
    setPressed(false);
}

bool Widget::init()
{
    if (!ProtectedNode::init()) {
        return false;
    }
    // Comes first, because setBright reports a state and ignoreContentAdaptWithSize asks for the
    // renderer size.
    setupRenderers();
    setBright(true);
    _focusChangedCallback = [this](Widget* losing, Widget* gaining) { onFocusChange(losing, gaining); };
    setAnchorPoint(Vec2(0.5f, 0.5f));
    ignoreContentAdaptWithSize(true);
    return true;
}

// Life cycle and visit

void Widget::onEnter()
{
    // When this returns true, the layout and ProtectedNode::onEnter are both skipped.
    if (scriptHandledLifeCycle(this, _scriptType, NodeScriptEvent::onEnter)) {
        return;
    }
    // A widget without a parent has nothing to be laid out against; the test also spares it the
    // log line of updateSizeAndPosition.
    if (_parent) {
        updateSizeAndPosition();
    }
    ProtectedNode::onEnter();
}

void Widget::onExit()
{
    if (scriptHandledLifeCycle(this, _scriptType, NodeScriptEvent::onExit)) {
        return;
    }
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // Done before the base visit, so the renderers are drawn with the current layout. A hidden
    // widget skips this and catches up on its next visible visit.
    layoutRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

// States

void Widget::setEnabled(bool enabled)
{
    _enabled = enabled;
    setBright(enabled);
    if (!enabled) {
        // canTakeTouches is only asked when a touch begins, so a press already under way on this
        // widget or a descendant has to be ended here.
        cancelPressesUnder(this);
    }
}

void Widget::setBright(bool bright)
{
    _bright = bright;
    if (_bright) {
        // Makes the next call see a change: if the style were still NORMAL, setBrightStyle would
        // return early and a widget leaving the disabled look would not get onStateNormal.
        _brightStyle = BrightStyle::NONE;
        setBrightStyle(BrightStyle::NORMAL);
    } else {
        onStateDisabled();
    }
}

void Widget::setBrightStyle(BrightStyle style)
{
    if (_brightStyle == style) {
        return;
    }
    _brightStyle = style;
    if (style == BrightStyle::NORMAL) {
        onStateNormal();
    } else if (style == BrightStyle::HIGHLIGHT) {
        onStatePressed();
    }
}

void Widget::setHighlighted(bool highlighted)
{
    if (highlighted == _highlighted) {
        return;
    }
    _highlighted = highlighted;
    // A widget that is not bright keeps its disabled look, yet the flag above is still recorded,
    // because onTouchEnded reads it to choose between a click and a cancel.
    if (!_bright) {
        onStateDisabled();
    } else if (_highlighted) {
        setBrightStyle(BrightStyle::HIGHLIGHT);
    } else {
        setBrightStyle(BrightStyle::NORMAL);
    }
}

// Touches

void Widget::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled) {
        return;
    }
    _touchEnabled = enabled;
    if (_touchEnabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        if (!_touchListener) {
            // Put back so that the flag and the listener agree: enabled means that there is a
            // listener.
            _touchEnabled = false;
            return;
        }
        // The widget's own reference, matched by the release in the other branch or in the
        // destructor.
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
}

void Widget::setSwallowTouches(bool swallow)
{
    // Has an effect only while touches are enabled. The value is not remembered, and a listener
    // made by setTouchEnabled starts out swallowing.
    if (_touchListener) {
        _touchListener->setSwallowTouches(swallow);
    }
}

bool Widget::isSwallowTouches() const
{
    return _touchListener && _touchListener->isSwallowTouches();
}

bool Widget::hitTest(const Vec2& worldPoint)
{
    // Testing in the node's own space takes rotation and scale into account: for a widget of 100
    // by 40, local point (99, 10) is a hit and (101, 10) is not.
    const Vec2 point = convertToNodeSpace(worldPoint);
    return Rect(0.0f, 0.0f, _contentSize.width, _contentSize.height).containsPoint(point);
}

bool Widget::areAncestorsEnabled() const
{
    // The cast is needed because findAncestorWidget takes a non-const node; nothing is changed
    // through it.
    for (Widget* ancestor = findAncestorWidget(const_cast<Widget*>(this)); ancestor;
         ancestor = findAncestorWidget(ancestor)) {
        if (!ancestor->isEnabled()) {
            return false;
        }
    }
    return true;
}

bool Widget::areAncestorsVisible() const
{
    // Walks through every ancestor node, not only widgets as areAncestorsEnabled does, since a
    // hidden plain node hides what is below it too.
    for (const Node* node = _parent; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

bool Widget::canTakeTouches() const
{
    return isVisible() && isEnabled() && areAncestorsEnabled() && areAncestorsVisible();
}

void Widget::setPressed(bool pressed)
{
    // _hit and membership of the list change together, and this test keeps a widget from being
    // listed twice.
    if (pressed == _hit) {
        return;
    }
    _hit = pressed;
    std::vector<Widget*>& pressedList = pressedWidgets();
    if (pressed) {
        pressedList.push_back(this);
        // Gives Node the function that cancels the presses below a node. It is the same one for
        // all widgets, so setting it again at a later press changes nothing.
        Node::setHiddenListener(&Widget::cancelPressesUnder);
    } else {
        pressedList.erase(std::remove(pressedList.begin(), pressedList.end(), this), pressedList.end());
    }
}

void Widget::cancelPress()
{
    if (!_hit) {
        return;
    }
    // Cleared before the callback runs, so that a callback that disables or hides the widget finds
    // no press left to cancel a second time.
    setPressed(false);
    setHighlighted(false);
    cancelUpEvent();
}

void Widget::cancelPressesUnder(Node* node)
{
    // Collected before anything is cancelled, because cancelPress erases from the list being
    // walked.
    std::vector<RefPtr<Widget>> cancelled;
    for (Widget* widget : pressedWidgets()) {
        if (isUnder(widget, node)) {
            cancelled.emplace_back(widget);
        }
    }
    // Each callback may end, free or press widgets: those still pressed are cancelled, each kept
    // meanwhile.
    for (const RefPtr<Widget>& widget : cancelled) {
        widget->cancelPress();
    }
}

bool Widget::onTouchBegan(Touch* touch, Event*)
{
    bool hit = false;
    if (canTakeTouches()) {
        _touchBeganPosition = touch->getLocation();
        hit = hitTest(_touchBeganPosition);
    }
    // Called for a miss as well, which clears a mark left by an earlier press.
    setPressed(hit);
    if (!hit) {
        return false;
    }
    setHighlighted(true);
    if (_propagateTouchEvents) {
        propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    }
    pressDownEvent();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*)
{
    // The press may have been cancelled while the finger is still down; what remains of that touch
    // is then ignored.
    if (!_hit) {
        return;
    }
    _touchMovePosition = touch->getLocation();
    // The highlight follows the finger: it goes out when the touch leaves the widget and comes
    // back when it returns.
    setHighlighted(hitTest(_touchMovePosition));
    if (_propagateTouchEvents) {
        propagateTouchEvent(TouchEventType::MOVED, this, touch);
    }
    pressMoveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event*)
{
    if (!_hit) {
        return;
    }
    // Ended before any callback runs: one that disables the widget would otherwise bring a
    // CANCELED on top of the ENDED.
    setPressed(false);
    _touchEndPosition = touch->getLocation();
    if (_propagateTouchEvents) {
        propagateTouchEvent(TouchEventType::ENDED, this, touch);
    }
    // Read before the next line clears it. The last move decides, as the end position is not
    // tested: a touch still on the widget gives ENDED and a click, one that slid off gives
    // CANCELED.
    const bool highlighted = _highlighted;
    setHighlighted(false);
    if (highlighted) {
        releaseUpEvent();
    } else {
        cancelUpEvent();
    }
}

void Widget::onTouchCancelled(Touch*, Event*)
{
    cancelPress();
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    // Only a direct parent that is a widget is told; a plain node in between ends the chain.
    if (auto* parent = dynamic_cast<Widget*>(_parent)) {
        parent->interceptTouchEvent(event, sender, touch);
    }
}

// The base step merely passes the event further up, with the original sender unchanged.
void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    if (auto* parent = dynamic_cast<Widget*>(_parent)) {
        parent->interceptTouchEvent(event, sender, touch);
    }
}

void Widget::pressDownEvent()
{
    Hold hold(this);
    if (_touchEventCallback) {
        _touchEventCallback(this, TouchEventType::BEGAN);
    }
}

void Widget::pressMoveEvent()
{
    Hold hold(this);
    if (_touchEventCallback) {
        _touchEventCallback(this, TouchEventType::MOVED);
    }
}

void Widget::releaseUpEvent()
{
    // The focus and touch callbacks may drop the last outside reference, and _clickEventListener
    // is still read after them.
    Hold hold(this);
    // Focus is requested before the touch and click callbacks, so they run after the change has
    // been made or refused.
    if (_focusEnabled && gFocusedWidget != this) {
        dispatchFocusEvent(gFocusedWidget, this);
    }
    // Copies: a callback may replace itself.
    if (auto callback = _touchEventCallback) {
        callback(this, TouchEventType::ENDED);
    }
    if (auto callback = _clickEventListener) {
        callback(this);
    }
}

void Widget::cancelUpEvent()
{
    Hold hold(this);
    if (auto callback = _touchEventCallback) {
        callback(this, TouchEventType::CANCELED);
    }
}

void Widget::addQFSEventListener(const ccWidgetEventCallback& callback)
{
    _qfsEventCallback = callback;
}

// Focus

void Widget::setFocused(bool focused)
{
    // Sets the state directly, without focus callbacks or an EventFocus; requestFocus goes through
    // both.
    _focused = focused;
    if (focused) {
        gFocusedWidget = this;
    }
}

// As the default focus callback this runs for the gaining widget and again for the losing one; the
// second run sets the same values.
void Widget::onFocusChange(Widget* losing, Widget* gaining)
{
    if (losing) {
        losing->_focused = false;
    }
    if (gaining) {
        gaining->_focused = true;
        gFocusedWidget = gaining;
    }
}

void Widget::requestFocus()
{
    if (this == gFocusedWidget) {
        return;
    }
    dispatchFocusEvent(gFocusedWidget, this);
}

void Widget::dispatchFocusEvent(Widget* losing, Widget* gaining)
{
    // A caller may name a widget that has lost the focus since; the actual holder then takes its
    // place. A null losing widget stays null.
    if (losing && !losing->isFocused()) {
        losing = gFocusedWidget;
    }
    // Also covers the case where both are null.
    if (losing == gaining) {
        return;
    }
    // A widget whose init never ran has no focus callback: the change is refused as a whole rather
    // than half made.
    if (!canTakePartInFocusChange(losing, gaining)) {
        log("Widget: a widget that was never initialised takes no part in a focus change");
        return;
    }
    if (gaining) {
        gaining->_focusChangedCallback(losing, gaining);
    }
    if (losing) {
        losing->_focusChangedCallback(losing, gaining);
    }
    // Sent after the callbacks. When the allocation fails, the change stands and just the event is
    // missing.
    auto* event = new (std::nothrow) EventFocus(losing, gaining);
    if (!event) {
        return;
    }
    Director::getInstance()->getEventDispatcher()->dispatchEvent(event);
    event->release();
}

Widget* Widget::getCurrentFocusedWidget()
{
    return gFocusedWidget;
}

// Layout

void Widget::setContentSize(const Size& contentSize)
{
    // An equal size returns here, so the children are not laid out again for nothing.
    if (contentSize.equals(_contentSize)) {
        return;
    }
    ProtectedNode::setContentSize(contentSize);
    // Records the size asked for, even if the widget then takes its renderer's size: asked for 100
    // by 50 with a renderer of 80 by 30, the content size is 80 by 30 and _customSize stays 100 by
    // 50.
    _customSize = contentSize;
    if (!_unifySize && _ignoreSize) {
        ProtectedNode::setContentSize(getVirtualRendererSize());
    }
    // A width of 50 in a parent of 200 gives 0.25. Outside a running scene the percent is left
    // alone, so one set beforehand survives until onEnter lays the widget out.
    if (_running && _parent) {
        const Size& parentSize = _parent->getContentSize();
        _sizePercent = Vec2(fractionOf(_customSize.width, parentSize.width),
                            fractionOf(_customSize.height, parentSize.height));
    }
    onContentSizeChanged();
}

void Widget::onContentSizeChanged()
{
    // By index: a child's layout may run script that changes the list.
    for (size_t index = 0; index < _children.size(); ++index) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(index))) {
            widget->updateSizeAndPosition();
        }
    }
}

void Widget::ignoreContentAdaptWithSize(bool ignore)
{
    // While _unifySize is set the argument is not stored; the custom size is just applied again.
    if (_unifySize) {
        setContentSize(_customSize);
        return;
    }
    if (_ignoreSize == ignore) {
        return;
    }
    // Set before the call below, since setContentSize reads it.
    _ignoreSize = ignore;
    setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
}

void Widget::setSizePercent(const Vec2& percent)
{
    _sizePercent = percent;
    Size candidate = _customSize;
    // In a parent of 200 by 100, a percent of (0.5, 0.25) gives 100 by 25. Before the widget runs
    // there is no size to take a share of, so the custom size is kept.
    if (_running && _parent) {
        const Size& parentSize = _parent->getContentSize();
        candidate = Size(parentSize.width * percent.x, parentSize.height * percent.y);
    }
    setContentSize(_ignoreSize ? getVirtualRendererSize() : candidate);
    // Assigned again because setContentSize stores whatever it was given, which is the renderer's
    // size while the custom size is ignored.
    _customSize = candidate;
}

void Widget::setPosition(const Vec2& position)
{
    if (_running) {
        // The percent is kept only against a parent that is a widget: (50, 20) in 200 by 100
        // becomes (0.25, 0.2).
        if (auto* parent = dynamic_cast<Widget*>(_parent)) {
            const Size& parentSize = parent->getContentSize();
            if (parentSize.width <= 0.0f || parentSize.height <= 0.0f) {
                _positionPercent = Vec2::ZERO;
            } else {
                _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
            }
        }
    }
    ProtectedNode::setPosition(position);
}

void Widget::setPositionPercent(const Vec2& percent)
{
    _positionPercent = percent;
    if (_running) {
        if (auto* parent = dynamic_cast<Widget*>(_parent)) {
            const Size& parentSize = parent->getContentSize();
            // setPosition works the percent out again from this product: 0.25 of 200 is 50, which
            // gives 0.25 back.
            setPosition(Vec2(parentSize.width * percent.x, parentSize.height * percent.y));
        }
    }
}

void Widget::updateSizeAndPosition()
{
    if (!_parent) {
        log("Widget: updateSizeAndPosition needs a parent; the layout is left as it is");
        return;
    }
    updateSizeAndPosition(_parent->getContentSize());
}

void Widget::updateSizeAndPosition(const Size& parentSize)
{
    // The size type says which value is the source: ABSOLUTE keeps the custom size and derives the
    // percent, PERCENT keeps the percent and derives the size.
    switch (_sizeType) {
    case SizeType::ABSOLUTE:
        setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
        _sizePercent = Vec2(fractionOf(_customSize.width, parentSize.width),
                            fractionOf(_customSize.height, parentSize.height));
        break;
    case SizeType::PERCENT: {
        const Size candidate(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
        setContentSize(_ignoreSize ? getVirtualRendererSize() : candidate);
        // As in setSizePercent, this undoes the renderer size that setContentSize may have stored.
        _customSize = candidate;
        break;
    }
    default:
        break;
    }
    Vec2 position = getPosition();
    switch (_positionType) {
    // The position stays and its percent is derived here, because setPosition does that only in a
    // running scene below a widget, and this also runs before that, from onEnter.
    case PositionType::ABSOLUTE:
        if (parentSize.width <= 0.0f || parentSize.height <= 0.0f) {
            _positionPercent = Vec2::ZERO;
        } else {
            _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
        }
        break;
    case PositionType::PERCENT:
        position = Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
        break;
    default:
        break;
    }
    setPosition(position);
}

float Widget::getLeftBoundary() const
{
    // The position marks the anchor point: with x 100, anchor 0.5 and width 40 the left edge is 80
    // and the right one 120. The widget's own scale is not counted.
    return getPosition().x - getAnchorPoint().x * _contentSize.width;
}

float Widget::getBottomBoundary() const
{
    return getPosition().y - getAnchorPoint().y * _contentSize.height;
}

float Widget::getRightBoundary() const
{
    return getLeftBoundary() + _contentSize.width;
}

float Widget::getTopBoundary() const
{
    return getBottomBoundary() + _contentSize.height;
}

Vec2 Widget::getWorldPosition() const
{
    // Converts the anchor point from the widget's own space, as getPosition is relative to the
    // parent.
    return convertToWorldSpace(Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height));
}

// Flips and scale

void Widget::setScaleX(float scaleX)
{
    // A flip is stored as a negative base scale: setting 2 on a flipped widget stores -2, and
    // getScaleX turns it back into 2.
    ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Widget::getScaleX() const
{
    const float scale = ProtectedNode::getScaleX();
    return _flippedX ? -scale : scale;
}

void Widget::setScaleY(float scaleY)
{
    ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Widget::getScaleY() const
{
    const float scale = ProtectedNode::getScaleY();
    return _flippedY ? -scale : scale;
}

void Widget::setScale(float scale)
{
    setScaleX(scale);
    setScaleY(scale);
    // Depth has no flip, so it goes straight to the base. The overload with two factors leaves it
    // alone.
    ProtectedNode::setScaleZ(scale);
}

void Widget::setScale(float scaleX, float scaleY)
{
    setScaleX(scaleX);
    setScaleY(scaleY);
}

float Widget::getScale() const
{
    return getScaleX();
}

void Widget::setFlippedX(bool flippedX)
{
    // Has to be read before the flag changes, since getScaleX depends on it. A stored 2 reads as 2
    // and is written back as -2 once the flag is set.
    const float real = getScaleX();
    _flippedX = flippedX;
    setScaleX(real);
}

void Widget::setFlippedY(bool flippedY)
{
    const float real = getScaleY();
    _flippedY = flippedY;
    setScaleY(real);
}

// Cloning

Widget* Widget::makeCloneInstance()
{
    // A subclass returns its own type here, as WebView does; otherwise its copies would be plain
    // widgets.
    return Widget::create();
}

Widget* Widget::clone()
{
    // The callbacks copied here and by the subclass, and those of the widget children's copies,
    // become the copies' own.
    CallbackCopy copying;
    Widget* widget = copying.into(makeCloneInstance());
    if (!widget) {
        return nullptr;
    }
    // Before the children, so that they are added to a parent that already has its size.
    widget->copyProperties(this);
    widget->cloneWidgetChildren(this);
    return widget;
}

void Widget::cloneWidgetChildren(Widget* model)
{
    for (Node* child : model->getChildren()) {
        // Plain nodes are not copied, and a child whose clone fails is left out without failing
        // the whole.
        auto* widgetChild = dynamic_cast<Widget*>(child);
        if (Widget* copy = widgetChild ? widgetChild->clone() : nullptr) {
            addChild(copy);
        }
    }
}

void Widget::copyProperties(Widget* model)
{
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    // Has to follow setEnabled, which sets the brightness to match the enabled state.
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    setActionTag(model->getActionTag());
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->_contentSize);
    // Has to follow setContentSize, which overwrites the custom size with the model's actual one.
    _customSize = model->_customSize;
    _sizeType = model->getSizeType();
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    // The scales copied above are read without the mirroring; each flip keeps that value and
    // changes just the stored sign.
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    setCascadeColorEnabled(model->isCascadeColorEnabled());
    setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
    // A callback marked as bound to the model itself is not handed over, as the copy would then
    // call into the model.
    if (!model->_touchCallbackBoundToThis) {
        addTouchEventListener(model->_touchEventCallback);
    }
    _clickEventListener = model->_clickEventListener;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;
    // Runs last, so a subclass finds the base properties already in place.
    copySubclassProperties(model);
}

} // namespace ui
} // namespace qf
