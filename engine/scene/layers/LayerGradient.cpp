/*
 * Computes the four corner colours of a gradient and leaves the drawing, and so the blending
 * between corners, to LayerColor. The setters here store one value and call updateColor(), which
 * works the corners out afresh from the displayed colour and the stored fields. The init path ends
 * in that same function, so the fields have to be filled before the base class is initialised.
 */
#include "scene/layers/LayerGradient.h"

#include "core/base/StringUtils.h"

#include <cmath>

namespace qf {

namespace {

const Vec2 kDefaultAlong(0.0f, -1.0f);

// A t of 1 gives start and 0 gives end; t is not clamped.
Color4F blend(const Color4F& start, const Color4F& end, float t)
{
    return Color4F(end.r + (start.r - end.r) * t, end.g + (start.g - end.g) * t, end.b + (start.b - end.b) * t,
                   end.a + (start.a - end.a) * t);
}

} // namespace

LayerGradient* LayerGradient::create()
{
    return createAutoreleased<LayerGradient>();
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end)
{
    return createAutoreleased<LayerGradient>(
        [&](LayerGradient* layer) { return layer->initWithColor(start, end); });
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& along)
{
    return createAutoreleased<LayerGradient>(
        [&](LayerGradient* layer) { return layer->initWithColor(start, end, along); });
}

LayerGradient::LayerGradient() = default;

LayerGradient::~LayerGradient() = default;

std::string LayerGradient::getDescription() const
{
    return StringUtils::format("<LayerGradient | Tag = %d>", _tag);
}

bool LayerGradient::init()
{
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255), kDefaultAlong);
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end)
{
    return initWithColor(start, end, kDefaultAlong);
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& along)
{
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    _alongVector = along;
    _compressedInterpolation = true;
    // The base init calls the virtual updateColor(), which reads the fields set above. Alpha goes
    // in as 255 because the start alpha already sits in _startOpacity: passing 128 here as well
    // would scale it twice, to about 64.
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

void LayerGradient::setEndColor(const Color3B& color)
{
    _endColor = color;
    updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity)
{
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity)
{
    _endOpacity = opacity;
    updateColor();
}

void LayerGradient::setVector(const Vec2& along)
{
    _alongVector = along;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compress)
{
    _compressedInterpolation = compress;
    updateColor();
}

void LayerGradient::updateColor()
{
    // Fills the corners with the plain displayed colour, which is what stays when the direction
    // has no length and can't be normalised.
    LayerColor::updateColor();
    const float length = _alongVector.length();
    if (length == 0.0f) {
        return;
    }
    constexpr float kSqrt2 = 1.4142135f;
    Vec2 unit = _alongVector / length;
    if (_compressedInterpolation) {
        // Makes |x| + |y| equal to the square root of 2, so the extreme corners reach exactly 0
        // and 1. For (0, -1), y becomes -1.414: the top corners get 2.828 / 2.828 = 1, the start
        // colour, and the bottom ones 0. Uncompressed they get about 0.85 and 0.15.
        unit *= kSqrt2 / (std::fabs(unit.x) + std::fabs(unit.y));
    }
    const float opacity = _displayedOpacity / 255.0f;
    const Color4F start(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        _startOpacity * opacity / 255.0f);
    const Color4F end(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f,
                      _endOpacity * opacity / 255.0f);
    // Bottom left, bottom right, top left, top right.
    _squareColors[0] = blend(start, end, (kSqrt2 + unit.x + unit.y) / (2.0f * kSqrt2));
    _squareColors[1] = blend(start, end, (kSqrt2 - unit.x + unit.y) / (2.0f * kSqrt2));
    _squareColors[2] = blend(start, end, (kSqrt2 + unit.x - unit.y) / (2.0f * kSqrt2));
    _squareColors[3] = blend(start, end, (kSqrt2 - unit.x - unit.y) / (2.0f * kSqrt2));
}

} // namespace qf
