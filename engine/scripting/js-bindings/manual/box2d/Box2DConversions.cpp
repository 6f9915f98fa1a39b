/*
 * Converts Box2D values to script and script values to Box2D. Vectors, boxes and manifolds are
 * copied into plain objects, while bodies, fixtures, joints, contacts and shapes go through
 * objectToSeval, which finds or makes the one script object of a native pointer. In the other
 * direction numbers are judged while still doubles, before they are narrowed to float. A refusal
 * is built up as text, from describeScriptValue through numberProblem and readPoint to the caller,
 * who gets the reason along with false or as a string that is empty on success.
 */
#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"

#include "editor-support/box2d/DestroyNotice.h"
#include "scripting/js-bindings/manual/box2d/Box2DWrapperTies.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/ConversionBuilders.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using conversion::arrayToSeval;
using conversion::converted;
using conversion::recordToSeval;

namespace {

// Returns true because a null native object is a valid result, not a failed conversion.
bool setNull(se::Value* out)
{
    out->setNull();
    return true;
}

// Goes through the body, so the fixture must still be attached to one.
const b2World* worldOf(const b2Fixture* fixture)
{
    return fixture->GetBody()->GetWorld();
}

// The script object mapped to native, else a new one of cls (Box2DWrapperTies.h).
bool objectToSeval(void* native, const b2World* world, se::Class* cls, se::Value* out)
{
    // Looking first keeps identity: converting the same body twice gives script the same object,
    // with whatever script stored on it. The class and world matter only when a new object is
    // made.
    if (se::Object* existing = native_conversion::findMappedObject(native)) {
        out->setObject(existing);
        return true;
    }
    return jsb::box2d::wrapBox2DObject(native, world, cls, out);
}

// Always false: what a failed conversion returns.
bool setProblem(std::string* problem, const std::string& text)
{
    if (problem) {
        *problem = text;
    }
    return false;
}

// The largest magnitude a coordinate may have, and how a refusal names it.
struct NumberRange {
    // A double, like script's numbers, so that 1e39 can be compared with a float's limit before
    // narrowing.
    double largest;
    const char* name;
};

// Past a float's range a coordinate would become infinite.
const NumberRange kFloatRange{std::numeric_limits<float>::max(), "the range of a float"};
// Uses the Box2D layer's own constant, as the rule texts below do, so the check and its wording
// move together.
const NumberRange kShapeRange{qf::box2d::kLargestMagnitude, "the largest magnitude"};

// Why value is not a finite number within range, in words for a log line; empty when it is one.
std::string numberProblem(const se::Value& value, const NumberRange& range)
{
    // Only real numbers pass: the string "5" is refused, not converted. NaN and the infinities are
    // described by name here, so the limit below is mentioned only for finite numbers.
    if (!value.isNumber() || !std::isfinite(value.toNumber())) {
        return describeScriptValue(value);
    }
    // The limit itself is allowed, on both sides of zero. Past it the text ends, for a float, in
    // "beyond the range of a float (3.40282e+38)".
    if (std::fabs(value.toNumber()) <= range.largest) {
        return std::string();
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", range.largest);
    return describeScriptValue(value) + ", beyond " + range.name + " (" + limit + ")";
}

// An object whose "x" and "y" are numbers within range; (0, 0) and the coordinate's problem otherwise.
bool readPoint(const se::Value& value, const NumberRange& range, b2Vec2* out, std::string* problem)
{
    *out = b2Vec2(0.0f, 0.0f);
    if (!value.isObject()) {
        return setProblem(problem, "it is " + describeScriptValue(value));
    }
    // Filled apart from out, so that a half-read point never gets there: {x: 3, y: "a"} fails with
    // the problem: its "y" is the string "a", and out stays (0, 0), not (3, 0).
    b2Vec2 point;
    float* const coordinates[] = {&point.x, &point.y};
    const char* const names[] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
        se::Value coordinate;
        // The result isn't tested; numberProblem judges whatever the read left in coordinate.
        value.toObject()->getProperty(names[i], &coordinate);
        const std::string why = numberProblem(coordinate, range);
        if (!why.empty()) {
            return setProblem(problem, std::string("its \"") + names[i] + "\" is " + why);
        }
        *coordinates[i] = coordinate.toFloat();
    }
    *out = point;
    return true;
}

} // namespace

