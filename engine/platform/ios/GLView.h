#pragma once

#include "core/base/Ref.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

#include <cstdint>
#include <string>

namespace qf {

class Renderer;
class Scene;

// The engine's platform-neutral view of the GL surface: the surface size in pixels (frame size), the
// design resolution the game is written for, and the scale and viewport that map one onto the other.
// The platform supplies the abstract operations. Main thread only.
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

    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    // The safe area of the platform view in GL coordinates.
    virtual Rect getSafeAreaRect() const;
    virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }
    // Sets the GL viewport to a rectangle given in design units.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setViewName(const std::string& viewName) { _viewName = viewName; }

    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    const std::string& getViewName() const { return _viewName; }
    int32_t getResolutionPolicy() const { return _resolutionPolicy; }
    bool isAntiAliasEnabled() const { return _antiAliasEnabled; }

    // Has the scene visit its tree and the renderer draw the queued commands.
    void renderScene(Scene* scene, Renderer* renderer);

protected:
    GLView();

    Size _frameSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    bool _antiAliasEnabled = true;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    int32_t _resolutionPolicy = 5;
};

} // namespace qf
