#pragma once

#include "scene/BlendProtocol.h"

namespace qf {

class Texture2D;

// A node drawn from a texture; the texture is retained by the node. An interface added after qf::Node.
class TextureProtocol : public BlendProtocol {
public:
    ~TextureProtocol() override = default;

    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

} // namespace qf
