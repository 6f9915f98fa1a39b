#pragma once

#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "scene/Node.h"

#include "core/base/RefPtr.h"
#include "core/base/WeakLink.h"

#include <cstdint>
#include <vector>

namespace editor {

// A 2D camera over chosen subtrees (its targets): each target's subtree is drawn, as one group at
// the target's global order (children with global orders of their own sorted inside it), with the
// projection multiplied by the camera's affine transform as it was when the target was visited, and
// culled through that same product (qf::Renderer::getVisibleProjection), in whatever target it is
// drawn into. Every node kind works as a target: all visits run the visit callbacks. The camera's own
// node transform (setPosition and the like) moves nothing: only setTransform does. A transform that
// cannot be inverted (a scale of 0, a number that is not finite) draws the targets as nothing, with
// one log line, and leaves the rest of the frame as it is. At most one camera is active (the last one
// enabled); it lends its visit depth to qf::Node::visit.
// Targets are not retained: each is a weak link, so a target destroyed without removeTarget is
// simply gone from the camera and a later node at its address is a stranger. Each camera keeps its own
// record of a target: a node that several cameras hold is drawn through the one that added it last,
// and through the one before when that one lets go (removeTarget or destruction). A target inside
// another target of the same camera is drawn with that one, through the camera once. A camera destroyed
// while active stops being the active camera. What a visit queued is drawn as it was queued, whatever
// becomes of the camera or the target meanwhile. Main thread only.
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
    // False while the transform has no finite inverse: the targets are then drawn as nothing.
    bool isTransformInvertible() const { return _transformInvertible; }

    // Whether the node or one of its ancestors is a target of this camera; false for null.
    bool containsNode(qf::Node* node) const;
    // Replaces the target's before- and after-visit callbacks and draws it through this camera; adding
    // a target this camera has changes nothing.
    void addTarget(qf::Node* target);
    // Lets go of the target. A node no other camera holds loses its visit callbacks and camera mask,
    // whether it was a target or not; one another camera holds is drawn through that camera.
    void removeTarget(qf::Node* target);
    // The targets that still exist, in order of addition.
    std::vector<qf::Node*> getTargets() const;

    // Raised by qf::Node::visit while a target's subtree is visited (only for the active camera).
    int32_t getVisitDepth() const { return _visitDepth; }

private:
    struct TargetLink;
    struct TargetHook;
    struct TargetRecord {
        qf::WeakLink<qf::Node> target;
        qf::RefPtr<TargetHook> hook;
        qf::RefPtr<TargetLink> link;
    };

    static TargetHook* findHook(const qf::Node* target);
    // The matrix of the camera that draws the target, or null (qf::VisitCamera's question).
    static const qf::Mat4* drawingTransformOf(const qf::Node* target);
    static void attachHook(qf::Node* target, TargetHook* hook);
    void letGoOf(TargetRecord& record);
    void forgetGoneTargets();

    int32_t _visitDepth = 0;
    qf::Mat4 _cameraMatrix;
    qf::Mat4 _inverseMatrix;
    qf::Rect _visibleRect;
    bool _transformInvertible = true;
    std::vector<TargetRecord> _targetRecords;
};

} // namespace editor
