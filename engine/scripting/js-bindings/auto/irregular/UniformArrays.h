#pragma once

// A uniform array set from script: the program state would keep a pointer to the binding's
// temporary values and read it at every apply, so the values go into a callback that owns a copy
// and sends it each time the uniforms are applied.

#include "core/math/Vec2.h"
#include "renderer/GLProgram.h"
#include "renderer/UniformValue.h"

#include <sys/types.h>

#include <vector>

namespace jsb {

// count must not exceed points.size().
inline qf::UniformValue::Callback uniformVec2Array(std::vector<qf::Vec2> points, ssize_t count)
{
    points.resize(static_cast<size_t>(count));
    return [points](qf::GLProgram* program, qf::Uniform* uniform) {
        program->setUniformLocationWith2fv(uniform->location, reinterpret_cast<const GLfloat*>(points.data()),
                                           static_cast<unsigned int>(points.size()));
    };
}

} // namespace jsb
