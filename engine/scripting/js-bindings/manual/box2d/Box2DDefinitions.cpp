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

// One definition object's keys. The first key refused is kept, with what it was and what it must
// be, for the line that reports the refusal.
class Keys {
public:
    explicit Keys(se::Object* obj) : _obj(obj) {}

    bool number(const char* key, float* out) const
    {
        se::Value value;
        get(key, &value);
        // Finite also once a float: a double beyond its range would become infinite.
        if (!value.isNumber() || !std::isfinite(*out = static_cast<float>(value.toNumber()))) {
            return refuse(key, value, "a finite number");
        }
        return true;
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
        get(key, &value);
        if (!value.isBoolean()) {
            return refuse(key, value, "true or false");
        }
        *out = value.toBoolean();
        return true;
    }
    void booleanOr(const char* key, bool* out, bool fallback) const
    {
        se::Value value;
        *out = get(key, &value) && value.isBoolean() ? value.toBoolean() : fallback;
    }
    bool point(const char* key, b2Vec2* out) const
    {
        se::Value value;
        get(key, &value);
        std::string why;
        if (!seval_to_b2Vec2(value, out, &why)) {
            return refuseBecause(key, ": " + why, "a point {x, y} of finite numbers");
        }
        return true;
    }
    // A number truncated toward zero, from first to last.
    bool integer(const char* key, int first, int last, const char* wanted, int* out) const
    {
        se::Value value;
        get(key, &value);
        if (!value.isNumber() || !std::isfinite(value.toNumber()) || std::trunc(value.toNumber()) < first
            || std::trunc(value.toNumber()) > last) {
            return refuse(key, value, wanted);
        }
        *out = static_cast<int>(std::trunc(value.toNumber()));
        return true;
    }
    template <typename T>
    bool native(const char* key, const char* wanted, T** out) const
    {
        se::Value value;
        get(key, &value);
        if (!value.isObject() || !seval_to_native_ptr(value, out) || !*out) {
            return refuse(key, value, wanted);
        }
        _nativesRead.push_back(NativeRead{key, value, value.toObject()->getPrivateData()});
        return true;
    }
    // Whether every native object read is still carried by its script object: a later key's getter
    // may have destroyed one (a body, a joint).
    bool nativesOutlivedReading() const
    {
        for (const NativeRead& read : _nativesRead) {
            if (read.value.toObject()->getPrivateData() != read.native) {
                return refuseBecause(read.key, " was destroyed while the definition was read", "a live object");
            }
        }
        return true;
    }
    bool object(const char* key, se::Value* out) const
    {
        get(key, out);
        return out->isObject() || refuse(key, *out, "an object");
    }

    // Why the definition was refused, as a sentence; empty while nothing was.
    const std::string& problem() const { return _problem; }

private:
    struct NativeRead {
        const char* key;
        se::Value value;
        void* native;
    };

    // A getter that throws, like a key that is not there, leaves out undefined: "missing".
    bool get(const char* key, se::Value* out) const
    {
        if (!_obj->getProperty(key, out)) {
            out->setUndefined();
            return false;
        }
        return true;
    }
    bool refuse(const char* key, const se::Value& value, const char* wanted) const
    {
        return refuseBecause(key, " is " + describeScriptValue(value), wanted);
    }
    bool refuseBecause(const char* key, const std::string& what, const char* wanted) const
    {
        if (_problem.empty()) {
            _problem = std::string("The key \"") + key + "\"" + what + "; it must be " + wanted + ".";
        }
        return false;
    }

    se::Object* _obj;
    mutable std::vector<NativeRead> _nativesRead;
    mutable std::string _problem;
};

constexpr const char* kJoint = "a b2 joint";
constexpr const char* kBody = "a b2.Body";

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
    return k.native("valjoint1", kJoint, &d->joint1) && k.native("valjoint2", kJoint, &d->joint2)
           && k.number("ratio", &d->ratio);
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

bool readBody(const Keys& k, b2BodyDef* out)
{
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
    if (!k.integer("type", 0, 2, "0 (static), 1 (kinematic) or 2 (dynamic)", &type)) {
        return false;
    }
    d.type = static_cast<b2BodyType>(type);
    return k.point("position", &d.position) && k.point("linearVelocity", &d.linearVelocity);
}

bool readFixture(const Keys& k, b2FixtureDef* out)
{
    b2FixtureDef& d = *out;
    b2Shape* shape = nullptr;
    se::Value filter;
    if (!k.numberOr("friction", &d.friction, 0.2f) || !k.number("restitution", &d.restitution)
        || !k.number("density", &d.density) || !k.boolean("isSensor", &d.isSensor)
        || !k.native("shape", "a b2 shape", &shape) || !k.object("filter", &filter)) {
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
} // namespace

namespace {

// What a refused definition that is no object at all gets as its problem.
bool refuseDefinition(const se::Value& value, std::string* problem)
{
    if (problem) {
        *problem = "The definition is " + describeScriptValue(value) + "; it must be an object.";
    }
    return false;
}

// Always the reading's result; a refusal's problem goes to problem (when given).
bool keepProblem(bool read, const Keys& keys, std::string* problem)
{
    if (!read && problem) {
        *problem = keys.problem();
    }
    return read;
}

} // namespace

bool seval_to_b2BodyDef(const se::Value& value, b2BodyDef* out, std::string* problem)
{
    if (!value.isObject()) {
        return refuseDefinition(value, problem);
    }
    const Keys k(value.toObject());
    return keepProblem(readBody(k, out), k, problem);
}

bool seval_to_b2FixtureDef(const se::Value& value, b2FixtureDef* out, std::string* problem)
{
    if (!value.isObject()) {
        return refuseDefinition(value, problem);
    }
    const Keys k(value.toObject());
    return keepProblem(readFixture(k, out), k, problem);
}

namespace jsb::box2d {

JointDefPtr makeJointDef(int type)
{
    return type >= 1 && type < kJointKindCount ? kJointKinds[type].make() : JointDefPtr(nullptr, nullptr);
}

} // namespace jsb::box2d

bool seval_to_b2JointDef(const se::Value& value, b2JointDef* out, std::string* problem)
{
    const int type = static_cast<int>(out->type);
    if (!value.isObject()) {
        return refuseDefinition(value, problem);
    }
    if (type < 1 || type >= kJointKindCount) {
        return false;
    }
    const Keys k(value.toObject());
    return keepProblem(k.native("bodyA", kBody, &out->bodyA) && k.native("bodyB", kBody, &out->bodyB)
                           && k.boolean("collideConnected", &out->collideConnected) && kJointKinds[type].read(k, out)
                           && k.nativesOutlivedReading(),
                       k, problem);
}
