#pragma once

#include "core/base/Ref.h"
#include "core/base/RefPtr.h"
#include "core/base/TieReason.h"
#include "core/base/Timer.h"
#include "core/base/Vector.h"
#include "core/math/AffineTransform.h"
#include "core/math/Colors.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qf {

class Action;
class ActionManager;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;
class Scheduler;
class Touch;

// The element of the scene graph: a reference-counted node with a local transform (position, anchor
// point, rotation, skew, scale), ordered children that it retains and a parent that it does not, a
// colour and opacity that may cascade to its children, and a life cycle in a running scene. Angles are
// degrees, lengths points. Main thread only.
//
// Setters return early when the value is unchanged and otherwise mark what the next visit must
// recompute. Overrides of the life-cycle operations, visit and the cascade updates must call the
// node's own version.
class Node : public Ref {
public:
    // Bits of the flags a visit passes from parent to child.
    static constexpr uint32_t FLAGS_TRANSFORM_DIRTY = 1;
    static constexpr uint32_t FLAGS_CONTENT_SIZE_DIRTY = 2;
    static constexpr uint32_t FLAGS_CULLING_DIRTY = 16;
    static constexpr int INVALID_TAG = -1;

    // Autoreleased; null when allocation fails.
    static Node* create();

    // Takes the scheduler, action manager and event dispatcher of the director (retained).
    Node();
    // Binds the node to the given dispatcher alone (retained; null leaves it without one), with no
    // director, scheduler or action manager, for code that runs without a director. Such a node must
    // not be asked to schedule or run actions, and its visit does not touch the director's matrices.
    explicit Node(EventDispatcher* eventDispatcher);
    ~Node() override;

    // "<Node | Tag = %d" with the tag (no closing bracket).
    virtual std::string getDescription() const;

    // Siblings are visited in ascending local z order, equal orders in child order. A change re-sorts
    // the scene-graph listeners at the next dispatch.
    virtual void setLocalZOrder(int localZOrder);
    // Stores the order only; the parent re-sorts nothing.
    virtual void _setLocalZOrder(int localZOrder);
    virtual int getLocalZOrder() const;
    // Read by the renderer to order commands; a change re-sorts the scene-graph listeners.
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const;

    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const;
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const;
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const;
    // Sets X, Y and Z.
    virtual void setScale(float scale);
    // The X scale.
    virtual float getScale() const;
    virtual void setScale(float scaleX, float scaleY);

    // Every position setter ends the use of a normalized position.
    virtual void setPosition(const Vec2& position);
    // A position as a fraction of the parent's content size, applied at the next visit.
    virtual void setNormalizedPosition(const Vec2& position);
    virtual const Vec2& getPosition() const;
    virtual const Vec2& getNormalizedPosition() const;
    virtual void setPosition(float x, float y);
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const;
    virtual void setPositionY(float y);
    virtual float getPositionY() const;
    virtual void setPositionZ(float z);
    virtual float getPositionZ() const;

    virtual void setSkewX(float skewX);
    virtual float getSkewX() const;
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const;

    // Normalised: (0, 0) bottom left, (1, 1) top right of the content.
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const;
    // Content size times anchor point, per axis.
    virtual const Vec2& getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const;
    // An invisible node draws nothing of its subtree.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const;

    // Clockwise on screen; sets both rotation skews.
    virtual void setRotation(float rotation);
    // The rotation skew X.
    virtual float getRotation() const;
    // Turns the node's Y axis clockwise.
    virtual void setRotationSkewX(float rotationX);
    virtual float getRotationSkewX() const;
    // Turns the node's X axis clockwise.
    virtual void setRotationSkewY(float rotationY);
    virtual float getRotationSkewY() const;

    // When set, the node's origin (not its anchor point) sits at its position.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const;

