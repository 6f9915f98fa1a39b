#pragma once

#include "core/math/Geometry.h"

#include <string>

namespace qf {

class Image;

// Reads the stretch markers of a nine-patch image (a run of non-transparent pixels in the top row
// and in the left column of the frame) and turns them into cap insets. Does not own the image,
// which must hold RGBA8888 pixels and outlive the parser. Main thread (reads the director's scale).
class NinePatchImageParser {
public:
    NinePatchImageParser() = default;
    NinePatchImageParser(Image* image, const Rect& frame, bool rotated);
    virtual ~NinePatchImageParser() = default;

    void setFrameInfo(Image* image, const Rect& frame, bool rotated);

    // Insets in points (pixels divided by the director's content scale factor); zero when the
    // image is missing or not RGBA8888.
    Rect computeCapInsets();

    // Whether path ends in ".9.png" (exactly, case-sensitive) after at least one character.
    static bool isNinePatchFileName(const std::string& path);

private:
    struct Span {
        float start;
        float end;
    };

    Span scanTopBorder() const;
    Span scanLeftBorder() const;
    // Follows one border from (x, y) for positions 0 to length, stepping by (stepX, stepY).
    Span scanBorder(int x, int y, int length, int stepX, int stepY) const;
    int alphaAt(int x, int y) const;

    Image* _image = nullptr;
    Rect _imageFrame;
    bool _isRotated = false;
};

} // namespace qf
