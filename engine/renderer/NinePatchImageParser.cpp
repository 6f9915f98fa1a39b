/*
 * Finds the stretch markers along the top and left edges of a frame within a larger image and
 * turns them into a cap-inset rectangle in points. computeCapInsets is the way in: it checks the
 * image, has both borders scanned through scanBorder and alphaAt, then maps the two spans to the
 * frame's axes. The scans use the image pointer without testing it, so they depend on that check
 * coming first.
 */
#include "renderer/NinePatchImageParser.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "renderer/Image.h"

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

const std::string kNinePatchSuffix = ".9.png";

// Frame values truncated to whole pixels, kept far from int overflow.
int toPixel(float value)
{
    // Casting a float outside the range of int is undefined, hence the clamp. With this limit, an
    // x plus a frame height less 1 is at most 2147483647 and still fits.
    constexpr float kLimit = 1 << 30;
    return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

} // namespace

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& frame, bool rotated)
    : _image(image), _imageFrame(frame), _isRotated(rotated)
{
}

void NinePatchImageParser::setFrameInfo(Image* image, const Rect& frame, bool rotated)
{
    _image = image;
    _imageFrame = frame;
    _isRotated = rotated;
}

bool NinePatchImageParser::isNinePatchFileName(const std::string& path)
{
    return path.size() > kNinePatchSuffix.size() &&
           path.compare(path.size() - kNinePatchSuffix.size(), kNinePatchSuffix.size(), kNinePatchSuffix) == 0;
}

int NinePatchImageParser::alphaAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _image->getWidth() || y >= _image->getHeight()) {
        return 0;
    }
    // Widened before multiplying so that a large image cannot overflow int. In an image 10 pixels
    // wide, (3, 2) is pixel 23 and its alpha is byte 95.
    const size_t pixel = static_cast<size_t>(y) * static_cast<size_t>(_image->getWidth()) + static_cast<size_t>(x);
    return _image->getData()[pixel * 4 + 3];
}

// Returns the first run with its end excluded: alphas 0, 0, 255, 255, 0 give 2 and 4. A change to
// another non-zero alpha moves the start there.
NinePatchImageParser::Span NinePatchImageParser::scanBorder(int x, int y, int length, int stepX, int stepY) const
{
    const int across = stepX ? y : x;
    const int acrossExtent = stepX ? _image->getHeight() : _image->getWidth();
    if (length < 0 || across < 0 || across >= acrossExtent) {
        return {0, 0}; // nothing to scan, or a line that is transparent throughout
    }
    // Positions past the image read as transparent: a run ends at the first one, and nothing
    // starts after it, so the scan may stop there.
    const int origin = stepX ? x : y;
    const int extent = stepX ? _image->getWidth() : _image->getHeight();
    const int last = std::min(length, std::max(extent - origin, 0));
    int previous = alphaAt(x, y);
    int start = 0;
    for (int i = 0; i <= last; ++i) {
        const int alpha = alphaAt(x + i * stepX, y + i * stepY);
        if (alpha != previous) {
            if (alpha == 0) {
                return {static_cast<float>(start), static_cast<float>(i)};
            }
            start = i;
        }
        previous = alpha;
    }
    // A marker still running at the end reaches the frame's edge; without one, start is 0 too.
    return {static_cast<float>(start), previous != 0 ? static_cast<float>(length) : 0.0f};
}

NinePatchImageParser::Span NinePatchImageParser::scanTopBorder() const
{
    const int x = toPixel(_imageFrame.origin.x);
    const int y = toPixel(_imageFrame.origin.y);
    // The frame keeps its unrotated size, so a rotated 30 × 20 frame covers 20 columns and 30 rows
    // of the image.
    const int length = toPixel(_isRotated ? _imageFrame.size.height : _imageFrame.size.width);
    return scanBorder(x, y, length, 1, 0);
}

NinePatchImageParser::Span NinePatchImageParser::scanLeftBorder() const
{
    const int frameHeight = toPixel(_imageFrame.size.height);
    int x = toPixel(_imageFrame.origin.x);
    const int y = toPixel(_imageFrame.origin.y);
    int length = frameHeight;
    if (_isRotated) {
        // The left border of a rotated frame is read from the rightmost column it covers.
        x += frameHeight - 1;
        length = toPixel(_imageFrame.size.width);
    }
    return scanBorder(x, y, length, 0, 1);
}

Rect NinePatchImageParser::computeCapInsets()
{
    if (!_image || !_image->getData() || _image->getRenderFormat() != Texture2D::PixelFormat::RGBA8888 ||
        _image->getDataLen() < static_cast<ssize_t>(_image->getWidth()) * _image->getHeight() * 4) {
        log("NinePatchImageParser: the image must hold RGBA8888 pixels");
        return Rect::ZERO;
    }
    const Span horizontal = scanTopBorder();
    const Span vertical = scanLeftBorder();
    Rect insets;
    if (_isRotated) {
        // Rotation swaps the axes, and y is counted from the far end: with a height of 20, a top
        // span of 5 to 12 gives y 8 and height 7.
        insets.setRect(vertical.end, _imageFrame.size.height - horizontal.end, vertical.end - vertical.start,
                       horizontal.end - horizontal.start);
    } else {
        insets.setRect(horizontal.start, vertical.start, horizontal.end - horizontal.start,
                       vertical.end - vertical.start);
    }
    const float scale = Director::getInstance()->getContentScaleFactor();
    insets.setRect(insets.origin.x / scale, insets.origin.y / scale, insets.size.width / scale,
                   insets.size.height / scale);
    return insets;
}

} // namespace qf
