#pragma once

#include "core/math/BlendFunc.h"
#include "core/math/Mat4.h"
#include "renderer/RenderCommand.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace qf {

class GLProgram;
class TextureAtlas;

// Draws all quads of a texture atlas in one call. Program and atlas are not retained: they must stay
// valid until the frame is drawn. Main thread only.
class BatchCommand : public RenderCommand {
public:
    BatchCommand();
    ~BatchCommand() override;

    void init(float globalZOrder, GLProgram* program, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform, uint32_t flags);

    // Program and its built-ins for the model-view, texture, blend pair, then the atlas's quads.
    void execute();

    GLuint getTextureID() const { return _textureID; }
    GLProgram* getGLProgram() const { return _shader; }
    BlendFunc getBlendType() const { return _blendType; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    const Mat4& getModelView() const { return _mv; }

private:
    GLuint _textureID = 0;
    GLProgram* _shader = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    TextureAtlas* _textureAtlas = nullptr;
    Mat4 _mv;
};

} // namespace qf
