#include "renderer/ForeignGLCalls.h"

#include "renderer/GLStateCache.h"

namespace qf {
namespace GL {

namespace detail {
bool s_foreignCallsPending = false;
} // namespace detail

namespace {

// What the engine had before the foreign calls made outside a scope.
GLStateSnapshot s_beforeForeignCalls;
int s_scopeDepth = 0;

} // namespace

void noteForeignCall()
{
    // Whatever the call changes, the cache must not skip the engine's next call for it.
    forgetBindings();
    if (s_scopeDepth > 0 || detail::s_foreignCallsPending) {
        return;
    }
    s_beforeForeignCalls.capture();
    detail::s_foreignCallsPending = true;
}

void detail::restorePendingForeignCalls()
{
    s_foreignCallsPending = false;
    s_beforeForeignCalls.restore();
    resyncStateCache();
}

ForeignDrawScope::ForeignDrawScope() : _outerDepth(s_scopeDepth)
{
    restoreAfterForeignCalls();
    _snapshot.capture();
    ++s_scopeDepth;
    forgetBindings();
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
}

ForeignDrawScope::~ForeignDrawScope()
{
    _snapshot.restore();
    s_scopeDepth = _outerDepth;
    resyncStateCache();
}

} // namespace GL
} // namespace qf
