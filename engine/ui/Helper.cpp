/*
 * Searches widget trees, cuts UTF-8 text, checks sizes against the texture limit and places a
 * node's box on the GL view's frame. The three searches share one recursive template and differ
 * only in the test they hand to it. Both placement functions reduce the node to a low and a high
 * world corner and leave the conversion to worldRectToFrame, so they agree on scale, zoom and the
 * direction of y.
 */
#include "ui/Helper.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/StringUtils.h"
#include "platform/ios/GLView.h"
#include "ui/Widget.h"

#include <algorithm>
#include <cfloat>

namespace qf {
namespace ui {

namespace {

// Stops at the first match, so where several widgets share a tag or name, the one met first is
// returned. The recursion goes as deep as the nested widgets do.
template <typename Matches>
Widget* seek(Widget* root, const Matches& matches)
{
    if (!root) {
        return nullptr;
    }
    if (matches(root)) {
        return root;
    }
    for (Node* child : root->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (Widget* found = seek(widget, matches)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The world rectangle from low (its lower-left corner) to high (its upper-right) on the GL view's
// frame: measured from the centre of the design area, scaled into frame units and re-centred on the
// frame, y growing downwards. The zero rectangle without a GL view.
Rect worldRectToFrame(const Vec2& low, const Vec2& high)
{
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    if (!view) {
        return Rect::ZERO;
    }
    const float zoom = view->getFrameZoomFactor();
    const Size frame(view->getFrameSize().width * zoom, view->getFrameSize().height * zoom);
    const Size& design = director->getWinSize();
    const float scaleX = view->getScaleX();
    const float scaleY = view->getScaleY();
    // The high corner gives the top edge because y is turned over. With zoom 1, scale 2, a 480 by
    // 320 design and a 960 by 640 frame, the corners (0, 0) and (100, 50) give x = 0, y = 320 - 2
    // * (50 - 160) = 540, and a size of 200 by 100.
    return Rect(frame.width * 0.5f + zoom * (scaleX * (low.x - design.width * 0.5f)),
                frame.height * 0.5f - zoom * (scaleY * (high.y - design.height * 0.5f)),
                zoom * ((high.x - low.x) * scaleX), zoom * ((high.y - low.y) * scaleY));
}

} // namespace

Widget* Helper::seekWidgetByTag(Widget* root, int tag)
{
    return seek(root, [tag](Widget* widget) { return widget->getTag() == tag; });
}

Widget* Helper::seekWidgetByName(Widget* root, const std::string& name)
{
    return seek(root, [&name](Widget* widget) { return widget->getName() == name; });
}

Widget* Helper::seekActionWidgetByActionTag(Widget* root, int tag)
{
    return seek(root, [tag](Widget* widget) { return widget->getActionTag() == tag; });
}

std::string Helper::getSubStringOfUTF8String(const std::string& text, std::string::size_type start,
                                             std::string::size_type length)
{
    if (length == 0) {
        return std::string();
    }
    std::u32string characters;
    if (!StringUtils::UTF8ToUTF32(text, characters)) {
        return std::string();
    }
    // A start beyond the end would make substr throw, so it is caught here; a start equal to the
    // length is allowed and gives an empty string. A length that runs past the end is cut to what
    // is left.
    if (start > characters.size()) {
        return std::string();
    }
    std::string result;
    if (!StringUtils::UTF32ToUTF8(characters.substr(start, length), result)) {
        return std::string();
    }
    return result;
}

void Helper::changeLayoutSystemActiveState(bool) {}

Rect Helper::restrictCapInsetRect(const Rect& capInsets, const Size& textureSize)
{
    float x = capInsets.origin.x;
    float y = capInsets.origin.y;
    float width = capInsets.size.width;
    float height = capInsets.size.height;
    // Each axis is handled by itself, and only when the insets are larger than the texture. A
    // width of 30 on a texture 20 wide becomes a strip 1 wide at x = 10; a texture without width
    // gives 0.
    if (textureSize.width < width) {
        x = textureSize.width * 0.5f;
        width = textureSize.width > 0.0f ? 1.0f : 0.0f;
    }
    if (textureSize.height < height) {
        y = textureSize.height * 0.5f;
        height = textureSize.height > 0.0f ? 1.0f : 0.0f;
    }
    return Rect(x, y, width, height);
}

bool Helper::fitsATexture(const Size& size)
{
    const Configuration* configuration = Configuration::getInstance();
    const float largest = static_cast<float>(
        configuration && configuration->getMaxTextureSize() > 0 ? configuration->getMaxTextureSize() : 16384);
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The limit is in pixels, so at content scale 2 a limit of 4096 admits 2048 points. A NaN side
    // fails its comparison and is refused.
    return size.width >= 0.0f && size.height >= 0.0f && size.width * scale <= largest && size.height * scale <= largest;
}

bool Helper::fitsATexture(const Rect& rect)
{
    // It is the far corner that has to fit: a rectangle 100 wide that starts at 4000 needs 4100.
    return rect.origin.x >= 0.0f && rect.origin.y >= 0.0f && rect.size.width >= 0.0f && rect.size.height >= 0.0f
           && fitsATexture(Size(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height));
}

Rect Helper::convertBoundingBoxToScreen(Node* node)
{
    if (!node) {
        return Rect::ZERO;
    }
    const Size& content = node->getContentSize();
    return worldRectToFrame(node->convertToWorldSpace(Vec2::ZERO),
                            node->convertToWorldSpace(Vec2(content.width, content.height)));
}

Rect Helper::convertUprightBoxToScreen(Node* node)
{
    if (!node) {
        return Rect::ZERO;
    }
    const Size& content = node->getContentSize();
    const Mat4 toWorld = node->getNodeToWorldTransform();
    // Kept as the lowest and highest coordinates themselves, not as an origin and a size, so that an
    // upright node's box is exactly the one its two corners span.
    Vec2 low(FLT_MAX, FLT_MAX);
    Vec2 high(-FLT_MAX, -FLT_MAX);
    // Low and high start at the opposite extremes, so the first corner replaces both. A 100 by 50
    // node turned a quarter anticlockwise about its origin has corners (0, 0), (0, 100), (-50, 0)
    // and (-50, 100), which gives low (-50, 0) and high (0, 100).
    for (const Vec2& corner :
         {Vec2::ZERO, Vec2(content.width, 0.0f), Vec2(0.0f, content.height), Vec2(content.width, content.height)}) {
        Vec3 world;
        toWorld.transformVector(corner.x, corner.y, 0.0f, 1.0f, &world);
        low = Vec2(std::min(low.x, world.x), std::min(low.y, world.y));
        high = Vec2(std::max(high.x, world.x), std::max(high.y, world.y));
    }
    return worldRectToFrame(low, high);
}

} // namespace ui
} // namespace qf
