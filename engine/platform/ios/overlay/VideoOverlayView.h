#pragma once

#include "platform/ios/overlay/OverlayView.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>

namespace qf {
namespace overlay {

// Where a video view gets its pictures from (a movie player). Main thread only.
class VideoPictureSource {
public:
    using Upload = std::function<void(int width, int height, int stride, const uint8_t* rgba)>;

    virtual ~VideoPictureSource() = default;
    // When a picture newer than the last one handed out exists, calls upload with its RGBA rows
    // (top row first, stride bytes apart; valid only during the call) and returns true.
    virtual bool takeNewPicture(const Upload& upload) = 0;
};

// The overlay view kind of a movie: the newest picture of its source, fitted into the placed frame
// with its aspect ratio kept (the bars left clear, so the scene shows through them) or stretched
// over it, or over the whole window in full screen. The view's frame is the part of the placed frame
// inside the game's view (OverlayRegistry::visibleArea), and only the part of the picture inside it
// is drawn. The texture is uploaded only when a new picture came;
// a picture landing pixel for pixel is sampled unfiltered.
// A touch that begins in the view is taken; one that ends inside it is a click. The texture is made
// in the current GL context and released by releaseTexture or the destructor (call both with the
// context that drew it current). Main thread only.
class VideoOverlayView : public OverlayView {
public:
    using Handler = std::function<void()>;

    ~VideoOverlayView() override;

    // Not owned; null shows no picture. The source must outlive the view or be unset first.
    void setPictureSource(VideoPictureSource* source) { _source = source; }
    // The frame the view has when not in full screen (window pixels), before it is cut to the game's
    // view.
    void setPlacedFrame(const Rect& frame);
    const Rect& getPlacedFrame() const { return _placedFrame; }
    void setKeepAspectRatio(bool keep) { _keepAspectRatio = keep; }
    bool isKeepAspectRatio() const { return _keepAspectRatio; }
    // windowPixels: the window's size now (the frame follows it at every draw while full screen).
    void setFullScreen(bool fullScreen, const Size& windowPixels);
    bool isFullScreen() const { return _fullScreen; }
    // Called from the touch handlers; it may destroy the view's owner.
    void setClickHandler(Handler onClick) { _onClick = std::move(onClick); }
    // The size of the last picture drawn (0 × 0 before the first).
    int pictureWidth() const { return _pictureWidth; }
    int pictureHeight() const { return _pictureHeight; }
    // Where the picture lands: in the placed frame, or the whole window in full screen (it may reach
    // beyond the view's frame, which cuts it).
    Rect pictureRect() const;
    // How many pictures were uploaded.
    uint64_t uploads() const { return _uploads; }
    void releaseTexture();

    void draw(OverlayPainter& painter) override;
    bool onTouchBegan(intptr_t id, const Vec2& windowPoint) override;
    void onTouchEnded(intptr_t id, const Vec2& windowPoint) override;
    void onTouchCancelled(intptr_t id, const Vec2& windowPoint) override;

private:
    void upload(int width, int height, int stride, const uint8_t* rgba);
    bool isPixelForPixel(const Rect& rect) const;

    VideoPictureSource* _source = nullptr;
    Rect _placedFrame;
    bool _keepAspectRatio = false;
    bool _fullScreen = false;
    GLuint _texture = 0;
    GLint _filter = 0;
    int _pictureWidth = 0;
    int _pictureHeight = 0;
    uint64_t _uploads = 0;
    intptr_t _touch = 0;
    bool _touching = false;
    Handler _onClick;
};

} // namespace overlay
} // namespace qf
