#pragma once

#include <string>

namespace qf {
class QFEAGLView;
}

// Saves the frame the view showed last as an image file (PNG for a name ending in ".png", JPEG
// otherwise), without alpha. False, with a log line, when no frame was shown yet or the file
// cannot be written. Main thread only.
bool saveShownFrame(const qf::QFEAGLView* view, const std::string& path);
