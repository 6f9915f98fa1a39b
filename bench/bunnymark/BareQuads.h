#pragma once

#include "FrameTimes.h"

// The bare program the bunnymark is compared with: the engine's window settings, the same texture
// and as many quads, written once into one vertex buffer and drawn with one draw call a frame
// (cleared, drawn, swapped and finished; no pacing). False when the window or GL set-up fails.
bool runBareQuads(int sprites, bool headless, FrameTimes* times);
