#pragma once

// How a native value becomes the script value a binding returns (or passes to a script callback):
// ResultConverter<T>::convert(const T&, se::Value*) -> bool, false when it cannot be converted.
// Records, maps and vectors become new script values on every call; engine objects their script
// object (found or made, Part of the conversion templates); enumerations their number. Besides
// the plain types, three result shapes carry what the binding must do with the object:
// NewObject (a creation function's fresh object), Singleton (a singleton's rooted object,
// BindingSingletons.h) and Checked (a call refused before it reached the engine). Main thread only.

#include "core/base/Vector.h"
#include "scene/label/FontDefinition.h"
#include "scripting/js-bindings/frame/BindingSingletons.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/NativeConversions.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace qf {
class Acceleration;
class Renderer;
class Touch;
struct Uniform;
struct VertexAttrib;
} // namespace qf

namespace jsb {

// A fresh object from a creation function: it always gets a new script object of cls (never one
// found for the pointer), which owns one reference of it. Null gives null.
template <typename T>
struct NewObject {
    T* native;
    se::Class* cls;
};

// A singleton: its script object (made of cls when it has none) is rooted once, so that it lives
// as long as the script machine when T is reference counted, else until the engine reports the
// native gone. Null gives null.
template <typename T>
struct Singleton {
    T* native;
    se::Class* cls;
};

// The result of a call that checks what script gave it before the engine sees it: refused calls
// fail with the binding's argument error.
template <typename R>
struct Checked {
    bool ok;
    R value;
};
template <>
struct Checked<void> {
    bool ok;
};

inline Checked<void> done()
{
    return {true};
}
inline Checked<void> refused()
{
    return {false};
}
template <typename R>
Checked<R> done(R value)
{
    return {true, value};
}
template <typename R>
Checked<R> refused()
{
    return {false, R()};
}

// The script object for a new native object (ref is the same object as native).
bool convertNewObject(void* native, qf::Ref* ref, se::Class* cls, se::Value* out);

template <typename T, typename Enable = void>
struct ResultConverter;

#define QF_JSB_RESULT(Type, function)                                                              \
    template <>                                                                                    \
    struct ResultConverter<Type> {                                                                 \
        static bool convert(const Type& v, se::Value* out) { return function(v, out); }           \
    }

QF_JSB_RESULT(bool, boolean_to_seval);
QF_JSB_RESULT(int32_t, int32_to_seval);
QF_JSB_RESULT(uint32_t, uint32_to_seval);
QF_JSB_RESULT(int16_t, int16_to_seval);
QF_JSB_RESULT(int8_t, int8_to_seval);
QF_JSB_RESULT(uint8_t, uint8_to_seval);
QF_JSB_RESULT(long, long_to_seval);
QF_JSB_RESULT(unsigned long, ulong_to_seval);
QF_JSB_RESULT(float, float_to_seval);
QF_JSB_RESULT(double, double_to_seval);
QF_JSB_RESULT(std::string, std_string_to_seval);
QF_JSB_RESULT(qf::Vec2, Vec2_to_seval);
QF_JSB_RESULT(qf::Size, Size_to_seval);
QF_JSB_RESULT(qf::Rect, Rect_to_seval);

// Records of numbers a binding returns, made straight in the machine rather than through a
// se::Value: the same new plain object, for a fraction of the cost. make gives null when the
// machine refuses (the binding's argument error then follows).
template <typename T>
struct RecordResult : std::false_type {};

JSObjectRef makeVec2Record(double x, double y);
JSObjectRef makeSizeRecord(double width, double height);
JSObjectRef makeRectRecord(const qf::Rect& rect);

template <>
struct RecordResult<qf::Vec2> : std::true_type {
    static JSObjectRef make(const qf::Vec2& v) { return makeVec2Record(v.x, v.y); }
};
template <>
struct RecordResult<qf::Size> : std::true_type {
    static JSObjectRef make(const qf::Size& v) { return makeSizeRecord(v.width, v.height); }
};
template <>
struct RecordResult<qf::Rect> : std::true_type {
    static JSObjectRef make(const qf::Rect& v) { return makeRectRecord(v); }
};
QF_JSB_RESULT(qf::Color3B, Color3B_to_seval);
QF_JSB_RESULT(qf::Color4B, Color4B_to_seval);
QF_JSB_RESULT(qf::Color4F, Color4F_to_seval);
QF_JSB_RESULT(qf::BlendFunc, blendfunc_to_seval);
QF_JSB_RESULT(qf::Mat4, Mat4_to_seval);
QF_JSB_RESULT(qf::AffineTransform, AffineTransform_to_seval);
QF_JSB_RESULT(qf::Data, Data_to_seval);
QF_JSB_RESULT(qf::Value, qfvalue_to_seval);
QF_JSB_RESULT(qf::ValueMap, qfvaluemap_to_seval);
QF_JSB_RESULT(qf::ValueMapIntKey, qfvaluemapintkey_to_seval);
QF_JSB_RESULT(qf::ValueVector, qfvaluevector_to_seval);
QF_JSB_RESULT(qf::FontDefinition, FontDefinition_to_seval);
QF_JSB_RESULT(std::vector<std::string>, std_vector_string_to_seval);
QF_JSB_RESULT(std::vector<qf::Touch*>, std_vector_Touch_to_seval);
QF_JSB_RESULT(qf::network::DownloadTask, DownloadTask_to_seval);
QF_JSB_RESULT(qf::extension::ManifestAsset, ManifestAsset_to_seval);

#undef QF_JSB_RESULT

template <>
struct ResultConverter<uint16_t> {
    static bool convert(uint16_t v, se::Value* out) { return uint32_to_seval(v, out); }
};

template <typename E>
struct ResultConverter<E, std::enable_if_t<std::is_enum<E>::value>> {
    using Underlying = std::underlying_type_t<E>;
    static bool convert(E v, se::Value* out)
    {
        return ResultConverter<Underlying>::convert(static_cast<Underlying>(v), out);
    }
};

// Engine objects: their script object, found or made from the class of their dynamic type.
template <typename T>
struct ResultConverter<T*, std::enable_if_t<std::is_class<T>::value>> {
    static bool convert(T* v, se::Value* out) { return native_ptr_to_seval(v, out); }
};

// Records handed to script callbacks by pointer: new plain objects.
template <>
struct ResultConverter<qf::Acceleration*> {
    static bool convert(const qf::Acceleration* v, se::Value* out);
};
template <>
struct ResultConverter<qf::Uniform*> {
    static bool convert(const qf::Uniform* v, se::Value* out);
};
// No script class stands for the renderer or a vertex attribute: script receives null.
template <>
struct ResultConverter<qf::Renderer*> {
    static bool convert(const qf::Renderer*, se::Value* out)
    {
        out->setNull();
        return true;
    }
};
template <>
struct ResultConverter<qf::VertexAttrib*> {
    static bool convert(const qf::VertexAttrib*, se::Value* out)
    {
        out->setNull();
        return true;
    }
};

template <typename T>
struct ResultConverter<qf::Vector<T*>> {
    static bool convert(const qf::Vector<T*>& v, se::Value* out) { return Vector_to_seval(v, out); }
};

template <typename T>
struct ResultConverter<NewObject<T>> {
    static bool convert(const NewObject<T>& v, se::Value* out)
    {
        return convertNewObject(v.native, v.native, v.cls, out);
    }
};

template <typename T>
struct ResultConverter<Singleton<T>> {
    static bool convert(const Singleton<T>& v, se::Value* out)
    {
        if (!native_ptr_to_seval(v.native, v.cls, out)) {
            return false;
        }
        if constexpr (std::is_base_of<qf::Ref, T>::value) {
            rootOnce(out->toObject(), v.native);
        } else {
            rootUntilGone(out->toObject());
        }
        return true;
    }
};

} // namespace jsb
