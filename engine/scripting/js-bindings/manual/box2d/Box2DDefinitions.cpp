#include "scripting/js-bindings/manual/box2d/Box2DDefinitions.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/JointCompat.h"
#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

// One definition object's keys.
class Keys {
public:
    explicit Keys(se::Object* obj) : _obj(obj) {}

    bool number(const char* key, float* out) const
    {
        se::Value value;
        if (!get(key, &value) || !value.isNumber()) {
            return false;
        }
        // Finite also once a float: a double beyond its range would become infinite.
        *out = static_cast<float>(value.toNumber());
        return std::isfinite(*out);
    }
    // A number that is there but not finite fails even here.
    bool numberOr(const char* key, float* out, float fallback) const
    {
        se::Value value;
        if (!get(key, &value) || !value.isNumber()) {
            *out = fallback;
            return true;
        }
        return number(key, out);
    }
    bool boolean(const char* key, bool* out) const
    {
        se::Value value;
        if (!get(key, &value) || !value.isBoolean()) {
            return false;
        }
        *out = value.toBoolean();
        return true;
    }
    void booleanOr(const char* key, bool* out, bool fallback) const
    {
        if (!boolean(key, out)) {
            *out = fallback;
        }
    }
    bool point(const char* key, b2Vec2* out) const
    {
        se::Value value;
        return get(key, &value) && seval_to_b2Vec2(value, out) && std::isfinite(out->x) && std::isfinite(out->y);
    }
    // A number truncated toward zero.
    bool integer(const char* key, int* out) const
    {
        se::Value value;
        if (!get(key, &value) || !value.isNumber() || !std::isfinite(value.toNumber())
            || std::fabs(value.toNumber()) > 2147483647.0) {
            return false;
        }
        *out = static_cast<int>(std::trunc(value.toNumber()));
        return true;
    }
    template <typename T>
    bool native(const char* key, T** out) const
    {
        se::Value value;
        if (!get(key, &value) || !value.isObject() || !seval_to_native_ptr(value, out) || !*out) {
            return false;
        }
        _nativesRead.emplace_back(value, value.toObject()->getPrivateData());
        return true;
    }
    // Whether every native object read is still carried by its script object: a later key's getter
    // may have destroyed one (a body, a joint).
    bool nativesOutlivedReading() const
    {
        return std::all_of(_nativesRead.begin(), _nativesRead.end(), [](const std::pair<se::Value, void*>& read) {
            return read.first.toObject()->getPrivateData() == read.second;
        });
    }
    bool object(const char* key, se::Value* out) const { return get(key, out) && out->isObject(); }

private:
    bool get(const char* key, se::Value* out) const { return _obj->getProperty(key, out); }

    se::Object* _obj;
    mutable std::vector<std::pair<se::Value, void*>> _nativesRead;
};

