/*
 * Stores the value of one uniform and sends it to GL later, as often as apply is called. The
 * setters share one union and record in _kind whether it holds a value, a pointer to caller-owned
 * floats, or is bypassed by a callback. apply branches on that kind first and then on the
 * uniform's GL type. For plain values that type alone decides which union member is read, so the
 * setter used has to suit the uniform.
 */
#include "renderer/UniformValue.h"

#include "core/math/Mat4.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"
#include "core/math/Vec4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"

#include <algorithm>
#include <cstring>

namespace qf {

// setVec2v and setVec3v reinterpret vector arrays as float arrays; padding inside a vector would
// shift every element after the first.
static_assert(sizeof(Vec2) == 2 * sizeof(float) && sizeof(Vec3) == 3 * sizeof(float),
              "vector arrays are handed to GL as packed floats");

namespace {

// Floats per element for the types that a pointer value can feed. 0 stands for every other type,
// matrices and samplers included, and makes apply send nothing.
int componentsOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT:
        return 1;
    case GL_FLOAT_VEC2:
        return 2;
    case GL_FLOAT_VEC3:
        return 3;
    case GL_FLOAT_VEC4:
        return 4;
    default:
        return 0;
    }
}

} // namespace

UniformValue::UniformValue(Uniform* uniform, GLProgram* program) : _uniform(uniform), _program(program) {}

// The callback is cloned because a unique_ptr cannot be shared. A pointer payload is copied as an
// address, so both objects then refer to the same caller-owned floats.
UniformValue::UniformValue(const UniformValue& other)
    : _uniform(other._uniform),
      _program(other._program),
      _kind(other._kind),
      _payload(other._payload),
      _callback(other._callback ? std::make_unique<Callback>(*other._callback) : nullptr)
{
}

UniformValue& UniformValue::operator=(const UniformValue& other)
{
    if (this != &other) {
        _uniform = other._uniform;
        _program = other._program;
        _kind = other._kind;
        _payload = other._payload;
        _callback = other._callback ? std::make_unique<Callback>(*other._callback) : nullptr;
    }
    return *this;
}

UniformValue::~UniformValue() = default;

void UniformValue::apply()
{
    if (!_uniform || !_program) {
        return;
    }
    const GLint location = _uniform->location;
    switch (_kind) {
    case Kind::CALLBACK_FN:
        // Both checks are needed: the owner may be null, and calling an empty std::function
        // throws.
        if (_callback && *_callback) {
            (*_callback)(_program, _uniform);
        }
        return;
    case Kind::POINTER: {
        const int components = componentsOf(_uniform->type);
        if (components == 0) {
            return;
        }
        // Never read past the floats the caller handed over, whatever the uniform's type.
        const size_t available = _payload.floatArray.count * static_cast<size_t>(_payload.floatArray.componentsPerElement);
        // The count is in elements of the uniform's type. Three Vec2 hold 6 floats: a vec3 uniform
        // gets min(3, 6 / 3) = 2 elements, a vec4 gets 6 / 4 = 1, and a float gets min(3, 6) = 3,
        // never more than the caller's own count.
        const auto count = static_cast<unsigned int>(
            std::min(_payload.floatArray.count, available / static_cast<size_t>(components)));
        const float* pointer = _payload.floatArray.pointer;
        switch (components) {
        case 1:
            _program->setUniformLocationWith1fv(location, pointer, count);
            break;
        case 2:
            _program->setUniformLocationWith2fv(location, pointer, count);
            break;
        case 3:
            _program->setUniformLocationWith3fv(location, pointer, count);
            break;
        // Only 4 is left here, since 0 has already returned.
        default:
            _program->setUniformLocationWith4fv(location, pointer, count);
            break;
        }
        return;
    }
    case Kind::VALUE:
        break;
    }

    // Only plain values get this far; callbacks and pointers have returned above.
    const float* floats = _payload.floats;
    switch (_uniform->type) {
    case GL_INT:
        _program->setUniformLocationWith1i(location, _payload.intValue);
        break;
    case GL_FLOAT:
        _program->setUniformLocationWith1f(location, floats[0]);
        break;
    case GL_FLOAT_VEC2:
        _program->setUniformLocationWith2f(location, floats[0], floats[1]);
        break;
    case GL_FLOAT_VEC3:
        _program->setUniformLocationWith3f(location, floats[0], floats[1], floats[2]);
        break;
    case GL_FLOAT_VEC4:
        _program->setUniformLocationWith4f(location, floats[0], floats[1], floats[2], floats[3]);
        break;
    case GL_FLOAT_MAT4:
        _program->setUniformLocationWithMatrix4fv(location, floats, 1);
        break;
    case GL_SAMPLER_2D:
        // A sampler uniform takes the number of a texture unit, not a texture name, so the texture
        // must also be bound to that same unit.
        _program->setUniformLocationWith1i(location, static_cast<GLint>(_payload.texture.textureUnit));
        GL::bindTexture2DN(_payload.texture.textureUnit, _payload.texture.textureId);
        break;
    case GL_SAMPLER_CUBE:
        _program->setUniformLocationWith1i(location, static_cast<GLint>(_payload.texture.textureUnit));
        GL::bindTextureN(_payload.texture.textureUnit, _payload.texture.textureId, GL_TEXTURE_CUBE_MAP);
        break;
    default:
        break;
    }
}

