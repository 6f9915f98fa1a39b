/*
 * Implements script functions of Box2D shapes, worlds and bodies by hand and puts them on the
 * generated class prototypes. A typical binding finds its native object, checks the argument
 * count, converts the arguments to Box2D values, lets the Box2D layer accept or refuse them, and
 * converts the result for script. Reading and reporting are shared helpers, so a refused argument
 * ends in a message naming the binding and a false return. Registration needs the generated
 * prototypes to exist already and finishes by installing the destroy callbacks.
 */
#include "scripting/js-bindings/manual/box2d/jsb_box2d_manual.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/JointCompat.h"
#include "editor-support/box2d/ShapeCompat.h"
#include "editor-support/box2d/World.h"
#include "editor/physics/PhysicsBodyNode.h"
#include "jsb_box2dclasses_auto.hpp"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"
#include "scripting/js-bindings/manual/box2d/Box2DDefinitions.h"
#include "scripting/js-bindings/manual/box2d/Box2DDestroyNotice.h"
#include "scripting/js-bindings/manual/box2d/Box2DMemory.h"
#include "scripting/js-bindings/manual/box2d/Box2DUserData.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scene/Node.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <new>
#include <string>

namespace {

using jsb::Site;

// A macro rather than a function, because __FILE__ and __LINE__ must be those of the binding that
// uses it; #name turns the function's name into text.
#define QF_SITE(name) Site{#name, __FILE__, __LINE__}

bool checkCount(se::State& s, const Site& site, size_t expected)
{
    // The report runs only when the counts differ, and its result then becomes the answer, which
    // callers treat as failure.
    return s.args().size() == expected || jsb::reportWrongCount(site, s.args().size(), expected);
}

bool fail(const Site& site, const char* message)
{
    return jsb::reportConversionFailure(site, message);
}

// The message, then what was wrong: the key or element refused, what it was and what it must be.
bool fail(const Site& site, const char* message, std::string problem)
{
    // Without a detail the message goes out alone; this also keeps the line that changes the first
    // character away from an empty string.
    if (problem.empty()) {
        return fail(site, message);
    }
    // The cast is needed because std::toupper is undefined for negative values, which a plain char
    // may hold for a non-ASCII byte. With the message "Get type failed!" and a problem starting
    // "the key", the text becomes "Get type failed! The key ...".
    problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    return fail(site, (std::string(message) + " " + problem).c_str());
}

// A shape's point (seval_to_shape_point), or false after a line naming what was wrong with it.
bool readShapePoint(const Site& site, const se::Value& value, b2Vec2* out)
{
    std::string problem;
    // The point is prefixed with "the point: " in lower case, since fail raises the first letter
    // when it joins the two parts.
    return seval_to_shape_point(value, out, &problem)
           || fail(site, "seval_to_b2Vec2 failed!", "the point: " + problem + "; it must be " + shapePointRule() + ".");
}

bool failNumber(const Site& site, const char* message, const char* name, const std::string& problem,
                const char* rule)
{
    // Builds the detail as name, problem and rule: for the name "angle" it starts "the angle is"
    // and goes on with "; it must be" and the rule.
    return fail(site, message, std::string("the ") + name + " is " + problem + "; it must be " + rule + ".");
}

// A number argument under the rule of every "b2" function: finite, also once it is a float.
template <typename T>
bool finiteNumber(se::State& s, const se::Value& value, T* out)
{
    // Going through jsb::Finite makes the argument converter apply the finiteness rule; out is
    // written only after it has succeeded.
    jsb::Finite<T> number;
    if (!jsb::ArgConverter<jsb::Finite<T>>::convert(s, value, &number)) {
        return false;
    }
    *out = number;
    return true;
}

// A radius or half-extent: a finite number within the largest magnitude (its sign is the Box2D
// layer's to judge), or false after a line naming what was wrong with it and the rule it must keep
// (message first when it is no finite number at all).
bool readShapeLength(const Site& site, const char* message, const char* name, const std::string& rule,
                     const se::Value& value, float* out)
{
    const std::string problem = shapeNumberProblem(value);
    // An empty text means the value passed, so reading it as a float further down needs no second
    // check.
    if (!problem.empty()) {
        if (value.isNumber() && std::isfinite(value.toNumber())) {
            // This sentence starts with a capital "The" because the two-argument fail sends its
            // text unchanged. A finite number that breaks the rule takes this path; NaN, infinity
            // and values that are no number take the next one.
            return fail(site, (std::string("The ") + name + " is " + problem + "; it must be " + rule + ".").c_str());
        }
        return failNumber(site, message, name, problem, rule.c_str());
    }
    *out = value.toFloat();
    return true;
}

// The native `this`, or null after the invalid-native message; a class prototype is no object
// of the class and gets undefined silently.
template <typename T>
T* self(se::State& s, const Site& site, se::Class* cls)
{
    // Callers must test for null and return false before they touch the object or its arguments.
    return jsb::nativeThis<T>(s, site, cls);
}

// Shape

bool js_box2dclasses_b2Shape_SetRadius(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2Shape_SetRadius);
    auto* shape = self<b2Shape>(s, site, jsb_box2dclasses_b2Shape_class);
    if (!shape || !checkCount(s, site, 1)) {
        return false;
    }
    float radius = 0.0f;
    if (!readShapeLength(site, "The radius isn't a number!", "radius", shapeLengthRule(), s.args()[0], &radius)) {
        return false;
    }
    // A number can pass the reading above and still be refused for this shape; setRadius then
    // returns false and the call ends in an argument error.
    return qf::box2d::setRadius(*shape, radius) || jsb::reportArgumentError(site);
}
// Wraps the function above in the callback form that SE_CALLBACK refers to in the registration
// table. A new binding needs this line, a table entry and the function itself.
SE_BIND_FUNCTION(js_box2dclasses_b2Shape_SetRadius)

