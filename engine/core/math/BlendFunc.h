#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace qf {

// A GL blend-function pair (source and destination factors); plain value. A default-built one
// equals DISABLE.
struct BlendFunc {
    uint32_t src = GL_ONE;
    uint32_t dst = GL_ZERO;

    // No blending: the default of render commands.
    static const BlendFunc DISABLE;
    static const BlendFunc ALPHA_PREMULTIPLIED;
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    static const BlendFunc ADDITIVE;

    bool operator==(const BlendFunc& other) const { return src == other.src && dst == other.dst; }
    bool operator!=(const BlendFunc& other) const { return !(*this == other); }
};

} // namespace qf
