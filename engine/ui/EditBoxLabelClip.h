#pragma once

#include "core/base/RefPtr.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "renderer/CustomCommand.h"
#include "scene/label/Label.h"

#include <GLES2/gl2.h>

namespace qf {
namespace ui {

// Keeps what an edit box's idle label draws inside the box on the screen (the box's bounding
// rectangle there), as the field drawn while editing is kept: a scissor test set around the
// label's draw commands, narrowing one already set, which is put back after them. Attached to one
// label through its visit callbacks, which it keeps (with a reference) until it goes: a label that
// script took out of the box and keeps draws unclipped then. Main thread only.
class EditBoxLabelClip {
public:
    EditBoxLabelClip();
    ~EditBoxLabelClip();
    EditBoxLabelClip(const EditBoxLabelClip&) = delete;
    EditBoxLabelClip& operator=(const EditBoxLabelClip&) = delete;

    void attach(Label* label);
    // The box as this frame draws it, given before the label is visited.
    void setBox(const Mat4& modelView, const Size& size);

private:
    void begin();
    void end();
    // Queues the step (the command, or a copy of it for this visit) at the label's global order.
    void queue(CustomCommand& own, Renderer* renderer);

    RefPtr<Label> _label;
    // In the GL view's points.
    Rect _box;
    CustomCommand _beginCommand;
    CustomCommand _endCommand;
    bool _wasScissoring = false;
    GLint _previousBox[4] = {};
};

} // namespace ui
} // namespace qf
