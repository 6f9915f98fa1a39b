/*
 * Clips a label by bracketing its draw commands with two commands of its own, one that sets a
 * scissor and one that puts back what was there. The label's visit callbacks only queue them; the
 * GL calls run when the renderer executes the commands, using the box last given to setBox. begin
 * leaves the earlier scissor state in members for end, so the two must run as a pair, with no
 * second begin between them.
 */
#include "ui/EditBoxLabelClip.h"

#include "core/base/Director.h"
#include "core/math/AffineTransform.h"
#include "platform/ios/GLView.h"
#include "renderer/Renderer.h"

#include <algorithm>
#include <cmath>

namespace qf {
namespace ui {

namespace {

// A coordinate in framebuffer pixels, rounded to the nearest pixel edge; extremes are held within
// what GL takes.
GLint toPixel(float value)
{
    // Up to 2^24 a float holds each whole number exactly. NaN is tested first because clamp would
    // let it through to lround, whose result for it is unspecified.
    constexpr float kLimit = 1 << 24;
    return std::isnan(value) ? 0 : static_cast<GLint>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

} // namespace

EditBoxLabelClip::EditBoxLabelClip()
{
    // Both lambdas hold this, so the object must stay where it is while the commands can still
    // run.
    _beginCommand.func = [this] { begin(); };
    _endCommand.func = [this] { end(); };
}

EditBoxLabelClip::~EditBoxLabelClip()
{
    if (_label) {
        // The callbacks hold this and the label may live on, so they are cleared before the
        // reference is dropped.
        _label->setBeforeVisitCallback(nullptr);
        _label->setAfterVisitCallback(nullptr);
    }
}

void EditBoxLabelClip::attach(Label* label)
{
    _label = label;
    label->setBeforeVisitCallback([this](Renderer* renderer) { queue(_beginCommand, renderer); });
    label->setAfterVisitCallback([this](Renderer* renderer) { queue(_endCommand, renderer); });
}

void EditBoxLabelClip::queue(CustomCommand& own, Renderer* renderer)
{
    CustomCommand& command = renderer->commandForVisit(own);
    command.init(_label->getGlobalZOrder());
    renderer->addCommand(&command);
}

void EditBoxLabelClip::setBox(const Mat4& modelView, const Size& size)
{
    _box = RectApplyTransform(Rect(0.0f, 0.0f, size.width, size.height), modelView);
}

void EditBoxLabelClip::begin()
{
    GLView* glView = Director::getInstance()->getOpenGLView();
    const float scaleX = glView ? glView->getScaleX() : 1.0f;
    const float scaleY = glView ? glView->getScaleY() : 1.0f;
    const Vec2 origin = glView ? glView->getViewPortRect().origin : Vec2::ZERO;
    // The pixels whose centres lie in the box.
    GLint left = toPixel(_box.getMinX() * scaleX + origin.x);
    GLint bottom = toPixel(_box.getMinY() * scaleY + origin.y);
    GLint right = toPixel(_box.getMaxX() * scaleX + origin.x);
    GLint top = toPixel(_box.getMaxY() * scaleY + origin.y);
    _wasScissoring = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (_wasScissoring) {
        glGetIntegerv(GL_SCISSOR_BOX, _previousBox);
        // GL reports the box as x, y, width and height, so the far edges need the origin added
        // before they can be compared.
        left = std::max(left, _previousBox[0]);
        bottom = std::max(bottom, _previousBox[1]);
        right = std::min(right, _previousBox[0] + _previousBox[2]);
        top = std::min(top, _previousBox[1] + _previousBox[3]);
    } else {
        glEnable(GL_SCISSOR_TEST);
    }
    // Boxes that do not overlap give a right edge below the left one. The size is held at 0, which
    // draws nothing, because glScissor rejects negative sizes.
    glScissor(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
}

void EditBoxLabelClip::end()
{
    if (_wasScissoring) {
        glScissor(_previousBox[0], _previousBox[1], _previousBox[2], _previousBox[3]);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

} // namespace ui
} // namespace qf
