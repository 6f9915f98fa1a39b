/*
 * Owns a GL context and the framebuffers the view draws into. initWithDepthFormat creates the
 * context and the buffer names, but the buffers get their storage only in resizeFromLayer, which
 * has to run before anything is drawn into them and again after each size change. Without
 * multisampling there is one framebuffer, and the context chooses between it and the window; with
 * it, drawing goes to a second, multisampled framebuffer that is resolved into the first before
 * presenting. GL calls here assume that this renderer's context is current, except in the
 * destructor, which switches to it itself.
 */
#include "platform/ios/QFES2Renderer.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "platform/ios/GLProcAddress.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cinttypes>

namespace qf {

namespace {

// Both stay null until the extension has been found, so a null check tells whether multisampling
// can be used.
struct MultisampleEntryPoints {
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC resolveMultisampleFramebuffer = nullptr;
};

// Resolved once the extension is known to be there: drivers hand out entry points for any name.
const MultisampleEntryPoints& multisampleEntryPoints()
{
    static MultisampleEntryPoints entryPoints;
    static bool resolved = false;
    // While the extension is missing, resolved stays false and the next call looks again; an early
    // call therefore does not settle the answer for good. Once found, the pointers are kept for
    // the life of the process.
    if (!resolved && hasGLExtension("GL_APPLE_framebuffer_multisample")) {
        entryPoints.renderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>(
            getGLProcAddress("glRenderbufferStorageMultisampleAPPLE"));
        entryPoints.resolveMultisampleFramebuffer = reinterpret_cast<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(
            getGLProcAddress("glResolveMultisampleFramebufferAPPLE"));
        resolved = true;
    }
    return entryPoints;
}

bool canMultisample()
{
    const MultisampleEntryPoints& entryPoints = multisampleEntryPoints();
    // Both are needed: one allocates the multisampled buffers, the other turns their contents into
    // a picture that can be presented.
    return entryPoints.renderbufferStorageMultisample && entryPoints.resolveMultisampleFramebuffer;
}

} // namespace

std::unique_ptr<QFES2Renderer> QFES2Renderer::initWithDepthFormat(GLenum depthFormat, GLenum pixelFormat,
                                                                  PlatformGLContext* sharegroup, bool multiSampling,
                                                                  uint32_t numberOfSamples)
{
    std::unique_ptr<QFES2Renderer> renderer(new QFES2Renderer());
    renderer->context_ = PlatformGLContext::create(sharegroup);
    // Everything below needs a current context. On this early return the destructor copes with a
    // missing context and with buffer names that are still 0.
    if (!renderer->context_ || !PlatformGLContext::setCurrentContext(renderer->context_.get())) {
        return nullptr;
    }

    renderer->depthFormat_ = depthFormat;
    renderer->pixelFormat_ = pixelFormat;
    renderer->multiSampling_ = multiSampling;
    // Asked only now because the extension check needs the context made current above. The view
    // reads the outcome back through isMultiSampling.
    if (multiSampling && !canMultisample()) {
        log("QFES2Renderer: GL_APPLE_framebuffer_multisample is missing, drawing without multisampling");
        renderer->multiSampling_ = false;
    }

    glGenFramebuffers(1, &renderer->defaultFramebuffer_);
    if (!renderer->defaultFramebuffer_) {
        reportPlatformAssertion("Can't create default frame buffer");
    }
    glGenRenderbuffers(1, &renderer->colorRenderbuffer_);
    if (!renderer->colorRenderbuffer_) {
        reportPlatformAssertion("Can't create default render buffer");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFramebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderer->colorRenderbuffer_);
    // The renderbuffer has no storage yet. The attachment refers to its name, so it stays in place
    // when resizeFromLayer allocates the storage and reallocates it later.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderer->colorRenderbuffer_);

    if (renderer->multiSampling_) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES_APPLE, &maxSamples);
        // The request is capped by the driver's limit: 16 samples with a limit of 4 give 4, and 2
        // give 2. If the query fails, maxSamples stays 0 and so does the result.
        renderer->samplesToUse_ = std::min(static_cast<uint32_t>(maxSamples), numberOfSamples);
        glGenFramebuffers(1, &renderer->msaaFramebuffer_);
        if (!renderer->msaaFramebuffer_) {
            reportPlatformAssertion("Can't create default MSAA frame buffer");
        }
        glBindFramebuffer(GL_FRAMEBUFFER, renderer->msaaFramebuffer_);
    }

    logPendingGLError("-[QFES2Renderer initWithDepthFormat:withPixelFormat:withSharegroup:withMultiSampling:"
                      "withNumberOfSamples:]",
                      96);
    return renderer;
}

