#pragma once

#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "scene/Node.h"

#include "renderer/CustomCommand.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace editor {

// A 2D camera over chosen subtrees (its targets): their commands are drawn with the projection
// multiplied by the camera's affine transform, and nodes drawn under them are culled through that
// same product (qf::Renderer::getVisibleProjection), in whatever target they are drawn into. At most
// one camera is active (the last one enabled); it lends its visit depth to qf::Node::visit.
// Targets are not retained: their owner removes them before destroying them. A camera destroyed
// while active stops being the active camera; one destroyed while it still has targets leaves their
// visit callbacks doing nothing. Main thread only.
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

    // Functions of the commands queued around each target's subtree.
    void beforeDraw();
    void afterDraw();

    // Raised by qf::Node::visit while a target's subtree is visited (only for the active camera).
    int32_t getVisitDepth() const { return _visitDepth; }

private:
    // What a target's visit callbacks share with the camera: the camera (null once it is destroyed),
    // the two commands queued around the target's subtree, and whether the before-visit callback
    // pushed the camera's view for the after-visit one to pop (even when the camera went between).
    // Shared, so that whichever of the camera and the target goes first, the other never reaches freed
    // memory.
    struct TargetLink {
        CameraNode* camera;
        qf::CustomCommand beforeCommand;
        qf::CustomCommand afterCommand;
        bool viewPushed;
    };
    struct TargetRecord {
        qf::Node* target;
        std::shared_ptr<TargetLink> link;
    };

    int32_t _visitDepth = 0;
    qf::Mat4 _cameraMatrix;
    qf::Mat4 _inverseMatrix;
    qf::Rect _visibleRect;
    std::vector<TargetRecord> _targetRecords;
    std::vector<qf::Node*> _targets;
};

} // namespace editor