    // The one- and two-argument forms keep the child's tag and name. A node that already has a
    // parent, or that would become its own ancestor, is refused with a log line. A running parent
    // enters the child at once.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    // The first child with the tag or name, in child order; not retained for the caller.
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Calls callback on the descendants whose path of names matches the pattern, until it returns
    // true: "/" separates levels, each level is a regular expression (RE2 syntax, matched in linear
    // time: no back-references or look-around) matched against whole names; a leading "//" searches
    // the whole subtree, a trailing "/.." one level further down below any child with an alphanumeric
    // name. A pattern that is not a valid expression is logged and matches nothing.
    virtual void enumerateChildren(const std::string& name, std::function<bool(Node*)> callback) const;
    virtual Vector<Node*>& getChildren();
    virtual const Vector<Node*>& getChildren() const;
    virtual size_t getChildrenCount() const;
    // Stores the parent (not retained) and marks the transform.
    virtual void setParent(Node* parent);
    virtual Node* getParent();
    virtual const Node* getParent() const;
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    // Leaving a running parent exits the child; cleanup also stops its actions, timers and listeners.
    // The child is released and may be destroyed here.
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Changes the child's z order; its place among the children changes at the next sort.
    virtual void reorderChild(Node* child, int localZOrder);
    // Orders the children by local z order, stably, when an add or reorder made it necessary.
    virtual void sortAllChildren();

    virtual int getTag() const;
    virtual void setTag(int tag);
    virtual const std::string& getName() const;
    virtual void setName(const std::string& name);
    // Never owned by the node.
    virtual void* getUserData();
    virtual const void* getUserData() const;
    virtual void setUserData(void* userData);
    // Retained by the node.
    virtual Ref* getUserObject();
    virtual const Ref* getUserObject() const;
    virtual void setUserObject(Ref* userObject);
    // Takes the shared program state of the program.
    virtual void setGLProgram(GLProgram* program);
    // Retained; null removes the state.
    virtual void setGLProgramState(GLProgramState* glProgramState);

    // True between the end of onEnter and the start of onExit.
    virtual bool isRunning() const;
    // Life cycle. Each is first offered to the script of a script-created node, which may handle it
    // instead (then the node does none of its own work).
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Stops the node's actions, timers and listeners, then cleans the children up; the node stays in
    // its parent.
    virtual void cleanup();

    // Queues the node's render commands; the plain node draws nothing.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    // With the director's renderer, the node's model-view transform and flags 1.
    virtual void draw();
    // Visits a visible node's subtree in drawing order: children below z 0, the node, the others.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    // With the director's renderer, the top of its model-view stack and flags 1.
    virtual void visit();

    // The scene at the root of the node's tree; null for a detached node and for a scene itself.
    virtual Scene* getScene() const;
    // The content rectangle in the parent's space (the box around its four transformed corners).
    virtual Rect getBoundingBox() const;

    // The setters of the three services drop this node's work from the old service first.
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const;
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager();
    virtual const ActionManager* getActionManager() const;
    // Paused when the node is not running; returns the action.
    virtual Action* runAction(Action* action);
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler();
    virtual const Scheduler* getScheduler() const;

    // Resume and pause the node's timers and update (those script scheduled on it too), actions and
    // own event listeners (not those of its descendants).
    virtual void resume();
    virtual void pause();
    // The per-frame update that scheduleUpdate registers; the plain node updates its components.
    virtual void update(float dt);
    // Calls updateTransform on every child; batching nodes refresh their vertices here.
    virtual void updateTransform();

    // The local transform (node to parent), rebuilt from the geometry when it changed.
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    // Up to the ancestor (not included); null, or a node that is no ancestor, goes to the root.
    virtual Mat4 getNodeToParentTransform(Node* ancestor) const;
    virtual AffineTransform getNodeToParentAffineTransform(Node* ancestor) const;
    // Replaces the local transform until the next geometry change (the inverse is not refreshed).
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;

    // Components, keyed by name: attached ones are told when the node enters and exits and are updated
    // by the node's update. Adding schedules the update (paused while the node is not running) and
    // returns false for a name already present; removeAllComponents unschedules it.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual bool removeComponent(Component* component);
    virtual void removeAllComponents();
    Component* getComponent(const std::string& name) const;

