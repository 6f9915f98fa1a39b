#include "renderer/Texture2D.h"

namespace qf {

namespace {

constexpr GLenum kGLBGRA = 0x80E1;
constexpr GLenum kNoGLEnum = static_cast<GLenum>(-1);

Texture2D::PixelFormat s_defaultAlphaPixelFormat = Texture2D::PixelFormat::AUTO;

} // namespace

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() = default;

const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoTable()
{
    using F = PixelFormat;
    static const PixelFormatInfoMap table = {
        {F::BGRA8888, {kGLBGRA, kGLBGRA, GL_UNSIGNED_BYTE, 32, false, true}},
        {F::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
        {F::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
        {F::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
        {F::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
        {F::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
        {F::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
        {F::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
        {F::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
        {F::PVRTC2, {0x8C01, kNoGLEnum, kNoGLEnum, 2, true, false}},
        {F::PVRTC2A, {0x8C03, kNoGLEnum, kNoGLEnum, 2, true, true}},
        {F::PVRTC4, {0x8C00, kNoGLEnum, kNoGLEnum, 4, true, false}},
        {F::PVRTC4A, {0x8C02, kNoGLEnum, kNoGLEnum, 4, true, true}},
    };
    return table;
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format)
{
    s_defaultAlphaPixelFormat = format;
}

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat()
{
    return s_defaultAlphaPixelFormat;
}

unsigned int Texture2D::getBitsPerPixelOfFormat() const
{
    const auto& table = getPixelFormatInfoTable();
    const auto found = table.find(_pixelFormat);
    return found == table.end() ? 0 : static_cast<unsigned int>(found->second.bitsPerPixel);
}

} // namespace qf
