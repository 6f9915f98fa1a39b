#pragma once

namespace qf {

// Shares font atlases between labels, one per font key. Main thread only.
class FontAtlasCache {
public:
    // Purges the textures of every cached atlas and empties the cache.
    static void purgeCachedData();
};

} // namespace qf
