#include "scene/FontAtlasCache.h"

namespace qf {

void FontAtlasCache::purgeCachedData()
{
    // No atlas can be cached yet.
}

} // namespace qf
