#include "renderer/RenderCommand.h"

namespace qf {

RenderCommand::~RenderCommand() = default;

void RenderCommand::init(float globalZOrder, const Mat4& /*transform*/, uint32_t /*flags*/)
{
    _globalOrder = globalZOrder;
    _is3D = false;
    _depth = 0.0f;
}

} // namespace qf
