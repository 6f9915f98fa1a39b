/*
 * Turns plain script objects into Box2D body, fixture and joint definitions, and picks the code
 * that fits each joint type. An entry point wraps the script object in a Keys, runs a reader over
 * it and then asks the Keys whether anything was refused, so the readers can ignore the result of
 * most single reads. Joints go through a table indexed by joint type number, whose rows make,
 * read, check and create one concrete definition type. The order for a joint is makeJointDef,
 * seval_to_b2JointDef into that same definition, then acceptsJointDef and createJoint, which find
 * their row again from the definition's type field.
 */
#include "scripting/js-bindings/manual/box2d/Box2DDefinitions.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/JointCompat.h"
#include "editor-support/box2d/World.h"
#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr const char* kPoint = "a point {x, y} of finite numbers";

// One definition object's keys. Every key refused is kept, with what it was and what it must be,
// for the line that reports the refusal: the readers read on past a refusal, so that one line names
// all a definition lacks.
class Keys {
public:
    // Keeps the bare pointer, so the script value it came from has to stay alive as long as the
    // Keys does.
    explicit Keys(se::Object* obj) : _obj(obj) {}

    // The result of get() is not needed: a failed read leaves undefined, which is no number and is
    // refused. A value of another type leaves *out as it was, but a number is stored before it is
    // tested, so 1e39 is refused with *out already infinite. What a refused definition holds is
    // therefore not to be used.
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
        // Only a number goes on to the strict read: the string "2" or a missing key takes the
        // fallback, while NaN counts as a number and is refused by number(). That call reads the
        // key again, so a getter runs twice and its second answer is the one stored.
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
        // Undefined goes to refuse() so that the key joins the list of missing ones. Any other bad
        // value gets its own sentence with the converter's reason, such as: The key "position":
        // its "y" is missing; it must be a point {x, y} of finite numbers.
        if (value.isUndefined()) {
            return refuse(key, value, kPoint);
        }
        if (!seval_to_b2Vec2(value, out, &why)) {
            return refuseBecause(key, ": " + why, kPoint);
        }
        return true;
    }
    // A point that is there as an object but not of finite numbers fails even here.
    bool pointOr(const char* key, b2Vec2* out, const b2Vec2& fallback) const
    {
        se::Value value;
        if (!get(key, &value) || !value.isObject()) {
            *out = fallback;
            return true;
        }
        return point(key, out);
    }
    // A number truncated toward zero, from first to last.
    bool integer(const char* key, int first, int last, const char* wanted, int* out) const
    {
        se::Value value;
        get(key, &value);
        // The range is tested on the truncated number: with 0 to 2 allowed, 2.9 gives 2 and -0.5
        // gives 0, while 3 and -1 are refused. The test has to come before the cast, because
        // converting a double that does not fit an int is undefined.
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
        // Three things are refused alike: a value that is no object, an object that does not
        // convert to T, and a conversion that gives null. A reader may therefore use *out without
        // a null check once this returns true.
        if (!value.isObject() || !seval_to_native_ptr(value, out) || !*out) {
            const std::string destroyed = describeDestroyedBox2DObject<T>(value);
            return destroyed.empty() ? refuse(key, value, wanted) : refuseBecause(key, " is " + destroyed, wanted);
        }
        // Reading a later key can run script, which can destroy the object *out now points to. The
        // address is noted here so that nativesOutlivedReading() can compare it with what the
        // script object carries at the end.
        _nativesRead.push_back(NativeRead{key, value, value.toObject()->getPrivateData()});
        return true;
    }
    // Whether every native object read is still carried by its script object: a later key's getter
    // may have destroyed one (a body, a joint).
    bool nativesOutlivedReading() const
    {
        // Compares addresses only and never follows the noted pointer, which may be dangling by
        // now. It proves something only for what ran before it, so it belongs after the last key
        // read.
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

    // The verdict rests on the collected refusals alone, which is why a reader may drop the false
    // that a single read returns.
    bool accepted() const { return _wrong.empty() && _missing.empty(); }

    // Why the definition was refused: a sentence for each key of a wrong value, then one naming
    // every missing key; empty while nothing was.
    std::string problem() const
    {
        std::string text = _wrong;
        if (!_missing.empty()) {
            text += text.empty() ? "" : " ";
        }
        // One missing key gets a sentence of its own, several share one. With "angle" and "bullet"
        // missing the text is: The keys "angle" (a finite number) and "bullet" (true or false) are
        // missing. From three keys on, commas part all but the last two.
        if (_missing.size() == 1) {
            text += std::string("The key \"") + _missing[0].key + "\" is missing; it must be " + _missing[0].wanted + ".";
        } else if (!_missing.empty()) {
            text += "The keys ";
            for (size_t i = 0; i < _missing.size(); ++i) {
                text += i == 0 ? "" : i + 1 == _missing.size() ? " and " : ", ";
                text += std::string("\"") + _missing[i].key + "\" (" + _missing[i].wanted + ")";
            }
            text += " are missing.";
        }
        return text;
    }

private:
    struct NativeRead {
        const char* key;
        se::Value value;
        void* native;
    };
    // Both pointers are stored without a copy, so the key names and rule texts passed in have to
    // outlive the Keys; string literals do.
    struct Missing {
        const char* key;
        const char* wanted;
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
    // Sorts a refusal by value: undefined, also when script set it explicitly, counts as missing,
    // and everything else, null included, as wrong. It returns false in both cases so that callers
    // can return its result directly.
    bool refuse(const char* key, const se::Value& value, const char* wanted) const
    {
        if (!value.isUndefined()) {
            return refuseBecause(key, " is " + describeScriptValue(value), wanted);
        }
        // A key read twice (the pulley's "collideConnected") is named once.
        if (std::none_of(_missing.begin(), _missing.end(),
                         [key](const Missing& m) { return std::strcmp(m.key, key) == 0; })) {
            _missing.push_back(Missing{key, wanted});
        }
        return false;
    }
    bool refuseBecause(const char* key, const std::string& what, const char* wanted) const
    {
        _wrong += std::string(_wrong.empty() ? "" : " ") + "The key \"" + key + "\"" + what + "; it must be " + wanted
                  + ".";
        return false;
    }

    se::Object* _obj;
    // The three collections are mutable because the readers take a const Keys& and the read
    // methods are const, yet each refusal and each native object read has to be recorded.
    mutable std::vector<NativeRead> _nativesRead;
    mutable std::string _wrong;
    mutable std::vector<Missing> _missing;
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
        // The remainder by 2^32 comes first because casting a double too large for the integer
        // type is undefined. So 65537 gives 1, and 4294967298 gives 2.
        return number <= 0.0 ? 0 : static_cast<uint16_t>(static_cast<uint32_t>(std::fmod(std::trunc(number), 4294967296.0)));
    }
    // A negative number passes through int64_t, since a direct cast of a negative double to an
    // unsigned type is undefined. So -1 becomes 0xFFFFFFFF and then 0xFFFF, and -2 gives 0xFFFE.
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

// Never refuses anything: a missing key or one of another type takes the fallback. NaN and the
// infinities are numbers too, so they give 0 from low16() and not the fallback.
void readFilterBits(se::Object* filter, const char* key, bool isSigned, uint16_t fallback, uint16_t* out)
{
    se::Value value;
    *out = filter->getProperty(key, &value) && value.isNumber() ? low16(value.toNumber(), isSigned) : fallback;
}

// The readers read every key of their definition, whatever was refused before.

template <typename Def>
void anchors(const Keys& k, Def* d)
{
    k.point("localAnchorA", &d->localAnchorA);
    k.point("localAnchorB", &d->localAnchorB);
}

void readRevolute(const Keys& k, b2JointDef* base)
{
    // The cast is unchecked, here and in the other joint readers: base has to be the very
    // definition type that this reader's row in kJointKinds makes.
    auto* d = static_cast<b2RevoluteJointDef*>(base);
    anchors(k, d);
    k.number("lowerAngle", &d->lowerAngle);
    k.number("referenceAngle", &d->referenceAngle);
    k.number("upperAngle", &d->upperAngle);
    k.number("maxMotorTorque", &d->maxMotorTorque);
    k.number("motorSpeed", &d->motorSpeed);
    k.boolean("enableLimit", &d->enableLimit);
    k.boolean("enableMotor", &d->enableMotor);
}

void readPrismatic(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2PrismaticJointDef*>(base);
    anchors(k, d);
    k.point("localAxisA", &d->localAxisA);
    k.number("lowerTranslation", &d->lowerTranslation);
    k.number("referenceAngle", &d->referenceAngle);
    k.number("upperTranslation", &d->upperTranslation);
    k.number("maxMotorForce", &d->maxMotorForce);
    k.number("motorSpeed", &d->motorSpeed);
    k.boolean("enableLimit", &d->enableLimit);
    k.boolean("enableMotor", &d->enableMotor);
}

// Box2D 2.3's distance definition has anchors as the others have; a definition without them keeps
// them at the bodies' origins.
void readDistance(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<qf::box2d::DistanceJointDef*>(base);
    k.pointOr("localAnchorA", &d->localAnchorA, b2Vec2_zero);
    k.pointOr("localAnchorB", &d->localAnchorB, b2Vec2_zero);
    k.number("length", &d->length);
    k.number("frequencyHz", &d->spring.frequencyHz);
    k.number("dampingRatio", &d->spring.dampingRatio);
}

void readPulley(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2PulleyJointDef*>(base);
    anchors(k, d);
    k.point("groundAnchorA", &d->groundAnchorA);
    k.point("groundAnchorB", &d->groundAnchorB);
    k.number("lengthB", &d->lengthB);
    k.number("lengthA", &d->lengthA);
    k.number("ratio", &d->ratio);
    // seval_to_b2JointDef has read this key already; when this second read succeeds, its value is
    // the one that stays.
    k.boolean("collideConnected", &d->collideConnected);
}

void readMouse(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<qf::box2d::MouseJointDef*>(base);
    k.point("target", &d->target);
    k.number("frequencyHz", &d->spring.frequencyHz);
    k.number("maxForce", &d->maxForce);
    k.number("dampingRatio", &d->spring.dampingRatio);
}

void readGear(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2GearJointDef*>(base);
    // Any joint is taken here, whatever its kind. Both joints are noted for the check that they
    // are still alive once all keys are read.
    k.native("valjoint1", kJoint, &d->joint1);
    k.native("valjoint2", kJoint, &d->joint2);
    k.number("ratio", &d->ratio);
}

void readWheel(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<qf::box2d::WheelJointDef*>(base);
    anchors(k, d);
    k.point("localAxisA", &d->localAxisA);
    k.number("frequencyHz", &d->spring.frequencyHz);
    k.number("maxMotorTorque", &d->maxMotorTorque);
    k.number("dampingRatio", &d->spring.dampingRatio);
    k.number("motorSpeed", &d->motorSpeed);
    k.boolean("enableMotor", &d->enableMotor);
}

void readWeld(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<qf::box2d::WeldJointDef*>(base);
    anchors(k, d);
    k.number("referenceAngle", &d->referenceAngle);
    k.number("frequencyHz", &d->spring.frequencyHz);
    k.number("dampingRatio", &d->spring.dampingRatio);
}

void readFriction(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2FrictionJointDef*>(base);
    anchors(k, d);
    k.number("maxForce", &d->maxForce);
    k.number("maxTorque", &d->maxTorque);
}

void readRope(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<qf::box2d::RopeJointDef*>(base);
    anchors(k, d);
    k.number("maxLength", &d->maxLength);
}

void readMotor(const Keys& k, b2JointDef* base)
{
    auto* d = static_cast<b2MotorJointDef*>(base);
    k.point("linearOffset", &d->linearOffset);
    k.number("angularOffset", &d->angularOffset);
    k.number("maxForce", &d->maxForce);
    k.number("maxTorque", &d->maxTorque);
    k.number("correctionFactor", &d->correctionFactor);
}

// One row of the joint table. All four functions exchange plain b2JointDef pointers and cast down
// to the same concrete type, so a row that mixed two types would compile and then access the wrong
// memory.
struct JointKind {
    jsb::box2d::JointDefPtr (*make)();
    void (*read)(const Keys& keys, b2JointDef* def);
    bool (*accepts)(const qf::box2d::World* world, const b2JointDef* def);
    b2Joint* (*create)(qf::box2d::World* world, const b2JointDef* def);
};

// Each definition is made, checked and given to the Box2D layer as the type it is: the layer takes
// 2.3's spring definitions as their own types.
template <typename Def>
jsb::box2d::JointDefPtr make()
{
    // Box2D's definitions have no virtual destructor: each is deleted as the type it was made as.
    return jsb::box2d::JointDefPtr(new (std::nothrow) Def(), [](b2JointDef* def) { delete static_cast<Def*>(def); });
}

template <typename Def>
bool accepts(const qf::box2d::World* world, const b2JointDef* def)
{
    return qf::box2d::validJointDef(world, static_cast<const Def*>(def));
}

template <typename Def>
b2Joint* create(qf::box2d::World* world, const b2JointDef* def)
{
    return world->CreateJoint(static_cast<const Def*>(def));
}

// Def supplies three of the four functions, but the reader is passed by hand and the compiler
// cannot tell whether it casts to the same Def. Check that pairing whenever a row is added.
template <typename Def>
constexpr JointKind kind(void (*read)(const Keys& keys, b2JointDef* def))
{
    return JointKind{make<Def>, read, accepts<Def>, create<Def>};
}

// Indexed by the joint type number (b2JointType; 10 is the rope joint of the Box2D layer).
const JointKind kJointKinds[] = {
    {nullptr, nullptr, nullptr, nullptr},
    kind<b2RevoluteJointDef>(readRevolute),
    kind<b2PrismaticJointDef>(readPrismatic),
    kind<qf::box2d::DistanceJointDef>(readDistance),
    kind<b2PulleyJointDef>(readPulley),
    kind<qf::box2d::MouseJointDef>(readMouse),
    kind<b2GearJointDef>(readGear),
    kind<qf::box2d::WheelJointDef>(readWheel),
    kind<qf::box2d::WeldJointDef>(readWeld),
    kind<b2FrictionJointDef>(readFriction),
    kind<qf::box2d::RopeJointDef>(readRope),
    kind<b2MotorJointDef>(readMotor),
};
// Bounds the accepted types: the twelve rows, with the empty row 0, allow 1 to 11. A new row at
// the end widens the range by itself, but it has to stand at the index equal to its type number.
constexpr int kJointKindCount = static_cast<int>(sizeof(kJointKinds) / sizeof(kJointKinds[0]));

void readBody(const Keys& k, b2BodyDef* out)
{
    b2BodyDef& d = *out;
    k.number("angle", &d.angle);
    k.number("angularVelocity", &d.angularVelocity);
    k.number("linearDamping", &d.linearDamping);
    k.number("angularDamping", &d.angularDamping);
    k.numberOr("gravityScale", &d.gravityScale, 1.0f);
    k.booleanOr("allowSleep", &d.allowSleep, true);
    k.booleanOr("awake", &d.awake, true);
    // A definition without this key gives a body that does not rotate, unlike Box2D's own default
    // of false.
    k.booleanOr("fixedRotation", &d.fixedRotation, true);
    k.boolean("bullet", &d.bullet);
    bool active = true;
    k.booleanOr("active", &active, true);
    qf::box2d::setActive(d, active);
    int type = 0;
    // The cast to b2BodyType happens only for a number in range; after a refusal d.type keeps the
    // value it had.
    if (k.integer("type", 0, 2, "0 (static), 1 (kinematic) or 2 (dynamic)", &type)) {
        d.type = static_cast<b2BodyType>(type);
    }
    k.point("position", &d.position);
    k.point("linearVelocity", &d.linearVelocity);
}

void readFixture(const Keys& k, b2FixtureDef* out)
{
    b2FixtureDef& d = *out;
    b2Shape* shape = nullptr;
    se::Value filter;
    k.numberOr("friction", &d.friction, 0.2f);
    k.number("restitution", &d.restitution);
    k.number("density", &d.density);
    k.boolean("isSensor", &d.isSensor);
    // Read through a local because native() needs a b2Shape**, while the definition's field points
    // to a const shape. The definition only borrows the shape.
    if (k.native("shape", "a b2 shape", &shape)) {
        d.shape = shape;
    }
    // The filter object itself is required, though each key in it has a default. It is read last,
    // so returning here leaves no other key unreported.
    if (!k.object("filter", &filter)) {
        return;
    }
    readFilterBits(filter.toObject(), "categoryBits", false, 1, &d.filter.categoryBits);
    uint16_t group = 0;
    readFilterBits(filter.toObject(), "groupIndex", true, 0, &group);
    // The bits are read as unsigned and turned back into a signed number here: -1 arrives as
    // 0xFFFF and becomes -1 again, and 40000 becomes -25536.
    d.filter.groupIndex = static_cast<int16>(group);
    // Read as signed so that -1 means every category (0xFFFF); read as unsigned, like
    // categoryBits, it would give 0 and collide with none.
    readFilterBits(filter.toObject(), "maskBits", true, 0xFFFF, &d.filter.maskBits);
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

// Whether the definition was accepted; a refusal's problem goes to problem (when given).
bool keepProblem(const Keys& keys, std::string* problem)
{
    if (!keys.accepted() && problem) {
        *problem = keys.problem();
    }
    return keys.accepted();
}

} // namespace

bool seval_to_b2BodyDef(const se::Value& value, b2BodyDef* out, std::string* problem)
{
    if (!value.isObject()) {
        return refuseDefinition(value, problem);
    }
    const Keys k(value.toObject());
    // Fields are written as their keys are read, so a refused definition is left partly filled;
    // use out only when the result is true.
    readBody(k, out);
    return keepProblem(k, problem);
}

bool seval_to_b2FixtureDef(const se::Value& value, b2FixtureDef* out, std::string* problem)
{
    if (!value.isObject()) {
        return refuseDefinition(value, problem);
    }
    const Keys k(value.toObject());
    readFixture(k, out);
    return keepProblem(k, problem);
}

namespace jsb::box2d {

JointDefPtr makeJointDef(int type)
{
    // Null also comes back when the allocation fails, so the caller has to test the pointer. The
    // null deleter does no harm, as unique_ptr does not call its deleter for a null pointer.
    return type >= 1 && type < kJointKindCount ? kJointKinds[type].make() : JointDefPtr(nullptr, nullptr);
}

bool acceptsJointDef(const qf::box2d::World* world, const b2JointDef* def)
{
    // The type is used as an index without a range check, and row 0 holds null functions. The
    // definition therefore has to come from makeJointDef with its type field unchanged; the same
    // goes for createJoint.
    return kJointKinds[static_cast<int>(def->type)].accepts(world, def);
}

b2Joint* createJoint(qf::box2d::World* world, const b2JointDef* def)
{
    return kJointKinds[static_cast<int>(def->type)].create(world, def);
}

} // namespace jsb::box2d

bool seval_to_b2JointDef(const se::Value& value, b2JointDef* out, std::string* problem)
{
    // The joint type comes from the definition the caller made, not from a key of the script
    // object, because it decides which concrete type the reader casts to.
    const int type = static_cast<int>(out->type);
    if (!value.isObject()) {
        return refuseDefinition(value, problem);
    }
    if (type < 1 || type >= kJointKindCount) {
        return false;
    }
    const Keys k(value.toObject());
    k.native("bodyA", kBody, &out->bodyA);
    k.native("bodyB", kBody, &out->bodyB);
    k.boolean("collideConnected", &out->collideConnected);
    kJointKinds[type].read(k, out);
    // Has to follow the last read, since any getter before it may have destroyed a body or a
    // joint. Its result can be dropped: a failure is recorded in k and makes keepProblem return
    // false.
    k.nativesOutlivedReading();
    return keepProblem(k, problem);
}
