#include "renderer/CustomCommand.h"

namespace qf {

CustomCommand::CustomCommand()
{
    _type = Type::CUSTOM;
}

CustomCommand::~CustomCommand() = default;

void CustomCommand::init(float globalZOrder)
{
    _globalOrder = globalZOrder;
}

void CustomCommand::execute() const
{
    if (func) {
        func();
    }
}

} // namespace qf