std::string describeScriptValue(const se::Value& value)
{
    // Long strings are cut: the line names the value, it does not repeat it.
    constexpr size_t kShownCharacters = 24;
    if (value.isUndefined()) {
        return "missing";
    }
    if (value.isNull()) {
        return "null";
    }
    if (value.isBoolean()) {
        return value.toBoolean() ? "true" : "false";
    }
    if (value.isString()) {
        const std::string& text = value.toString();
        // A string of 30 characters shows its first 24 and then three dots; one of exactly 24 is
        // shown whole.
        return "the string \"" + text.substr(0, kShownCharacters) + (text.size() > kShownCharacters ? "...\"" : "\"");
    }
    if (value.isNumber()) {
        const double number = value.toNumber();
        // NaN and the infinities are taken out before formatting, because printf would spell them
        // its own way and not as script does.
        if (std::isnan(number)) {
            return "NaN";
        }
        if (std::isinf(number)) {
            return number > 0 ? "Infinity" : "-Infinity";
        }
        char text[32];
        // 17 significant digits tell any two doubles apart, so 0.1 shows as 0.10000000000000001.
        // The longest such text has 24 characters and fits the buffer.
        std::snprintf(text, sizeof text, "%.17g", number);
        return std::string("the number ") + text;
    }
    // Whatever gets this far is used as an object without a test, so another kind of value would
    // need its own branch above.
    se::Object* object = value.toObject();
    return object->isArray() ? "an array" : object->isFunction() ? "a function" : "an object";
}

// Gives a description only for an object that has lost its native side and descends from the class
// registered under typeName; an empty string means that it is something else, and the caller
// describes it another way.
std::string describeDestroyedBox2DObject(const se::Value& value, const char* typeName)
{
    // An unbound wrapper keeps nothing of its class but its prototype chain: followed by its direct
    // links, which run no script (a proxy has none).
    constexpr int kMaximumDepth = 16;
    const se::Class* cls = BindingClassTypeMap::find(typeName);
    JSContextRef cx = se::ScriptEngine::getInstance()->_getContext();
    // Private data that is still set means the wrapper is bound, so it is not a destroyed one.
    if (!cls || !cls->getProto() || !cx || !value.isObject() || value.toObject()->getPrivateData()) {
        return std::string();
    }
    const JSObjectRef prototype = cls->getProto()->_getJSObject();
    JSObjectRef current = value.toObject()->_getJSObject();
    // An object made directly from the class matches on the first pass, one of a derived class
    // some links later. The walk ends at the end of the chain or at the depth limit, whichever
    // comes first.
    for (int depth = 0; depth < kMaximumDepth && current; ++depth) {
        const JSValueRef next = JSObjectGetPrototype(cx, current);
        current = next && JSValueIsObject(cx, next) ? JSValueToObject(cx, next, nullptr) : nullptr;
        if (current == prototype) {
            return "a destroyed b2." + cls->getName() + " (Invalid Native Object)";
        }
    }
    return std::string();
}

// Bounded only by what a float can hold; points that go into a shape use seval_to_shape_point and
// its own limit.
bool seval_to_b2Vec2(const se::Value& value, b2Vec2* out, std::string* problem)
{
    return readPoint(value, kFloatRange, out, problem);
}

bool seval_to_shape_point(const se::Value& value, b2Vec2* out, std::string* problem)
{
    return readPoint(value, kShapeRange, out, problem);
}

std::string shapeNumberProblem(const se::Value& value)
{
    return numberProblem(value, kShapeRange);
}

// Empty when the step is accepted. Otherwise the text begins with "is", so that the caller can put
// the argument's name in front; iterationsProblem does the same.
std::string timeStepProblem(const se::Value& value)
{
    // Within the largest magnitude first: beyond a float's range the float would be undefined.
    if (value.isNumber() && qf::box2d::withinLargestMagnitude(value.toNumber()) &&
        qf::box2d::timeStepInRange(value.toFloat())) {
        return std::string();
    }
    char rule[96];
    // The smallest step above 0 is the reciprocal of the largest, so the inverse of an accepted
    // nonzero step stays within the same bounds. This wording has to change together with
    // timeStepInRange.
    std::snprintf(rule, sizeof rule, "the time step must be 0 or a finite number from %g to %g",
                  double{1.0f / qf::box2d::kLargestMagnitude}, double{qf::box2d::kLargestMagnitude});
    return "is " + describeScriptValue(value) + "; " + rule;
}

