#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"

#include "editor-support/box2d/DestroyNotice.h"
#include "scripting/js-bindings/manual/box2d/Box2DWrapperTies.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/ConversionBuilders.h"
#include "scripting/script-engine/Object.h"

#include <algorithm>
#include <cmath>

using conversion::arrayToSeval;
using conversion::converted;
using conversion::recordToSeval;

namespace {

bool setNull(se::Value* out)
{
    out->setNull();
    return true;
}

const b2World* worldOf(const b2Fixture* fixture)
{
    return fixture->GetBody()->GetWorld();
}

// The script object mapped to native, else a new one of cls (Box2DWrapperTies.h).
bool objectToSeval(void* native, const b2World* world, se::Class* cls, se::Value* out)
{
    if (se::Object* existing = native_conversion::findMappedObject(native)) {
        out->setObject(existing);
        return true;
    }
    return jsb::box2d::wrapBox2DObject(native, world, cls, out);
}

bool numberProperty(se::Object* obj, const char* name, float* out)
{
    se::Value value;
    if (!obj->getProperty(name, &value) || !value.isNumber()) {
        return false;
    }
    *out = value.toFloat();
    return true;
}

} // namespace

bool seval_to_b2Vec2(const se::Value& value, b2Vec2* out)
{
    *out = b2Vec2(0.0f, 0.0f);
    if (!value.isObject()) {
        return false;
    }
    b2Vec2 point;
    if (!numberProperty(value.toObject(), "x", &point.x) || !numberProperty(value.toObject(), "y", &point.y)
        || !std::isfinite(point.x) || !std::isfinite(point.y)) {
        return false;
    }
    *out = point;
    return true;
}

bool b2Vec2_to_seval(const b2Vec2& value, se::Value* out)
{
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
    const int32 count = std::max(0, std::min(value.pointCount, static_cast<int32>(b2_maxManifoldPoints)));
    const std::vector<b2ManifoldPoint> points(value.points, value.points + count);
    const auto point = [](const b2ManifoldPoint& p, se::Value* element) {
        return recordToSeval({{"normalImpulse", se::Value(static_cast<double>(p.normalImpulse))},
                              {"tangentImpulse", se::Value(static_cast<double>(p.tangentImpulse))},
                              {"localPoint", converted(p.localPoint, b2Vec2_to_seval)}},
                             element);
    };
    se::Value array;
    if (!arrayToSeval(points, point, &array)) {
        out->setUndefined();
        return false;
    }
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
    return value.isObject() && value.toObject()->getProperty("lowerBound", &lower)
           && value.toObject()->getProperty("upperBound", &upper) && seval_to_b2Vec2(lower, &out->lowerBound)
           && seval_to_b2Vec2(upper, &out->upperBound);
}

bool seval_to_array_of_b2Vec2(const se::Value& value, int count, b2Vec2* out)
{
    if (count < 1 || !value.isObject()) {
        return false;
    }
    se::Object* array = value.toObject();
    for (int i = 0; i < count; ++i) {
        se::Value element;
        if (!array->getArrayElement(static_cast<uint32_t>(i), &element) || !seval_to_b2Vec2(element, &out[i])) {
            return false;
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
    se::Class* cls = BindingClassTypeMap::find(qf::box2d::jointTypeName(joint));
    if (!cls) {
        cls = BindingClassTypeMap::find(typeid(b2Joint).name());
    }
    return objectToSeval(joint, joint->GetBodyA()->GetWorld(), cls, out);
}

bool box2d_object_to_seval(b2Contact* contact, se::Value* out)
{
    return contact ? objectToSeval(contact, worldOf(contact->GetFixtureA()), findBindingClassType(contact), out)
                   : setNull(out);
}

bool box2d_object_to_seval(b2Shape* shape, se::Value* out)
{
    return shape ? objectToSeval(shape, nullptr, findBindingClassType(shape), out) : setNull(out);
}

namespace jsb {

bool ResultConverter<box2d::FixtureShape>::convert(const box2d::FixtureShape& v, se::Value* out)
{
    b2Shape* shape = v.fixture ? v.fixture->GetShape() : nullptr;
    return shape ? objectToSeval(shape, worldOf(v.fixture), findBindingClassType(shape), out) : setNull(out);
}

} // namespace jsb
