#pragma once

#include "core/base/ScriptEngineManager.h"
#include "core/base/Vector.h"
#include "scene/Node.h"

#include <functional>

namespace qf {

// A node with a second list of children, the protected children (retained), that the ordinary child
// operations do not see: widgets keep their own parts there, so removing all children leaves them in
// place. Protected children are entered, exited, cleaned up, drawn and cascaded with the ordinary ones,
// and always receive the node's displayed colour and opacity.
class ProtectedNode : public Node {
public:
    // Autoreleased; null when allocation fails.
    static ProtectedNode* create();

    ProtectedNode() = default;
    ~ProtectedNode() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void cleanup() override;
    // Draws ordinary then protected children below z 0, the node, then the remaining protected and
    // ordinary children. Runs no visit callbacks.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;

    // The forms without z or tag keep the child's own. A null child, one that already has a parent, or
    // this node or an ancestor is refused with a log line. A running node enters the child at once.
    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChild(Node* child, int localZOrder);
    virtual void addProtectedChild(Node* child, int localZOrder, int tag);
    // The first protected child with the tag; not retained for the caller.
    virtual Node* getProtectedChildByTag(int tag);
    // Leaving a running node exits the child; the child is released and may be destroyed here.
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
    virtual void removeAllProtectedChildren();
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    // Changes the child's z order; the protected order changes at the next sort.
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    virtual void sortAllProtectedChildren();

    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

    // Every child and protected child shows its own colour (opacity) again, as under white (255).
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

private:
    // Offers the event to the script (JavaScript nodes) unless it handles it: the plain node's own call,
    // then the same call on every protected child.
    void runLifeCycle(NodeScriptEvent event, const std::function<void()>& ownCall, void (Node::*childCall)());
    // Exits (when running) and cleans up (when asked) a protected child that is leaving.
    void detachProtectedChild(Node* child, bool cleanup);

    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
};

} // namespace qf