std::string iterationsProblem(const se::Value& value)
{
    constexpr double kMost = std::numeric_limits<int32_t>::max();
    // NaN fails both comparisons and infinity the second, so neither needs a test of its own.
    // Fractions such as 2.5 pass, as only the range is checked.
    if (value.isNumber() && value.toNumber() >= 0.0 && value.toNumber() <= kMost) {
        return std::string();
    }
    char rule[80];
    // Printed with %.0f to show 2147483647 in full, where %g would round it to 2.14748e+09.
    std::snprintf(rule, sizeof rule, "an iteration count must be a finite number from 0 to %.0f", kMost);
    return "is " + describeScriptValue(value) + "; " + rule;
}

std::string shapePointRule()
{
    char text[64];
    std::snprintf(text, sizeof text, "{x, y} of finite numbers from %g to %g", -double{qf::box2d::kLargestMagnitude},
                  double{qf::box2d::kLargestMagnitude});
    return text;
}

std::string shapeLengthRule()
{
    char text[48];
    std::snprintf(text, sizeof text, "a finite number from 0 to %g", double{qf::box2d::kLargestMagnitude});
    return text;
}

std::string shapeHalfExtentRule()
{
    // Unlike a length, a half extent may be negative, so the range runs to both sides of zero.
    char text[48];
    std::snprintf(text, sizeof text, "a finite number from %g to %g", -double{qf::box2d::kLargestMagnitude},
                  double{qf::box2d::kLargestMagnitude});
    return text;
}

bool b2Vec2_to_seval(const b2Vec2& value, se::Value* out)
{
    // Widening a float is exact, so script sees the float's real value: 0.1f arrives as
    // 0.10000000149011612.
    return recordToSeval({{"x", se::Value(static_cast<double>(value.x))}, {"y", se::Value(static_cast<double>(value.y))}},
                         out);
}

bool b2AABB_to_seval(const b2AABB& value, se::Value* out)
{
    return recordToSeval({{"lowerBound", converted(value.lowerBound, b2Vec2_to_seval)},
                          {"upperBound", converted(value.upperBound, b2Vec2_to_seval)}},
                         out);
}

bool b2Manifold_to_seval(const b2Manifold& value, se::Value* out)
{
    // Keeps the copy within the fixed array of two points: a count of 3 becomes 2, and -1 becomes
    // 0.
    const int32 count = std::max(0, std::min(value.pointCount, static_cast<int32>(b2_maxManifoldPoints)));
    const std::vector<b2ManifoldPoint> points(value.points, value.points + count);
    const auto point = [](const b2ManifoldPoint& p, se::Value* element) {
        return recordToSeval({{"normalImpulse", se::Value(static_cast<double>(p.normalImpulse))},
                              {"tangentImpulse", se::Value(static_cast<double>(p.tangentImpulse))},
                              {"localPoint", converted(p.localPoint, b2Vec2_to_seval)}},
                             element);
    };
    se::Value array;
    // The points are built first, so a failure leaves out undefined instead of a record without
    // them.
    if (!arrayToSeval(points, point, &array)) {
        out->setUndefined();
        return false;
    }
    // The clamped count is handed out, not the manifold's own, so pointCount agrees with the
    // number of points copied.
    return recordToSeval({{"localPoint", converted(value.localPoint, b2Vec2_to_seval)},
                          {"localNormal", converted(value.localNormal, b2Vec2_to_seval)},
                          {"pointCount", se::Value(count)},
                          {"type", se::Value(static_cast<int32_t>(value.type))},
                          {"points", array}},
                         out);
}

bool seval_to_b2AABB(const se::Value& value, b2AABB* out)
{
    se::Value lower;
    se::Value upper;
    // Stops at the first failure, and out may then be partly written: when only the upper corner
    // is bad, lowerBound already holds the new value and upperBound is (0, 0). Callers use out
    // only after true.
    return value.isObject() && value.toObject()->getProperty("lowerBound", &lower)
           && value.toObject()->getProperty("upperBound", &upper) && seval_to_b2Vec2(lower, &out->lowerBound)
           && seval_to_b2Vec2(upper, &out->upperBound);
}

