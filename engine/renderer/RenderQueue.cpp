#include "renderer/RenderQueue.h"

#include "renderer/RenderCommand.h"

#include <algorithm>

namespace qf {

namespace {

bool compareGlobalOrder(const RenderCommand* a, const RenderCommand* b)
{
    return a->getGlobalOrder() < b->getGlobalOrder();
}

void setCapability(GLenum capability, bool enabled)
{
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

void RenderQueue::push_back(RenderCommand* command)
{
    const float globalOrder = command->getGlobalOrder();
    if (globalOrder < 0) {
        _commands[GLOBALZ_NEG].push_back(command);
    } else if (globalOrder > 0) {
        _commands[GLOBALZ_POS].push_back(command);
    } else {
        _commands[GLOBALZ_ZERO].push_back(command);
    }
}

void RenderQueue::sort()
{
    // Stable: siblings sharing a global order must not swap places from one frame to the next.
    std::stable_sort(_commands[GLOBALZ_NEG].begin(), _commands[GLOBALZ_NEG].end(), compareGlobalOrder);
    std::stable_sort(_commands[GLOBALZ_POS].begin(), _commands[GLOBALZ_POS].end(), compareGlobalOrder);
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
    _isCullEnabled = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    _isDepthEnabled = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_isDepthWrite);
}

void RenderQueue::restoreRenderState() const
{
    setCapability(GL_CULL_FACE, _isCullEnabled);
    setCapability(GL_DEPTH_TEST, _isDepthEnabled);
    glDepthMask(_isDepthWrite);
}

} // namespace qf
