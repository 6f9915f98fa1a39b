/*
 * Makes a uniform colour part of a quad command's material. init stores the colour,
 * generateMaterialID hashes it with the program, texture and blend pair, and useMaterial sends it
 * to the program. Both overrides must cover the same values, or commands that draw differently
 * could share an ID.
 */
#include "renderer/ColorUniformQuadCommand.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"

#include <xxhash.h>

#include <cstring>

namespace qf {

void ColorUniformQuadCommand::init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState,
                                   BlendFunc blendFunc, V3F_C4B_T2F_Quad* quads, int quadCount,
                                   const Mat4& modelView, uint32_t flags, GLint colorUniform, const Color4F& color)
{
    // Compared before the fields are overwritten, and stored before the base init, which may call
    // generateMaterialID itself and must then hash the new colour.
    const bool colorChanged = colorUniform != _colorUniform || color != _color;
    _colorUniform = colorUniform;
    _color = color;
    QuadCommand::init(globalOrder, texture, glProgramState, blendFunc, quads, quadCount, modelView, flags);
    // The base generates the material again only when program, texture or blend changed.
    if (colorChanged) {
        generateMaterialID();
    }
}

void ColorUniformQuadCommand::generateMaterialID()
{
    struct Key {
        GLuint program;
        GLuint texture;
        GLenum blendSource;
        GLenum blendDestination;
        GLint colorUniform;
        float color[4];
    } key;
    // The hash reads raw bytes, so any padding has to be zero for equal materials to get equal
    // IDs.
    std::memset(&key, 0, sizeof key);
    key.program = _glProgram ? _glProgram->getProgram() : 0;
    key.texture = _textureID;
    key.blendSource = _blendFunc.src;
    key.blendDestination = _blendFunc.dst;
    key.colorUniform = _colorUniform;
    key.color[0] = _color.r;
    key.color[1] = _color.g;
    key.color[2] = _color.b;
    key.color[3] = _color.a;
    _materialID = XXH32(&key, sizeof key, 0);
}

void ColorUniformQuadCommand::useMaterial() const
{
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    if (!_glProgram) {
        return;
    }
    _glProgram->use();
    _glProgram->setUniformsForBuiltins(Mat4::IDENTITY);
    _glProgram->setUniformLocationWith4f(_colorUniform, _color.r, _color.g, _color.b, _color.a);
}

} // namespace qf
