#pragma once

#include "core/math/BlendFunc.h"

namespace qf {

// A node drawn with a GL blend function that its user may choose. An interface added after qf::Node.
class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;

    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

} // namespace qf
