#pragma once

#include "renderer/QuadCommand.h"

namespace qf {

class GLProgram;

// Quads drawn with a GL program and its built-in uniforms alone (no program state), batched with
// their neighbours like any quad command: what a batch command drew from its atlas, kept for one
// visit. The renderer hands batched vertices over in world space, so the program is given an
// identity model-view. Main thread only.
class ProgramQuadCommand : public QuadCommand {
public:
    void init(float globalOrder, GLuint textureID, GLProgram* program, BlendFunc blendFunc, V3F_C4B_T2F_Quad* quads,
              int quadCount, const Mat4& modelView);

    void useMaterial() const override;
};

} // namespace qf