    // Real values are the node's own; displayed ones are after cascading from the parent.
    virtual uint8_t getOpacity() const;
    virtual uint8_t getDisplayedOpacity() const;
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const;
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled);
    virtual const Color3B& getColor() const;
    virtual const Color3B& getDisplayedColor() const;
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const;
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled);
    // The plain node keeps nothing and answers false.
    virtual void setOpacityModifyRGB(bool value);
    virtual bool isOpacityModifyRGB() const;

    // 0: not a camera target. applyChildren sets the same mask on the whole subtree.
    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    virtual bool init();
    // A node script made with `new` that is not ready before an initialisation carries a notice: a
    // static text naming its class and what to call. The node's first draw (or draw call) logs it,
    // once; the script bindings drop it when an initialisation succeeds. Null: nothing to tell.
    void setUninitialisedNotice(const char* notice) { _uninitialisedNotice = notice; }
    const char* getUninitialisedNotice() const { return _uninitialisedNotice; }

    // Inserts child directly before relativeChild, with its z order; logs and does nothing when child
    // already has a parent or relativeChild is not a child of this node.
    void insertChildBefore(Node* child, Node* relativeChild);
    // The stamp of the process-wide arrival counter; no ordering reads it.
    uint32_t getOrderOfArrival() const { return static_cast<uint32_t>(_localZOrderAndArrival); }
    // Stamps the next value of the process-wide arrival counter (nodes that keep children of their own
    // stamp them too).
    void stampOrderOfArrival();

    GLProgram* getGLProgram() const;
    GLProgramState* getGLProgramState() const { return _glProgramState; }

    // Point conversions between this node's space and the world (the root's space). The AR forms
    // measure node points from the anchor point.
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(Touch* touch) const;

    // Parent's model-view × local transform, as of the last visit.
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }
    unsigned short getCameraMask() const { return _cameraMask; }
    // The next visit passes FLAGS_CULLING_DIRTY to the node's draw and its children, once.
    void markCullingDirty() { _cullingDirty = true; }

    // Run at the start and the end of the node's visit; an empty function clears the callback.
    void setBeforeVisitCallback(const std::function<void(Renderer*)>& callback);
    void setAfterVisitCallback(const std::function<void(Renderer*)>& callback);
    const std::function<void(Renderer*)>& getBeforeVisitCallback();
    const std::function<void(Renderer*)>& getAfterVisitCallback();

    // Actions of this node in its action manager.
    void stopAction(Action* action);
    void stopAllActions();
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    // 0 does nothing.
    void stopActionsByFlags(unsigned int flags);
    Action* getActionByTag(int tag) const;
    std::ptrdiff_t getNumberOfRunningActions() const;

    // update(dt) every frame, paused while the node is not running; lower priorities run first.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    // A member-function timer of this node, repeating without end, paused while not running.
    void schedule(SEL_SCHEDULE selector, float interval);

    // The active camera node's visit-depth counter, or null when no camera is enabled. The camera
    // (which lives above the scene graph) installs it; a visit raises it inside the subtree of a node
    // whose camera mask is not 0, where the renderer's visibility test and culling read it.
    static void setActiveCameraVisitDepth(int32_t* counter);
    static int32_t* getActiveCameraVisitDepth();

    // Told each time a shown node is hidden (setVisible(false)), for what must end at once under a
    // hidden node, such as a widget's press. One listener (the widgets install it); null for none.
    using HiddenListener = void (*)(Node* node);
    static void setHiddenListener(HiddenListener listener);

