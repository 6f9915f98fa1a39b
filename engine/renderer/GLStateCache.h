#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace qf {

class Texture2D;

// Remembers the most often switched GL state and skips GL calls that would set the same value again.
// Code that changes this state directly must call invalidateStateCache afterwards. Main thread only
// (the thread that owns the GL context).
namespace GL {

// Vertex-attribute array bits, by the fixed attribute locations of GLProgram.
enum : uint32_t {
    VERTEX_ATTRIB_FLAG_NONE = 0,
    VERTEX_ATTRIB_FLAG_POSITION = 1 << 0,
    VERTEX_ATTRIB_FLAG_COLOR = 1 << 1,
    VERTEX_ATTRIB_FLAG_TEX_COORD = 1 << 2,
    VERTEX_ATTRIB_FLAG_NORMAL = 1 << 6,
    // The three arrays of the position-colour-texture vertex.
    VERTEX_ATTRIB_FLAG_POS_COLOR_TEX =
        VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR | VERTEX_ATTRIB_FLAG_TEX_COORD,
};

// Resets the director's matrix stacks, then forgets every cached value except the active texture unit;
// the vertex-array object and the attribute arrays are unbound and disabled in GL as the cache then holds.
void invalidateStateCache();
// For after GL calls the cache did not see (a game's own): forgets the program, the texture of every
// unit, the active unit and the blend function, so that the next call of each reaches GL. Touches
// neither GL nor the matrix stacks.
void forgetBindings();
// forgetBindings, then reads back from GL the bound vertex-array object and, when it is 0, the
// enabled attribute arrays, so that the cache holds what GL does.
void resyncStateCache();

void useProgram(GLuint program);
// Forgets the program when it is the current one, then deletes it.
void deleteProgram(GLuint program);
// (GL_ONE, GL_ZERO) disables blending; any other pair enables it.
void blendFunc(GLenum sfactor, GLenum dfactor);
// While on (a render texture is drawn into), alpha is blended as the coverage of premultiplied paint:
// a GL_SRC_ALPHA source factor becomes GL_ONE for alpha, so the target's alpha holds what was drawn
// (a source at half alpha covers by half, not a quarter). Off (the screen) at start.
void setAlphaBlendedAsCoverage(bool asCoverage);
bool isAlphaBlendedAsCoverage();
// Binds on unit 0.
void bindTexture2D(GLuint textureId);
// Binds the texture on unit 0 (and its alpha texture, when it has one, on unit 1).
void bindTexture2D(Texture2D* texture);
// Units 0 to 15 are cached; a higher unit is always bound.
void bindTexture2DN(GLuint textureUnit, GLuint textureId);
// As bindTexture2DN for GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP; both share one cache entry per unit.
void bindTextureN(GLuint textureUnit, GLuint textureId, GLenum target);
// Forgets the texture on every unit that holds it, then deletes it.
void deleteTexture(GLuint textureId);
// Does nothing (not even remember) unless the configuration reports vertex-array objects.
void bindVAO(GLuint vaoId);
// Bit i enables vertex-attribute array i.
void enableVertexAttribs(uint32_t flags);

} // namespace GL
} // namespace qf
