#pragma once

#include "core/math/BlendFunc.h"
#include "core/math/Mat4.h"
#include "renderer/RenderCommand.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace qf {

class GLProgram;
class TextureAtlas;

// Draws all quads of a texture atlas in one call. Program and atlas are not retained: they must stay
// valid until the frame is drawn. Main thread only.
class BatchCommand : public RenderCommand {
public:
    BatchCommand();
    ~BatchCommand() override;

    void init(float globalZOrder, GLProgram* program, BlendFunc blendFunc, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform, uint32_t flags);

    // Program and its built-ins for the model-view, texture, blend pair, then the atlas's quads.
    void execute();
    // When set, execute calls it with the atlas in place of drawing the atlas's quads: for an owner
    // that streams more quads than the atlas holds through it, a batch at a time. Kept across init.
    void setQuadStreamer(std::function<void(TextureAtlas*)> streamer) { _quadStreamer = std::move(streamer); }
    bool streamsQuads() const { return static_cast<bool>(_quadStreamer); }

    GLuint getTextureID() const { return _textureID; }
    GLProgram* getGLProgram() const { return _program; }
    BlendFunc getBlendFunc() const { return _blendFunc; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    const Mat4& getModelView() const { return _modelView; }

private:
    GLuint _textureID = 0;
    GLProgram* _program = nullptr;
    BlendFunc _blendFunc = BlendFunc::DISABLE;
    TextureAtlas* _textureAtlas = nullptr;
    Mat4 _modelView;
    std::function<void(TextureAtlas*)> _quadStreamer;
};

} // namespace qf
