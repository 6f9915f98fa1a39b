#pragma once

#include "core/math/Colors.h"
#include "core/math/Geometry.h"

#include <GLES2/gl2.h>

namespace qf {
namespace overlay {

// What an overlay view draws with during the overlay pass: filled rectangles and RGBA textures, in
// window pixels (origin at the upper-left corner, y growing downwards), blended over the scene. Only
// the part of a rectangle inside the painter's width and height is drawn (a texture's matching part),
// so a rectangle of any size costs no more than the window. Its
// program belongs to the current GL context and is made again when the context changed. Only valid
// inside OverlayRegistry::drawPass. Main thread only.
class OverlayPainter {
public:
    OverlayPainter(int width, int height) : _width(width), _height(height) {}

    int width() const { return _width; }
    int height() const { return _height; }

    void fillRect(const Rect& rect, const Color4B& color);
    // Draws the whole texture (its first row at the top of rect), tinted by color; premultiplied
    // tells how the texture stores alpha.
    void drawTexture(GLuint texture, const Rect& rect, bool premultiplied, const Color4B& color = Color4B::WHITE);
    // The same, untinted, of only the part of rect inside clip.
    void drawTexture(GLuint texture, const Rect& rect, const Rect& clip, bool premultiplied);
    // Draws the whole texture's texels as they are, replacing what lies under rect (no tint, no
    // blending): the cheapest way to show an opaque picture. Only the part of rect inside clip.
    void copyTexture(GLuint texture, const Rect& rect, const Rect& clip);

private:
    void drawQuad(const Rect& rect, const Rect& clip, GLuint texture, const Color4B& color, bool premultiplied);
    void drawRect(const Rect& rect, const Rect& clip, GLint position, GLint texCoord);

    int _width;
    int _height;
};

} // namespace overlay
} // namespace qf
