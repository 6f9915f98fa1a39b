#include "scene/VisitCamera.h"

#include "scene/Node.h"

#include <vector>

namespace qf {

namespace {

// Never destroyed, so that a visit during the program's exit still finds it.
std::vector<Mat4>& pushedTransforms()
{
    static auto* transforms = new std::vector<Mat4>();
    return *transforms;
}

VisitCamera::TargetTransform s_targetTransform = nullptr;

} // namespace

const Mat4& VisitCamera::current()
{
    const std::vector<Mat4>& pushed = pushedTransforms();
    return pushed.empty() ? Mat4::IDENTITY : pushed.back();
}

void VisitCamera::push(const Mat4& transform)
{
    std::vector<Mat4>& pushed = pushedTransforms();
    pushed.push_back(pushed.empty() ? transform : pushed.back() * transform);
}

void VisitCamera::pop()
{
    if (!pushedTransforms().empty()) {
        pushedTransforms().pop_back();
    }
}

void VisitCamera::setTargetTransform(TargetTransform answer)
{
    s_targetTransform = answer;
}

Mat4 VisitCamera::forVisitOf(const Node* node)
{
    // Only a node with a camera mask can be a target.
    const Mat4* own = s_targetTransform && node->getCameraMask() != 0 ? s_targetTransform(node) : nullptr;
    return own ? current() * *own : current();
}

} // namespace qf
