#pragma once

// The calling shape of every function of the script object `gl`: an exact argument count, every
// argument converted by the kind its parameter type names (all of them, even after one failed),
// then one call and its result. Parameter types and the script values they take:
//   GLuint, GLenum      unsigned 32-bit: a number (truncated, clamped) or a boolean
//   GLint, GLsizei      signed 32-bit: the same
//   GLfloat             a number or a boolean (as 1.0 or 0.0)
//   GLboolean           a number or a boolean, its low eight bits
//   std::string         the string form of any value
//   TypedArray          a non-empty typed array of any element type, used in place
//   FloatList, IntList  a non-empty array (copied) or typed array (in place) of 32-bit elements
// Results: void (undefined), GLuint, GLint and GLfloat (a number), Result (a value chosen by the
// body, or a failure). A failure writes the two "jsb: ERROR" lines and makes the frame add its
// invocation-failure line; nothing is thrown into script. Every call that reaches GL is a foreign
// call (renderer/ForeignGLCalls.h): the engine puts back what it changes before drawing again.
// Main thread only, on the current GL context.

#include "renderer/ForeignGLCalls.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/script-engine/State.h"
#include "scripting/script-engine/Value.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace jsb::gl {

using Site = jsb::Site;

#define QF_GL_SITE(body) ::jsb::gl::Site{#body, __FILE__, __LINE__}

// A typed array's bytes, where the script machine keeps them (valid during the call).
struct TypedArray {
    uint8_t* bytes = nullptr;
    uint32_t byteLength = 0;
};

// 32-bit elements read from a script array (into a buffer this record owns) or a typed array.
class ArrayData {
public:
    ArrayData() = default;
    ~ArrayData();
    ArrayData(ArrayData&& other) noexcept;
    ArrayData& operator=(ArrayData&& other) noexcept;
    ArrayData(const ArrayData&) = delete;
    ArrayData& operator=(const ArrayData&) = delete;

    // Takes over a buffer from malloc.
    void adopt(void* buffer, uint32_t count);
    void borrow(void* data, uint32_t count);

    const void* data() const { return _data; }
    uint32_t count() const { return _count; }

private:
    void* _data = nullptr;
    uint32_t _count = 0;
    bool _owned = false;
};

struct FloatList : ArrayData {
    const GLfloat* values() const { return static_cast<const GLfloat*>(data()); }
};
struct IntList : ArrayData {
    const GLint* values() const { return static_cast<const GLint*>(data()); }
};

// What a body that may refuse its arguments hands back.
struct Result {
    bool ok = true;
    se::Value value;
    // A failure the body has reported in its own words: no argument error follows.
    bool reported = false;
};
inline Result accepted(se::Value value = se::Value())
{
    return {true, std::move(value), false};
}
// The argument error: what script gave does not fit the call.
inline Result refused()
{
    return {false, se::Value(), false};
}
inline Result failedAsReported()
{
    return {false, se::Value(), true};
}

// The conversion of one argument kind: false when the value does not fit.
template <typename T, typename Enable = void>
struct Arg;

template <>
struct Arg<GLuint> {
    static bool convert(const se::Value& v, GLuint* out);
};
template <>
struct Arg<GLint> {
    static bool convert(const se::Value& v, GLint* out);
};
template <>
struct Arg<GLfloat> {
    static bool convert(const se::Value& v, GLfloat* out);
};
template <>
struct Arg<GLboolean> {
    static bool convert(const se::Value& v, GLboolean* out);
};
template <>
struct Arg<std::string> {
    static bool convert(const se::Value& v, std::string* out);
};
template <>
struct Arg<TypedArray> {
    static bool convert(const se::Value& v, TypedArray* out);
};
template <>
struct Arg<FloatList> {
    static bool convert(const se::Value& v, FloatList* out);
};
template <>
struct Arg<IntList> {
    static bool convert(const se::Value& v, IntList* out);
};

// How a failure names its reason: alone ("Invalid number of arguments"), or after the body's name
// ("JSB_glGetUniformfv: Invalid number of arguments").
enum class Reason { Plain, Named };

bool reportCountFailure(const Site& site, Reason reason);
bool reportArgumentFailure(const Site& site, Reason reason);

namespace detail {

template <typename Tuple, size_t... I>
bool convertAll(const se::ValueArray& args, Tuple& values, std::index_sequence<I...>)
{
    bool ok = true;
    ((ok = Arg<std::tuple_element_t<I, Tuple>>::convert(args[I], &std::get<I>(values)) && ok), ...);
    return ok;
}

template <typename R>
bool store(R result, se::Value* out)
{
    if constexpr (std::is_same<R, GLuint>::value) {
        out->setUint32(result);
    } else if constexpr (std::is_same<R, GLint>::value) {
        out->setInt32(result);
    } else {
        static_assert(std::is_same<R, GLfloat>::value, "a gl function returns a number or a Result");
        out->setFloat(result);
    }
    return true;
}

} // namespace detail

template <typename R, typename... P>
bool call(se::State& s, const Site& site, R (*fn)(P...), Reason reason = Reason::Plain)
{
    const se::ValueArray& args = s.args();
    if (args.size() != sizeof...(P)) {
        return reportCountFailure(site, reason);
    }
    std::tuple<P...> values;
    if (!detail::convertAll(args, values, std::index_sequence_for<P...>())) {
        return reportArgumentFailure(site, reason);
    }
    qf::GL::noteForeignCall();
    if constexpr (std::is_void<R>::value) {
        std::apply(fn, std::move(values));
        return true;
    } else if constexpr (std::is_same<R, Result>::value) {
        Result result = std::apply(fn, std::move(values));
        if (!result.ok) {
            return result.reported ? false : reportArgumentFailure(site, reason);
        }
        s.rval() = std::move(result.value);
        return true;
    } else {
        return detail::store<R>(std::apply(fn, std::move(values)), &s.rval());
    }
}

// A `gl` function: its body JSB_gl<Name> and the callback the script machine calls.
#define QF_GL_FUNCTION(body, ...)                                                                  \
    bool body(se::State& s)                                                                        \
    {                                                                                              \
        return ::jsb::gl::call(s, QF_GL_SITE(body), __VA_ARGS__);                                  \
    }                                                                                              \
    SE_BIND_FUNCTION(body)

} // namespace jsb::gl
