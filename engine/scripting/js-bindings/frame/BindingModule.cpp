/*
 * Publishes a module's classes on a named global object, reusing an object already there so that
 * several modules can share one namespace.
 */
#include "scripting/js-bindings/frame/BindingModule.h"

#include "core/base/Log.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/script-engine/HandleObject.h"

namespace jsb {

namespace {

void runRegistrations(se::Object* ns, const ClassRegistration* registrations, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        registrations[i](ns);
    }
}

} // namespace

bool registerModule(se::Object* global, const char* namespaceName, const ClassRegistration* registrations,
                    size_t count)
{
    setScriptThread();
    ScriptHold::watchCopies();
    se::Value existing;
    if (global->getProperty(namespaceName, &existing) && existing.isObject()) {
        runRegistrations(existing.toObject(), registrations, count);
        return true;
    }
    // A name nobody has set stays undefined and gets its object without a message; a number or a
    // string is logged first.
    if (!existing.isUndefined()) {
        // Something that is no object holds the name: the classes need an object of their own.
        qf::log("jsb: the global \"%s\" is not an object; it is replaced", namespaceName);
    }
    const se::HandleObject ns(se::Object::createPlainObject());
    if (ns.isEmpty()) {
        return false;
    }
    // Set before the registrations run: registerClass passes the namespace to
    // jsb_set_extend_property by its global name, not as an object.
    global->setProperty(namespaceName, se::Value(ns.get()));
    runRegistrations(ns.get(), registrations, count);
    return true;
}

} // namespace jsb
