#include "platform/ios/overlay/VideoOverlayView.h"

#include "platform/ios/overlay/OverlayPainter.h"
#include "platform/ios/overlay/OverlayRegistry.h"

#include <algorithm>
#include <cmath>

namespace qf {
namespace overlay {

VideoOverlayView::~VideoOverlayView()
{
    releaseTexture();
}

void VideoOverlayView::setPlacedFrame(const Rect& frame)
{
    _placedFrame = frame;
    if (!_fullScreen) {
        setFrame(OverlayRegistry::cutToVisibleArea(frame));
    }
}

void VideoOverlayView::setFullScreen(bool fullScreen, const Size& windowPixels)
{
    _fullScreen = fullScreen;
    setFrame(fullScreen ? Rect(0.0f, 0.0f, windowPixels.width, windowPixels.height)
                        : OverlayRegistry::cutToVisibleArea(_placedFrame));
}

Rect VideoOverlayView::pictureRect() const
{
    // Fitted to the whole box: a box reaching beyond the game's view shows the part of the picture
    // that lies inside it.
    const Rect& frame = _fullScreen ? getFrame() : _placedFrame;
    if (!_keepAspectRatio || _pictureWidth <= 0 || _pictureHeight <= 0 || frame.size.width <= 0.0f
        || frame.size.height <= 0.0f) {
        return frame;
    }
    const float scale = std::min(frame.size.width / static_cast<float>(_pictureWidth),
                                 frame.size.height / static_cast<float>(_pictureHeight));
    const float width = static_cast<float>(_pictureWidth) * scale;
    const float height = static_cast<float>(_pictureHeight) * scale;
    return Rect(frame.origin.x + (frame.size.width - width) / 2.0f, frame.origin.y + (frame.size.height - height) / 2.0f,
                width, height);
}

bool VideoOverlayView::isPixelForPixel(const Rect& rect) const
{
    return rect.size.width == static_cast<float>(_pictureWidth) && rect.size.height == static_cast<float>(_pictureHeight)
           && rect.origin.x == std::floor(rect.origin.x) && rect.origin.y == std::floor(rect.origin.y);
}

void VideoOverlayView::releaseTexture()
{
    if (_texture) {
        glDeleteTextures(1, &_texture);
        _texture = 0;
    }
}

void VideoOverlayView::upload(int width, int height, int stride, const uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || stride < width * 4 || !rgba) {
        return;
    }
    const bool sameSize = _texture && width == _pictureWidth && height == _pictureHeight;
    if (!_texture) {
        glGenTextures(1, &_texture);
    }
    glBindTexture(GL_TEXTURE_2D, _texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!sameSize) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        _filter = GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (stride == width * 4) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    } else {
        // GLES 2 has no row length: padded rows go one by one.
        for (int row = 0; row < height; ++row) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            rgba + static_cast<size_t>(row) * static_cast<size_t>(stride));
        }
    }
    _pictureWidth = width;
    _pictureHeight = height;
    ++_uploads;
}

void VideoOverlayView::draw(OverlayPainter& painter)
{
    if (_fullScreen) {
        setFrame(Rect(0.0f, 0.0f, static_cast<float>(painter.width()), static_cast<float>(painter.height())));
    }
    if (_source) {
        _source->takeNewPicture(
            [this](int width, int height, int stride, const uint8_t* rgba) { upload(width, height, stride, rgba); });
    }
    if (_texture) {
        const Rect rect = pictureRect();
        // A picture landing pixel for pixel needs no filtering: sampling the nearest texel shows the
        // same picture at a fraction of a software rasteriser's cost.
        const GLint filter = isPixelForPixel(rect) ? GL_NEAREST : GL_LINEAR;
        if (filter != _filter) {
            _filter = filter;
            glBindTexture(GL_TEXTURE_2D, _texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        }
        // Movie pictures are opaque: copied over what lies under them, unblended and untinted, which
        // saves a software rasteriser a third of its work per pixel.
        painter.copyTexture(_texture, rect, getFrame());
    }
}

bool VideoOverlayView::onTouchBegan(intptr_t id, const Vec2& windowPoint)
{
    (void)windowPoint;
    if (!_touching) {
        _touch = id;
        _touching = true;
    }
    return true;
}

void VideoOverlayView::onTouchEnded(intptr_t id, const Vec2& windowPoint)
{
    if (!_touching || id != _touch) {
        return;
    }
    _touching = false;
    if (contains(windowPoint)) {
        // The handler may replace itself or end the view: call a copy.
        const Handler handler = _onClick;
        if (handler) {
            handler();
        }
    }
}

void VideoOverlayView::onTouchCancelled(intptr_t id, const Vec2& windowPoint)
{
    (void)windowPoint;
    if (_touching && id == _touch) {
        _touching = false;
    }
}

} // namespace overlay
} // namespace qf
