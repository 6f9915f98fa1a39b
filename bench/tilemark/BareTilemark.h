#pragma once

#include "FrameTimes.h"
#include "ShellRun.h"

#include <string>

// The bare program the tilemark is compared with: the map file's layers decoded (base64, inflate) into
// grids, and the cells in the 960 × 640 view drawn with plain GL as the map scrolls 3 pixels right and
// 2 up a frame: each layer's quads written into memory when the view moves a cell, one draw call a
// layer (cleared, drawn, swapped and finished; no pacing). False when the file or the window or GL
// set-up fails. Under callgrind (--instr-atstart=no) only the measured frames are counted.
bool runBareTilemark(const std::string& mapFile, bool headless, const RunLength& length, FrameTimes* times);
