#pragma once

// How Box2D values cross into script and back. Vectors and boxes are plain {x, y} objects, new on
// every conversion and in Box2D's own units. Bodies, fixtures, shapes reached through Box2D,
// joints and contacts get one script object each, made on first sight, kept alive through their
// world's script object (Box2DWrapperTies.h) and unbound by the destroy notice
// (Box2DDestroyNotice.h); a shape, joint or contact takes the class of its dynamic type. Main
// thread only.

#include "editor-support/box2d/Magnitudes.h"
#include "scripting/js-bindings/frame/BindingArgs.h"
#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Value.h"

#include <box2d/box2d.h>

#include <string>
#include <typeinfo>
#include <vector>

// The script class of rope joints, which the Box2D layer makes from distance joints with a maximum
// length: never made, it only names the type that rope joints are announced and looked up under.
class b2RopeJoint : public b2DistanceJoint {
public:
    b2RopeJoint() = delete;
};

// The one script object of an object Box2D owns, found again or made now; null gives null. A
// joint's is of the class registered for its kind (by the Box2D layer's type name, so that a rope
// joint finds its own), else of the joint base class.
bool box2d_object_to_seval(b2Body* body, se::Value* out);
bool box2d_object_to_seval(b2Fixture* fixture, se::Value* out);
bool box2d_object_to_seval(b2Joint* joint, se::Value* out);
bool box2d_object_to_seval(b2Contact* contact, se::Value* out);
// A shape copy (Clone), which no world holds: rooted.
bool box2d_object_to_seval(b2Shape* shape, se::Value* out);

namespace jsb::box2d {

// The shape of a fixture, whose script object its world's holds like the fixture's.
struct FixtureShape {
    b2Fixture* fixture = nullptr;
};

// A world's gravity: a point within the Box2D layer's largest magnitude (Magnitudes.h).
struct Gravity {
    b2Vec2 value{0.0f, 0.0f};
    operator const b2Vec2&() const { return value; }
};

// A point of a shape's geometry (an edge's end, a chain's ghost vertex): a shape point (below), whose
// refusal says which coordinate was wrong and why.
struct ShapePoint {
    b2Vec2 value{0.0f, 0.0f};
    operator const b2Vec2&() const { return value; }
};

// World.Step's numbers. The time step: 0, or a finite number from 1 / the largest magnitude to the
// largest magnitude (Magnitudes.h). The iterations: a finite number from 0 to the largest 32-bit
// integer, its fraction dropped (the world cuts a count beyond its bound). Anything else is refused with a line
// naming the number and the rule.
struct TimeStep {
    float value = 0.0f;
    operator float() const { return value; }
};
struct Iterations {
    int32_t value = 0;
    operator int32_t() const { return value; }
};

} // namespace jsb::box2d

// Why a value is no time step, or no iteration count, of World.Step, in words for a log line ("is
// NaN; the time step must be ..."); empty when it is one.
std::string timeStepProblem(const se::Value& value);
std::string iterationsProblem(const se::Value& value);

// An object whose "x" and "y" are finite numbers; anything else (NaN and infinities too) fails and
// gives (0, 0). A failure puts into problem (when given) what was wrong, in words for a log line
// ("its \"y\" is missing").
bool seval_to_b2Vec2(const se::Value& value, b2Vec2* out, std::string* problem = nullptr);
// The same for a point of a shape, whose coordinates also stay within the Box2D layer's largest
// magnitude (Magnitudes.h): every shape setter reads its points here, so that each refusal names the
// cause ("its \"x\" is NaN", "its \"x\" is the number 1e+20, beyond the largest magnitude (1e+09)").
bool seval_to_shape_point(const se::Value& value, b2Vec2* out, std::string* problem = nullptr);
// Why a number given to a shape (a radius, a half-extent) is not a finite number within the largest
// magnitude, in the same words; empty when it is one.
std::string shapeNumberProblem(const se::Value& value);
// What a shape's point, length (a radius) and half-extent must be, for the end of a refusal: "{x, y}
// of finite numbers from -1e+09 to 1e+09", "a finite number from 0 to 1e+09", "a finite number from
// -1e+09 to 1e+09".
std::string shapePointRule();
std::string shapeLengthRule();
std::string shapeHalfExtentRule();
bool b2Vec2_to_seval(const b2Vec2& value, se::Value* out);
bool b2AABB_to_seval(const b2AABB& value, se::Value* out);
// {localPoint, localNormal, pointCount, type, points: [{normalImpulse, tangentImpulse, localPoint}]}.
bool b2Manifold_to_seval(const b2Manifold& value, se::Value* out);
// An object whose "lowerBound" and "upperBound" are points.
bool seval_to_b2AABB(const se::Value& value, b2AABB* out);
// count shape points of a script array, in order; a count below 1, a missing element or one that is
// not a shape point fails, and says which in problem (when given).
bool seval_to_array_of_shape_points(const se::Value& value, int count, b2Vec2* out, std::string* problem = nullptr);
// A script value as a refusal names it: "missing", "null", "the string \"2\"", "the number 7", "NaN",
// "an object"...
std::string describeScriptValue(const se::Value& value);
// What refusing value says when it is the script object of a destroyed Box2D object of type T (or
// of a class derived from T's): "a destroyed b2.Body (Invalid Native Object)"; empty for any other
// value. A script object whose Box2D object is gone looks like any object otherwise.
template <typename T>
std::string describeDestroyedBox2DObject(const se::Value& value);
std::string describeDestroyedBox2DObject(const se::Value& value, const char* typeName);
bool array_of_b2Vec2_to_seval(const std::vector<b2Vec2>& points, se::Value* out);
bool array_of_b2Fixture_to_seval(const std::vector<b2Fixture*>& fixtures, se::Value* out);
bool array_of_float_to_seval(const std::vector<float>& values, se::Value* out);

