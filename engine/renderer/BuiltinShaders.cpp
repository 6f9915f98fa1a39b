/*
 * Holds the GLSL sources of the built-in programs and the table that pairs them into programs. The
 * sources use QF_MVPMatrix, QF_PMatrix and QF_Texture0 without declaring them, so they compile
 * only behind the preamble that does. Vertex shaders differ in the space they expect: those with
 * QF_MVPMatrix take local positions, those with QF_PMatrix take positions already moved by the
 * model-view, and the camera clear takes clip space. Several sources serve more than one table
 * entry, so an edit reaches each program that shares them, and the varyings of both stages must
 * keep agreeing in name and type or linking fails.
 */
#include "renderer/BuiltinShaders.h"

#include "renderer/GLProgram.h"

namespace qf {

namespace {

// Vertex shaders.

const char* const kPositionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = QF_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Batched vertices are already in world space.
const char* const kPositionTextureColorNoMVPVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = QF_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Passes the vertex colour on as it is, without multiplying rgb by alpha as the point sprite
// shader does, so the blend function has to suit the colours in the vertex data.
const char* const kPositionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = QF_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

const char* const kPointSpriteVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;

uniform float u_alpha;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = QF_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
}
)";

// Takes no colour attribute and hands on only v_texCoord. A fragment shader paired with it cannot
// read v_fragmentColor, because a varying the vertex stage does not declare makes the link fail.
const char* const kPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = QF_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// The uniform colour travels through v_fragmentColor so that the plain colour fragment shader can
// be reused; each vertex writes the same value, so interpolation leaves it constant. u_pointSize
// has an effect only when points are drawn, and then it must have been set, since it starts at 0.
const char* const kPositionUColorVert = R"(
attribute vec4 a_position;

uniform vec4 u_color;
uniform float u_pointSize;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = QF_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// a_texcoord is spelled with a lower-case c on purpose: it takes no fixed location.
const char* const kPositionLengthTextureColorVert = R"(
#ifdef GL_ES
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;

varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;

varying vec4 v_color;
varying vec2 v_texcoord;
#endif

uniform float u_alpha;

void main()
{
    v_color = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
    v_texcoord = a_texcoord;
    gl_Position = QF_MVPMatrix * a_position;
}
)";

// Positions are used as clip coordinates, with no matrix applied, so a quad from -1 to 1 covers
// the viewport. With w forced to 1 the perspective divide leaves z equal to depth, which must lie
// in -1 to 1 or the quad is clipped away. Under the default depth range the stored value is (depth
// + 1) / 2: depth 1 writes 1.0, the far end, and depth 0 writes 0.5.
const char* const kCameraClearVert = R"(
uniform float depth;

attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_color;

#ifdef GL_ES
varying mediump vec2 v_texCoord;
varying mediump vec3 v_color;
#else
varying vec2 v_texCoord;
varying vec3 v_color;
#endif

void main()
{
    gl_Position = a_position;
    gl_Position.z = depth;
    gl_Position.w = 1.0;
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Fragment shaders.

const char* const kPositionTextureColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_FragColor = v_fragmentColor * texture2D(QF_Texture0, v_texCoord);
}
)";

// Tests the texture's own alpha, before the vertex colour is applied, so fading a sprite through
// its vertex alpha does not change which pixels survive. The comparison includes equality: with a
// threshold of 0.5 a texel of alpha 0.5 is dropped and one of 0.51 is kept, and with the threshold
// at its initial 0 only fully transparent texels go. Discarded pixels write neither colour nor
// depth nor stencil, which is what lets a texture act as a mask.
const char* const kPositionTextureColorAlphaTestFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

uniform float QF_alpha_value;

