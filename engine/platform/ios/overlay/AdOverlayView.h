#pragma once

#include "platform/ios/overlay/OverlayView.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qf {
namespace overlay {

// The overlay view kind of an ad: a creative picture (RGBA rows, top row first)
// stretched over the frame and, for full-screen ads, a close box in the upper-right corner.
// A touch that ends where it began is a click, or a close when it lies in the close box; touches
// that began in the frame never reach the scene. The texture is made in the current GL context at
// the first draw after setCreative and released by releaseTexture or the destructor (call both with
// the context that drew it current). Main thread only.
class AdOverlayView : public OverlayView {
public:
    using Handler = std::function<void()>;

    ~AdOverlayView() override;

    // premultiplied tells whether the colours carry their alpha already. Pixels that do not fill
    // width × height leave the view without a picture.
    void setCreative(int width, int height, std::vector<uint8_t> rgba, bool premultiplied);
    // A full-screen ad covers the whole window and has the close box, whose side is a tenth of the
    // shorter side, at least 16 pixels.
    void setFullScreen(bool fullScreen) { _closable = fullScreen; }
    bool isFullScreen() const { return _closable; }
    // A banner keeps its size in pixels and sits centred on the window's top or bottom edge.
    void setBanner(float width, float height, bool atTop);
    // Sets the frame for a window of that many pixels; every draw does so again for the painter's
    // window, so the view follows the window's size.
    void placeIn(float windowWidth, float windowHeight);
    Rect closeBox() const;
    // Called from the touch handlers; they may hide the view.
    void setHandlers(Handler onClick, Handler onClose);
    void releaseTexture();

    void draw(OverlayPainter& painter) override;
    bool onTouchBegan(intptr_t id, const Vec2& windowPoint) override;
    void onTouchEnded(intptr_t id, const Vec2& windowPoint) override;
    void onTouchCancelled(intptr_t id, const Vec2& windowPoint) override;

private:
    int _width = 0;
    int _height = 0;
    std::vector<uint8_t> _pixels;
    GLuint _texture = 0;
    bool _textureStale = false;
    bool _premultiplied = false;
    bool _closable = false;
    Size _bannerSize;
    bool _bannerAtTop = false;
    intptr_t _touch = 0;
    bool _touching = false;
    bool _touchInCloseBox = false;
    Handler _onClick;
    Handler _onClose;
};

} // namespace overlay
} // namespace qf
