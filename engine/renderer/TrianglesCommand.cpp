/*
 * Records one indexed triangle draw and derives the material id that tells which draws may be
 * merged. Each init stores the geometry, but the id is worked out again only when one of its
 * inputs differs. useMaterial later puts the recorded texture, blend pair and program state into
 * effect.
 */
#include "renderer/TrianglesCommand.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"

#include <xxhash.h>

namespace qf {

namespace {

// Lowest byte first whatever the CPU's byte order: 0x01020304 becomes 04 03 02 01.
void putLittleEndian(uint32_t value, unsigned char* out)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace

TrianglesCommand::TrianglesCommand()
{
    _type = Type::TRIANGLES;
}

TrianglesCommand::~TrianglesCommand() = default;

void TrianglesCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState,
                            BlendFunc blendFunc, const Triangles& triangles, const Mat4& modelView,
                            uint32_t flags)
{
    RenderCommand::init(globalOrder, modelView, flags);

    _triangles = triangles;
    if (_triangles.indexCount % 3 != 0) {
        // Integer division drops the incomplete triangle: 8 indices become 6.
        _triangles.indexCount = _triangles.indexCount / 3 * 3;
    }
    _modelView = modelView;
    _indexPatternQuads = 0;

    // The program is compared separately because a state can keep its address while its program
    // changes.
    GLProgram* program = glProgramState ? glProgramState->getGLProgram() : nullptr;
    if (_textureID == textureID && _blendFunc == blendFunc && _glProgramState == glProgramState &&
        _glProgram == program) {
        return;
    }
    _textureID = textureID;
    _blendFunc = blendFunc;
    _glProgramState = glProgramState;
    _glProgram = program;
    generateMaterialID();
}

void TrianglesCommand::init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState,
                            BlendFunc blendFunc, const Triangles& triangles, const Mat4& modelView,
                            uint32_t flags)
{
    init(globalOrder, texture ? texture->getName() : 0, glProgramState, blendFunc, triangles, modelView, flags);
    _alphaTextureID = texture ? texture->getAlphaTextureName() : 0;
    _texture = texture;
}

void TrianglesCommand::generateMaterialID()
{
    // Uniform values belong to one program state, so such a command cannot share a draw call.
    if (_glProgramState && _glProgramState->getUniformCount() > 0) {
        _isSkipBatching = true;
        _materialID = 0;
        return;
    }
    // Four 32-bit values fill the 16 bytes exactly, so no padding reaches the hash. Each has a
    // fixed place, so swapping the source and destination factors gives a different key.
    unsigned char key[16];
    putLittleEndian(_glProgram ? _glProgram->getProgram() : 0, key);
    putLittleEndian(_textureID, key + 4);
    putLittleEndian(_blendFunc.src, key + 8);
    putLittleEndian(_blendFunc.dst, key + 12);
    _materialID = XXH32(key, sizeof key, 0);
}

void TrianglesCommand::useMaterial() const
{
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    // Without a program state only the texture and blend pair are set here; the model-view is not
    // passed on.
    if (_glProgramState) {
        _glProgramState->apply(_modelView);
    }
}

} // namespace qf
