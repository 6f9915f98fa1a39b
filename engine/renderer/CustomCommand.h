#pragma once

#include "core/math/Mat4.h"
#include "renderer/RenderCommand.h"

#include <cstdint>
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
    // Stores the global order, and the transform and flags of the visit for the function to draw with.
    void init(float globalZOrder, const Mat4& transform, uint32_t flags);

    // Calls func when it is set.
    void execute() const;

    // As given to the last init that took them: identity and 0 before.
    const Mat4& getTransform() const { return _transform; }
    uint32_t getFlags() const { return _flags; }

    // Assigned by the owner to its own drawing method. A copy made for a visit starts with the
    // function of the command it copies, which still names that command if it captured it: give the
    // copy its own when the function reads the command (its transform).
    std::function<void()> func;

private:
    Mat4 _transform;
    uint32_t _flags = 0;
};

} // namespace qf
