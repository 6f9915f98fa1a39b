#pragma once

#include <GLES2/gl2.h>

#include <functional>
#include <memory>

namespace qf {

struct VertexAttrib;

// How one vertex attribute of a program state is fed: a callback or a glVertexAttribPointer
// description. Disabled until one of them is set. Main thread only.
class VertexAttribValue {
public:
    using Callback = std::function<void(VertexAttrib*)>;

    explicit VertexAttribValue(VertexAttrib* vertexAttrib);
    VertexAttribValue(const VertexAttribValue& other);
    VertexAttribValue& operator=(const VertexAttribValue& other);
    ~VertexAttribValue();

    // Nothing while disabled.
    void apply();

    void setCallback(const Callback& callback);
    // pointer is an offset into the bound array buffer, or client memory that must outlive every apply.
    void setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer);

    VertexAttrib* getVertexAttrib() const { return _vertexAttrib; }
    void setVertexAttrib(VertexAttrib* vertexAttrib) { _vertexAttrib = vertexAttrib; }
    bool isEnabled() const { return _enabled; }

private:
    struct PointerDescription {
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalized = GL_FALSE;
        GLsizei stride = 0;
        const GLvoid* pointer = nullptr;
    };

    VertexAttrib* _vertexAttrib = nullptr;
    bool _useCallback = false;
    bool _enabled = false;
    PointerDescription _pointer;
    std::unique_ptr<Callback> _callback;
};

} // namespace qf
