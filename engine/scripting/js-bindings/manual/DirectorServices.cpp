/*
 * Decides whose script object keeps a service's script object alive: the director's for its own
 * services, the given keeper's for any other.
 */
#include "scripting/js-bindings/manual/DirectorServices.h"

#include "jsb_qf_auto.hpp"

#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"
#include "platform/ios/GLView.h"
#include "renderer/TextureCache.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionManager.h"
#include "scripting/js-bindings/frame/BindingResults.h"

namespace jsb {

namespace {

// Compares by identity with what the director returns now. A null service would match a getter
// that returns null, so keepService turns null away first.
bool isDirectorService(const qf::Director* director, const qf::Ref* service)
{
    const qf::Ref* const services[] = {director->getScheduler(), director->getActionManager(),
                                       director->getEventDispatcher(), director->getTextureCache(),
                                       director->getOpenGLView()};
    for (const qf::Ref* candidate : services) {
        if (candidate == service) {
            return true;
        }
    }
    return false;
}

} // namespace

void keepService(qf::Ref* keeper, qf::Ref* service)
{
    if (!service) {
        return;
    }
    qf::Director* director = qf::Director::getInstance();
    // The keeper is ignored for the director's own services: a node handing out the director's
    // scheduler does not become its keeper.
    if (!isDirectorService(director, service)) {
        qf::keepScriptObjects(keeper, service, qf::TieReason::Service);
        return;
    }
    se::Value directorObject;
    // The director needs a script object before anything can be kept by it; if the conversion
    // fails, nothing is tied.
    if (ResultConverter<Singleton<qf::Director>>::convert({director, jsb_Director_class}, &directorObject)) {
        qf::keepScriptObjects(director, service, qf::TieReason::Service);
    }
}

} // namespace jsb
