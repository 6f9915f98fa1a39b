#pragma once

// A uniform array set from script (numbers, {x, y} or {x, y, z} vectors): the program state would
// keep a pointer to the binding's temporary values and read it at every apply, so the values go
// into a callback that owns a copy and sends it each time the uniforms are applied.

#include "core/math/Vec2.h"
#include "core/math/Vec3.h"
#include "renderer/GLProgram.h"
#include "renderer/UniformValue.h"

#include <sys/types.h>

#include <vector>

namespace jsb {

namespace detail {

// The program's setter for an array of the element, by its number of floats.
template <typename Element>
struct UniformArraySetter;
template <>
struct UniformArraySetter<float> {
    static constexpr auto set = &qf::GLProgram::setUniformLocationWith1fv;
};
template <>
struct UniformArraySetter<qf::Vec2> {
    static constexpr auto set = &qf::GLProgram::setUniformLocationWith2fv;
};
template <>
struct UniformArraySetter<qf::Vec3> {
    static constexpr auto set = &qf::GLProgram::setUniformLocationWith3fv;
};

} // namespace detail

// count must not exceed values.size().
template <typename Element>
qf::UniformValue::Callback uniformArray(std::vector<Element> values, ssize_t count)
{
    static_assert(sizeof(Element) % sizeof(GLfloat) == 0, "an element is a run of floats");
    values.resize(static_cast<size_t>(count));
    return [values](qf::GLProgram* program, qf::Uniform* uniform) {
        (program->*detail::UniformArraySetter<Element>::set)(
            uniform->location, reinterpret_cast<const GLfloat*>(values.data()), static_cast<unsigned int>(values.size()));
    };
}

} // namespace jsb
