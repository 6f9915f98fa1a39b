#include "editor/CameraNode.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/math/AffineTransform.h"
#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"
#include "renderer/Renderer.h"
#include "scene/VisitCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace editor {

namespace {

// Sends every point to (2, 2, 2, 1), outside clip space on every axis: what is drawn or culled
// through it shows nothing.
qf::Mat4 showsNothing()
{
    qf::Mat4 matrix;
    matrix.m[0] = matrix.m[5] = matrix.m[10] = 0.0f;
    matrix.m[12] = matrix.m[13] = matrix.m[14] = 2.0f;
    return matrix;
}

bool isFinite(const qf::Mat4& matrix)
{
    return std::all_of(std::begin(matrix.m), std::end(matrix.m), [](float value) { return std::isfinite(value); });
}

qf::Director* director()
{
    return qf::Director::getInstance();
}

// Draws what follows through the camera's matrix, or as nothing; the after command pops it.
void pushProjection(const qf::Mat4& cameraMatrix, bool drawsNothing)
{
    director()->pushMatrix(qf::Director::MatrixStackKind::PROJECTION);
    if (drawsNothing) {
        director()->loadMatrix(qf::Director::MatrixStackKind::PROJECTION, showsNothing());
    } else {
        director()->multiplyMatrix(qf::Director::MatrixStackKind::PROJECTION, cameraMatrix);
    }
}

} // namespace

// What one camera's record of one target shares with the renderer: the camera (null once it is
// destroyed or lets go of the target), the group and the two commands queued around the target's
// subtree, the camera's matrix as of the visit they were queued in (a visit that gets copies of them
// keeps its matrix with the copies), the after command of the open visit, and whether the before-visit
// callback opened the group and pushed the view for the after-visit one to close (even when the camera
// went between). Counted: the target's hook and the camera's record hold it, and the renderer holds
// it while its commands are queued, so the commands draw as visited whatever becomes of the camera and
// the target. The projection is pushed before and popped after, so what follows draws as before
// whatever the matrix was.
struct CameraNode::TargetLink : qf::Ref {
    TargetLink()
    {
        group.setOwner(this);
        beforeCommand.setOwner(this);
        afterCommand.setOwner(this);
        beforeCommand.func = [this] { pushProjection(queuedMatrix, drawsNothing); };
        afterCommand.func = [] { director()->popMatrix(qf::Director::MatrixStackKind::PROJECTION); };
    }

    // At the start of the target's visit: everything its subtree queues until the end goes into
    // the group, between the two commands, and is culled through the camera. Not for a target visited
    // inside the visit of another target of this camera (its ancestor): it is drawn with that one,
    // through the camera once (also inside a render texture that ancestor draws, whose picture the
    // camera moves).
    bool open(qf::Node* target, qf::Renderer* renderer)
    {
        if (!camera || !renderer || isOpen(renderer) || isDrawingThrough(camera, renderer)) {
            return false;
        }
        // A visit of its own (the target stamped into a render texture, or visited again while its
        // commands are queued) gets copies of the group and the two commands, drawn through the
        // camera's matrix as of that visit.
        qf::GroupCommand& visitGroup = renderer->commandForVisit(group);
        const bool copies = visitGroup.isVisitCopy();
        qf::CustomCommand& before = copies ? renderer->copyForVisit(beforeCommand) : beforeCommand;
        qf::CustomCommand& after = copies ? renderer->copyForVisit(afterCommand) : afterCommand;
        const qf::Mat4 matrix = camera->getCameraMatrix();
        const bool nothing = !camera->isTransformInvertible();
        if (copies) {
            const qf::Mat4* kept = renderer->getVisitStorage().copyValue(matrix);
            // Out of memory (logged): the visit is drawn without the camera.
            if (!kept || !before.isVisitCopy() || !after.isVisitCopy()) {
                return false;
            }
            before.func = [kept, nothing] { pushProjection(*kept, nothing); };
        } else {
            queuedMatrix = matrix;
            drawsNothing = nothing;
        }
        visitGroup.init(target->getGlobalZOrder());
        renderer->addCommand(&visitGroup);
        // First and last in the group whatever the global orders of what lies between.
        before.init(std::numeric_limits<float>::lowest());
        after.init(std::numeric_limits<float>::max());
        renderer->pushGroup(visitGroup.getRenderQueueID(), &after);
        renderer->addCommand(&before);
        // Drawn into the target it is in: the screen stays the screen.
        qf::Renderer::pushVisibleProjection(
            nothing ? showsNothing() : qf::Renderer::getVisibleProjection() * matrix, true);
        qf::VisitCamera::push(matrix);
        openAfter = &after;
        open_ = true;
        openedInFrame = renderer->getRenderedFrames();
        openedBy = camera;
        underWay().emplace_back(this);
        return true;
    }

