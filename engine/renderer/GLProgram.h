#pragma once

#include "core/base/Ref.h"
#include "core/math/Mat4.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {

class Director;

// An active vertex attribute of a linked program.
struct VertexAttrib {
    GLuint index = 0;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

// An active uniform of a linked program that is not one of the engine's built-ins; arrays are
// recorded under their bare name.
struct Uniform {
    GLint location = -1;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

// One linked GL ES program of a vertex and a fragment shader. Sources are compiled behind a preamble
// that declares the engine's built-in uniforms; the fixed attribute locations are bound before every
// link. Every uniform setter goes through a per-program cache of the last value sent to each location,
// so resending an unchanged value costs no GL call. Main thread only (the thread that owns the GL
// context).
class GLProgram : public Ref {
public:
    // Fixed attribute locations.
    enum {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR,
        VERTEX_ATTRIB_TEX_COORD,
        VERTEX_ATTRIB_TEX_COORD1,
        VERTEX_ATTRIB_TEX_COORD2,
        VERTEX_ATTRIB_TEX_COORD3,
        VERTEX_ATTRIB_NORMAL,
        VERTEX_ATTRIB_MAX,
    };

    // Indices of the built-in uniform locations.
    enum {
        UNIFORM_AMBIENT_COLOR = 0,
        UNIFORM_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    // Keys of the built-in programs in the program cache.
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV =
        "ShaderPositionTextureColorAlphaTest_NoMV";
    static constexpr const char* SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
    static constexpr const char* SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE = "ShaderPositionColorTexAsPointsize";
    static constexpr const char* SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
    static constexpr const char* SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
    static constexpr const char* SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
    static constexpr const char* SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
    static constexpr const char* SHADER_NAME_LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
    static constexpr const char* SHADER_NAME_UI_GRAY_SCALE = "ShaderUIGrayScale";
    static constexpr const char* SHADER_NAME_SPRITE_DISTORTION = "ShaderSpriteDistortion";
    static constexpr const char* SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
    static constexpr const char* SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
    static constexpr const char* SHADER_NAME_CAMERA_CLEAR = "ShaderCameraClear";

    // Built-in uniform names.
    static constexpr const char* UNIFORM_NAME_AMBIENT_COLOR = "QF_AmbientColor";
    static constexpr const char* UNIFORM_NAME_P_MATRIX = "QF_PMatrix";
    static constexpr const char* UNIFORM_NAME_MV_MATRIX = "QF_MVMatrix";
    static constexpr const char* UNIFORM_NAME_MVP_MATRIX = "QF_MVPMatrix";
    static constexpr const char* UNIFORM_NAME_NORMAL_MATRIX = "QF_NormalMatrix";
    static constexpr const char* UNIFORM_NAME_TIME = "QF_Time";
    static constexpr const char* UNIFORM_NAME_SIN_TIME = "QF_SinTime";
    static constexpr const char* UNIFORM_NAME_COS_TIME = "QF_CosTime";
    static constexpr const char* UNIFORM_NAME_RANDOM01 = "QF_Random01";
    static constexpr const char* UNIFORM_NAME_SAMPLER0 = "QF_Texture0";
    static constexpr const char* UNIFORM_NAME_SAMPLER1 = "QF_Texture1";
    static constexpr const char* UNIFORM_NAME_SAMPLER2 = "QF_Texture2";
    static constexpr const char* UNIFORM_NAME_SAMPLER3 = "QF_Texture3";
    static constexpr const char* UNIFORM_NAME_ALPHA_TEST_VALUE = "QF_alpha_value";

    // Fixed attribute names.
    static constexpr const char* ATTRIBUTE_NAME_POSITION = "a_position";
    static constexpr const char* ATTRIBUTE_NAME_COLOR = "a_color";
    static constexpr const char* ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
    static constexpr const char* ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
    static constexpr const char* ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
    static constexpr const char* ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
    static constexpr const char* ATTRIBUTE_NAME_NORMAL = "a_normal";

    // Compiled, linked and with its uniforms looked up (a failed link still gives a program, whose
    // program name is 0); autoreleased. Null when a shader does not compile or a file cannot be read.
    // Defines are names separated by ";", each optionally "NAME=VALUE".
    static GLProgram* createWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource);
    static GLProgram* createWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource,
                                           const std::string& compileTimeDefines);
    static GLProgram* createWithFilenames(const std::string& vertexFilename, const std::string& fragmentFilename);
    static GLProgram* createWithFilenames(const std::string& vertexFilename, const std::string& fragmentFilename,
                                          const std::string& compileTimeDefines);

