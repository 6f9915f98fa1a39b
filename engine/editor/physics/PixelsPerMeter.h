#pragma once

namespace editor {

// The fixed scale between Box2D metres and node pixels.
constexpr float PixelsPerMeter = 32.0f;

} // namespace editor
