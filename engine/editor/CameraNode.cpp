#include "editor/CameraNode.h"

#include "core/base/Director.h"
#include "core/math/AffineTransform.h"
#include "renderer/CustomCommand.h"
#include "renderer/Renderer.h"

#include <algorithm>
#include <new>

namespace editor {

namespace {

CameraNode* s_activeCamera = nullptr;

// Installs the camera (or nothing) as the one whose visit depth the scene graph keeps.
void makeActive(CameraNode* camera, int32_t* visitDepth)
{
    s_activeCamera = camera;
    qf::Node::setActiveCameraVisitDepth(visitDepth);
}

// Queues command, drawing through draw, with the camera's global order; nothing once the camera is
// gone (*camera is null).
void queueCameraCommand(CameraNode* const* camera, qf::CustomCommand* command, void (CameraNode::*draw)(),
                        qf::Renderer* renderer)
{
    if (!renderer || !*camera) {
        return;
    }
    command->init((*camera)->getGlobalZOrder());
    command->func = [camera, draw] {
        if (*camera) {
            ((*camera)->*draw)();
        }
    };
    renderer->addCommand(command);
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
    std::shared_ptr<TargetLink> link(new (std::nothrow) TargetLink{this, {}, {}, false});
    if (!link) {
        return;
    }
    _targets.push_back(target);
    target->setCameraMask(1, false);
    // The subtree is drawn through the camera's matrix, and culled through it too.
    target->setBeforeVisitCallback([link](qf::Renderer* renderer) {
        queueCameraCommand(&link->camera, &link->beforeCommand, &CameraNode::beforeDraw, renderer);
        if (link->camera && !link->viewPushed) {
            qf::Renderer::pushVisibleProjection(qf::Renderer::getVisibleProjection() *
                                                link->camera->getCameraMatrix());
            link->viewPushed = true;
        }
    });
    target->setAfterVisitCallback([link](qf::Renderer* renderer) {
        queueCameraCommand(&link->camera, &link->afterCommand, &CameraNode::afterDraw, renderer);
        if (link->viewPushed) {
            qf::Renderer::popVisibleProjection();
            link->viewPushed = false;
        }
    });
    _targetRecords.push_back({target, std::move(link)});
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

void CameraNode::beforeDraw()
{
    qf::Director* director = _director ? _director : qf::Director::getInstance();
    director->multiplyMatrix(qf::Director::MatrixStackKind::PROJECTION, _cameraMatrix);
}

void CameraNode::afterDraw()
{
    qf::Director* director = _director ? _director : qf::Director::getInstance();
    director->multiplyMatrix(qf::Director::MatrixStackKind::PROJECTION, _cameraMatrix.getInversed());
}

} // namespace editor
