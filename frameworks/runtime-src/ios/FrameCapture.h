#pragma once

#include <string>
#include <utility>

namespace qf {
class QFEAGLView;
}

// Saves the frame shown after a given number of frames as an image file (PNG for a name ending in
// ".png", JPEG otherwise), without alpha. Frames are read back only from the one before it on, so
// the frames before cost nothing. Main thread only.
class FrameCapture {
public:
    enum class Status {
        WAITING,
        SAVED,
        // The frame could not be read or the file written (logged).
        FAILED,
    };

    FrameCapture(unsigned int frame, std::string path) : _frame(frame), _path(std::move(path)) {}

    // Call after the launch and after every pass of the run loop, with the director's frame count.
    // When a frame was skipped, the next one shown is saved.
    Status update(qf::QFEAGLView* view, unsigned int totalFrames) const;

private:
    unsigned int _frame;
    std::string _path;
};