void main()
{
    vec4 texColor = texture2D(QF_Texture0, v_texCoord);
    if (texColor.a <= QF_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// Shared by programs whose colour comes from an attribute, from a uniform or from the
// premultiplying point shader, so a change to the colour here affects them all. The vertex shader
// without a model-view also writes v_texCoord, which GLSL allows to go unread.
const char* const kPositionColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

// Writes the texel unchanged: neither a tint nor an opacity reaches this program, and fading needs
// one of the variants with a colour.
const char* const kPositionTextureFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif

void main()
{
    gl_FragColor = texture2D(QF_Texture0, v_texCoord);
}
)";

// u_color scales all four channels. With a premultiplied texture an opacity therefore has to be
// multiplied into its rgb as well: half opacity is (0.5, 0.5, 0.5, 0.5), not (1, 1, 1, 0.5).
const char* const kPositionTextureUColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif

uniform vec4 u_color;

void main()
{
    gl_FragColor = texture2D(QF_Texture0, v_texCoord) * u_color;
}
)";

// An alpha-only texture samples as (0, 0, 0, a), so multiplying by the whole texel would turn
// everything black. Only its alpha is used, as coverage, and rgb comes from the vertex colour
// without being premultiplied.
const char* const kPositionTextureA8ColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(QF_Texture0, v_texCoord).a);
}
)";

// Outside the unit circle of the texture coordinates the disc is transparent black.
const char* const kPositionLengthTextureColorFrag = R"(
#ifdef GL_ES
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
varying vec4 v_color;
varying vec2 v_texcoord;
#endif

void main()
{
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// The texture's alpha is a distance to the glyph's edge, with the edge at 0.5 and larger values
// inside. The smoothstep turns it into coverage over a narrow band: 0 up to 0.46, 0.5 at the edge
// and 1 from 0.54. A larger width softens the edge, a smaller one sharpens it.
const char* const kLabelDistanceFieldNormalFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

uniform vec4 u_textColor;

void main()
{
    vec4 color = texture2D(QF_Texture0, v_texCoord);
    float dist = color.a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

// Blends from the effect colour outside the glyph's edge to the text colour inside it, over the
// band 0.46 to 0.54. The glow's strength mu rises with the square root of the distance value, so
// it is 0 up to 0.25 (square root 0.5) and reaches 1 at 1.0. At 0.36, outside the glyph, alpha is
// 0 and mu is about 0.1, which gives a faint effect colour; taking the larger of the two keeps the
// glyph itself solid.
const char* const kLabelDistanceFieldGlowFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

uniform vec4 u_effectColor;
uniform vec4 u_textColor;

void main()
{
    float dist = texture2D(QF_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist);
    float mu = smoothstep(0.5, 1.0, sqrt(dist));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, mu) * color.a);
}
)";

// The weights add up to 1, so white stays white, while pure green becomes 0.7152. The tint is
// applied before the grey is computed and therefore changes its brightness. As the sum is linear,
// premultiplied colours stay premultiplied.
const char* const kUIGrayScaleFrag = R"(
#ifdef GL_ES
precision mediump float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    vec4 c = v_fragmentColor * texture2D(QF_Texture0, v_texCoord);
    float gray = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    gl_FragColor = vec4(gray, gray, gray, c.a);
}
)";

// A fish-eye lens over the sprite; outside the lens nothing is drawn.
const char* const kSpriteDistortionFrag = R"(
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

uniform vec2 u_offset;
uniform vec2 u_offset_tiling;

const float PI = 3.14159265359;

void main()
{
    float maxFactor = sin(PI / 2.0);
    vec2 uv;
    vec2 xy = 2.0 * v_texCoord - 1.0;
    float d = length(xy);
    if (d < (2.0 - maxFactor)) {
        d = length(xy * maxFactor);
        float z = sqrt(1.0 - d * d);
        float r = atan(d, z) / PI;
        float phi = atan(xy.y, xy.x);
        uv.x = r * cos(phi) + 0.5;
        uv.y = r * sin(phi) + 0.5;
    } else {
        discard;
    }
    uv = fract(uv * u_offset_tiling + u_offset);
    gl_FragColor = v_fragmentColor * texture2D(QF_Texture0, uv);
}
)";

