/*
 * Keeps the single process-wide hook and hands it each non-null instance reported gone.
 */
#include "core/base/InstanceWatch.h"

#include "core/base/EngineHook.h"

namespace qf {

namespace {

EngineHook<void*> s_goneHook;

} // namespace

void setInstanceGoneHook(InstanceGoneHook hook)
{
    s_goneHook.install(hook);
}

void reportInstanceGone(void* instance)
{
    s_goneHook.tell(instance);
}

} // namespace qf