void UniformValue::setInt(int value)
{
    // apply goes by _kind, so the reset is there to release the callback and whatever it captured.
    _callback.reset();
    _payload.intValue = value;
    _kind = Kind::VALUE;
}

void UniformValue::setFloat(float value)
{
    setFloats(&value, 1);
}

void UniformValue::setVec2(const Vec2& value)
{
    const float floats[] = {value.x, value.y};
    setFloats(floats, 2);
}

void UniformValue::setVec3(const Vec3& value)
{
    const float floats[] = {value.x, value.y, value.z};
    setFloats(floats, 3);
}

void UniformValue::setVec4(const Vec4& value)
{
    const float floats[] = {value.x, value.y, value.z, value.w};
    setFloats(floats, 4);
}

void UniformValue::setMat4(const Mat4& value)
{
    // 16 floats fill the payload's array completely; this is the largest value it can hold.
    setFloats(value.m, 16);
}

void UniformValue::setVec2v(size_t count, const Vec2* pointer)
{
    // count is in vectors, not floats; the 2 lets apply work out how many floats there are.
    setPointer(reinterpret_cast<const float*>(pointer), count, 2);
}

void UniformValue::setVec3v(size_t count, const Vec3* pointer)
{
    setPointer(reinterpret_cast<const float*>(pointer), count, 3);
}

void UniformValue::setTexture(GLuint textureId, GLuint textureUnit)
{
    _callback.reset();
    _payload.texture.textureId = textureId;
    _payload.texture.textureUnit = textureUnit;
    _kind = Kind::VALUE;
}

void UniformValue::setCallback(const Callback& callback)
{
    // The payload keeps its old contents, but apply does not read them while the kind is
    // CALLBACK_FN.
    _callback = std::make_unique<Callback>(callback);
    _kind = Kind::CALLBACK_FN;
}

void UniformValue::setFloats(const float* values, int count)
{
    _callback.reset();
    // The floats are copied, so callers may pass temporaries. count must not exceed 16, the size
    // of the array.
    std::memcpy(_payload.floats, values, sizeof(float) * static_cast<size_t>(count));
    _kind = Kind::VALUE;
}

void UniformValue::setPointer(const float* pointer, size_t count, int componentsPerElement)
{
    _callback.reset();
    // Only the address is kept, so apply sends what the floats hold at that moment, not at the
    // time of this call.
    _payload.floatArray.pointer = pointer;
    _payload.floatArray.count = count;
    _payload.floatArray.componentsPerElement = componentsPerElement;
    _kind = Kind::POINTER;
}

} // namespace qf