bool js_box2dclasses_b2Shape_GetRadius(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2Shape_GetRadius);
    auto* shape = self<b2Shape>(s, site, jsb_box2dclasses_b2Shape_class);
    if (!shape || !checkCount(s, site, 0)) {
        return false;
    }
    s.rval().setFloat(shape->m_radius);
    return true;
}
SE_BIND_FUNCTION(js_box2dclasses_b2Shape_GetRadius)

bool js_box2dclasses_b2CircleShape_SetPosition(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2CircleShape_SetPosition);
    auto* circle = self<b2CircleShape>(s, site, jsb_box2dclasses_b2CircleShape_class);
    if (!circle || !checkCount(s, site, 1)) {
        return false;
    }
    b2Vec2 position;
    if (!readShapePoint(site, s.args()[0], &position)) {
        return false;
    }
    // The point has already passed the general rule for shape points; what setCirclePosition
    // refuses on top of that is reported as an argument error.
    return qf::box2d::setCirclePosition(*circle, position) || jsb::reportArgumentError(site);
}
SE_BIND_FUNCTION(js_box2dclasses_b2CircleShape_SetPosition)

bool js_box2dclasses_b2CircleShape_GetPosition(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2CircleShape_GetPosition);
    auto* circle = self<b2CircleShape>(s, site, jsb_box2dclasses_b2CircleShape_class);
    if (!circle || !checkCount(s, site, 0)) {
        return false;
    }
    return b2Vec2_to_seval(circle->m_p, &s.rval()) || jsb::reportNewValueError(site);
}
SE_BIND_FUNCTION(js_box2dclasses_b2CircleShape_GetPosition)

// World

bool js_box2dclasses_b2World_CreateBody(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2World_CreateBody);
    auto* world = self<qf::box2d::World>(s, site, jsb_box2dclasses_b2World_class);
    if (!world || !checkCount(s, site, 1)) {
        return false;
    }
    // Starts with the defaults of Box2D's own constructor, which hold for a field the conversion
    // does not set.
    b2BodyDef def;
    std::string problem;
    if (!seval_to_b2BodyDef(s.args()[0], &def, &problem)) {
        return fail(site, "seval_to_b2BodyDef failed!", problem);
    }
    // Comes before CreateBody so that a definition that was readable but is refused here leaves no
    // body behind in the world.
    if (!qf::box2d::validBodyDef(&def)) {
        return jsb::reportArgumentError(site);
    }
    b2Body* body = world->CreateBody(&def);
    // Counted before the script object is made, because the body takes its memory even when that
    // conversion fails. A null body is skipped by the count.
    jsb::box2d::countBody(body);
    return box2d_object_to_seval(body, &s.rval()) || jsb::reportNewValueError(site);
}
SE_BIND_FUNCTION(js_box2dclasses_b2World_CreateBody)