    void close(qf::Renderer* renderer)
    {
        if (!renderer || !isOpen(renderer)) {
            return;
        }
        open_ = false;
        std::vector<qf::RefPtr<TargetLink>>& visits = underWay();
        visits.erase(std::remove_if(visits.begin(), visits.end(),
                                    [this](const qf::RefPtr<TargetLink>& each) { return each.get() == this; }),
                     visits.end());
        renderer->addCommand(openAfter);
        renderer->popGroup();
        qf::Renderer::popVisibleProjection();
        qf::VisitCamera::pop();
    }

    // The renderer closes every group and drops every pushed view with the frame: an open left
    // without its close (a visit cut short) is over then.
    bool isOpen(const qf::Renderer* renderer) const
    {
        return open_ && openedInFrame == renderer->getRenderedFrames();
    }

    // Whether a visit under way goes through the camera.
    static bool isDrawingThrough(const CameraNode* camera, const qf::Renderer* renderer)
    {
        if (!renderer) {
            return false;
        }
        std::vector<qf::RefPtr<TargetLink>>& visits = underWay();
        visits.erase(std::remove_if(visits.begin(), visits.end(),
                                    [renderer](const qf::RefPtr<TargetLink>& each) { return !each->isOpen(renderer); }),
                     visits.end());
        return std::any_of(visits.begin(), visits.end(),
                           [camera](const qf::RefPtr<TargetLink>& each) { return each->openedBy == camera; });
    }

    // The links whose visits are under way, outermost first; kept until they close or the frame
    // they opened in is over.
    static std::vector<qf::RefPtr<TargetLink>>& underWay()
    {
        static auto* links = new std::vector<qf::RefPtr<TargetLink>>();
        return *links;
    }

    CameraNode* camera = nullptr;
    qf::GroupCommand group;
    qf::CustomCommand beforeCommand;
    qf::CustomCommand afterCommand;
    qf::Mat4 queuedMatrix;
    bool drawsNothing = false;
    // The after command of the open visit: afterCommand or a copy of it.
    qf::CustomCommand* openAfter = nullptr;
    bool open_ = false;
    uint64_t openedInFrame = 0;
    // The camera the open visit goes through (compared only: it may go meanwhile).
    const CameraNode* openedBy = nullptr;
};

// What a target's visit callbacks hold: the links of every camera that has the target, in order of
// addition. A visit goes through the last; the one it opened is the one its end closes.
struct CameraNode::TargetHook : qf::Ref {
    void open(qf::Node* target, qf::Renderer* renderer)
    {
        if (!links.empty() && links.back()->open(target, renderer)) {
            opened = links.back();
        }
    }

    void close(qf::Renderer* renderer)
    {
        if (qf::RefPtr<TargetLink> link = std::move(opened)) {
            link->close(renderer);
        }
    }

    void remove(const TargetLink* link)
    {
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [link](const qf::RefPtr<TargetLink>& each) { return each.get() == link; }),
                    links.end());
    }

    std::vector<qf::RefPtr<TargetLink>> links;
    qf::RefPtr<TargetLink> opened;
};

namespace {

CameraNode* s_activeCamera = nullptr;

// Every camera that exists, so that a target several cameras hold finds its hook.
std::vector<CameraNode*>& liveCameras()
{
    static auto* cameras = new std::vector<CameraNode*>();
    return *cameras;
}

// Installs the camera (or nothing) as the one whose visit depth the scene graph keeps.
void makeActive(CameraNode* camera, int32_t* visitDepth)
{
    s_activeCamera = camera;
    qf::Node::setActiveCameraVisitDepth(visitDepth);
}

template <class Record>
auto recordOf(Record& records, const qf::Node* target)
{
    return std::find_if(records.begin(), records.end(),
                        [target](const auto& record) { return target && record.target.get() == target; });
}

} // namespace

CameraNode::CameraNode()
{
    liveCameras().push_back(this);
    qf::VisitCamera::setTargetTransform(&CameraNode::drawingTransformOf);
}

