/*
 * Shows an ad picture as a textured rectangle and turns touches on it into click or close
 * callbacks. setCreative only stores the pixels and marks the texture stale; the upload waits for
 * draw, and the pixels stay in memory so that the texture can be made again after releaseTexture.
 * draw also recomputes the frame, which closeBox and the touch handlers rely on. One touch at a
 * time is followed, from its start to its end or cancellation.
 */
#include "platform/ios/overlay/AdOverlayView.h"

#include "platform/ios/overlay/OverlayPainter.h"

#include <algorithm>
#include <utility>

namespace qf {
namespace overlay {

namespace {

const Color4B kCloseBoxColor(40, 40, 40, 220);
const Color4B kCloseMarkColor(240, 240, 240, 255);

} // namespace

AdOverlayView::~AdOverlayView()
{
    releaseTexture();
}

void AdOverlayView::setCreative(int width, int height, std::vector<uint8_t> rgba, bool premultiplied)
{
    _premultiplied = premultiplied;
    // glTexImage2D reads width × height × 4 bytes whatever the buffer holds, so the count must
    // match: 320 × 50 needs 64000. The sign tests come first because a negative side would turn
    // huge in the casts.
    const bool usable = width > 0 && height > 0
                        && rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    _width = usable ? width : 0;
    _height = usable ? height : 0;
    _pixels = usable ? std::move(rgba) : std::vector<uint8_t>();
    _textureStale = true;
}

void AdOverlayView::setBanner(float width, float height, bool atTop)
{
    _bannerSize = Size(width, height);
    _bannerAtTop = atTop;
}

void AdOverlayView::placeIn(float windowWidth, float windowHeight)
{
    if (_closable) {
        setFrame(Rect(0.0f, 0.0f, windowWidth, windowHeight));
        return;
    }
    const float y = _bannerAtTop ? 0.0f : windowHeight - _bannerSize.height;
    // y grows downwards, so the top edge is 0. A 320 pixel banner in an 800 pixel window starts at
    // x 240.
    setFrame(Rect((windowWidth - _bannerSize.width) / 2.0f, y, _bannerSize.width, _bannerSize.height));
}

Rect AdOverlayView::closeBox() const
{
    const Rect& frame = getFrame();
    const float side = std::max(16.0f, std::min(frame.size.width, frame.size.height) / 10.0f);
    return Rect(frame.origin.x + frame.size.width - side, frame.origin.y, side, side);
}

void AdOverlayView::setHandlers(Handler onClick, Handler onClose)
{
    _onClick = std::move(onClick);
    _onClose = std::move(onClose);
}

void AdOverlayView::releaseTexture()
{
    if (_texture) {
        glDeleteTextures(1, &_texture);
        _texture = 0;
    }
    // Makes the next draw upload the kept pixels again.
    _textureStale = true;
}

void AdOverlayView::draw(OverlayPainter& painter)
{
    placeIn(static_cast<float>(painter.width()), static_cast<float>(painter.height()));
    if (_textureStale) {
        if (_texture) {
            glDeleteTextures(1, &_texture);
            _texture = 0;
        }
        if (!_pixels.empty()) {
            glGenTextures(1, &_texture);
            glBindTexture(GL_TEXTURE_2D, _texture);
            // Rows follow each other without padding. A leftover alignment of 8 would misread rows
            // with an odd number of pixels.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
            // The default minifying filter expects mipmaps, which are not made here, and OpenGL ES
            // 2 needs clamping for sizes that are not powers of two.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        _textureStale = false;
    }
    if (_texture) {
        painter.drawTexture(_texture, getFrame(), _premultiplied);
    }
    if (_closable) {
        const Rect box = closeBox();
        painter.fillRect(box, kCloseBoxColor);
        // A box with a side of 32 gets a mark 16 wide and 2 high, across its middle.
        const float inset = box.size.width / 4.0f;
        painter.fillRect(Rect(box.origin.x + inset, box.origin.y + box.size.height / 2.0f - 1.0f,
                              box.size.width - 2.0f * inset, 2.0f),
                         kCloseMarkColor);
    }
}

bool AdOverlayView::onTouchBegan(intptr_t id, const Vec2& windowPoint)
{
    // A second finger is swallowed but not followed, so it cannot replace the touch being tracked.
    if (_touching) {
        return true;
    }
    _touch = id;
    _touching = true;
    const Rect box = closeBox();
    // The choice between click and close is settled here, at the start; the end of the touch need
    // only lie inside the frame.
    _touchInCloseBox = _closable && windowPoint.x >= box.origin.x && windowPoint.y >= box.origin.y
                       && windowPoint.x < box.origin.x + box.size.width
                       && windowPoint.y < box.origin.y + box.size.height;
    return true;
}

void AdOverlayView::onTouchEnded(intptr_t id, const Vec2& windowPoint)
{
    if (!_touching || id != _touch) {
        return;
    }
    _touching = false;
    if (!contains(windowPoint)) {
        return;
    }
    // The handler may hide the view or replace the handlers: call a copy.
    const Handler handler = _touchInCloseBox ? _onClose : _onClick;
    if (handler) {
        handler();
    }
}

void AdOverlayView::onTouchCancelled(intptr_t id, const Vec2& windowPoint)
{
    (void)windowPoint;
    if (_touching && id == _touch) {
        _touching = false;
    }
}

} // namespace overlay
} // namespace qf
