/*
 * Destroying the application object ends the script engine manager first, while the autorelease
 * pool manager still exists.
 */
#include "platform/ios/ApplicationProtocol.h"

#include "core/base/AutoreleasePool.h"
#include "core/base/ScriptEngineManager.h"

namespace qf {

ApplicationProtocol::~ApplicationProtocol()
{
    ScriptEngineManager::destroyInstance();
    AutoreleasePoolManager::destroyInstance();
}

} // namespace qf
