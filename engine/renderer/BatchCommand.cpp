/*
 * Draws a whole texture atlas as one render command. init records the material and the model-view
 * matrix, and execute later applies them before it draws the quads or hands the atlas to the
 * streamer. The texture name is read from the atlas in init, so a texture the atlas receives
 * afterwards is bound only after another init.
 */
#include "renderer/BatchCommand.h"

#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

namespace qf {

BatchCommand::BatchCommand()
{
    _type = Type::BATCH;
}

BatchCommand::~BatchCommand() = default;

void BatchCommand::init(float globalZOrder, GLProgram* program, BlendFunc blendFunc, TextureAtlas* textureAtlas,
                        const Mat4& modelViewTransform, uint32_t flags)
{
    RenderCommand::init(globalZOrder, modelViewTransform, flags);
    Texture2D* texture = textureAtlas ? textureAtlas->getTexture() : nullptr;
    _textureID = texture ? texture->getName() : 0;
    _program = program;
    _blendFunc = blendFunc;
    _textureAtlas = textureAtlas;
    _modelView = modelViewTransform;
}

void BatchCommand::execute()
{
    if (_program) {
        _program->use();
        _program->setUniformsForBuiltins(_modelView);
    }
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    if (!_textureAtlas) {
        return;
    }
    if (_quadStreamer) {
        _quadStreamer(_textureAtlas);
        return;
    }
    _textureAtlas->drawQuads();
}

} // namespace qf