// Uses the texture's alpha alone as glyph coverage. The three alphas multiply: coverage 0.5, text
// alpha 0.8 and vertex alpha 0.5 give 0.2.
const char* const kLabelNormalFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

uniform vec4 u_textColor;

void main()
{
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * texture2D(QF_Texture0, v_texCoord).a);
}
)";

// Drawn twice: the outline pass (effect colour with alpha) and the text pass (effect alpha 0).
const char* const kLabelOutlineFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

uniform vec4 u_effectColor;
uniform vec4 u_textColor;

void main()
{
    vec4 texel = texture2D(QF_Texture0, v_texCoord);
    float fontAlpha = texel.a;
    float outlineAlpha = texel.r;
    if (u_effectColor.a > 0.0) {
        if (fontAlpha < 1.0)
            gl_FragColor = v_fragmentColor * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha);
        else
            discard;
    } else {
        if (fontAlpha > 0.0)
            gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * fontAlpha);
        else
            discard;
    }
}
)";

// Writes alpha 1, so where blending uses source alpha the clear colour replaces what is behind it.
const char* const kCameraClearFrag = R"(
#ifdef GL_ES
varying mediump vec2 v_texCoord;
varying mediump vec3 v_color;
#else
varying vec2 v_texCoord;
varying vec3 v_color;
#endif

void main()
{
    gl_FragColor = vec4(v_color, 1.0);
}
)";

} // namespace

// Order is part of the contract: an entry's position is its program type, so inserting or moving
// one shifts the types after it. A new program also needs kBuiltinProgramCount raised; a count
// larger than the list would leave entries with null sources at the end.
const BuiltinProgram kBuiltinPrograms[kBuiltinProgramCount] = {
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, kPositionTextureColorVert, kPositionTextureColorFrag, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, kPositionTextureColorNoMVPVert, kPositionTextureColorFrag,
     nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, kPositionTextureColorVert,
     kPositionTextureColorAlphaTestFrag, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV, kPositionTextureColorNoMVPVert,
     kPositionTextureColorAlphaTestFrag, nullptr},
    {GLProgram::SHADER_NAME_POSITION_COLOR, kPositionColorVert, kPositionColorFrag, nullptr},
    {GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE, kPointSpriteVert, kPositionColorFrag, nullptr},
    {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, kPositionTextureColorNoMVPVert, kPositionColorFrag, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE, kPositionTextureVert, kPositionTextureFrag, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR, kPositionTextureVert, kPositionTextureUColorFrag, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR, kPositionTextureColorVert, kPositionTextureA8ColorFrag,
     nullptr},
    {GLProgram::SHADER_NAME_POSITION_U_COLOR, kPositionUColorVert, kPositionColorFrag, "aVertex"},
    {GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, kPositionLengthTextureColorVert,
     kPositionLengthTextureColorFrag, nullptr},
    {GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL, kPositionTextureColorVert, kLabelDistanceFieldNormalFrag,
     nullptr},
    {GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW, kPositionTextureColorVert, kLabelDistanceFieldGlowFrag,
     nullptr},
    {GLProgram::SHADER_NAME_UI_GRAY_SCALE, kPositionTextureColorNoMVPVert, kUIGrayScaleFrag, nullptr},
    {GLProgram::SHADER_NAME_SPRITE_DISTORTION, kPositionTextureColorNoMVPVert, kSpriteDistortionFrag, nullptr},
    {GLProgram::SHADER_NAME_LABEL_NORMAL, kPositionTextureColorVert, kLabelNormalFrag, nullptr},
    {GLProgram::SHADER_NAME_LABEL_OUTLINE, kPositionTextureColorVert, kLabelOutlineFrag, nullptr},
    {GLProgram::SHADER_NAME_CAMERA_CLEAR, kCameraClearVert, kCameraClearFrag, nullptr},
};

} // namespace qf
