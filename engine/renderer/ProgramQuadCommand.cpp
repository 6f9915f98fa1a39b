/*
 * Sets up a quad command that carries a GL program directly, and binds its texture, blend function
 * and program when its material is used.
 */
#include "renderer/ProgramQuadCommand.h"

#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"

namespace qf {

void ProgramQuadCommand::init(float globalOrder, GLuint textureID, GLProgram* program, BlendFunc blendFunc,
                              V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& modelView)
{
    QuadCommand::init(globalOrder, textureID, nullptr, blendFunc, quads, quadCount, modelView, 0);
    // The material ID is generated after the new program is stored, and here only when the program
    // changed.
    if (_glProgram != program) {
        _glProgram = program;
        generateMaterialID();
    }
}

void ProgramQuadCommand::useMaterial() const
{
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    if (_glProgram) {
        _glProgram->use();
        _glProgram->setUniformsForBuiltins(Mat4::IDENTITY);
    }
}

} // namespace qf
