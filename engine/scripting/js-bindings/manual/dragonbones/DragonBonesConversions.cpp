/*
 * Turns script values into transform objects, and gives the factory and its sound-event display
 * their script objects.
 */
#include "scripting/js-bindings/manual/dragonbones/DragonBonesConversions.h"

#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFFactory.h"
#include "jsb_qf_dragonbones_auto.hpp"
#include "scripting/js-bindings/manual/KeptByScriptObject.h"

namespace jsb::dragonbones {

dragonBones::TransformObject* transformObjectOf(const se::Value& value, bool* ok)
{
    *ok = value.isNullOrUndefined();
    // Null and undefined leave here with *ok already true, a number or a string with *ok false;
    // both return null.
    if (!value.isObject()) {
        return nullptr;
    }
    const se::Object* obj = value.toObject();
    void* native = native_conversion::boundNativePointerOf(obj);
    if (native == nullptr) {
        return nullptr;
    }
    // Slot script objects are no TransformObject instances: both kinds are accepted by their class.
    if (obj->isInstanceOf(jsb_qf_dragonbones_TransformObject_class)) {
        *ok = true;
        return static_cast<dragonBones::TransformObject*>(native);
    }
    if (obj->isInstanceOf(jsb_qf_dragonbones_Slot_class)) {
        *ok = true;
        // The void pointer is read as a Slot first, and the return then converts it to the base
        // class.
        return static_cast<dragonBones::Slot*>(native);
    }
    return nullptr;
}

Singleton<dragonBones::QFFactory> staticFactory()
{
    return {dragonBones::QFFactory::getFactory(), jsb_qf_dragonbones_QFFactory_class};
}

dragonBones::QFArmatureDisplay* keptSoundEventDisplay(dragonBones::QFArmatureDisplay* display)
{
    se::Value factory;
    if (display && ResultConverter<Singleton<dragonBones::QFFactory>>::convert(staticFactory(), &factory)) {
        keepByScriptObject(factory.toObject(), display);
    }
    // The display is returned in every case; a null one or a failed factory conversion only skips
    // the keeping.
    return display;
}

} // namespace jsb::dragonbones