CameraNode::~CameraNode()
{
    if (s_activeCamera == this) {
        makeActive(nullptr, nullptr);
    }
    std::vector<CameraNode*>& cameras = liveCameras();
    cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
    // The targets themselves are left alone (one may be the node being destroyed that held this
    // camera): their hooks go on through the other cameras that hold them, or do nothing.
    for (TargetRecord& record : _targetRecords) {
        letGoOf(record);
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
    const bool invertible = _inverseMatrix.inverse() && isFinite(_cameraMatrix) && isFinite(_inverseMatrix);
    if (!invertible && _transformInvertible) {
        qf::log("CameraNode: setTransform(%g, %g, %g, %g, %g, %g) cannot be inverted; the camera's targets are "
                "drawn as nothing until a transform that can is set",
                a, b, c, d, tx, ty);
    }
    _transformInvertible = invertible;

    const qf::Director* director = _director ? _director : qf::Director::getInstance();
    const qf::Rect directorRect(director->getVisibleOrigin(), director->getVisibleSize());
    _visibleRect = qf::RectApplyTransform(directorRect, _inverseMatrix);
}

bool CameraNode::containsNode(qf::Node* node) const
{
    for (; node; node = node->getParent()) {
        if (recordOf(_targetRecords, node) != _targetRecords.end()) {
            return true;
        }
    }
    return false;
}

void CameraNode::addTarget(qf::Node* target)
{
    forgetGoneTargets();
    if (!target || recordOf(_targetRecords, target) != _targetRecords.end()) {
        return;
    }
    qf::RefPtr<TargetHook> hook(findHook(target));
    if (!hook) {
        auto* made = new (std::nothrow) TargetHook();
        if (!made) {
            return;
        }
        hook = made;
        made->release();
    }
    auto* link = new (std::nothrow) TargetLink();
    if (!link) {
        return;
    }
    link->camera = this;
    qf::RefPtr<TargetLink> held(link);
    link->release();
    hook->links.push_back(held);
    attachHook(target, hook);
    _targetRecords.push_back({target, std::move(hook), std::move(held)});
}

void CameraNode::removeTarget(qf::Node* target)
{
    if (!target) {
        return;
    }
    forgetGoneTargets();
    qf::RefPtr<TargetHook> hook;
    const auto record = recordOf(_targetRecords, target);
    if (record != _targetRecords.end()) {
        hook = record->hook;
        letGoOf(*record);
        _targetRecords.erase(record);
    } else {
        hook = findHook(target);
    }
    if (hook && !hook->links.empty()) {
        attachHook(target, hook);
        return;
    }
    target->setBeforeVisitCallback(nullptr);
    target->setAfterVisitCallback(nullptr);
    target->setCameraMask(0, false);
}

std::vector<qf::Node*> CameraNode::getTargets() const
{
    std::vector<qf::Node*> targets;
    for (const TargetRecord& record : _targetRecords) {
        if (qf::Node* target = record.target.get()) {
            targets.push_back(target);
        }
    }
    return targets;
}

CameraNode::TargetHook* CameraNode::findHook(const qf::Node* target)
{
    for (const CameraNode* camera : liveCameras()) {
        const auto record = recordOf(camera->_targetRecords, target);
        if (record != camera->_targetRecords.end()) {
            return record->hook.get();
        }
    }
    return nullptr;
}

const qf::Mat4* CameraNode::drawingTransformOf(const qf::Node* target)
{
    const TargetHook* hook = findHook(target);
    const CameraNode* camera = hook && !hook->links.empty() ? hook->links.back()->camera : nullptr;
    // A target inside a visit already going through its camera is not drawn through it again.
    if (!camera || TargetLink::isDrawingThrough(camera, qf::Director::getInstance()->getRenderer())) {
        return nullptr;
    }
    return &camera->getCameraMatrix();
}

void CameraNode::attachHook(qf::Node* target, TargetHook* hook)
{
    qf::RefPtr<TargetHook> held(hook);
    target->setCameraMask(1, false);
    target->setBeforeVisitCallback([held, target](qf::Renderer* renderer) { held->open(target, renderer); });
    target->setAfterVisitCallback([held](qf::Renderer* renderer) { held->close(renderer); });
}

void CameraNode::letGoOf(TargetRecord& record)
{
    record.link->camera = nullptr;
    record.hook->remove(record.link.get());
}

void CameraNode::forgetGoneTargets()
{
    const auto isGone = [](const TargetRecord& record) { return !record.target.get(); };
    for (TargetRecord& record : _targetRecords) {
        if (isGone(record)) {
            letGoOf(record);
        }
    }
    _targetRecords.erase(std::remove_if(_targetRecords.begin(), _targetRecords.end(), isGone), _targetRecords.end());
}

} // namespace editor
