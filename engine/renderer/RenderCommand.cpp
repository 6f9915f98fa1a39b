/*
 * Anchors the command base class's virtual destructor in one source file.
 */
#include "renderer/RenderCommand.h"

namespace qf {

RenderCommand::~RenderCommand() = default;

} // namespace qf
