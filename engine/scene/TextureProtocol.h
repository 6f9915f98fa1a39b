#pragma once

#include "core/math/BlendFunc.h"
#include "scene/BlendProtocol.h"

namespace qf {

class Texture2D;

// How a node draws the texture: premultiplied alpha, or straight alpha for a texture whose colours are
// not premultiplied (premultiplied for none).
BlendFunc blendFuncForTexture(const Texture2D* texture);

// A node drawn from a texture; the texture is retained by the node. An interface added after qf::Node.
class TextureProtocol : public BlendProtocol {
public:
    ~TextureProtocol() override = default;

    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

} // namespace qf
