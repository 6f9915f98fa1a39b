#pragma once

#include "renderer/GLStateCache.h"

namespace qf::test {

// Brings the process-wide GL state cache in line with a fresh context. The cached active texture unit
// survives invalidation and may describe an older context: two binds on different units leave cache
// and GL on the same unit.
inline void resetGLStateCacheForNewContext()
{
    GL::invalidateStateCache();
    GL::bindTextureN(14, 0, GL_TEXTURE_2D);
    GL::bindTextureN(15, 0, GL_TEXTURE_2D);
    GL::invalidateStateCache();
}

} // namespace qf::test
