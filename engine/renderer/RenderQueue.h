#pragma once

#include "renderer/RenderCommand.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <vector>

namespace qf {

// The commands of one render queue for one frame, filed by global order into groups that the renderer
// walks in the order of the Group values. Holds raw pointers, not ownership. Main thread only.
class RenderQueue {
public:
    enum Group {
        NEGATIVE_ORDER = 0,
        OPAQUE_3D = 1,
        TRANSPARENT_3D = 2,
        ZERO_ORDER = 3,
        POSITIVE_ORDER = 4,
        GROUP_COUNT = 5,
    };

    // Global order < 0 to NEGATIVE_ORDER, > 0 to POSITIVE_ORDER, otherwise ZERO_ORDER.
    void push_back(RenderCommand* command)
    {
        const float globalOrder = command->getGlobalOrder();
        const Group group = globalOrder < 0 ? NEGATIVE_ORDER : globalOrder > 0 ? POSITIVE_ORDER : ZERO_ORDER;
        _commands[group].push_back(command);
    }
    // Orders the negative and positive groups by ascending global order; commands of equal order
    // keep their order of addition. The zero group is never reordered.
    void sort();
    void clear();
    size_t size() const;
    const std::vector<RenderCommand*>& getGroup(Group group) const { return _commands[group]; }

    // Remembers and restores cull face, depth test and the depth write mask around a walk.
    void saveRenderState();
    void restoreRenderState() const;

private:
    std::vector<RenderCommand*> _commands[GROUP_COUNT];
    bool _cullFaceEnabled = false;
    bool _depthTestEnabled = false;
    GLboolean _depthWriteMask = GL_FALSE;
};

} // namespace qf