protected:
    // Returns the flags to pass on: refreshes a normalized position and, when the parent's or this
    // node's transform changed, the model-view transform.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    // False (logged) for a null child, one that already has a parent, or this node or an ancestor.
    bool acceptsNewChild(const Node* child) const;
    // Tells the script engine (when one is installed) to tie or untie target's script object to this
    // node's for reason, so that it lives as long as this node's while this node keeps it so.
    void linkToScript(Ref* target, TieReason reason);
    void unlinkFromScript(Ref* target, TieReason reason);
    // Logs the uninitialised notice, if any, and drops it: each node tells once.
    void reportUninitialised();
    // The first and the last step of every visit of a visible node, whatever a class visits between:
    // the before- and after-visit callbacks (through which a camera works on its targets) and the
    // active camera's visit depth. Inline: they run for every node of every frame.
    void beginVisit(Renderer* renderer)
    {
        if (_onBeforeVisitCallback && *_onBeforeVisitCallback) {
            (*_onBeforeVisitCallback)(renderer);
        }
        if (int32_t* cameraDepth = s_activeCameraVisitDepth; cameraDepth && (*cameraDepth > 0 || _cameraMask != 0)) {
            ++*cameraDepth;
        }
    }
    void endVisit(Renderer* renderer)
    {
        if (int32_t* cameraDepth = s_activeCameraVisitDepth; cameraDepth && *cameraDepth >= 1) {
            --*cameraDepth;
        }
        if (_onAfterVisitCallback && *_onAfterVisitCallback) {
            (*_onAfterVisitCallback)(renderer);
        }
    }
    // Marks the local transform, its inverse and "updated since the last visit".
    void markTransformDirty() { _transformDirty = _inverseDirty = _transformUpdated = true; }

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Called whenever the displayed colour or opacity changed; drawing nodes refresh their vertices.
    virtual void updateColor();

    std::unique_ptr<std::function<void(Renderer*)>> _onBeforeVisitCallback;
    std::unique_ptr<std::function<void(Renderer*)>> _onAfterVisitCallback;
    // Order of arrival in the low word, a copy of the local z order in the high word.
    uint64_t _localZOrderAndArrival = 0;
    Vector<Node*> _children;
    Node* _parent = nullptr;
    Director* _director = nullptr;
    std::string _name;
    uint32_t _hashOfName = 0;
    void* _userData = nullptr;
    const char* _uninitialisedNotice = nullptr;
    RefPtr<Ref> _userObject;
    RefPtr<GLProgramState> _glProgramState;
    RefPtr<Scheduler> _scheduler;
    RefPtr<ActionManager> _actionManager;
    RefPtr<EventDispatcher> _eventDispatcher;
    std::unique_ptr<ComponentContainer> _componentContainer;
    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    float _rotationZ_X = 0.0f;
    float _rotationZ_Y = 0.0f;
    Quaternion _rotationQuat;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;
    Vec2 _position;
    float _positionZ = 0.0f;
    Vec2 _normalizedPosition;
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    Vec2 _anchorPointInPoints;
    Vec2 _anchorPoint;
    Size _contentSize;
    Mat4 _modelViewTransform;
    mutable Mat4 _transform;
    mutable Mat4 _inverse;
    float _globalZOrder = 0.0f;
    int _localZOrder = 0;
    int _tag = INVALID_TAG;
    Color3B _displayedColor = Color3B::WHITE;
    uint8_t _displayedOpacity = 255;
    Color3B _realColor = Color3B::WHITE;
    uint8_t _realOpacity = 255;
    unsigned short _cameraMask = 0;
    int8_t _scriptType = 0;
    bool _usingNormalizedPosition = false;
    bool _normalizedPositionDirty = false;
    bool _running = false;
    bool _visible = true;
    bool _ignoreAnchorPointForPosition = false;
    bool _reorderChildDirty = false;
    bool _isTransitionFinished = false;
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    bool _contentSizeDirty = true;
    mutable bool _transformDirty = true;
    mutable bool _inverseDirty = true;
    // The node-to-parent transform only scales and moves (no turn, skew or matrix set from outside).
    mutable bool _transformScalesAndMoves = false;
    bool _transformUpdated = true;
    bool _cullingDirty = true;

private:
    static int32_t* s_activeCameraVisitDepth;
    static HiddenListener s_hiddenListener;

    void attachChild(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void appendChild(Node* child, int localZOrder);
    // Exits (when running) and cleans up (when asked) a child that is leaving; the child stays in the
    // children vector.
    void detachChild(Node* child, bool cleanup);
    void removeChildAtIndex(Node* child, size_t index, bool cleanup);
    // Enters a child added to a running node and cascades colour and opacity into it.
    void enterNewChild(Node* child);
    // True when the script handled the life-cycle event and the native work must be skipped.
    bool sendNodeEventToScript(int32_t code);
    void updateRotationQuat();
    // The transform from position, anchor, scale and Z only, when nothing turns or skews the node;
    // else rebuildTurnedTransform.
    void rebuildTransform() const;
    void rebuildTurnedTransform() const;
    // Parent's model-view × local transform.
    void computeModelView(const Mat4& parentTransform);
};

} // namespace qf
