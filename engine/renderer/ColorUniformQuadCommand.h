#pragma once

#include "core/math/Colors.h"
#include "renderer/QuadCommand.h"

namespace qf {

// Quads drawn with a program that takes them through its model-view matrix and colours them with one
// vec4 uniform (a label's text colour), yet batched with their neighbours like any quad command: the
// renderer hands every batched vertex over in world space, so the program is given an identity
// model-view, and the colour belongs to the material, so only commands of equal colour share a draw
// call. The program state's own uniform values are not applied: the command sets the program's
// built-in uniforms and the colour, nothing else. Main thread only.
class ColorUniformQuadCommand : public QuadCommand {
public:
    // colorUniform is the colour's location in the program state's program.
    void init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState, BlendFunc blendFunc,
              V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& modelView, uint32_t flags, GLint colorUniform,
              const Color4F& color);

    void useMaterial() const override;

    GLint getColorUniform() const { return _colorUniform; }
    const Color4F& getColor() const { return _color; }

protected:
    void generateMaterialID() override;

private:
    GLint _colorUniform = -1;
    Color4F _color;
};

} // namespace qf
