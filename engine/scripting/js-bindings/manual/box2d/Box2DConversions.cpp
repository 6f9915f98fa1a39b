#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"

#include "editor-support/box2d/DestroyNotice.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Object.h"

#include <algorithm>
#include <cmath>

namespace {

bool numberProperty(se::Object* obj, const char* name, float* out)
{
    se::Value value;
    if (!obj->getProperty(name, &value) || !value.isNumber()) {
        return false;
    }
    *out = value.toFloat();
    return true;
}

// A new array filled by convert(element, &value); undefined when one does not convert or store.
template <typename T, typename Convert>
bool arrayToSeval(const std::vector<T>& elements, Convert convert, se::Value* out)
{
    const se::HandleObject array(se::Object::createArrayObject(elements.size()));
    if (array.isEmpty()) {
        out->setUndefined();
        return false;
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        se::Value element;
        if (!convert(elements[i], &element) || !array->setArrayElement(static_cast<uint32_t>(i), element)) {
            out->setUndefined();
            return false;
        }
    }
    out->setObject(array.get());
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
    const se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        out->setUndefined();
        return false;
    }
    obj->setProperty("x", se::Value(static_cast<double>(value.x)));
    obj->setProperty("y", se::Value(static_cast<double>(value.y)));
    out->setObject(obj.get());
    return true;
}

bool b2AABB_to_seval(const b2AABB& value, se::Value* out)
{
    const se::HandleObject obj(se::Object::createPlainObject());
    se::Value lower;
    se::Value upper;
    if (obj.isEmpty() || !b2Vec2_to_seval(value.lowerBound, &lower) || !b2Vec2_to_seval(value.upperBound, &upper)) {
        out->setUndefined();
        return false;
    }
    obj->setProperty("lowerBound", lower);
    obj->setProperty("upperBound", upper);
    out->setObject(obj.get());
    return true;
}

bool b2Manifold_to_seval(const b2Manifold& value, se::Value* out)
{
    const se::HandleObject obj(se::Object::createPlainObject());
    se::Value localPoint;
    se::Value localNormal;
    if (obj.isEmpty() || !b2Vec2_to_seval(value.localPoint, &localPoint)
        || !b2Vec2_to_seval(value.localNormal, &localNormal)) {
        out->setUndefined();
        return false;
    }
    const int32 count = std::max(0, std::min(value.pointCount, static_cast<int32>(b2_maxManifoldPoints)));
    std::vector<b2ManifoldPoint> points(value.points, value.points + count);
    se::Value array;
    const auto point = [](const b2ManifoldPoint& p, se::Value* v) {
        const se::HandleObject element(se::Object::createPlainObject());
        se::Value local;
        if (element.isEmpty() || !b2Vec2_to_seval(p.localPoint, &local)) {
            return false;
        }
        element->setProperty("normalImpulse", se::Value(static_cast<double>(p.normalImpulse)));
        element->setProperty("tangentImpulse", se::Value(static_cast<double>(p.tangentImpulse)));
        element->setProperty("localPoint", local);
        v->setObject(element.get());
        return true;
    };
    if (!arrayToSeval(points, point, &array)) {
        out->setUndefined();
        return false;
    }
    obj->setProperty("localPoint", localPoint);
    obj->setProperty("localNormal", localNormal);
    obj->setProperty("pointCount", se::Value(count));
    obj->setProperty("type", se::Value(static_cast<int32_t>(value.type)));
    obj->setProperty("points", array);
    out->setObject(obj.get());
    return true;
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
        fixtures, [](b2Fixture* f, se::Value* v) { return native_ptr_to_rooted_seval(f, v); }, out);
}

bool joint_to_rooted_seval(b2Joint* joint, se::Value* out)
{
    if (!joint) {
        out->setNull();
        return true;
    }
    se::Class* cls = BindingClassTypeMap::find(qf::box2d::jointTypeName(joint));
    if (!cls) {
        cls = BindingClassTypeMap::find(typeid(b2Joint).name());
    }
    return native_conversion::toSeval(joint, cls, true, out, nullptr);
}
