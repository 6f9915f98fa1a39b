/*
 * Carries the order, transform and flags of a visit and leaves the drawing to the function its
 * owner assigned.
 */
#include "renderer/CustomCommand.h"

namespace qf {

CustomCommand::CustomCommand()
{
    _type = Type::CUSTOM;
}

CustomCommand::~CustomCommand() = default;

// Transform and flags from an earlier init remain.
void CustomCommand::init(float globalZOrder)
{
    _globalOrder = globalZOrder;
}

void CustomCommand::init(float globalZOrder, const Mat4& transform, uint32_t flags)
{
    RenderCommand::init(globalZOrder, transform, flags);
    _transform = transform;
    _flags = flags;
}

void CustomCommand::execute() const
{
    if (func) {
        func();
    }
}

} // namespace qf
