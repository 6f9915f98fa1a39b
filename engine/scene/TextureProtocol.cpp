/*
 * Chooses the blend function from the texture's alpha format; only an existing texture with
 * straight alpha gets the non-premultiplied one.
 */
#include "scene/TextureProtocol.h"

#include "renderer/Texture2D.h"

namespace qf {

BlendFunc blendFuncForTexture(const Texture2D* texture)
{
    return texture && !texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_NON_PREMULTIPLIED
                                                        : BlendFunc::ALPHA_PREMULTIPLIED;
}

} // namespace qf
