/*
 * Remembers how one vertex attribute is fed and carries it out on apply. Each setter enables the
 * value and selects its own source through _useCallback, so the latest call wins. apply does not
 * enable the attribute array itself; that is left to the surrounding drawing code.
 */
#include "renderer/VertexAttribValue.h"

#include "renderer/GLProgram.h"

namespace qf {

VertexAttribValue::VertexAttribValue(VertexAttrib* vertexAttrib) : _vertexAttrib(vertexAttrib) {}

// The callback is cloned, while the described vertex data is shared by address.
VertexAttribValue::VertexAttribValue(const VertexAttribValue& other)
    : _vertexAttrib(other._vertexAttrib),
      _useCallback(other._useCallback),
      _enabled(other._enabled),
      _pointer(other._pointer),
      _callback(other._callback ? std::make_unique<Callback>(*other._callback) : nullptr)
{
}

VertexAttribValue& VertexAttribValue::operator=(const VertexAttribValue& other)
{
    if (this != &other) {
        _vertexAttrib = other._vertexAttrib;
        _useCallback = other._useCallback;
        _enabled = other._enabled;
        _pointer = other._pointer;
        _callback = other._callback ? std::make_unique<Callback>(*other._callback) : nullptr;
    }
    return *this;
}

VertexAttribValue::~VertexAttribValue() = default;

void VertexAttribValue::apply()
{
    if (!_enabled || !_vertexAttrib) {
        return;
    }
    if (_useCallback) {
        // An empty callback does nothing; apply does not fall back to an earlier pointer
        // description.
        if (_callback && *_callback) {
            (*_callback)(_vertexAttrib);
        }
        return;
    }
    // GL ties the pointer to the GL_ARRAY_BUFFER bound at this moment, so the intended buffer must
    // be bound before apply.
    glVertexAttribPointer(_vertexAttrib->index, _pointer.size, _pointer.type, _pointer.normalized, _pointer.stride,
                          _pointer.pointer);
}

void VertexAttribValue::setCallback(const Callback& callback)
{
    _callback = std::make_unique<Callback>(callback);
    _useCallback = true;
    _enabled = true;
}

void VertexAttribValue::setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                   const GLvoid* pointer)
{
    _callback.reset();
    _pointer = PointerDescription{size, type, normalized, stride, pointer};
    _useCallback = false;
    _enabled = true;
}

} // namespace qf
