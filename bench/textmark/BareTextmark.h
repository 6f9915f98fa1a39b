#pragma once

#include "FrameTimes.h"
#include "Workloads.h"

// The bare program the textmark is compared with: the workload's quads (the bitmap font's glyphs for
// every label, shadow first when it has one; or the particles, simulated alike) written into one
// vertex buffer that keeps its storage, sent again only when they change, and drawn with one draw
// call a frame (cleared, drawn, swapped and finished; no pacing). False when the window or GL set-up
// fails.
bool runBareTextmark(const Workload& workload, bool headless, FrameTimes* times);
