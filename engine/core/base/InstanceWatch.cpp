#include "core/base/InstanceWatch.h"

namespace qf {

namespace {

InstanceGoneHook s_goneHook = nullptr;

} // namespace

void setInstanceGoneHook(InstanceGoneHook hook)
{
    s_goneHook = hook;
}

void reportInstanceGone(void* instance)
{
    if (instance && s_goneHook) {
        s_goneHook(instance);
    }
}

} // namespace qf
