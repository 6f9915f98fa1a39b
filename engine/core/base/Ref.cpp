/*
 * Carries out counting and destruction: the release that brings the count to zero deletes the
 * object, whose destructor clears weak links before telling the installed hook.
 */
#include "core/base/Ref.h"

#include "core/base/AutoreleasePool.h"
#include "core/base/EngineHook.h"
#include "core/base/RefWatch.h"
#include "core/base/WeakLink.h"

namespace qf {

namespace {

EngineHook<Ref*> s_destroyedHook;

} // namespace

void setRefDestroyedHook(RefDestroyedHook hook)
{
    s_destroyedHook.install(hook);
}

Ref::Ref()
    : _referenceCount(1)
{
}

Ref::~Ref()
{
    // Derived destructors have already run here, so virtual calls reach only Ref's own versions.
    clearWeakLinksTo(this);
    s_destroyedHook.tell(this);
}

void Ref::retain()
{
    ++_referenceCount;
}

void Ref::release()
{
    --_referenceCount;
    if (_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease()
{
    AutoreleasePoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

unsigned int Ref::getReferenceCount() const
{
    return _referenceCount;
}

} // namespace qf