bool js_box2dclasses_b2World_CreateJoint(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2World_CreateJoint);
    auto* world = self<qf::box2d::World>(s, site, jsb_box2dclasses_b2World_class);
    if (!world || !checkCount(s, site, 1)) {
        return false;
    }
    se::Value type;
    // Must come before toObject, which is meaningful only for a value that is an object.
    if (!s.args()[0].isObject()) {
        return fail(site, "Get type failed!",
                    "the definition is " + describeScriptValue(s.args()[0]) + "; it must be an object.");
    }
    // A failed lookup and an undefined value are both treated as a missing key. A null or a string
    // gets past this test and is turned into type 0 below.
    if (!s.args()[0].toObject()->getProperty("type", &type) || type.isUndefined()) {
        return fail(site, "Get type failed!", "the key \"type\" is missing; it must be a number from 1 to 11.");
    }
    // Fractions are cut off, so 2.9 selects type 2 and 11.7 selects 11, while 0.5 becomes 0. A
    // value that is no number counts as 0.
    const double number = type.isNumber() ? std::trunc(type.toNumber()) : 0.0;
    jsb::box2d::JointDefPtr def =
        jsb::box2d::makeJointDef(number >= 1.0 && number <= 11.0 ? static_cast<int>(number) : 0);
    if (!def) {
        return fail(site, "The joint type isn't a number from 1 to 11!");
    }
    std::string problem;
    // The type has to be settled first, since the remaining fields are read into the definition
    // made for that type.
    if (!seval_to_b2JointDef(s.args()[0], def.get(), &problem)) {
        return fail(site, "seval_to_b2JointDef failed!", problem);
    }
    // Checks the filled definition against this world before anything is created, so a refusal
    // leaves the world as it was.
    if (!jsb::box2d::acceptsJointDef(world, def.get())) {
        return jsb::reportArgumentError(site);
    }
    return box2d_object_to_seval(jsb::box2d::createJoint(world, def.get()), &s.rval())
           || jsb::reportNewValueError(site);
}
SE_BIND_FUNCTION(js_box2dclasses_b2World_CreateJoint)

// Body

// The density of the two-argument form: a finite number, a boolean as 0 or 1, anything else 0.
bool densityOf(se::State& s, const se::Value& value, float* density)
{
    // Only a number can make this fail: NaN is refused, whereas a string such as "2.5" yields 0
    // and true yields 1.
    if (value.isNumber()) {
        return finiteNumber(s, value, density);
    }
    *density = value.isBoolean() && value.toBoolean() ? 1.0f : 0.0f;
    return true;
}

bool js_box2dclasses_b2Body_CreateFixture(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2Body_CreateFixture);
    auto* body = self<b2Body>(s, site, jsb_box2dclasses_b2Body_class);
    if (!body) {
        return false;
    }
    // The argument count picks the form: one argument is a full definition, two are a shape and a
    // density. Other counts are reported with 1 as the expected number.
    b2FixtureDef def;
    if (s.args().size() == 1) {
        std::string problem;
        if (!seval_to_b2FixtureDef(s.args()[0], &def, &problem)) {
            return fail(site, "seval_to_b2FixtureDef failed!", problem);
        }
    } else if (s.args().size() == 2) {
        b2Shape* shape = nullptr;
        // A conversion that succeeds but gives a null pointer is refused as well, since the
        // fixture needs a shape.
        if (!seval_to_native_ptr(s.args()[0], &shape) || !shape) {
            return fail(site, "seval_to_native_ptr failed!");
        }
        // The definition only borrows the shape. Box2D clones it into the new fixture, so later
        // changes to script's shape do not reach the fixture.
        def.shape = shape;
        if (!densityOf(s, s.args()[1], &def.density)) {
            return jsb::reportArgumentError(site);
        }
    } else {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    // Reading a definition's properties can run script getters, and those may destroy the body
    // looked up at the top. This check therefore stands after both forms have read their arguments
    // and before body is used again.
    if (!jsb::nativeThisOutlivedArguments(s, site)) {
        return false;
    }
    // The fixture is judged against the body before creation, so a refusal adds nothing to the
    // body.
    if (!qf::box2d::acceptsFixture(body, &def)) {
        return jsb::reportArgumentError(site);
    }
    b2Fixture* fixture = qf::box2d::createFixture(body, &def);
    // Reads the fixture's own shape to size its proxies, so it has to follow creation; null is
    // skipped.
    jsb::box2d::countFixture(fixture);
    return box2d_object_to_seval(fixture, &s.rval()) || jsb::reportNewValueError(site);
}
SE_BIND_FUNCTION(js_box2dclasses_b2Body_CreateFixture)

