#pragma once

#include <GLES2/gl2.h>

#include <functional>
#include <memory>

namespace qf {

class GLProgram;
struct Mat4;
struct Uniform;
struct Vec2;
struct Vec3;
struct Vec4;

// The value one user uniform of a program state is to receive, sent through the program's cached
// setters according to the uniform's GL type. A pointer value refers to caller-owned floats that must
// outlive every apply. Main thread only.
class UniformValue {
public:
    using Callback = std::function<void(GLProgram*, Uniform*)>;

    enum class Kind : int {
        VALUE = 0,
        POINTER = 1,
        CALLBACK_FN = 2,
    };

    UniformValue(Uniform* uniform, GLProgram* program);
    UniformValue(const UniformValue& other);
    UniformValue& operator=(const UniformValue& other);
    ~UniformValue();

    void apply();

    void setInt(int value);
    void setFloat(float value);
    void setVec2(const Vec2& value);
    void setVec3(const Vec3& value);
    void setVec4(const Vec4& value);
    void setMat4(const Mat4& value);
    void setVec2v(size_t count, const Vec2* pointer);
    void setVec3v(size_t count, const Vec3* pointer);
    void setTexture(GLuint textureId, GLuint textureUnit);
    void setCallback(const Callback& callback);

    Kind getKind() const { return _kind; }
    Uniform* getUniform() const { return _uniform; }
    void setUniform(Uniform* uniform) { _uniform = uniform; }

private:
    void setFloats(const float* values, int count);
    void setPointer(const float* pointer, size_t count, int componentsPerElement);

    Uniform* _uniform = nullptr;
    GLProgram* _program = nullptr;
    Kind _kind = Kind::VALUE;
    union Payload {
        int intValue;
        float floats[16];
        struct {
            GLuint textureId;
            GLuint textureUnit;
        } texture;
        struct {
            const float* pointer;
            size_t count;
            int componentsPerElement;
        } floatArray;
    } _payload = {};
    std::unique_ptr<Callback> _callback;
};

} // namespace qf