// The low 16 bits of a number read as an unsigned (negative numbers give 0) or signed integer.
uint16_t low16(double number, bool isSigned)
{
    if (!std::isfinite(number)) {
        return 0;
    }
    if (!isSigned) {
        return number <= 0.0 ? 0 : static_cast<uint16_t>(static_cast<uint32_t>(std::fmod(std::trunc(number), 4294967296.0)));
    }
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

void readFilterBits(se::Object* filter, const char* key, bool isSigned, uint16_t fallback, uint16_t* out)
{
    se::Value value;
    *out = filter->getProperty(key, &value) && value.isNumber() ? low16(value.toNumber(), isSigned) : fallback;
}

template <typename Def>
bool anchors(const Keys& keys, Def* def)
{
    return keys.point("localAnchorA", &def->localAnchorA) && keys.point("localAnchorB", &def->localAnchorB);
}

bool readRevolute(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2RevoluteJointDef*>(base);
    return anchors(k, d) && k.number("lowerAngle", &d->lowerAngle) && k.number("referenceAngle", &d->referenceAngle)
           && k.number("upperAngle", &d->upperAngle) && k.number("maxMotorTorque", &d->maxMotorTorque)
           && k.number("motorSpeed", &d->motorSpeed) && k.boolean("enableLimit", &d->enableLimit)
           && k.boolean("enableMotor", &d->enableMotor);
}

bool readPrismatic(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2PrismaticJointDef*>(base);
    return anchors(k, d) && k.point("localAxisA", &d->localAxisA)
           && k.number("lowerTranslation", &d->lowerTranslation) && k.number("referenceAngle", &d->referenceAngle)
           && k.number("upperTranslation", &d->upperTranslation) && k.number("maxMotorForce", &d->maxMotorForce)
           && k.number("motorSpeed", &d->motorSpeed) && k.boolean("enableLimit", &d->enableLimit)
           && k.boolean("enableMotor", &d->enableMotor);
}

bool readDistance(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2DistanceJointDef*>(base);
    float frequency = 0.0f;
    float damping = 0.0f;
    if (!k.number("length", &d->length) || !k.number("frequencyHz", &frequency) || !k.number("dampingRatio", &damping)) {
        return false;
    }
    qf::box2d::distanceJointDefSetSpring(*d, frequency, damping);
    return true;
}

bool readPulley(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2PulleyJointDef*>(base);
    return anchors(k, d) && k.point("groundAnchorA", &d->groundAnchorA) && k.point("groundAnchorB", &d->groundAnchorB)
           && k.number("lengthB", &d->lengthB) && k.number("lengthA", &d->lengthA) && k.number("ratio", &d->ratio)
           && k.boolean("collideConnected", &d->collideConnected);
}

bool readMouse(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2MouseJointDef*>(base);
    float frequency = 0.0f;
    float damping = 0.0f;
    if (!k.point("target", &d->target) || !k.number("frequencyHz", &frequency) || !k.number("maxForce", &d->maxForce)
        || !k.number("dampingRatio", &damping)) {
        return false;
    }
    qf::box2d::mouseJointDefSetSpring(*d, frequency, damping);
    return true;
}

bool readGear(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2GearJointDef*>(base);
    return k.native("valjoint1", &d->joint1) && k.native("valjoint2", &d->joint2) && k.number("ratio", &d->ratio);
}

bool readWheel(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2WheelJointDef*>(base);
    float frequency = 0.0f;
    float damping = 0.0f;
    if (!anchors(k, d) || !k.point("localAxisA", &d->localAxisA) || !k.number("frequencyHz", &frequency)
        || !k.number("maxMotorTorque", &d->maxMotorTorque) || !k.number("dampingRatio", &damping)
        || !k.number("motorSpeed", &d->motorSpeed) || !k.boolean("enableMotor", &d->enableMotor)) {
        return false;
    }
    qf::box2d::wheelJointDefSetSpring(*d, frequency, damping);
    return true;
}

bool readWeld(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2WeldJointDef*>(base);
    float frequency = 0.0f;
    float damping = 0.0f;
    if (!anchors(k, d) || !k.number("referenceAngle", &d->referenceAngle) || !k.number("frequencyHz", &frequency)
        || !k.number("dampingRatio", &damping)) {
        return false;
    }
    qf::box2d::weldJointDefSetSpring(*d, frequency, damping);
    return true;
}

bool readFriction(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2FrictionJointDef*>(base);
    return anchors(k, d) && k.number("maxForce", &d->maxForce) && k.number("maxTorque", &d->maxTorque);
}

bool readRope(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<qf::box2d::RopeJointDef*>(base);
    return anchors(k, d) && k.number("maxLength", &d->maxLength);
}

bool readMotor(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2MotorJointDef*>(base);
    return k.point("linearOffset", &d->linearOffset) && k.number("angularOffset", &d->angularOffset)
           && k.number("maxForce", &d->maxForce) && k.number("maxTorque", &d->maxTorque)
           && k.number("correctionFactor", &d->correctionFactor);
}

struct JointKind {
    jsb::box2d::JointDefPtr (*make)();
    bool (*read)(const Keys& keys, b2JointDef* def);
};

template <typename Def>
jsb::box2d::JointDefPtr make()
{
    // Box2D's definitions have no virtual destructor: each is deleted as the type it was made as.
    return jsb::box2d::JointDefPtr(new (std::nothrow) Def(), [](b2JointDef* def) { delete static_cast<Def*>(def); });
}

// Indexed by the joint type number (b2JointType; 10 is the rope joint of the Box2D layer).
const JointKind kJointKinds[] = {
    {nullptr, nullptr},
    {make<b2RevoluteJointDef>, readRevolute},
    {make<b2PrismaticJointDef>, readPrismatic},
    {make<b2DistanceJointDef>, readDistance},
    {make<b2PulleyJointDef>, readPulley},
    {make<b2MouseJointDef>, readMouse},
    {make<b2GearJointDef>, readGear},
    {make<b2WheelJointDef>, readWheel},
    {make<b2WeldJointDef>, readWeld},
    {make<b2FrictionJointDef>, readFriction},
    {make<qf::box2d::RopeJointDef>, readRope},
    {make<b2MotorJointDef>, readMotor},
};
constexpr int kJointKindCount = static_cast<int>(sizeof(kJointKinds) / sizeof(kJointKinds[0]));

} // namespace

