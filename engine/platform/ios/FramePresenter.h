#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace qf {

// Moves finished frames from the engine's colour renderbuffer to the window: copies the renderbuffer
// into a texture on the GPU and draws that stretched over framebuffer 0; reads frames back for
// screenshots. Both leave the GL state as they found it, so the GL state cache stays true. Belongs
// to one GL context, which must be current for every call and for the destructor. Main thread only.
class FramePresenter {
public:
    // Pixels of framebuffer 0, from its bottom left.
    struct Viewport {
        GLint x;
        GLint y;
        GLsizei width;
        GLsizei height;
    };

    FramePresenter() = default;
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // width × height RGBA8 pixels of the renderbuffer (of framebuffer 0 for renderbuffer 0), bottom
    // row first; false when it cannot be read.
    bool readFrame(GLuint renderbuffer, int width, int height, std::vector<uint8_t>* pixels);
    // Clears framebuffer 0 to black and draws the renderbuffer's width × height pixels stretched over
    // the viewport.
    bool drawToFramebufferZero(GLuint renderbuffer, int width, int height, const Viewport& viewport);

private:
    // Binds a framebuffer of this presenter with the renderbuffer as its colour; false when that is
    // not complete.
    bool bindRenderbufferForReading(GLuint renderbuffer);
    bool prepareProgram();
    // Copies the bound framebuffer's width × height pixels into the texture, bound to unit 0.
    void copyIntoTexture(int width, int height);

    GLuint _readFramebuffer = 0;
    GLuint _program = 0;
    GLuint _texture = 0;
    int _textureWidth = 0;
    int _textureHeight = 0;
    bool _extensionsChecked = false;
    bool _hasVertexArrays = false;
};

} // namespace qf
