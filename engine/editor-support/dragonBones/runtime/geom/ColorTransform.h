/*
 * A plain value of four multipliers and four offsets that is copied and compared as a whole. The
 * defaults leave a colour as it is: 200 × 1 + 0 = 200.
 */
#pragma once

// Colour transform: channel' = channel × multiplier + offset (offsets on the 0–255 scale).
namespace dragonBones {

class ColorTransform {
public:
    float alphaMultiplier = 1.f;
    float redMultiplier = 1.f;
    float greenMultiplier = 1.f;
    float blueMultiplier = 1.f;
    float alphaOffset = 0.f;
    float redOffset = 0.f;
    float greenOffset = 0.f;
    float blueOffset = 0.f;

    // Compares exactly, without tolerance, so a multiplier of 0.9999 differs from 1.
    bool operator==(const ColorTransform& other) const
    {
        return alphaMultiplier == other.alphaMultiplier && redMultiplier == other.redMultiplier &&
               greenMultiplier == other.greenMultiplier && blueMultiplier == other.blueMultiplier &&
               alphaOffset == other.alphaOffset && redOffset == other.redOffset &&
               greenOffset == other.greenOffset && blueOffset == other.blueOffset;
    }
    bool operator!=(const ColorTransform& other) const { return !(*this == other); }
};

} // namespace dragonBones