QFES2Renderer::~QFES2Renderer()
{
    if (!context_) {
        return;
    }
    // The names belong to this renderer's context, whichever is current.
    PlatformGLContext* previous = PlatformGLContext::getCurrentContext();
    PlatformGLContext::setCurrentContext(context_.get());
    if (defaultFramebuffer_) {
        glDeleteFramebuffers(1, &defaultFramebuffer_);
    }
    if (colorRenderbuffer_) {
        glDeleteRenderbuffers(1, &colorRenderbuffer_);
    }
    if (depthBuffer_) {
        glDeleteRenderbuffers(1, &depthBuffer_);
    }
    if (msaaColorbuffer_) {
        glDeleteRenderbuffers(1, &msaaColorbuffer_);
    }
    if (msaaFramebuffer_) {
        glDeleteFramebuffers(1, &msaaFramebuffer_);
    }
    // The caller's context is put back, unless it was this one: it is about to be destroyed, so
    // none is left current.
    PlatformGLContext::setCurrentContext(previous == context_.get() ? nullptr : previous);
    context_.reset();
}

bool QFES2Renderer::resizeFromLayer(const PlatformDrawable& layer)
{
    // The colour buffer comes first because the context determines its real size. That size is
    // read back and used for the other buffers, which must match it for the framebuffer to be
    // complete.
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    context_->renderbufferStorageFromDrawable(GL_RENDERBUFFER, layer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth_);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight_);
    // The buffers attach to this view's framebuffer; the one to draw into is bound at the end.
    glBindFramebuffer(GL_FRAMEBUFFER, multiSampling_ ? msaaFramebuffer_ : defaultFramebuffer_);

    if (multiSampling_) {
        // The multisampled colour buffer is made anew at each resize. Its framebuffer is bound at
        // this point, so deleting the old buffer also detaches it. The depth buffer below keeps
        // its name and only gets new storage.
        if (msaaColorbuffer_) {
            glDeleteRenderbuffers(1, &msaaColorbuffer_);
            msaaColorbuffer_ = 0;
        }
        glGenRenderbuffers(1, &msaaColorbuffer_);
        if (!msaaColorbuffer_) {
            reportPlatformAssertion("Can't create MSAA color buffer");
        }
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColorbuffer_);
        multisampleEntryPoints().renderbufferStorageMultisample(
            GL_RENDERBUFFER, static_cast<GLsizei>(samplesToUse_), pixelFormat_, backingWidth_, backingHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColorbuffer_);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            log("QFES2Renderer: the multisample framebuffer is not complete (0x%04X)", status);
            return false;
        }
    }

    logPendingGLError("-[QFES2Renderer resizeFromLayer:]", 146);

    if (depthFormat_) {
        if (!depthBuffer_) {
            glGenRenderbuffers(1, &depthBuffer_);
            if (!depthBuffer_) {
                reportPlatformAssertion("Can't create depth buffer");
            }
        }
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        // Depth must have the same number of samples as the colour buffer beside it, or the
        // framebuffer is incomplete.
        if (multiSampling_) {
            multisampleEntryPoints().renderbufferStorageMultisample(
                GL_RENDERBUFFER, static_cast<GLsizei>(samplesToUse_), depthFormat_, backingWidth_, backingHeight_);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat_, backingWidth_, backingHeight_);
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        // This format packs depth and stencil into one buffer, so the same buffer serves both
        // attachments. With other depth formats no stencil buffer is attached.
        if (depthFormat_ == GL_DEPTH24_STENCIL8_OES) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        }
        // Allocating depth storage took over the renderbuffer binding; the colour buffer is bound
        // again because presenting works on the GL_RENDERBUFFER target.
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    }

    logPendingGLError("-[QFES2Renderer resizeFromLayer:]", 172);

    // Checked before bindFramebufferForDrawing, which may bind a different framebuffer and so
    // change what the status refers to.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bindFramebufferForDrawing();
    return complete;
}

// A multisampled frame has to go to its own framebuffer so it can be resolved. Otherwise the
// choice is left to the context and can change from frame to frame, which is why the view calls
// this after each present.
void QFES2Renderer::bindFramebufferForDrawing()
{
    if (multiSampling_) {
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
    } else {
        context_->bindFramebufferForDrawing(defaultFramebuffer_, depthFormat_);
    }
}

std::string QFES2Renderer::description() const
{
    return StringUtils::format("<%s = %08" PRIXPTR " | size = %ix%i>", "QFES2Renderer",
                               reinterpret_cast<uintptr_t>(this), backingWidth_, backingHeight_);
}

// Works on whatever is bound to the APPLE read and draw framebuffer targets, so the caller binds
// source and destination first, as swapBuffers does. Without the extension it does nothing.
void QFES2Renderer::resolveMultisampleFramebuffer()
{
    if (canMultisample()) {
        multisampleEntryPoints().resolveMultisampleFramebuffer();
    }
}

} // namespace qf
