#include "editor/CameraNode.h"

#include "core/base/Director.h"
#include "core/math/AffineTransform.h"
#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"
#include "renderer/Renderer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace editor {

// What one target's visit callbacks share with the camera: the camera (null once it is destroyed
// or the target removed), the group and the two commands queued around the target's subtree, the
// camera's matrix as of the visit they were queued in (a visit that gets copies of them keeps its
// matrix with the copies), the after command of the open visit, and whether the before-visit callback opened
// the group and pushed the view for the after-visit one to close (even when the camera went
// between). Counted: the callbacks hold it, and the renderer holds it while its commands are queued,
// so the commands draw as visited whatever becomes of the camera and the target.
struct CameraNode::TargetLink : qf::Ref {
    TargetLink()
    {
        group.setOwner(this);
        beforeCommand.setOwner(this);
        afterCommand.setOwner(this);
        beforeCommand.func = [this] { CameraNode::multiplyProjection(queuedMatrix); };
        afterCommand.func = [this] { CameraNode::multiplyProjection(queuedMatrix.getInversed()); };
    }

    // At the start of the target's visit: everything its subtree queues until the end goes into
    // the group, between the two commands, and is culled through the camera.
    void open(qf::Node* target, qf::Renderer* renderer)
    {
        if (!camera || !renderer || isOpen(renderer)) {
            return;
        }
        // A visit of its own (the target stamped into a render texture, or visited again while its
        // commands are queued) gets copies of the group and the two commands, drawn through the
        // camera's matrix as of that visit.
        qf::GroupCommand& visitGroup = renderer->commandForVisit(group);
        const bool copies = visitGroup.isVisitCopy();
        qf::CustomCommand& before = copies ? renderer->copyForVisit(beforeCommand) : beforeCommand;
        qf::CustomCommand& after = copies ? renderer->copyForVisit(afterCommand) : afterCommand;
        const qf::Mat4* matrix = &queuedMatrix;
        if (copies) {
            matrix = renderer->getVisitStorage().copyValue(camera->getCameraMatrix());
            // Out of memory (logged): the visit is drawn without the camera.
            if (!matrix || !before.isVisitCopy() || !after.isVisitCopy()) {
                return;
            }
            before.func = [matrix] { CameraNode::multiplyProjection(*matrix); };
            after.func = [matrix] { CameraNode::multiplyProjection(matrix->getInversed()); };
        } else {
            queuedMatrix = camera->getCameraMatrix();
        }
        visitGroup.init(target->getGlobalZOrder());
        renderer->addCommand(&visitGroup);
        // First and last in the group whatever the global orders of what lies between.
        before.init(std::numeric_limits<float>::lowest());
        after.init(std::numeric_limits<float>::max());
        renderer->pushGroup(visitGroup.getRenderQueueID(), &after);
        renderer->addCommand(&before);
        qf::Renderer::pushVisibleProjection(qf::Renderer::getVisibleProjection() * *matrix);
        openAfter = &after;
        open_ = true;
        openedInFrame = renderer->getRenderedFrames();
    }

    void close(qf::Renderer* renderer)
    {
        if (!renderer || !isOpen(renderer)) {
            return;
        }
        open_ = false;
        renderer->addCommand(openAfter);
        renderer->popGroup();
        qf::Renderer::popVisibleProjection();
    }

    // The renderer closes every group and drops every pushed view with the frame: an open left
    // without its close (a visit cut short) is over then.
    bool isOpen(const qf::Renderer* renderer) const
    {
        return open_ && openedInFrame == renderer->getRenderedFrames();
    }

    CameraNode* camera = nullptr;
    qf::GroupCommand group;
    qf::CustomCommand beforeCommand;
    qf::CustomCommand afterCommand;
    qf::Mat4 queuedMatrix;
    // The after command of the open visit: afterCommand or a copy of it.
    qf::CustomCommand* openAfter = nullptr;
    bool open_ = false;
    uint64_t openedInFrame = 0;
};

namespace {

CameraNode* s_activeCamera = nullptr;

// Installs the camera (or nothing) as the one whose visit depth the scene graph keeps.
void makeActive(CameraNode* camera, int32_t* visitDepth)
{
    s_activeCamera = camera;
    qf::Node::setActiveCameraVisitDepth(visitDepth);
}

} // namespace

CameraNode::CameraNode() = default;

CameraNode::~CameraNode()
{
    if (s_activeCamera == this) {
        makeActive(nullptr, nullptr);
    }
    for (TargetRecord& record : _targetRecords) {
        record.link->camera = nullptr;
    }
}

void CameraNode::setEnable(bool enable)
{
    if (enable) {
        makeActive(this, &_visitDepth);
    } else {
        makeActive(nullptr, nullptr);
    }
}

CameraNode* CameraNode::getInstance()
{
    return s_activeCamera;
}

void CameraNode::setTransform(float a, float b, float c, float d, float tx, float ty)
{
    float* m = _cameraMatrix.m;
    m[0] = a;
    m[1] = b;
    m[4] = c;
    m[5] = d;
    m[12] = tx;
    m[13] = ty;
    _inverseMatrix = _cameraMatrix;
    _inverseMatrix.inverse();

    const qf::Director* director = _director ? _director : qf::Director::getInstance();
    const qf::Rect directorRect(director->getVisibleOrigin(), director->getVisibleSize());
    _visibleRect = qf::RectApplyTransform(directorRect, _inverseMatrix);
}

bool CameraNode::containsNode(qf::Node* node) const
{
    for (; node; node = node->getParent()) {
        if (std::find(_targets.begin(), _targets.end(), node) != _targets.end()) {
            return true;
        }
    }
    return false;
}

void CameraNode::addTarget(qf::Node* target)
{
    if (!target || std::find(_targets.begin(), _targets.end(), target) != _targets.end()) {
        return;
    }
    auto* link = new (std::nothrow) TargetLink();
    if (!link) {
        return;
    }
    link->camera = this;
    qf::RefPtr<TargetLink> held(link);
    link->release();
    _targets.push_back(target);
    target->setCameraMask(1, false);
    target->setBeforeVisitCallback([held, target](qf::Renderer* renderer) { held->open(target, renderer); });
    target->setAfterVisitCallback([held](qf::Renderer* renderer) { held->close(renderer); });
    _targetRecords.push_back({target, std::move(held)});
}

void CameraNode::removeTarget(qf::Node* target)
{
    if (!target) {
        return;
    }
    target->setBeforeVisitCallback(nullptr);
    target->setAfterVisitCallback(nullptr);
    target->setCameraMask(0, false);
    auto record = std::find_if(_targetRecords.begin(), _targetRecords.end(),
                               [target](const TargetRecord& each) { return each.target == target; });
    if (record != _targetRecords.end()) {
        record->link->camera = nullptr;
        _targetRecords.erase(record);
    }
    _targets.erase(std::remove(_targets.begin(), _targets.end(), target), _targets.end());
}

void CameraNode::multiplyProjection(const qf::Mat4& matrix)
{
    qf::Director::getInstance()->multiplyMatrix(qf::Director::MatrixStackKind::PROJECTION, matrix);
}

} // namespace editor
