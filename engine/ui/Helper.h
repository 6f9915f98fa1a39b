#pragma once

#include "core/math/Geometry.h"

#include <cstddef>
#include <string>

namespace qf {

class Node;

namespace ui {

class Widget;

// Static functions without state: depth-first searches of a widget tree (the root first, then the
// widget children in child order; plain nodes are neither tested nor descended into), a substring of
// UTF-8 text counted in characters, a clamp of cap insets to a texture size, whether a size or a
// rectangle fits in a texture, and the placement of a node's box on the GL view's frame (for native
// views over the game). Main thread only; results are not retained.
class Helper {
public:
    static Widget* seekWidgetByTag(Widget* root, int tag);
    static Widget* seekWidgetByName(Widget* root, const std::string& name);
    static Widget* seekActionWidgetByActionTag(Widget* root, int tag);
    static std::string getSubStringOfUTF8String(const std::string& text, std::string::size_type start,
                                                std::string::size_type length);
    static void changeLayoutSystemActiveState(bool active);
    static Rect restrictCapInsetRect(const Rect& capInsets, const Size& textureSize);
    // Whether a size in points, or a rectangle's extent from the origin, is neither negative nor
    // larger than a texture can hold in pixels (the GL's limit; 16384 before it is known).
    static bool fitsATexture(const Size& size);
    static bool fitsATexture(const Rect& rect);
    // The box that the node's lower-left and upper-right corners span, in frame units, from the
    // frame's upper-left corner, y growing downwards (negative sides where the node is turned or
    // flipped so that those corners swap). A null node, or a director without a GL view, gives the
    // zero rectangle.
    static Rect convertBoundingBoxToScreen(Node* node);
    // The upright box of the node's four corners, placed as convertBoundingBoxToScreen places its
    // box (for an upright node the same rectangle): where every native view placed at a node's box
    // (an edit box's field, a web page, a video) shows, however the node is turned, skewed or flipped.
    static Rect convertUprightBoxToScreen(Node* node);
};

} // namespace ui
} // namespace qf
