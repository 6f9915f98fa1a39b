#pragma once

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qf {

class EventDispatcher;
class Renderer;
class Scene;

// The element of the scene graph: a reference-counted node with ordered children that it retains and
// a parent that it does not. Entering a running scene resumes the node's event listeners, leaving it
// pauses them, and cleanup or destruction removes them from the node's event dispatcher.
// Main thread only.
class Node : public Ref {
public:
    // Autoreleased; null when allocation or init fails.
    static Node* create();

    // Binds the node to the director's event dispatcher.
    Node();
    // Binds the node to the given dispatcher (retained; null leaves it without one), for code that
    // runs without a director.
    explicit Node(EventDispatcher* eventDispatcher);
    ~Node() override;

    virtual std::string getDescription() const;

    // Siblings are drawn in ascending local z order, equal orders in child order. A change re-sorts
    // the scene-graph listeners of the node and its descendants at the next dispatch.
    virtual void setLocalZOrder(int localZOrder);
    // Stores the order only; the parent re-sorts nothing.
    virtual void _setLocalZOrder(int localZOrder);
    virtual int getLocalZOrder() const;
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const;

    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const;
    // Content size times anchor point, per axis.
    virtual const Vec2& getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const;
    virtual void setVisible(bool visible);
    virtual bool isVisible() const;
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const;

    // The one- and two-argument forms keep the child's tag and name. A node that already has a
    // parent, or that would become its own ancestor, is refused with an error line.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    virtual Vector<Node*>& getChildren();
    virtual const Vector<Node*>& getChildren() const;
    virtual size_t getChildrenCount() const;
    virtual void setParent(Node* parent);
    virtual Node* getParent();
    virtual const Node* getParent() const;
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    // Leaving a running parent exits the child; cleanup also removes its listeners. The child is
    // released and may be destroyed here.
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

    // True between the end of onEnter and the start of onExit.
    virtual bool isRunning() const;
    // Life cycle; overrides must call the node's own version. Each is first offered to the script of
    // a script-created node, which may handle it instead.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Removes the node's listeners, then cleans the children up; the node stays in its parent.
    virtual void cleanup();

    // Queues the node's render commands; the plain node draws nothing.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    // Visits a visible node's subtree in drawing order: children below z 0, the node, the others.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);

    // The scene at the root of the node's tree; null for a detached node and for a scene itself.
    virtual Scene* getScene() const;

    // The node's listeners are removed from the old dispatcher; the new one is retained.
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const;

    // Resume and pause the node's own event listeners (not those of its descendants).
    virtual void resume();
    virtual void pause();

    virtual bool init();

protected:
    // Adds the child at the z order; the tag or the name is set as asked.
    void attachChild(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void removeChildAtIndex(Node* child, size_t index, bool cleanup);
    // Enters a child added to a running node.
    void enterNewChild(Node* child);
    // True when the script handled the life-cycle event and the native work must be skipped.
    bool sendNodeEventToScript(int32_t code);

    Vector<Node*> _children;
    Node* _parent = nullptr;
    std::string _name;
    uint32_t _hashOfName = 0;
    EventDispatcher* _eventDispatcher = nullptr;
    Vec2 _anchorPointInPoints;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _globalZOrder = 0.0f;
    int _localZOrder = 0;
    int _tag = -1;
    int8_t _scriptType = 0;
    bool _running = false;
    bool _visible = true;
    bool _ignoreAnchorPointForPosition = false;
    bool _reorderChildDirty = false;
    bool _isTransitionFinished = false;
};

} // namespace qf
