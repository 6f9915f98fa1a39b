#pragma once

#include "core/base/Ref.h"
#include "core/math/Geometry.h"
#include "platform/ios/PlatformEvents.h"
#include "platform/ios/PlatformGLContext.h"
#include "platform/ios/PlatformWindow.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qf {

class QFES2Renderer;
class QFUITextInput;

// Names of the drawable colour formats.
extern const char* const kEAGLColorFormatRGBA8;
extern const char* const kEAGLColorFormatRGB565;

// The platform view that shows the game. It owns the GL surface (through its QFES2Renderer), turns
// the window's touches into the GL view's touch calls and is the keyboard's text-input client for the
// engine's text fields. It lives in the main window from addToMainWindow to removeFromSuperview, the
// window holding a reference meanwhile. Frames are in window points. Main thread only.
class QFEAGLView : public Ref, private PlatformEventHandler {
public:
    // Autoreleased; null when the GL surface cannot be made. Defaults: RGB565 colour, no depth buffer,
    // no retained back-buffer, no share group, no multisampling, 0 samples.
    static QFEAGLView* viewWithFrame(const Rect& frame);
    static QFEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat);
    static QFEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat);
    static QFEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                                     bool preserveBackbuffer, PlatformGLContext* sharegroup, bool multiSampling,
                                     uint32_t numberOfSamples);

    ~QFEAGLView() override;

    // Surface.
    bool setupSurfaceWithSharegroup(PlatformGLContext* sharegroup);
    // Only while the director's animation runs: resizes the buffers to the view and draws a frame.
    void layoutSubviews();
    // The layout happens at the end of the next event delivery while the view is in the window.
    void setNeedsLayout() { _needsLayout = true; }
    void layoutIfNeeded();
    void swapBuffers();
    // The surface size in pixels: the bounds truncated to whole points, times the content scale.
    int getWidth() const;
    int getHeight() const;
    static GLenum convertPixelFormat(const std::string& pixelFormat);
    Vec2 convertPointFromViewToSurface(const Vec2& point) const;
    Rect convertRectFromViewToSurface(const Rect& rect) const;
    const Size& surfaceSize() const { return size_; }
    const std::string& pixelFormat() const { return pixelformat_; }
    GLenum depthFormat() const { return depthFormat_; }
    PlatformGLContext* context() const { return context_; }
    QFES2Renderer* renderer() const { return renderer_.get(); }
    bool multiSampling() const { return multiSampling_; }
    void setMultiSampling(bool multiSampling) { multiSampling_ = multiSampling; }
    // While on, every frame shown is read back and kept (a cost each frame: for screenshots).
    void setKeepsPresentedFrames(bool keeps);
    // The last frame shown while frames were kept: width × height RGBA8 pixels, top row first.
    // False when there is none.
    bool readPresentedFrame(std::vector<uint8_t>* pixels, int* width, int* height) const;

    // Geometry.
    const Rect& getFrame() const { return _frame; }
    void setFrame(const Rect& frame);
    Rect getBounds() const { return Rect(0.0f, 0.0f, _frame.size.width, _frame.size.height); }
    float getContentScaleFactor() const { return _contentScaleFactor; }
    // Refuses scales that are not positive.
    bool setContentScaleFactor(float scaleFactor);
    EdgeInsets getSafeAreaInsets() const;

    // Place in the window.
    void addToMainWindow();
    void removeFromSuperview();
    bool isInWindow() const { return _inWindow; }
    // Native text inputs placed over the view; not owned (remove them before they go).
    void addSubview(QFUITextInput* subview);
    void removeSubview(QFUITextInput* subview);

    // Touches of one phase, at most 10 per call (further ones are dropped).
    void touchesBegan(const PlatformTouch* touches, int count);
    void touchesMoved(const PlatformTouch* touches, int count);
    void touchesEnded(const PlatformTouch* touches, int count);
    void touchesCancelled(const PlatformTouch* touches, int count);
    void handleTouchesAfterKeyboardShow();

    // Text input.
    bool canBecomeFirstResponder();
    // Opens the keyboard for the engine's text.
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return _isFirstResponder; }
    bool hasText() const { return false; }
    void insertText(const std::string& text);
    void deleteBackward();
    void setMarkedText(const std::string& markedText);
    void unmarkText();
    const std::optional<std::string>& markedText() const { return markedText_; }
    const Rect& caretRectForPosition() const { return caretRect_; }
    // Autocapitalisation: none.
    int autocapitalizationType() const { return 0; }
    void onUIKeyboardNotification(const KeyboardNotification& notification);
    // Moves the view up by distance (design units, negative counts as 0) from where it was made.
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    void doAnimationWhenAnotherEditBeClicked();
    bool isKeyboardShown() const { return isKeyboardShown_; }

private:
    QFEAGLView() = default;

    bool initWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                       bool preserveBackbuffer, PlatformGLContext* sharegroup, bool multiSampling,
                       uint32_t numberOfSamples);
    PlatformDrawable drawable() const;
    // Collects at most 10 touches in surface pixels and hands them to the director's GL view.
    void passTouches(TouchPhase phase, const PlatformTouch* touches, int count);

    // PlatformEventHandler.
    void onTouches(TouchPhase phase, const PlatformTouch* touches, int count) override;
    void onTextInput(const std::string& text) override;
    void onTextEditing(const std::string& text) override;
    void onDeleteBackward() override;
    void onKeyboardNotification(const KeyboardNotification& notification) override;
    void onWindowResized(const Size& sizeInPoints) override;
    void onEventsDelivered() override;

    std::unique_ptr<QFES2Renderer> renderer_;
    PlatformGLContext* context_ = nullptr;
    std::string pixelformat_;
    GLenum depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    Size size_;
    bool discardFramebufferSupported_ = false;
    uint32_t requestedSamples_ = 0;
    bool isUseUITextField = true;
    std::optional<std::string> markedText_;
    Rect caretRect_;
    Rect originalRect_;
    std::optional<KeyboardNotification> keyboardShowNotification_;
    bool isKeyboardShown_ = false;
    bool multiSampling_ = false;

    Rect _frame;
    float _contentScaleFactor = 1.0f;
    bool _inWindow = false;
    bool _needsLayout = false;
    bool _isFirstResponder = false;
    std::vector<QFUITextInput*> _subviews;
};

} // namespace qf