bool seval_to_b2BodyDef(const se::Value& value, b2BodyDef* out)
{
    if (!value.isObject()) {
        return false;
    }
    const Keys k(value.toObject());
    int type = 0;
    bool active = true;
    b2BodyDef& d = *out;
    if (!k.number("angle", &d.angle) || !k.number("angularVelocity", &d.angularVelocity)
        || !k.number("linearDamping", &d.linearDamping) || !k.number("angularDamping", &d.angularDamping)
        || !k.numberOr("gravityScale", &d.gravityScale, 1.0f)) {
        return false;
    }
    k.booleanOr("allowSleep", &d.allowSleep, true);
    k.booleanOr("awake", &d.awake, true);
    k.booleanOr("fixedRotation", &d.fixedRotation, true);
    if (!k.boolean("bullet", &d.bullet)) {
        return false;
    }
    k.booleanOr("active", &active, true);
    qf::box2d::setActive(d, active);
    if (!k.integer("type", &type) || type < 0 || type > 2) {
        return false;
    }
    d.type = static_cast<b2BodyType>(type);
    return k.point("position", &d.position) && k.point("linearVelocity", &d.linearVelocity);
}

bool seval_to_b2FixtureDef(const se::Value& value, b2FixtureDef* out)
{
    if (!value.isObject()) {
        return false;
    }
    const Keys k(value.toObject());
    b2FixtureDef& d = *out;
    b2Shape* shape = nullptr;
    se::Value filter;
    if (!k.numberOr("friction", &d.friction, 0.2f) || !k.number("restitution", &d.restitution)
        || !k.number("density", &d.density) || !k.boolean("isSensor", &d.isSensor) || !k.native("shape", &shape)
        || !k.object("filter", &filter)) {
        return false;
    }
    d.shape = shape;
    readFilterBits(filter.toObject(), "categoryBits", false, 1, &d.filter.categoryBits);
    uint16_t group = 0;
    readFilterBits(filter.toObject(), "groupIndex", true, 0, &group);
    d.filter.groupIndex = static_cast<int16>(group);
    readFilterBits(filter.toObject(), "maskBits", true, 0xFFFF, &d.filter.maskBits);
    return true;
}

namespace jsb::box2d {

JointDefPtr makeJointDef(int type)
{
    return type >= 1 && type < kJointKindCount ? kJointKinds[type].make() : JointDefPtr(nullptr, nullptr);
}

} // namespace jsb::box2d

bool seval_to_b2JointDef(const se::Value& value, b2JointDef* out)
{
    const int type = static_cast<int>(out->type);
    if (!value.isObject() || type < 1 || type >= kJointKindCount) {
        return false;
    }
    const Keys k(value.toObject());
    return k.native("bodyA", &out->bodyA) && k.native("bodyB", &out->bodyB)
           && k.boolean("collideConnected", &out->collideConnected) && kJointKinds[type].read(k, out)
           && k.nativesOutlivedReading();
}