template <typename T>
std::string describeDestroyedBox2DObject(const se::Value& value)
{
    return describeDestroyedBox2DObject(value, typeid(T).name());
}

namespace jsb {

// The Box2D objects a generated binding takes: one destroyed since script got it is named so.
template <typename T>
struct Box2DObjectRefusal {
    static std::string of(const se::Value& value)
    {
        const std::string destroyed = describeDestroyedBox2DObject<T>(value);
        return destroyed.empty() ? destroyed : "is " + destroyed;
    }
};
template <>
struct RefusalWords<NonNull<b2Body>> : Box2DObjectRefusal<b2Body> {};
template <>
struct RefusalWords<NonNull<b2Joint>> : Box2DObjectRefusal<b2Joint> {};
template <>
struct RefusalWords<NonNull<b2Fixture>> : Box2DObjectRefusal<b2Fixture> {};
template <>
struct RefusalWords<NonNull<b2Contact>> : Box2DObjectRefusal<b2Contact> {};

template <>
struct ArgConverter<b2Vec2> {
    static bool convert(se::State&, const se::Value& v, b2Vec2* out) { return seval_to_b2Vec2(v, out); }
};

template <>
struct ArgConverter<box2d::Gravity> {
    static bool convert(se::State&, const se::Value& v, box2d::Gravity* out)
    {
        return seval_to_b2Vec2(v, &out->value) && qf::box2d::acceptsGravity(out->value);
    }
};

template <>
struct ArgConverter<box2d::TimeStep> {
    static bool convert(se::State&, const se::Value& v, box2d::TimeStep* out)
    {
        const bool taken = timeStepProblem(v).empty();
        out->value = taken ? v.toFloat() : 0.0f;
        return taken;
    }
};
template <>
struct RefusalWords<box2d::TimeStep> {
    static std::string of(const se::Value& value) { return timeStepProblem(value); }
};

template <>
struct ArgConverter<box2d::Iterations> {
    static bool convert(se::State&, const se::Value& v, box2d::Iterations* out)
    {
        const bool taken = iterationsProblem(v).empty();
        out->value = taken ? static_cast<int32_t>(v.toNumber()) : 0;
        return taken;
    }
};
template <>
struct RefusalWords<box2d::Iterations> {
    static std::string of(const se::Value& value) { return iterationsProblem(value); }
};

template <>
struct ArgConverter<box2d::ShapePoint> {
    static bool convert(se::State&, const se::Value& v, box2d::ShapePoint* out)
    {
        return seval_to_shape_point(v, &out->value);
    }
};
template <>
struct RefusalWords<box2d::ShapePoint> {
    static std::string of(const se::Value& value)
    {
        b2Vec2 point;
        std::string problem;
        return seval_to_shape_point(value, &point, &problem) ? std::string()
                                                             : "is not a point " + shapePointRule() + ": " + problem;
    }
};

template <>
struct ResultConverter<b2Vec2> {
    static bool convert(const b2Vec2& v, se::Value* out) { return b2Vec2_to_seval(v, out); }
};

template <>
struct RecordResult<b2Vec2> : std::true_type {
    static JSObjectRef make(const b2Vec2& v) { return makeVec2Record(v.x, v.y); }
};

template <>
struct ArgConverter<b2AABB> {
    static bool convert(se::State&, const se::Value& v, b2AABB* out) { return seval_to_b2AABB(v, out); }
};

template <>
struct ResultConverter<b2AABB> {
    static bool convert(const b2AABB& v, se::Value* out) { return b2AABB_to_seval(v, out); }
};

template <>
struct ResultConverter<b2Manifold> {
    static bool convert(const b2Manifold& v, se::Value* out) { return b2Manifold_to_seval(v, out); }
};

namespace box2d {

// A listener or drawer that a world keeps using after the call: converted as a pointer, and its
// script object attached to the world's, so that it lives at least as long as the world's.
template <typename T>
struct HeldByThis {
    T* pointer = nullptr;
    operator T*() const { return pointer; }
};

} // namespace box2d

template <typename T>
struct ArgConverter<box2d::HeldByThis<T>> {
    static bool convert(se::State& s, const se::Value& v, box2d::HeldByThis<T>* out)
    {
        if (!seval_to_native_ptr<T*>(v, &out->pointer)) {
            return false;
        }
        if (out->pointer && s.thisObject()) {
            s.thisObject()->attachObject(v.toObject(), se::TieReason::UserData);
        }
        return true;
    }
};

// The objects Box2D owns.
template <typename T>
struct Box2DObjectResult {
    static bool convert(T* v, se::Value* out) { return box2d_object_to_seval(v, out); }
};
template <>
struct ResultConverter<b2Body*> : Box2DObjectResult<b2Body> {};
template <>
struct ResultConverter<b2Fixture*> : Box2DObjectResult<b2Fixture> {};
template <>
struct ResultConverter<b2Shape*> : Box2DObjectResult<b2Shape> {};
template <>
struct ResultConverter<b2Joint*> : Box2DObjectResult<b2Joint> {};
template <>
struct ResultConverter<b2Contact*> : Box2DObjectResult<b2Contact> {};
template <>
struct ResultConverter<box2d::FixtureShape> {
    static bool convert(const box2d::FixtureShape& v, se::Value* out);
};

} // namespace jsb
