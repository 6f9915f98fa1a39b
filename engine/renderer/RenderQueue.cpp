#include "renderer/RenderQueue.h"

#include "renderer/RenderCommand.h"

#include <algorithm>

namespace qf {

namespace {

// A function object, so that the sort inlines the comparison.
struct CompareGlobalOrder {
    bool operator()(const RenderCommand* a, const RenderCommand* b) const
    {
        return a->getGlobalOrder() < b->getGlobalOrder();
    }
};

void setCapability(GLenum capability, bool enabled)
{
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

void RenderQueue::sort()
{
    // Stable: siblings sharing a global order must not swap places from one frame to the next. A group
    // in order already (a render texture's or a camera's first and last steps) is left as it is: the
    // sort would take a buffer from the heap for it.
    for (std::vector<RenderCommand*>* commands : {&_commands[NEGATIVE_ORDER], &_commands[POSITIVE_ORDER]}) {
        if (!std::is_sorted(commands->begin(), commands->end(), CompareGlobalOrder())) {
            std::stable_sort(commands->begin(), commands->end(), CompareGlobalOrder());
        }
    }
}

void RenderQueue::clear()
{
    for (auto& commands : _commands) {
        commands.clear();
    }
}

size_t RenderQueue::size() const
{
    size_t total = 0;
    for (const auto& commands : _commands) {
        total += commands.size();
    }
    return total;
}

void RenderQueue::saveRenderState()
{
    _cullFaceEnabled = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    _depthTestEnabled = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_depthWriteMask);
}

void RenderQueue::restoreRenderState() const
{
    setCapability(GL_CULL_FACE, _cullFaceEnabled);
    setCapability(GL_DEPTH_TEST, _depthTestEnabled);
    glDepthMask(_depthWriteMask);
}

} // namespace qf