    GLProgram();
    ~GLProgram() override;

    virtual std::string getDescription() const;

    // Creates the program object and compiles and attaches the shaders; false when a shader fails to
    // compile (its log stays readable).
    bool initWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource);
    bool initWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource,
                            const std::string& compileTimeDefines);
    // Reads both files through the file service; false when either is missing or empty. A shader
    // that does not compile, a program that does not link and a file that cannot be read are
    // logged with the shader's name (its file, or "given as text") and the driver's message, the
    // compiler's line numbers counted in the game's own source.
    bool initWithFilenames(const std::string& vertexFilename, const std::string& fragmentFilename);
    bool initWithFilenames(const std::string& vertexFilename, const std::string& fragmentFilename,
                           const std::string& compileTimeDefines);
    // Compiles source behind the preamble into *shader; false for a null source or a compile error.
    bool compileShader(GLuint* shader, GLenum type, const GLchar* source, const std::string& compileTimeDefines);

    // Binds the fixed attribute locations and links. On success records attributes and user uniforms
    // and deletes the shaders; on failure deletes the program (the shaders stay for their logs).
    bool link();
    // Looks up the built-in uniform locations and points the samplers at texture units 0 to 3.
    void updateUniforms();
    // Forgets every GL name and cached uniform value without deleting anything, so the program can
    // be built again in place after the GL objects were lost.
    void reset();

    GLuint getProgram() const { return _program; }
    // The recorded record or null; built-ins ("QF_" names) are never recorded.
    Uniform* getUniform(const std::string& name);
    VertexAttrib* getVertexAttrib(const std::string& name);
    // These ask GL directly.
    GLint getUniformLocation(const std::string& name) const;
    GLint getUniformLocationForName(const char* name) const;
    GLint getAttribLocation(const std::string& name) const;
    // Takes effect at the next link.
    void bindAttribLocation(const std::string& name, GLuint index) const;

    std::string getVertexShaderLog() const;
    std::string getFragmentShaderLog() const;
    std::string getProgramLog() const;

    // Makes the program current through the GL state cache.
    void use();

    // Negative locations are ignored; a value equal to the last one sent to the location sends nothing.
    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith2i(GLint location, GLint i1, GLint i2);
    void setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3);
    void setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith1fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrices, unsigned int count);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned int count);

    // The built-ins the program uses, for the top of the director's model-view stack or modelView.
    void setUniformsForBuiltins();
    void setUniformsForBuiltins(const Mat4& modelView);

    // Stores the value as the last one sent to location; true when GL must be called (new location,
    // or a value that differs from the stored one). Negative locations and null data give false.
    bool updateUniformLocation(GLint location, const void* data, size_t bytes);

private:
    friend class GLProgramState;

    // Which built-ins the program uses.
    enum : uint32_t {
        FLAG_TIME = 1,
        FLAG_NORMAL_MATRIX = 2,
        FLAG_MVP_MATRIX = 4,
        FLAG_MV_MATRIX = 8,
        FLAG_P_MATRIX = 16,
        FLAG_RANDOM = 32,
    };

    bool initWithSources(const GLchar* vertexSource, const GLchar* fragmentSource,
                         const std::string& compileTimeDefines);
    // How the messages name a shader: its file, or that it was given as text.
    std::string shaderName(GLenum type) const;
    void bindPredefinedVertexAttribs();
    void parseVertexAttribs();
    void parseUniforms();

    GLuint _program = 0;
    GLuint _vertexShader = 0;
    GLuint _fragmentShader = 0;
    GLint _builtInUniforms[UNIFORM_MAX] = {};
    std::unordered_map<std::string, Uniform> _userUniforms;
    std::unordered_map<std::string, VertexAttrib> _vertexAttribs;
    std::unordered_map<GLint, std::vector<unsigned char>> _uniformValueCache;
    Director* _director = nullptr;
    uint32_t _flags = 0;
    // The vertex and fragment shader files read by the last init; empty for sources given as text.
    std::string _shaderFiles[2];
};

} // namespace qf
