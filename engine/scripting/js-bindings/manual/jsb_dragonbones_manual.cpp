/*
 * Adds to the generated dragonBones classes the members that need handwritten conversion: object
 * getters, name maps, transforms, slot displays, the shared clock and the factory. Each binding
 * resolves its native object, checks its arguments, calls the runtime and stores a converted
 * result, reporting failures against a fixed site name and line. A table ties the bindings to the
 * prototypes of the generated classes, so those classes must be registered before
 * register_all_dragonbones_manual runs. That function also installs the pool and release hooks and
 * arranges the teardown at the end of the script engine.
 */
#include "scripting/js-bindings/manual/jsb_dragonbones_manual.h"

#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFFactory.h"
#include "editor-support/dragonBones/QFSlot.h"
#include "jsb_qf_dragonbones_auto.hpp"
#include "scene/sprites/Sprite.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/manual/dragonbones/DragonBonesConversions.h"
#include "scripting/js-bindings/manual/dragonbones/DragonBonesDataHold.h"
#include "scripting/js-bindings/manual/dragonbones/DragonBonesPoolHook.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/State.h"

#include <map>
#include <string>

namespace {

// Stands in for __FILE__ in messages. It goes with the fixed numbers given to each binding, which
// do not follow the position of the code here, so moving a function leaves its messages unchanged.
constexpr const char* kSourceFile = "engine/scripting/js-bindings/manual/jsb_dragonbones_manual";

// A binding whose messages carry fixed source lines.
#define QF_DRAGONBONES_BIND_FUNCTION(body, line)                                                   \
    SE_DECLARE_FUNCTION(body)                                                                      \
    {                                                                                              \
        (void)function;                                                                            \
        (void)exception;                                                                           \
        static constexpr se::internal::CallSite site{#body, kSourceFile, line};                   \
        return se::internal::invokeFunction(cx, thisObject, argc, argv, body, site);               \
    }

// Each binding states its number twice, here for errors its body reports and in the bind macro for
// the wrapper's call site. The two must agree, as with 25 for Armature.getAnimation, or one call
// would report two places.
jsb::Site siteOf(const char* name, int line)
{
    return jsb::Site{name, kSourceFile, line};
}

// The native `this` of a call with exactly count arguments; null (reported) otherwise. A script
// object whose native object was pooled reports "Invalid Native Object" as the generated ones do.
template <typename T>
T* checkedThis(se::State& s, const jsb::Site& site, se::Class* cls, size_t count)
{
    // The native object is resolved before the arguments are counted, so a call that is wrong in
    // both ways reports the bad `this`. Callers must return false on null without reporting again.
    T* self = jsb::nativeThis<T>(s, site, cls);
    if (self != nullptr && s.args().size() != count) {
        jsb::reportWrongCount(site, s.args().size(), count);
        return nullptr;
    }
    return self;
}

// A rooted or reference-counted result; these conversions do not fail once the classes exist.
template <typename T>
bool storeResult(se::State& s, const jsb::Site& site, T* value)
{
    // The result goes straight into the return slot of the call. The converter is picked by T, so
    // callers must pass a pointer of the exact bound type.
    if (!jsb::ResultConverter<T*>::convert(value, &s.rval())) {
        return jsb::reportArgumentError(site);
    }
    return true;
}

// Armature

bool js_qf_dragonbones_Armature_getAnimation(se::State& s)
{
    const jsb::Site site = siteOf("js_qf_dragonbones_Armature_getAnimation", 25);
    auto* self = checkedThis<dragonBones::Armature>(s, site, jsb_qf_dragonbones_Armature_class, 0);
    return self != nullptr && storeResult(s, site, self->getAnimation());
}
// Defines the callback that kMembers refers to through SE_CALLBACK. It has to follow the body,
// whose name it uses both as the function to call and, as text, in the messages.
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_Armature_getAnimation, 25)

bool js_qf_dragonbones_Armature_getArmatureData(se::State& s)
{
    const jsb::Site site = siteOf("js_qf_dragonbones_Armature_getArmatureData", 41);
    auto* self = checkedThis<dragonBones::Armature>(s, site, jsb_qf_dragonbones_Armature_class, 0);
    return self != nullptr && storeResult(s, site, self->getArmatureData());
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_Armature_getArmatureData, 41)

bool js_qf_dragonbones_Armature_getDisplay(se::State& s)
{
    const jsb::Site site = siteOf("js_qf_dragonbones_Armature_getDisplay", 64);
    auto* self = checkedThis<dragonBones::Armature>(s, site, jsb_qf_dragonbones_Armature_class, 0);
    if (self == nullptr) {
        return false;
    }
    // The cast checks the real type at run time. A display of another kind, or none, becomes null
    // and is passed to the converter as such.
    return storeResult(s, site, dynamic_cast<dragonBones::QFArmatureDisplay*>(self->getDisplay()));
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_Armature_getDisplay, 64)

// QFArmatureDisplay: null once the display has no armature.
bool js_qf_dragonbones_QFArmatureDisplay_getAnimation(se::State& s)
{
    const jsb::Site site = siteOf("js_qf_dragonbones_QFArmatureDisplay_getAnimation", 80);
    auto* self = checkedThis<dragonBones::QFArmatureDisplay>(s, site, jsb_qf_dragonbones_QFArmatureDisplay_class, 0);
    // The null pointer of a display without an armature is stored as an ordinary result; false
    // comes back only when `this` or the conversion fails.
    return self != nullptr && storeResult(s, site, self->getAnimationOrNull());
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_QFArmatureDisplay_getAnimation, 80)

bool js_qf_dragonbones_AnimationState_getAnimationData(se::State& s)
{
    const jsb::Site site = siteOf("js_qf_dragonbones_AnimationState_getAnimationData", 96);
    auto* self = checkedThis<dragonBones::AnimationState>(s, site, jsb_qf_dragonbones_AnimationState_class, 0);
    return self != nullptr && storeResult(s, site, self->getAnimationData());
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_AnimationState_getAnimationData, 96)

// The name maps of an armature data: a new plain object per read, entries with an empty name left out.
template <typename T>
bool nameMapToResult(se::State& s, const jsb::Site& site, const std::map<std::string, T*>& map)
{
    // The handle keeps the new object alive through the loop, where converting an entry can create
    // further script objects and so give the collector a chance to run.
    const se::HandleObject object(se::Object::createPlainObject());
    if (object.isEmpty()) {
        return jsb::reportArgumentError(site);
    }
    for (const auto& entry : map) {
        if (entry.first.empty()) {
            continue;
        }
        se::Value value;
        // One entry that fails to convert ends the whole read with an error, so script does not
        // receive a partly filled map.
        if (!jsb::ResultConverter<T*>::convert(entry.second, &value)) {
            return jsb::reportArgumentError(site);
        }
        object->setProperty(entry.first.c_str(), value);
    }
    // The return value must take the object before the function ends, because the handle lets go
    // of it on leaving the scope.
    s.rval().setObject(object.get());
    return true;
}

// Makes a property getter and its callback from a field name. A getter has no argument count worth
// checking, so it uses nativeThis directly and not checkedThis. The field name is pasted into the
// function name, the message text and the member access, so it must match the member of
// ArmatureData exactly.
#define QF_ARMATURE_DATA_MAP(field, line)                                                          \
    bool js_qf_dragonbones_ArmatureData_get_##field(se::State& s)                                 \
    {                                                                                              \
        const jsb::Site site = siteOf("js_qf_dragonbones_ArmatureData_get_" #field, line);        \
        auto* self = jsb::nativeThis<dragonBones::ArmatureData>(s, site, jsb_qf_dragonbones_ArmatureData_class); \
        return self != nullptr && nameMapToResult(s, site, self->field);                          \
    }                                                                                              \
    QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_ArmatureData_get_##field, line)

QF_ARMATURE_DATA_MAP(animations, 110)
QF_ARMATURE_DATA_MAP(bones, 130)
QF_ARMATURE_DATA_MAP(skins, 150)
QF_ARMATURE_DATA_MAP(slots, 170)

#undef QF_ARMATURE_DATA_MAP

bool js_qf_dragonbones_DragonBonesData_get_armatureNames(se::State& s)
{
    const jsb::Site site = siteOf("js_qf_dragonbones_DragonBonesData_get_armatureNames", 190);
    auto* self = jsb::nativeThis<dragonBones::DragonBonesData>(s, site, jsb_qf_dragonbones_DragonBonesData_class);
    if (self == nullptr) {
        return false;
    }
    // The names are converted into a new script value on each read, with its own message on
    // failure because no ResultConverter is involved here.
    if (!std_vector_string_to_seval(self->getArmatureNames(), &s.rval())) {
        return jsb::reportConversionFailure(site, "Convert ArmatureNames to se::Value failed!");
    }
    return true;
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_DragonBonesData_get_armatureNames, 190)

// WorldClock.add and remove: null does nothing; an armature goes on or off the clock.
bool clockCall(se::State& s, const char* name, int line, const char* what,
               void (dragonBones::WorldClock::*operation)(dragonBones::IAnimateble*))
{
    // Shared by add and remove, which differ only in the member function passed as operation and
    // in the words of their messages. The `what` text begins the message, as in "WorldClock_add
    // argument isn't object".
    const jsb::Site site = siteOf(name, line);
    auto* self = checkedThis<dragonBones::WorldClock>(s, site, jsb_qf_dragonbones_WorldClock_class, 1);
    if (self == nullptr) {
        return false;
    }
    const se::Value& argument = s.args()[0];
    // Only null passes silently. Undefined, a number or a string goes on to the next test and is
    // reported.
    if (argument.isNull()) {
        return true;
    }
    if (!argument.isObject()) {
        return jsb::reportConversionFailure(site, (std::string(what) + " argument isn't object").c_str());
    }
    dragonBones::Armature* armature = nullptr;
    // Both tests are needed: the conversion can fail, and it can succeed with a null pointer. The
    // target is the concrete Armature, and the compiler then converts that pointer to the
    // IAnimateble base when the operation is called; reading the script object's pointer as the
    // base directly could give a wrong address.
    if (!seval_to_native_ptr<dragonBones::Armature*>(argument, &armature) || armature == nullptr) {
        return jsb::reportConversionFailure(site, (std::string(what) + " argument get native ptr failed!").c_str());
    }
    (self->*operation)(armature);
    return true;
}

bool js_qf_dragonbones_WorldClock_add(se::State& s)
{
    return clockCall(s, "js_qf_dragonbones_WorldClock_add", 225, "WorldClock_add", &dragonBones::WorldClock::add);
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_WorldClock_add, 225)

bool js_qf_dragonbones_WorldClock_remove(se::State& s)
{
    return clockCall(s, "js_qf_dragonbones_WorldClock_remove", 263, "WorldClock_remove",
                     &dragonBones::WorldClock::remove);
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_WorldClock_remove, 263)

bool js_qf_dragonbones_QFFactory_getFactory(se::State& s)
{
    const jsb::Site site = siteOf("js_qf_dragonbones_QFFactory_getFactory", 278);
    // A static function has no native `this` to resolve, so the argument count is checked by hand
    // instead of through checkedThis.
    if (!s.args().empty()) {
        return jsb::reportWrongCount(site, s.args().size(), 0);
    }
    if (!jsb::ResultConverter<jsb::Singleton<dragonBones::QFFactory>>::convert(jsb::dragonbones::staticFactory(),
                                                                               &s.rval())) {
        return jsb::reportArgumentError(site);
    }
    return true;
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_QFFactory_getFactory, 278)

// The transforms of a bone or slot: bound to the member, kept together with the owner's object.
template <dragonBones::Transform dragonBones::TransformObject::*member>
bool transformGetter(se::State& s, const jsb::Site& site)
{
    // The lookup uses the base class TransformObject, so one getter serves every kind of object
    // derived from it. The member is a template argument, which gives each of the three fields its
    // own instantiation.
    auto* self = jsb::nativeThis<dragonBones::TransformObject>(s, site, jsb_qf_dragonbones_TransformObject_class);
    if (self == nullptr) {
        return false;
    }
    bool existed = false;
    // The address lies inside the owner and is not an allocation of its own. The script object for
    // it is therefore valid only as long as the owner is, which is why the two are tied below.
    if (!native_ptr_to_rooted_seval(&(self->*member), jsb_qf_dragonbones_Transform_class, &s.rval(), &existed)) {
        return jsb::reportArgumentError(site);
    }
    // The tie is made when the script object is first created. Later reads find the same object
    // with existed set to true, already attached, and skip the step.
    if (!existed) {
        s.thisObject()->attachObject(s.rval().toObject(), se::TieReason::Member);
    }
    return true;
}

// Wraps one instantiation of transformGetter in a plain function, since the bind macro needs a
// name it can also turn into text.
#define QF_TRANSFORM_GETTER(field, line)                                                           \
    bool js_qf_dragonbones_TransformObject_get_##field(se::State& s)                              \
    {                                                                                              \
        return transformGetter<&dragonBones::TransformObject::field>(                              \
            s, siteOf("js_qf_dragonbones_TransformObject_get_" #field, line));                     \
    }                                                                                              \
    QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_TransformObject_get_##field, line)

QF_TRANSFORM_GETTER(global, 300)
QF_TRANSFORM_GETTER(origin, 315)
QF_TRANSFORM_GETTER(offset, 330)

#undef QF_TRANSFORM_GETTER

// The slot's display nodes as sprites (the slot's own or one script gave it); a child armature's
// display (not a sprite) gives null.
qf::Sprite* spriteOf(void* display)
{
    // A void pointer may be cast back only to the type it was made from, so the display must have
    // been stored as a qf::Node pointer; setDisplay below converts to that type for this reason.
    // The dynamic cast then turns a node that is no sprite, or a null display, into null.
    return dynamic_cast<qf::Sprite*>(static_cast<qf::Node*>(display));
}

// The child armature test comes before spriteOf, so that its display is not read as a qf::Node. It
// applies only if the pointer read is the one being shown: while a child armature is on display,
// getRawDisplay can still return the slot's own sprite, because that pointer differs from
// getDisplay().
#define QF_SLOT_DISPLAY(name, accessor, line)                                                      \
    bool js_qf_dragonbones_Slot_##name(se::State& s)                                               \
    {                                                                                              \
        const jsb::Site site = siteOf("js_qf_dragonbones_Slot_" #name, line);                     \
        auto* self = checkedThis<dragonBones::Slot>(s, site, jsb_qf_dragonbones_Slot_class, 0);   \
        if (self == nullptr) {                                                                     \
            return false;                                                                          \
        }                                                                                          \
        void* display = self->accessor();                                                          \
        return storeResult(s, site, self->getChildArmature() != nullptr && display == self->getDisplay() \
                                        ? nullptr : spriteOf(display));                            \
    }                                                                                              \
    QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_Slot_##name, line)

QF_SLOT_DISPLAY(getRawDisplay, getRawDisplay, 340)
QF_SLOT_DISPLAY(getDisplay, getDisplay, 350)
QF_SLOT_DISPLAY(getMeshDisplay, getMeshDisplay, 360)

#undef QF_SLOT_DISPLAY

// Whether a slot other than slot holds the node (its own sprite, or a display of its list).
bool isHeldByOtherSlot(const qf::Node* node, const dragonBones::Slot* slot)
{
    // A node no slot holds gives a null holder and counts as free, as does a node held by the
    // asking slot itself.
    const dragonBones::Slot* holder = dragonBones::QFSlot::holderOf(node);
    return holder != nullptr && holder != slot;
}

// All checks come before the single call that changes the slot, so a refused call leaves the
// display as it was. Each refusal is reported under the same site.
bool js_qf_dragonbones_Slot_setDisplay(se::State& s)
{
    const jsb::Site site = siteOf("js_qf_dragonbones_Slot_setDisplay", 373);
    auto* self = checkedThis<dragonBones::Slot>(s, site, jsb_qf_dragonbones_Slot_class, 2);
    if (self == nullptr) {
        return false;
    }
    // Any bound sprite is shown (a slot sprite, or one of getTextureDisplay or qf.Sprite).
    qf::Sprite* sprite = nullptr;
    // A successful conversion may still leave sprite null. The tests below allow for that, and the
    // slot is then given no display.
    if (!seval_to_native_ptr<qf::Sprite*>(s.args()[0], &sprite)) {
        return jsb::reportConversionFailure(site, "Convert se::Value to qf.Sprite failed!");
    }
    // A display belongs to one slot: a sprite with a parent is shown elsewhere, unless it is the one
    // this slot shows, and a sprite another slot holds may be shown there next (a node takes one
    // parent, so one of the slots would show nothing).
    const qf::Node* spriteNode = sprite;
    // A free sprite without a parent passes. The sprite this slot already shows has a parent but
    // equals getDisplay(), so setting it again passes too. A sprite placed elsewhere in the scene
    // is refused. The comparison uses the qf::Node pointer because the slot stores that form, and
    // a derived pointer may have a different address.
    if (sprite != nullptr && ((sprite->getParent() != nullptr && spriteNode != self->getDisplay())
                              || isHeldByOtherSlot(spriteNode, self))) {
        return jsb::reportArgumentError(site);
    }
    int32_t type = 0;
    const se::Value& typeValue = s.args()[1];
    // The kind of value is tested first, so a string, null or undefined is refused instead of
    // being converted to some number.
    if (!(typeValue.isNumber() || typeValue.isBoolean()) || !seval_to_int32(typeValue, &type)) {
        return jsb::reportConversionFailure(site, "Convert se::Value to dragonBones::DisplayType failed!");
    }
    // A sprite is shown as an image or a mesh; an armature entry takes armatures, which no sprite is.
    const auto displayType = static_cast<dragonBones::DisplayType>(type);
    // Applies only when there is a sprite. With a null display the number is passed on to the
    // runtime unchecked.
    if (sprite != nullptr && displayType != dragonBones::DisplayType::Image && displayType != dragonBones::DisplayType::Mesh) {
        return jsb::reportConversionFailure(site, "Convert se::Value to dragonBones::DisplayType failed!");
    }
    // An index far beyond the display list is refused (the runtime says why).
    if (!self->setDisplay(sprite != nullptr ? static_cast<qf::Node*>(sprite) : nullptr, displayType)) {
        return jsb::reportArgumentError(site);
    }
    return true;
}
QF_DRAGONBONES_BIND_FUNCTION(js_qf_dragonbones_Slot_setDisplay, 373)

// The runtime's static clock, bound once per start of the script engine.
bool defineClock(se::Object* ns)
{
    // The clock becomes a property of the constructor, read in script as WorldClock.clock. If the
    // generated class is absent from the namespace, nothing is defined and false comes back.
    se::Value constructor;
    if (!ns->getProperty("WorldClock", &constructor) || !constructor.isObject()) {
        return false;
    }
    se::Value clock;
    // Binds the address of the static clock itself, so that add and remove called from script act
    // on the same clock the runtime uses.
    if (!native_ptr_to_rooted_seval(&dragonBones::WorldClock::clock, jsb_qf_dragonbones_WorldClock_class, &clock)) {
        return false;
    }
    return constructor.toObject()->setProperty("clock", clock);
}

// Done apart from kMembers because that table reaches prototypes only, while getFactory is called
// on the constructor, without an instance.
bool defineGetFactory(se::Object* ns)
{
    se::Value constructor;
    if (!ns->getProperty("QFFactory", &constructor) || !constructor.isObject()) {
        return false;
    }
    return constructor.toObject()->defineFunction("getFactory", SE_CALLBACK(js_qf_dragonbones_QFFactory_getFactory));
}

// One row of the binding table. proto is the address of the generated prototype pointer and not
// its value, because the table can be built before the classes are registered, when those pointers
// are still null.
struct Member {
    se::Object** proto;
    const char* name;
    JSObjectCallAsFunctionCallback function; // a function, or the getter of a read-only property
    bool isProperty;
};

// A binding can't be reached from script until it has a row here. The flag must fit the callback:
// a getter marked false would appear as a function to call, and a function marked true would run
// on a mere read.
const Member kMembers[] = {
    {&jsb_qf_dragonbones_Armature_proto, "getAnimation", SE_CALLBACK(js_qf_dragonbones_Armature_getAnimation), false},
    {&jsb_qf_dragonbones_Armature_proto, "getArmatureData", SE_CALLBACK(js_qf_dragonbones_Armature_getArmatureData), false},
    {&jsb_qf_dragonbones_Armature_proto, "getDisplay", SE_CALLBACK(js_qf_dragonbones_Armature_getDisplay), false},
    {&jsb_qf_dragonbones_QFArmatureDisplay_proto, "getAnimation", SE_CALLBACK(js_qf_dragonbones_QFArmatureDisplay_getAnimation), false},
    {&jsb_qf_dragonbones_AnimationState_proto, "getAnimationData", SE_CALLBACK(js_qf_dragonbones_AnimationState_getAnimationData), false},
    {&jsb_qf_dragonbones_ArmatureData_proto, "animations", SE_CALLBACK(js_qf_dragonbones_ArmatureData_get_animations), true},
    {&jsb_qf_dragonbones_ArmatureData_proto, "bones", SE_CALLBACK(js_qf_dragonbones_ArmatureData_get_bones), true},
    {&jsb_qf_dragonbones_ArmatureData_proto, "skins", SE_CALLBACK(js_qf_dragonbones_ArmatureData_get_skins), true},
    {&jsb_qf_dragonbones_ArmatureData_proto, "slots", SE_CALLBACK(js_qf_dragonbones_ArmatureData_get_slots), true},
    {&jsb_qf_dragonbones_DragonBonesData_proto, "armatureNames", SE_CALLBACK(js_qf_dragonbones_DragonBonesData_get_armatureNames), true},
    {&jsb_qf_dragonbones_WorldClock_proto, "add", SE_CALLBACK(js_qf_dragonbones_WorldClock_add), false},
    {&jsb_qf_dragonbones_WorldClock_proto, "remove", SE_CALLBACK(js_qf_dragonbones_WorldClock_remove), false},
    {&jsb_qf_dragonbones_TransformObject_proto, "global", SE_CALLBACK(js_qf_dragonbones_TransformObject_get_global), true},
    {&jsb_qf_dragonbones_TransformObject_proto, "origin", SE_CALLBACK(js_qf_dragonbones_TransformObject_get_origin), true},
    {&jsb_qf_dragonbones_TransformObject_proto, "offset", SE_CALLBACK(js_qf_dragonbones_TransformObject_get_offset), true},
    {&jsb_qf_dragonbones_Slot_proto, "getRawDisplay", SE_CALLBACK(js_qf_dragonbones_Slot_getRawDisplay), false},
    {&jsb_qf_dragonbones_Slot_proto, "getDisplay", SE_CALLBACK(js_qf_dragonbones_Slot_getDisplay), false},
    {&jsb_qf_dragonbones_Slot_proto, "getMeshDisplay", SE_CALLBACK(js_qf_dragonbones_Slot_getMeshDisplay), false},
    {&jsb_qf_dragonbones_Slot_proto, "setDisplay", SE_CALLBACK(js_qf_dragonbones_Slot_setDisplay), false},
};

} // namespace

// Must run after the generated registration, which sets the prototypes and the dragonBones
// namespace. The return value is true even if a class is missing or the clock or the factory could
// not be defined.
bool register_all_dragonbones_manual(se::Object* global)
{
    for (const Member& member : kMembers) {
        // A class that was not registered leaves its prototype null; its rows are skipped and the
        // rest are still defined.
        if (*member.proto == nullptr) {
            continue;
        }
        // The null setter is what makes the property read-only.
        if (member.isProperty) {
            (*member.proto)->defineProperty(member.name, member.function, nullptr);
        } else {
            (*member.proto)->defineFunction(member.name, member.function);
        }
    }
    se::Value ns;
    // Without the namespace object both additions are skipped. Their results are ignored, so one
    // failing does not stop the other.
    if (global->getProperty("dragonBones", &ns) && ns.isObject()) {
        defineClock(ns.toObject());
        defineGetFactory(ns.toObject());
    }
    jsb::dragonbones::installPoolHook();
    jsb::dragonbones::installReleaseHook();
    // The script engine's end is the game's: data script still held, armatures nobody disposed, the
    // factory's data and the pools' idle objects go then, while the pool hook can still unbind their
    // script objects.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
        // This runs at cleanup and not during registration. The holds go before the factory
        // releases everything, so that none is left on data releaseAll takes away.
        jsb::dragonbones::releaseHolds();
        dragonBones::QFFactory::releaseAll();
    });
    // Drops a script exception that the definitions above may have left pending, so that it does
    // not surface in unrelated script run afterwards.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
