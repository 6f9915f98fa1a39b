#pragma once

#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "scene/Node.h"

#include "core/base/RefPtr.h"

#include <cstdint>
#include <vector>

namespace editor {

// A 2D camera over chosen subtrees (its targets): each target's subtree is drawn, as one group at
// the target's global order (children with global orders of their own sorted inside it), with the
// projection multiplied by the camera's affine transform as it was when the target was visited, and
// culled through that same product (qf::Renderer::getVisibleProjection), in whatever target it is
// drawn into. Every node kind works as a target: all visits run the visit callbacks. The camera's own
// node transform (setPosition and the like) moves nothing: only setTransform does. At most one camera
// is active (the last one enabled); it lends its visit depth to qf::Node::visit.
// Targets are not retained: their owner removes them before destroying them. A camera destroyed
// while active stops being the active camera; one destroyed while it still has targets leaves their
// visit callbacks doing nothing. What a visit queued is drawn as it was queued, whatever becomes of
// the camera or the target meanwhile. Main thread only.
class CameraNode : public qf::Node {
public:
    CameraNode();
    ~CameraNode() override;

    // Makes this the active camera, or leaves no camera active (whichever camera was active).
    void setEnable(bool enable);
    // The active camera, or null.
    static CameraNode* getInstance();

    // Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty) and recomputes the visible rectangle.
    void setTransform(float a, float b, float c, float d, float tx, float ty);
    const qf::Rect& getVisibleRect() const { return _visibleRect; }
    const qf::Mat4& getCameraMatrix() const { return _cameraMatrix; }

    // Whether the node or one of its ancestors is a target; false for null.
    bool containsNode(qf::Node* node) const;
    // Replaces the target's before- and after-visit callbacks; adding a target twice changes nothing.
    void addTarget(qf::Node* target);
    // Clears the node's visit callbacks and camera mask, whether it was a target or not.
    void removeTarget(qf::Node* target);
    const std::vector<qf::Node*>& getTargets() const { return _targets; }

    // Raised by qf::Node::visit while a target's subtree is visited (only for the active camera).
    int32_t getVisitDepth() const { return _visitDepth; }

private:
    struct TargetLink;
    static void multiplyProjection(const qf::Mat4& matrix);
    struct TargetRecord {
        qf::Node* target;
        qf::RefPtr<TargetLink> link;
    };

    int32_t _visitDepth = 0;
    qf::Mat4 _cameraMatrix;
    qf::Mat4 _inverseMatrix;
    qf::Rect _visibleRect;
    std::vector<TargetRecord> _targetRecords;
    std::vector<qf::Node*> _targets;
};

} // namespace editor
