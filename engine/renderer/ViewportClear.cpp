/*
 * Fills the viewport with a colour through glClear, which ignores the viewport but obeys the
 * scissor box. The area is therefore expressed as a scissor box, after the state it depends on has
 * been read from GL.
 */
#include "renderer/ViewportClear.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace qf {

bool clearViewportTo(const Color4F& colour)
{
    if (glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_DEPTH_TEST)) {
        return false;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint box[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    GLint scissor[4] = {};
    const bool scissoring = glIsEnabled(GL_SCISSOR_TEST);
    if (scissoring) {
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        // Intersects the two boxes: a viewport spanning x 0 to 100 and a scissor spanning 60 to
        // 140 give x 60, width 40. Boxes that do not meet would give a negative size, which
        // glScissor rejects, hence the floor of 0.
        box[0] = std::max(viewport[0], scissor[0]);
        box[1] = std::max(viewport[1], scissor[1]);
        box[2] = std::max(0, std::min(viewport[0] + viewport[2], scissor[0] + scissor[2]) - box[0]);
        box[3] = std::max(0, std::min(viewport[1] + viewport[3], scissor[1] + scissor[3]) - box[1]);
    } else {
        glEnable(GL_SCISSOR_TEST);
    }
    // A scissor box that is the whole framebuffer costs nothing: the driver clears as without one.
    glScissor(box[0], box[1], box[2], box[3]);
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    if (scissoring) {
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    return true;
}

} // namespace qf