bool js_box2dclasses_b2Body_SetUserData(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2Body_SetUserData);
    auto* body = self<b2Body>(s, site, jsb_box2dclasses_b2Body_class);
    if (!body || !checkCount(s, site, 1)) {
        return false;
    }
    const se::Value& value = s.args()[0];
    qf::Node* node = nullptr;
    // The value is recorded twice. The native side gets the node, or else the pointer bound to the
    // object, or null when the value is no object; keepUserData stores what script gets back.
    // Setting 5 thus leaves the native pointer null, and GetUserData still returns 5.
    if (value.isObject() && seval_to_native_ptr(value, &node)) {
        editor::setBodyNode(body, node);
    } else {
        editor::setBodyUserData(body,
                                value.isObject() ? native_conversion::boundNativePointerOf(value.toObject()) : nullptr);
    }
    // The body's script object is passed along because an object value is held through it rather
    // than by a root.
    jsb::box2d::keepUserData(body, s.thisObject(), value);
    return true;
}
SE_BIND_FUNCTION(js_box2dclasses_b2Body_SetUserData)

bool js_box2dclasses_b2Body_GetUserData(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2Body_GetUserData);
    auto* body = self<b2Body>(s, site, jsb_box2dclasses_b2Body_class);
    if (!body || !checkCount(s, site, 0)) {
        return false;
    }
    // Answers from the stored script value, not from the body's native pointer, and gives null
    // when nothing was kept.
    jsb::box2d::keptUserData(body, &s.rval());
    return true;
}
SE_BIND_FUNCTION(js_box2dclasses_b2Body_GetUserData)

bool js_box2dclasses_b2Body_GetJointList(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2Body_GetJointList);
    auto* body = self<b2Body>(s, site, jsb_box2dclasses_b2Body_class);
    if (!body || !checkCount(s, site, 0)) {
        return false;
    }
    // Null is the result until the list is complete. A failure on the way returns true with null,
    // so script sees neither an exception nor a partial array; a body without joints gets an empty
    // array.
    s.rval().setNull();
    const se::HandleObject array(se::Object::createArrayObject(0));
    if (array.isEmpty()) {
        return true;
    }
    uint32_t index = 0;
    // Box2D gives a joint one edge in each of the two bodies it connects, so the same joint shows
    // up in the lists of both.
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
        se::Value joint;
        if (!box2d_object_to_seval(edge->joint, &joint) || !array->setArrayElement(index++, joint)) {
            return true;
        }
    }
    s.rval().setObject(array.get());
    return true;
}
SE_BIND_FUNCTION(js_box2dclasses_b2Body_GetJointList)

// Point arrays: the count, then that many points of the array (never more than it holds).

bool readPoints(se::State& s, const Site& site, const char* readFailure, std::unique_ptr<b2Vec2[]>* points, int* count)
{
    if (!checkCount(s, site, 2)) {
        return false;
    }
    // The count is read first because the checks on the array and the size of the buffer depend on
    // it.
    if (!finiteNumber(s, s.args()[1], count)) {
        return fail(site, "seval_to_int32 failed!");
    }
    const se::Value& array = s.args()[0];
    uint32_t length = 0;
    // These array checks apply to a count of at least 1 and an object argument. Other combinations
    // go on to the point conversion below, which decides about them.
    if (*count >= 1 && array.isObject() && !array.toObject()->isArray()) {
        return fail(site, readFailure, "the points are " + describeScriptValue(array) + "; they must be an array.");
    }
    // The call inside this condition also fills length, so it has to stay ahead of the comparison
    // that follows.
    if (*count >= 1 && array.isObject() && !array.toObject()->getArrayLength(&length)) {
        return fail(site, readFailure, "the length of the array of points could not be read.");
    }
    // The cast keeps the value because the count is known to be at least 1 here. A count of 5 with
    // an array of 4 is refused at this point, before memory is requested; a count of 3 would use
    // the first three elements.
    if (*count >= 1 && array.isObject() && static_cast<uint32_t>(*count) > length) {
        return fail(site, readFailure,
                    "the count " + std::to_string(*count) + " is more than the array's " + std::to_string(length)
                        + " elements.");
    }
    // The clamp applies to the allocation alone: a count of 0 or -3 still gets one element, where
    // a negative number cast to size_t would become huge. The nothrow form gives null when memory
    // runs out, which is reported below.
    points->reset(new (std::nothrow) b2Vec2[static_cast<size_t>(std::max(*count, 1))]);
    std::string problem;
    if (!*points) {
        return fail(site, readFailure, "there is no memory for " + std::to_string(*count) + " points.");
    }
    // Receives the count as script gave it, not the clamped one, so a zero or negative count is
    // still visible to the conversion.
    if (!seval_to_array_of_shape_points(array, *count, points->get(), &problem)) {
        return fail(site, readFailure, problem + ".");
    }
    return true;
}

