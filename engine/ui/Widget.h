#pragma once

#include "scene/ProtectedNode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qf {

class Event;
class EventListenerTouchOneByOne;
class Touch;

namespace ui {

// The base of every touchable user-interface node: an optional one-by-one touch listener with hit
// testing, a pressed (highlighted) state and touch and click callbacks that can be passed up to the
// ancestor widgets; enabled and bright states with visual hooks; one focused widget for the process;
// size and position held absolute or as fractions of the parent's size; flips through the sign of the
// scale; cloning with the widget children. A press whose widget (or an ancestor) is disabled or hidden
// before the finger lifts ends then as cancelled (CANCELED, no click), and the rest of its touch is
// ignored, however soon the widget takes touches again; one whose widget leaves the scene or turns
// its touches off is cancelled by the dispatcher. Made by create (autoreleased). Main thread only; callbacks
// run synchronously inside the touch dispatch and may drop the widget's other references (the widget
// holds one of its own for the duration).
class Widget : public ProtectedNode {
public:
    enum class TouchEventType : int32_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
    enum class BrightStyle : int32_t { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };
    enum class SizeType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    enum class PositionType : int32_t { ABSOLUTE = 0, PERCENT = 1 };

    using ccWidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Ref*)>;
    using ccWidgetEventCallback = std::function<void(Ref*, int)>;
    using FocusChangedCallback = std::function<void(Widget*, Widget*)>;

    // Autoreleased and initialised; null when allocation or init fails.
    static Widget* create();

    Widget() = default;
    ~Widget() override;

    std::string getDescription() const override { return "Widget"; }
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override;
    void setScale(float scaleX, float scaleY) override;
    using Node::setPosition;
    void setPosition(const Vec2& position) override;
    void setContentSize(const Size& contentSize) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

    virtual void setEnabled(bool enabled);
    virtual void setTouchEnabled(bool enabled);
    virtual void addQFSEventListener(const ccWidgetEventCallback& callback);
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }
    virtual void setSizePercent(const Vec2& percent);
    virtual const Size& getLayoutSize() { return _contentSize; }
    // Whether the world point lies in the content rectangle (edges included).
    virtual bool hitTest(const Vec2& worldPoint);
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void ignoreContentAdaptWithSize(bool ignore);
    virtual Node* getVirtualRenderer() { return this; }
    virtual Size getVirtualRendererSize() const { return _contentSize; }
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

    void setBright(bool bright);
    bool isBright() const { return _bright; }
    void setBrightStyle(BrightStyle style);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }
    bool isEnabled() const { return _enabled; }
    bool isTouchEnabled() const { return _touchEnabled; }
    // Forwarded to the touch listener; without one the setter does nothing and the getter is false.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    // An empty function clears the callback.
    void addTouchEventListener(const ccWidgetTouchCallback& callback)
    {
        _touchEventCallback = callback;
        _touchCallbackBoundToThis = false;
    }
    void addClickEventListener(const ccWidgetClickCallback& callback) { _clickEventListener = callback; }
    void setSizeType(SizeType type) { _sizeType = type; }
    SizeType getSizeType() const { return _sizeType; }
    void setPositionType(PositionType type) { _positionType = type; }
    PositionType getPositionType() const { return _positionType; }
    const Size& getCustomSize() const { return _customSize; }
    const Vec2& getSizePercent() const { return _sizePercent; }
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent() const { return _positionPercent; }
    // Lays the widget out against its parent's content size; a widget without a parent keeps its
    // layout (logged).
    void updateSizeAndPosition();
    void updateSizeAndPosition(const Size& parentSize);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    void setUnifySizeEnabled(bool enabled) { _unifySize = enabled; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    float getLeftBoundary() const;
    float getRightBoundary() const;
    float getBottomBoundary() const;
    float getTopBoundary() const;
    // The anchor point in world coordinates.
    Vec2 getWorldPosition() const;
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    void setCallbackName(const std::string& name) { _callbackName = name; }
    const std::string& getCallbackName() const { return _callbackName; }
    void setCallbackType(const std::string& type) { _callbackType = type; }
    const std::string& getCallbackType() const { return _callbackType; }
    // A new widget of this one's class with its properties and widget children (autoreleased).
    Widget* clone();
    void copyProperties(Widget* model);
    void setFocused(bool focused);
    bool isFocused() const { return _focused; }
    void setFocusEnabled(bool enabled) { _focusEnabled = enabled; }
    bool isFocusEnabled() const { return _focusEnabled; }
    void requestFocus();
    // Refused with a log line when a widget taking part never ran init (canTakePartInFocusChange).
    void dispatchFocusEvent(Widget* losing, Widget* gaining);
    void onFocusChange(Widget* losing, Widget* gaining);
    // Whether init gave the widget its focus-changed callback (script can make widgets without it).
    bool hasFocusChangedCallback() const { return static_cast<bool>(_focusChangedCallback); }
    // Not retained; null when no widget has focus.
    static Widget* getCurrentFocusedWidget();

protected:
    virtual void onContentSizeChanged();
    virtual void setupRenderers() {}
    virtual void onStateNormal() {}
    virtual void onStatePressed() {}
    virtual void onStateDisabled() {}
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    virtual void layoutRenderers() {}
    virtual Widget* makeCloneInstance();
    virtual void copySubclassProperties(Widget*) {}
    virtual void cloneWidgetChildren(Widget* model);

    // A touch callback that acts on this widget itself (a subclass's own answer to touches): clones
    // do not take it, as it would act on this widget, not on the clone.
    void addOwnTouchEventListener(const ccWidgetTouchCallback& callback)
    {
        _touchEventCallback = callback;
        _touchCallbackBoundToThis = true;
    }
    void pressDownEvent();
    void pressMoveEvent();
    bool areAncestorsEnabled() const;
    bool areAncestorsVisible() const;
    // Visible and enabled, and so is every ancestor (widget ancestors for enabled).
    bool canTakeTouches() const;
    // Starts or ends the press under way (_hit), keeping the list of pressed widgets.
    void setPressed(bool pressed);
    // Ends the press under way as cancelled (CANCELED, no click); nothing without one.
    void cancelPress();
    // Cancels the presses of node, when it is a widget, and of the widgets under it: it was disabled
    // or hidden.
    static void cancelPressesUnder(Node* node);

    FocusChangedCallback _focusChangedCallback;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlighted = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int _actionTag = 0;
    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    // A press under way: set when a touch begins on the widget, cleared when it ends or is cancelled.
    bool _hit = false;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _focused = false;
    bool _focusEnabled = true;
    ccWidgetTouchCallback _touchEventCallback;
    bool _touchCallbackBoundToThis = false;
    ccWidgetClickCallback _clickEventListener;
    ccWidgetEventCallback _qfsEventCallback;
    std::string _callbackType;
    std::string _callbackName;
};

// Whether a focus change between losing and gaining (either may be null) reaches only widgets that
// can take part in it: each of them, and the focused widget, has its focus-changed callback.
bool canTakePartInFocusChange(Widget* losing, Widget* gaining);

// The nearest ancestor of node that is a widget, or null.
Widget* findAncestorWidget(Node* node);

} // namespace ui
} // namespace qf
