#pragma once

#include "core/math/Geometry.h"
#include "platform/ios/PlatformGLContext.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qf {

// Creates the GL ES 2.0 context of a view and the framebuffer objects it draws into: a colour
// renderbuffer shown on screen, an optional depth (and stencil) renderbuffer and, when asked, a
// multisample framebuffer resolved into the default one at every swap. Owned by its view; main
// thread only, with the context current.
class QFES2Renderer {
public:
    // Null when no context can be made current. Multisampling needs GL_APPLE_framebuffer_multisample;
    // without it the renderer draws without.
    static std::unique_ptr<QFES2Renderer> initWithDepthFormat(GLenum depthFormat, GLenum pixelFormat,
                                                              PlatformGLContext* sharegroup, bool multiSampling,
                                                              uint32_t numberOfSamples);
    ~QFES2Renderer();
    QFES2Renderer(const QFES2Renderer&) = delete;
    QFES2Renderer& operator=(const QFES2Renderer&) = delete;

    // Gives the buffers the layer's size and binds the framebuffer to draw into; false when this
    // renderer's framebuffer is not complete afterwards.
    bool resizeFromLayer(const PlatformDrawable& layer);
    // Binds the framebuffer the next frame is drawn into: the multisample one, else the default one
    // or the window's own when the context can draw straight into it.
    void bindFramebufferForDrawing();

    PlatformGLContext* context() const { return context_.get(); }
    Size backingSize() const { return Size(static_cast<float>(backingWidth_), static_cast<float>(backingHeight_)); }
    GLuint colorRenderBuffer() const { return colorRenderbuffer_; }
    GLuint defaultFrameBuffer() const { return defaultFramebuffer_; }
    GLuint msaaFrameBuffer() const { return msaaFramebuffer_; }
    GLuint msaaColorBuffer() const { return msaaColorbuffer_; }
    bool isMultiSampling() const { return multiSampling_; }
    uint32_t samplesToUse() const { return samplesToUse_; }
    // "<QFES2Renderer = address | size = width x height>"
    std::string description() const;

    // The multisample resolve of the extension (does nothing without it).
    static void resolveMultisampleFramebuffer();

private:
    QFES2Renderer() = default;

    int32_t backingWidth_ = 0;
    int32_t backingHeight_ = 0;
    uint32_t samplesToUse_ = 0;
    bool multiSampling_ = false;
    GLenum depthFormat_ = 0;
    GLenum pixelFormat_ = 0;
    GLuint defaultFramebuffer_ = 0;
    GLuint colorRenderbuffer_ = 0;
    GLuint depthBuffer_ = 0;
    GLuint msaaFramebuffer_ = 0;
    GLuint msaaColorbuffer_ = 0;
    std::unique_ptr<PlatformGLContext> context_;
};

} // namespace qf