// The common path of the bindings that take a point array. The buffer belongs to this call and is
// freed on return, so apply must copy the points it wants to keep.
template <typename Shape>
bool setPoints(se::State& s, const Site& site, se::Class* cls, const char* readFailure,
               bool (*apply)(Shape& shape, const b2Vec2* points, int32 count))
{
    auto* shape = self<Shape>(s, site, cls);
    std::unique_ptr<b2Vec2[]> points;
    int count = 0;
    // A missing shape stops here before an argument is read, and readPoints has already reported
    // its own failure, so neither case adds a message.
    if (!shape || !readPoints(s, site, readFailure, &points, &count)) {
        return false;
    }
    return apply(*shape, points.get(), count) || jsb::reportArgumentError(site);
}

bool js_box2dclasses_b2PolygonShape_Set(se::State& s)
{
    // Shape is named explicitly, and setPolygon must match the pointer type that setPoints
    // declares: a shape reference, the points and an int32 count, returning bool.
    return setPoints<b2PolygonShape>(s, QF_SITE(js_box2dclasses_b2PolygonShape_Set), jsb_box2dclasses_b2PolygonShape_class,
                                     "seval_to_array_of_b2Vec2 failed!", qf::box2d::setPolygon);
}
SE_BIND_FUNCTION(js_box2dclasses_b2PolygonShape_Set)

bool js_box2dclasses_b2ChainShape_CreateLoop(se::State& s)
{
    return setPoints<b2ChainShape>(s, QF_SITE(js_box2dclasses_b2ChainShape_CreateLoop), jsb_box2dclasses_b2ChainShape_class,
                                   "Error processing arguments", qf::box2d::createLoop);
}
SE_BIND_FUNCTION(js_box2dclasses_b2ChainShape_CreateLoop)

bool createChain(b2ChainShape& shape, const b2Vec2* points, int32 count)
{
    // Forwards with exactly the three parameters setPoints calls through its function pointer.
    return qf::box2d::createChain(shape, points, count);
}

bool js_box2dclasses_b2ChainShape_CreateChain(se::State& s)
{
    return setPoints<b2ChainShape>(s, QF_SITE(js_box2dclasses_b2ChainShape_CreateChain), jsb_box2dclasses_b2ChainShape_class,
                                   "Error processing arguments", createChain);
}
SE_BIND_FUNCTION(js_box2dclasses_b2ChainShape_CreateChain)

