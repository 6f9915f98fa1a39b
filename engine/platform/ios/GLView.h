#pragma once

#include "core/base/Ref.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

#include <cstdint>
#include <string>

namespace qf {

class EventTouch;
class Renderer;
class Scene;

// How the design area is laid onto the surface. Scripts may pass any number: values outside 1 to 4
// behave like EXACT_FIT.
enum class ResolutionPolicy : int32_t {
    // Independent scales: the design area fills the surface.
    EXACT_FIT = 0,
    // One scale, the larger: the design area overflows the surface on one axis.
    NO_BORDER = 1,
    // One scale, the smaller: all of the design area shows, with borders on one axis.
    SHOW_ALL = 2,
    // The height's scale; the design width follows the surface.
    FIXED_HEIGHT = 3,
    // The width's scale; the design height follows the surface.
    FIXED_WIDTH = 4,
    UNKNOWN = 5,
};

// Bits of the GL surface's colour, depth and stencil buffers.
struct GLContextAttrs {
    int32_t redBits = 5;
    int32_t greenBits = 6;
    int32_t blueBits = 5;
    int32_t alphaBits = 0;
    int32_t depthBits = 16;
    int32_t stencilBits = 0;
};

// The engine's platform-neutral view of the GL surface: the surface size in pixels (frame size), the
// design resolution the game is written for, and the scale and viewport that map one onto the other;
// it also turns the platform's touches into touch events. The platform supplies the abstract
// operations. Main thread only.
class GLView : public Ref {
public:
    ~GLView() override;

    // Stops the frame driver, detaches the platform view and releases this object (the reference the
    // director held).
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    // Presents the frame just drawn.
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollEvents() {}

    virtual const Size& getFrameSize() const { return _frameSize; }
    // Sets the frame size only; scales and viewport stay as they are.
    virtual void setFrameSize(float width, float height) { _frameSize = Size(width, height); }
    virtual void setFrameZoomFactor(float /*zoomFactor*/) {}
    virtual float getFrameZoomFactor() const { return 1.0f; }
    virtual void setCursorVisible(bool /*visible*/) {}
    virtual int getRetinaFactor() const { return 1; }
    virtual bool setContentScaleFactor(float /*scaleFactor*/) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isRetinaDisplay() const { return false; }
    // The platform view (a QFEAGLView), not owned; null here.
    virtual void* getEAGLView() const { return nullptr; }

    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    // The safe area of the platform view in GL coordinates.
    virtual Rect getSafeAreaRect() const;
    // A zero width or height changes nothing; otherwise the scales and viewport are recomputed and
    // the director takes the design size as its window size.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
    virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }
    // The surface took a new size (the device turned, the window was resized): the frame size
    // becomes width × height pixels and the design-resolution policy is applied again. A design
    // resolution the game never set (policy unknown, design size equal to the frame size) follows
    // the frame size.
    void surfaceSizeChanged(float width, float height);
    // Sets the GL viewport (or scissor box) to a rectangle given in design units.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    // The GL scissor box in design units.
    virtual Rect getScissorRect();
    virtual void setViewName(const std::string& viewName) { _viewName = viewName; }

    // Touches from the platform: count entries of identifiers and positions in pixels of the surface
    // (origin top left). Live touches get one of 15 slots, whose index is the touch's id; each phase
    // is dispatched as one touch event through the director's event dispatcher.
    virtual void handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]);
    // Forces may be null (then 0).
    virtual void handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[],
                                   const float forces[], const float maxForces[]);
    virtual void handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]);

    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    const std::string& getViewName() const { return _viewName; }
    ResolutionPolicy getResolutionPolicy() const { return static_cast<ResolutionPolicy>(_resolutionPolicy); }
    bool isAntiAliasEnabled() const { return _antiAliasEnabled; }
    // Textures read the flag when they are made.
    void enableAntiAlias(bool enabled);

    // Has the scene visit its tree and the renderer draw the queued commands. The first visit after
    // the frame size, the scales or the design resolution changed, and the first of a scene other
    // than the one rendered before, carries the transform-dirty flag through the whole tree, so that
    // the native views placed at their nodes' boxes (web pages, videos, text fields) follow.
    void renderScene(Scene* scene, Renderer* renderer);

    // The attributes of the GL surfaces made from now on (process-wide).
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static const GLContextAttrs& getGLContextAttrs();

protected:
    GLView();

    void updateDesignResolutionSize();
    // The design-unit position of a point in surface pixels.
    Vec2 surfacePointToDesign(float x, float y) const;
    void handleTouchesOfEndOrCancel(int eventCode, int count, const intptr_t ids[], const float xs[],
                                    const float ys[]);

    Size _frameSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    bool _antiAliasEnabled = true;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    int32_t _resolutionPolicy = static_cast<int32_t>(ResolutionPolicy::UNKNOWN);

private:
    // What the nodes' boxes were last mapped to the frame with.
    struct Placement {
        const Scene* scene = nullptr;
        Size frameSize;
        Size designResolutionSize;
        float scaleX = 0.0f;
        float scaleY = 0.0f;
        float contentScaleFactor = 0.0f;

        bool operator==(const Placement& other) const;
    };

    // One reusable event per touch phase (began, moved, ended, cancelled), owned by this view.
    EventTouch* _touchEvents[4] = {};
    // Never dereferenced: only compared with the scene being rendered.
    Placement _lastPlacement;
};

} // namespace qf
