/*
 * Waits for the chosen frame, reads its pixels back from the view and writes them to an image
 * file, over repeated calls of update.
 */
#include "FrameCapture.h"

#include "core/base/Log.h"
#include "platform/ios/QFEAGLView.h"
#include "renderer/Image.h"

#include <cstdint>
#include <new>
#include <vector>

FrameCapture::Status FrameCapture::update(qf::QFEAGLView* view, unsigned int totalFrames) const
{
    if (!view) {
        return Status::WAITING;
    }
    // Keeping starts one frame early: for frame 10 it is on from count 9. Adding to totalFrames
    // avoids the unsigned wrap that _frame - 1 would have at 0.
    if (totalFrames + 1 >= _frame) {
        view->setKeepsPresentedFrames(true);
    }
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    // Nothing kept yet: the frame came within the pass that started keeping; the next one will do.
    if (totalFrames < _frame || !view->readPresentedFrame(&pixels, &width, &height)) {
        return Status::WAITING;
    }
    auto* image = new (std::nothrow) qf::Image();
    const bool saved = image
        && image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8)
        && image->saveToFile(_path, true);
    // Drops the reference from new whether or not saving worked.
    if (image) {
        image->release();
    }
    if (!saved) {
        qf::log("screenshot: %s could not be written", _path.c_str());
        return Status::FAILED;
    }
    return Status::SAVED;
}
