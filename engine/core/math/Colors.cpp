/*
 * Converts float colours to bytes and compares colours across the two forms. Both float-to-byte
 * constructors go through floatToByte, so they agree on red, green and blue. Color4B == Color4F
 * reuses that conversion, while Color4F == Color4B divides the bytes instead, so the answer can
 * depend on which operand stands on the left.
 */
#include "core/math/Colors.h"

namespace qf {

// Each float component × 255, truncated. Components outside 0 to 1 (and NaN) are clamped to the
// byte range first, since converting an out-of-range float to a byte is undefined.
static uint8_t floatToByte(float component)
{
    const float scaled = component * 255.0f;
    // Written as a negated test so that NaN, for which the comparison is false, also returns 0
    // instead of reaching the cast.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    // 0.5 scales to 127.5 and becomes 127, the green byte of ORANGE.
    return static_cast<uint8_t>(scaled);
}

Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

Color3B::Color3B(const Color4F& color)
    : r(floatToByte(color.r)), g(floatToByte(color.g)), b(floatToByte(color.b))
{
}

Color4B::Color4B(const Color4F& color)
    : r(floatToByte(color.r)), g(floatToByte(color.g)), b(floatToByte(color.b)), a(floatToByte(color.a))
{
}

bool Color4B::operator==(const Color4F& other) const
{
    return *this == Color4B(other);
}

bool Color4F::operator==(const Color4B& other) const
{
    // The divisor is a double, so the float is widened and compared unrounded: 0.2f differs from
    // 51 / 255.0. Only the bytes 0 and 255 have quotients that a float holds exactly.
    return r == other.r / 255.0 && g == other.g / 255.0 && b == other.b / 255.0 && a == other.a / 255.0;
}

const Color3B Color3B::WHITE(255, 255, 255);
const Color3B Color3B::YELLOW(255, 255, 0);
const Color3B Color3B::GREEN(0, 255, 0);
const Color3B Color3B::BLUE(0, 0, 255);
const Color3B Color3B::RED(255, 0, 0);
const Color3B Color3B::MAGENTA(255, 0, 255);
const Color3B Color3B::BLACK(0, 0, 0);
const Color3B Color3B::ORANGE(255, 127, 0);
const Color3B Color3B::GRAY(166, 166, 166);

const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::YELLOW(255, 255, 0, 255);
const Color4B Color4B::GREEN(0, 255, 0, 255);
const Color4B Color4B::BLUE(0, 0, 255, 255);
const Color4B Color4B::RED(255, 0, 0, 255);
const Color4B Color4B::MAGENTA(255, 0, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4B Color4B::ORANGE(255, 127, 0, 255);
const Color4B Color4B::GRAY(166, 166, 166, 255);

const Color4F Color4F::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const Color4F Color4F::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::RED(1.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
const Color4F Color4F::GRAY(0.65f, 0.65f, 0.65f, 1.0f);

} // namespace qf