bool js_box2dclasses_b2PolygonShape_SetAsBox(se::State& s)
{
    const Site site = QF_SITE(js_box2dclasses_b2PolygonShape_SetAsBox);
    auto* polygon = self<b2PolygonShape>(s, site, jsb_box2dclasses_b2PolygonShape_class);
    if (!polygon) {
        return false;
    }
    const size_t count = s.args().size();
    // The centre and the angle come together or not at all, so three arguments are refused, with 2
    // given as the expected count.
    if (count != 2 && count != 4) {
        return jsb::reportWrongCount(site, count, 2);
    }
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    // Box2D takes half-extents: 2 and 1 describe a box 4 wide and 2 high. If the half-width is
    // refused the half-height is not read, so a call reports one problem at most here.
    if (!readShapeLength(site, "seval_to_float failed!", "half-width", shapeHalfExtentRule(), s.args()[0], &halfWidth)
        || !readShapeLength(site, "seval_to_float failed!", "half-height", shapeHalfExtentRule(), s.args()[1],
                            &halfHeight)) {
        return false;
    }
    if (count == 2) {
        // The short form centres the box on the shape's local origin, without rotation.
        return qf::box2d::setPolygonAsBox(*polygon, halfWidth, halfHeight) || jsb::reportArgumentError(site);
    }
    b2Vec2 center;
    float angle = 0.0f;
    if (!readShapePoint(site, s.args()[2], &center)) {
        return false;
    }
    // The angle is in radians, as Box2D expects, and has to be finite; the magnitude rule for
    // shape lengths is not applied to it.
    if (!finiteNumber(s, s.args()[3], &angle)) {
        return failNumber(site, "seval_to_float failed!", "angle", describeScriptValue(s.args()[3]), "a finite number");
    }
    // Centre and angle are in the shape's local frame, so a centre of (3, 0) shifts the box along
    // the body's own x axis.
    return qf::box2d::setPolygonAsBox(*polygon, halfWidth, halfHeight, center, angle) || jsb::reportArgumentError(site);
}
SE_BIND_FUNCTION(js_box2dclasses_b2PolygonShape_SetAsBox)

struct ManualFunction {
    // Points at the generated variable rather than copying it, so the loop can test whether the
    // prototype has been set.
    se::Object** proto;
    const char* name;
    JSObjectCallAsFunctionCallback function;
};

} // namespace

// Run this after the generated Box2D classes are registered, because it adds to their prototypes.
bool register_all_box2d_manual(se::Object* /*global*/)
{
    const ManualFunction functions[] = {
        {&jsb_box2dclasses_b2Shape_proto, "SetRadius", SE_CALLBACK(js_box2dclasses_b2Shape_SetRadius)},
        {&jsb_box2dclasses_b2Shape_proto, "GetRadius", SE_CALLBACK(js_box2dclasses_b2Shape_GetRadius)},
        {&jsb_box2dclasses_b2CircleShape_proto, "SetPosition", SE_CALLBACK(js_box2dclasses_b2CircleShape_SetPosition)},
        {&jsb_box2dclasses_b2CircleShape_proto, "GetPosition", SE_CALLBACK(js_box2dclasses_b2CircleShape_GetPosition)},
        {&jsb_box2dclasses_b2World_proto, "CreateBody", SE_CALLBACK(js_box2dclasses_b2World_CreateBody)},
        {&jsb_box2dclasses_b2World_proto, "CreateJoint", SE_CALLBACK(js_box2dclasses_b2World_CreateJoint)},
        {&jsb_box2dclasses_b2Body_proto, "CreateFixture", SE_CALLBACK(js_box2dclasses_b2Body_CreateFixture)},
        {&jsb_box2dclasses_b2Body_proto, "SetUserData", SE_CALLBACK(js_box2dclasses_b2Body_SetUserData)},
        {&jsb_box2dclasses_b2Body_proto, "GetUserData", SE_CALLBACK(js_box2dclasses_b2Body_GetUserData)},
        {&jsb_box2dclasses_b2Body_proto, "GetJointList", SE_CALLBACK(js_box2dclasses_b2Body_GetJointList)},
        {&jsb_box2dclasses_b2PolygonShape_proto, "Set", SE_CALLBACK(js_box2dclasses_b2PolygonShape_Set)},
        {&jsb_box2dclasses_b2PolygonShape_proto, "SetAsBox", SE_CALLBACK(js_box2dclasses_b2PolygonShape_SetAsBox)},
        {&jsb_box2dclasses_b2ChainShape_proto, "CreateLoop", SE_CALLBACK(js_box2dclasses_b2ChainShape_CreateLoop)},
        {&jsb_box2dclasses_b2ChainShape_proto, "CreateChain", SE_CALLBACK(js_box2dclasses_b2ChainShape_CreateChain)},
    };
    for (const ManualFunction& f : functions) {
        // Stops at the first missing prototype or refused definition. Functions defined before
        // that stay in place, and the destroy callbacks are then not installed.
        if (!*f.proto || !(*f.proto)->defineFunction(f.name, f.function)) {
            return false;
        }
    }
    // Reached once the whole table is defined; from here on, objects Box2D frees have their script
    // objects unbound.
    jsb::box2d::installDestroyCallbacks();
    return true;
}