// The caller gives the count, and out must have room for that many points. After a failure at
// element i, the elements before it have already been written.
bool seval_to_array_of_shape_points(const se::Value& value, int count, b2Vec2* out, std::string* problem)
{
    // Without this a count of 0 or less would skip the loop and report success with nothing read.
    if (count < 1) {
        return setProblem(problem, "the count is " + std::to_string(count) + "; it must be 1 or more");
    }
    if (!value.isObject()) {
        return setProblem(problem, "the points are " + describeScriptValue(value) + "; they must be an array");
    }
    se::Object* array = value.toObject();
    for (int i = 0; i < count; ++i) {
        se::Value element;
        std::string why;
        if (!array->getArrayElement(static_cast<uint32_t>(i), &element)
            || !seval_to_shape_point(element, &out[i], &why)) {
            // Still empty only when the element itself couldn't be read, since the point
            // conversion explains its own refusals.
            if (why.empty()) {
                why = "it is missing";
            }
            // For a null second point the text starts "element 1: it is null; a point is", and the
            // rule follows.
            return setProblem(problem, "element " + std::to_string(i) + ": " + why + "; a point is " + shapePointRule());
        }
    }
    return true;
}

bool array_of_b2Vec2_to_seval(const std::vector<b2Vec2>& points, se::Value* out)
{
    return arrayToSeval(points, [](const b2Vec2& p, se::Value* v) { return b2Vec2_to_seval(p, v); }, out);
}

bool array_of_float_to_seval(const std::vector<float>& values, se::Value* out)
{
    return arrayToSeval(
        values, [](float f, se::Value* v) { v->setFloat(f); return true; }, out);
}

bool array_of_b2Fixture_to_seval(const std::vector<b2Fixture*>& fixtures, se::Value* out)
{
    // The lambda's parameter type picks the fixture overload of box2d_object_to_seval. A null
    // fixture becomes a null element, so positions are kept.
    return arrayToSeval(
        fixtures, [](b2Fixture* f, se::Value* v) { return box2d_object_to_seval(f, v); }, out);
}

bool box2d_object_to_seval(b2Body* body, se::Value* out)
{
    return body ? objectToSeval(body, body->GetWorld(), findBindingClassType(body), out) : setNull(out);
}

bool box2d_object_to_seval(b2Fixture* fixture, se::Value* out)
{
    return fixture ? objectToSeval(fixture, worldOf(fixture), findBindingClassType(fixture), out) : setNull(out);
}

bool box2d_object_to_seval(b2Joint* joint, se::Value* out)
{
    if (!joint) {
        return setNull(out);
    }
    // The class is looked up by the joint's own type name; a type with no registered class falls
    // back to the class of b2Joint, so script gets at least the common methods.
    se::Class* cls = BindingClassTypeMap::find(qf::box2d::jointTypeName(joint));
    if (!cls) {
        cls = BindingClassTypeMap::find(typeid(b2Joint).name());
    }
    return objectToSeval(joint, joint->GetBodyA()->GetWorld(), cls, out);
}

bool box2d_object_to_seval(b2Contact* contact, se::Value* out)
{
    // A contact's world is reached through its first fixture, so that fixture must still be on a
    // body.
    return contact ? objectToSeval(contact, worldOf(contact->GetFixtureA()), findBindingClassType(contact), out)
                   : setNull(out);
}

bool box2d_object_to_seval(b2Shape* shape, se::Value* out)
{
    // A bare shape has no way to its world, so none is passed; the FixtureShape conversion below
    // is for shapes whose fixture is known.
    return shape ? objectToSeval(shape, nullptr, findBindingClassType(shape), out) : setNull(out);
}

namespace jsb {

bool ResultConverter<box2d::FixtureShape>::convert(const box2d::FixtureShape& v, se::Value* out)
{
    // A missing fixture and a fixture without a shape both give null. The world counts only if the
    // shape has no script object yet, since objectToSeval returns an existing one unchanged.
    b2Shape* shape = v.fixture ? v.fixture->GetShape() : nullptr;
    return shape ? objectToSeval(shape, worldOf(v.fixture), findBindingClassType(shape), out) : setNull(out);
}

} // namespace jsb
