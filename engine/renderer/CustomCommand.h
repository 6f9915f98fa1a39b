#pragma once

#include "renderer/RenderCommand.h"

#include <functional>

namespace qf {

// Draws through a function of its owner: the renderer first draws the triangles batched so far, then
// calls it. Owned by its node. Main thread only.
class CustomCommand : public RenderCommand {
public:
    CustomCommand();
    ~CustomCommand() override;

    // Stores the global order only.
    void init(float globalZOrder);
    using RenderCommand::init;

    // Calls func when it is set.
    void execute() const;

    // Assigned by the owner, typically once, to its own drawing method.
    std::function<void()> func;
};

} // namespace qf
