#pragma once

#include "core/base/Ref.h"
#include "renderer/UniformValue.h"
#include "renderer/VertexAttribValue.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace qf {

class GLProgram;
class Node;
class Texture2D;
struct Mat4;
struct Vec2;
struct Vec3;
struct Vec4;

// A program paired with the values its user uniforms and vertex attributes are to receive, so that
// nodes sharing a program keep their own parameters. Retains its program; the bound node is a weak
// link, cleared when that node is destroyed. Main thread only.
class GLProgramState : public Ref {
public:
    // Handles uniform auto-bindings ("uniform name" → "binding name") for a node. Constructing one
    // registers it process-wide; destroying it unregisters it. Resolvers are asked in registration
    // order until one accepts.
    class AutoBindingResolver {
    public:
        AutoBindingResolver();
        virtual ~AutoBindingResolver();
        AutoBindingResolver(const AutoBindingResolver&) = delete;
        AutoBindingResolver& operator=(const AutoBindingResolver&) = delete;

        virtual bool resolveAutoBinding(GLProgramState* state, Node* node, const std::string& uniformName,
                                        const std::string& bindingName) = 0;
    };

    // Autoreleased; null for a null program or when allocation fails.
    static GLProgramState* create(GLProgram* program);
    // The shared state of a program-cache program; null when the cache has no such key.
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& programName);
    // The shared state of the program (owned by the program-state cache, not autoreleased).
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);
    // A new, unshared state for the program built from the two files and defines, compiled once and
    // kept in the program cache; null when the program cannot be built.
    static GLProgramState* getOrCreateWithShaders(const std::string& vertexFilename,
                                                  const std::string& fragmentFilename,
                                                  const std::string& compileTimeDefines);

    GLProgramState();
    ~GLProgramState() override;

    // A copy without the node binding; autoreleased.
    GLProgramState* clone() const;

    bool init(GLProgram* program);
    GLProgram* getGLProgram() const { return _glprogram; }
    // A different program starts over: every value, name and texture unit of the old one is dropped.
    void setGLProgram(GLProgram* program);
    void resetGLProgram();

    // Makes the program current, sets its built-ins for modelView, points the enabled attributes and
    // sends every uniform value.
    void apply(const Mat4& modelView);
    void applyGLProgram(const Mat4& modelView);
    // With no enabled attribute nothing is touched, so attribute arrays set up elsewhere stay.
    void applyAttributes(bool applyAttribFlags = true);
    void applyUniforms();

    // Names and locations the program does not have as user uniforms are ignored.
    void setUniformInt(const std::string& uniformName, int value);
    void setUniformInt(GLint uniformLocation, int value);
    void setUniformFloat(const std::string& uniformName, float value);
    void setUniformFloat(GLint uniformLocation, float value);
    void setUniformVec2(const std::string& uniformName, const Vec2& value);
    void setUniformVec2(GLint uniformLocation, const Vec2& value);
    void setUniformVec3(const std::string& uniformName, const Vec3& value);
    void setUniformVec3(GLint uniformLocation, const Vec3& value);
    void setUniformVec4(const std::string& uniformName, const Vec4& value);
    void setUniformVec4(GLint uniformLocation, const Vec4& value);
    void setUniformMat4(const std::string& uniformName, const Mat4& value);
    void setUniformMat4(GLint uniformLocation, const Mat4& value);
    // The array is not copied: it must outlive every apply.
    void setUniformVec2v(const std::string& uniformName, size_t count, const Vec2* pointer);
    void setUniformVec2v(GLint uniformLocation, size_t count, const Vec2* pointer);
    void setUniformVec3v(const std::string& uniformName, size_t count, const Vec3* pointer);
    void setUniformVec3v(GLint uniformLocation, size_t count, const Vec3* pointer);
    // The texture keeps the unit its uniform had before, or takes the next free one (from 4).
    void setUniformTexture(const std::string& uniformName, Texture2D* texture);
    void setUniformTexture(const std::string& uniformName, GLuint textureId);
    void setUniformTexture(GLint uniformLocation, Texture2D* texture);
    void setUniformTexture(GLint uniformLocation, GLuint textureId);
    void setUniformCallback(const std::string& uniformName, const UniformValue::Callback& callback);
    void setUniformCallback(GLint uniformLocation, const UniformValue::Callback& callback);

    // Enables the attribute in this state; names the program does not have are ignored.
    void setVertexAttribCallback(const std::string& name, const VertexAttribValue::Callback& callback);
    void setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized,
                                GLsizei stride, const GLvoid* pointer);

    size_t getUniformCount() const { return _uniforms.size(); }
    size_t getVertexAttribCount() const { return _attributes.size(); }
    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    // Null for a name the state does not hold.
    UniformValue* getUniformValue(const std::string& uniformName);

    // The node bound last; null once that node is destroyed.
    Node* getNodeBinding() const { return _nodeBinding; }
    // Stores the node (not retained) and resolves the recorded auto-bindings for it.
    void setNodeBinding(Node* node);
    void setParameterAutoBinding(const std::string& uniformName, const std::string& bindingName);
    // Resolvers receive the bound node, or null when none is bound.
    void applyAutoBinding(const std::string& uniformName, const std::string& bindingName);
    // Told by a node's destructor: every state bound to the node forgets it.
    static void forgetBoundNode(const Node* node);

private:
    // The one place _nodeBinding changes, so that the states bound to each node are known.
    void bindNode(Node* node);
    void updateUniformsAndAttributes();
    UniformValue* findUniformValue(const std::string& uniformName);
    UniformValue* findUniformValue(GLint uniformLocation);
    VertexAttribValue* findVertexAttribValue(const std::string& name);
    void enableVertexAttrib(const VertexAttribValue& value);
    GLuint textureUnitFor(const std::string& uniformName);
    void setTexture(UniformValue* value, GLuint textureId);

    bool _uniformAttributeValueDirty = true;
    std::unordered_map<std::string, GLint> _uniformsByName;
    std::unordered_map<GLint, UniformValue> _uniforms;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    std::unordered_map<std::string, int> _boundTextureUnits;
    int _textureUnitIndex = 4;
    uint32_t _vertexAttribsFlags = 0;
    GLProgram* _glprogram = nullptr;
    Node* _nodeBinding = nullptr;
    std::unordered_map<std::string, std::string> _autoBindings;
};

} // namespace qf
