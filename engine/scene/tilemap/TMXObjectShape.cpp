/*
 * Draws an object's outline once, while the node is constructed, and does not follow later changes
 * to the object. The constructor places the node at the object's offset and picks a drawing method
 * by type code. Each drawing method sets a content size and an anchor that puts the object's
 * origin on that position, then draws in coordinates local to the lower left of the content.
 * Isometric maps take a separate path, where corners are projected through positionForOffset
 * before they are drawn.
 */
#include "scene/tilemap/TMXObjectShape.h"

#include "core/base/Director.h"
#include "core/math/MathUtil.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXMapInfo.h"
#include "scene/tilemap/TMXObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qf {

namespace {

constexpr int kShapeLineWidth = 1;
constexpr unsigned int kEllipseSegments = 50;
// Drawn for a rectangle or ellipse without a size.
constexpr float kEmptyShapeSide = 20;
constexpr float kRadiansToDegrees = 57.29578f;

// part / whole, or 0 where the whole is empty (a flat shape keeps a finite anchor).
float fraction(float part, float whole)
{
    return whole != 0 ? part / whole : 0.0f;
}

} // namespace

TMXObjectShape::TMXObjectShape(TMXObject* container, TMXMapInfo* mapInfo, const Color3B& color)
    : DrawNode(kShapeLineWidth)
    , _mapOrientation(mapInfo ? mapInfo->getOrientation() : TMXOrientation::ORTHOGONAL)
    , _color(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f)
    , _container(container)
    , _mapInfo(mapInfo)
{
    DrawNode::init();
    if (isIsometric()) {
        // A zero delta gives the projected position of the object's own offset.
        setPosition(positionForOffset(Vec2::ZERO));
    } else {
        const Vec2& offset = _container->getOffset();
        // Offsets count down from the map's top edge. With a group 320 points high, content scale
        // 2 and offset (40, 100), the node goes to (20, 270).
        setPosition(offset.x / contentScale(), _container->getGroupSize().height - offset.y / contentScale());
    }
    setRotation(_container->getObjectRotation());
    switch (_container->getType()) {
    case TMXObjectType::RECTANGLE:
        drawRectShape();
        break;
    case TMXObjectType::ELLIPSE:
        drawEllipseShape();
        break;
    case TMXObjectType::POLYGON:
        drawPolyShape(true);
        break;
    case TMXObjectType::POLYLINE:
        drawPolyShape(false);
        break;
    default:
        break;
    }
    setVisible(_container->getObjectVisible());
    // From here isIsometric is false, so the drawing methods cannot be called again for an
    // isometric map: they would take the upright path.
    _mapInfo = nullptr;
}

TMXObjectShape::~TMXObjectShape() = default;

float TMXObjectShape::contentScale() const
{
    return _director ? _director->getContentScaleFactor() : 1.0f;
}

bool TMXObjectShape::isIsometric() const
{
    // The map test also guards positionForOffset, which uses _mapInfo without checking it.
    return _mapOrientation == TMXOrientation::ISOMETRIC && _mapInfo;
}

// Takes delta in map pixels. Call it only when isIsometric is true.
Vec2 TMXObjectShape::positionForOffset(const Vec2& delta) const
{
    const float scale = contentScale();
    const Size& tileSize = _mapInfo->getTileSize();
    const Size& mapSize = _mapInfo->getMapSize();
    const Vec2& offset = _container->getOffset();
    // Object coordinates of isometric maps count tile heights along both axes, whatever the tiles'
    // shape.
    const float x = (offset.x + delta.x) / tileSize.height;
    // Growing y moves the point left and down, growing x right and down. With 64 × 32 tiles, a 10
    // × 10 map and content scale 1, offset (0, 0) lands on (320, 320) and a delta of (32, 0) moves
    // that to (352, 304).
    const float y = (offset.y + delta.y) / tileSize.height;
    // The map's top corner is as many half tiles in as the map has rows, and the map as high as
    // width + height half tiles (as its layers are placed).
    return Vec2(tileSize.width / 2 * (x + mapSize.height - y) / scale,
                tileSize.height / 2 * (mapSize.width + mapSize.height - x - y) / scale);
}

bool TMXObjectShape::drawIsometricBox()
{
    const Size& size = _container->getObjectSize();
    if (size.equals(Size::ZERO)) {
        return false;
    }
    // The corners run p1 top, p2 right, p3 bottom, p4 left, so the left corner's x and the bottom
    // corner's y make the lower left of the bounds.
    const Vec2 p1 = positionForOffset(Vec2::ZERO);
    const Vec2 p2 = positionForOffset(Vec2(size.width, 0));
    const Vec2 p3 = positionForOffset(Vec2(size.width, size.height));
    const Vec2 p4 = positionForOffset(Vec2(0, size.height));
    const Vec2 origin(p4.x, p3.y);
    const Size box(p2.x - origin.x, p1.y - origin.y);
    setContentSize(box);
    // The object's origin is the top corner, which is rarely above the middle. On 64 × 32 tiles at
    // content scale 1, a 64 × 32 object has bounds of 96 × 48 with the top corner 32 from the
    // left, so the anchor is (1/3, 1).
    setAnchorPoint(Vec2(fraction(p1.x - origin.x, box.width), 1.0f));
    // A side of zero length is not drawn, so a flat object shows as a line without stray dots at
    // its ends.
    if (size.width > 0) {
        drawLine(p1 - origin, p2 - origin, _color);
        drawLine(p3 - origin, p4 - origin, _color);
    }
    if (size.height > 0) {
        drawLine(p1 - origin, p4 - origin, _color);
        drawLine(p3 - origin, p2 - origin, _color);
    }
    return true;
}

Size TMXObjectShape::uprightBox()
{
    Size size = _container->getObjectSize();
    // Only a size that is zero both ways gets the default square, centred on the position. Any
    // other object hangs from its top left corner, hence the anchor (0, 1).
    if (size.equals(Size::ZERO)) {
        size = Size(kEmptyShapeSide, kEmptyShapeSide);
        setAnchorPoint(Vec2(0.5f, 0.5f));
    } else {
        setAnchorPoint(Vec2(0.0f, 1.0f));
    }
    // The default side is divided as well: at content scale 2 it covers 10 points.
    const Size points = size / contentScale();
    setContentSize(points);
    return points;
}

void TMXObjectShape::drawRectShape()
{
    if (isIsometric()) {
        drawIsometricBox();
        return;
    }
    const Size points = uprightBox();
    drawRect(Vec2::ZERO, Vec2(points.width, points.height), _color);
}

void TMXObjectShape::drawEllipseShape()
{
    if (isIsometric()) {
        // Leaves the box outline on this node as a frame around the ellipse. An object without a
        // size draws nothing here, unlike on the upright path.
        if (!drawIsometricBox()) {
            return;
        }
        const Size& size = _container->getObjectSize();
        const Vec2 p3 = positionForOffset(Vec2(size.width, size.height));
        const Vec2 p4 = positionForOffset(Vec2(0, size.height));
        const Vec2 center = positionForOffset(Vec2(size.width / 2, size.height / 2)) - Vec2(p4.x, p3.y);
        // The ellipse needs a node of its own because the skew set below applies to a whole node
        // and would distort the box outline too.
        DrawNode* ellipse = DrawNode::create(static_cast<int>(getLineWidth()));
        if (!ellipse) {
            return;
        }
        ellipse->setContentSize(getContentSize());
        // The box's centre is also the middle of its bounds, so with this anchor the skew acts
        // about the centre of the circle.
        ellipse->setAnchorPoint(Vec2(0.5f, 0.5f));
        ellipse->setPosition(center);
        addChild(ellipse);
        const Size points = size / contentScale();
        const bool wide = points.width > points.height;
        const float diameter = wide ? points.height : points.width;
        const Size& tileSize = _mapInfo->getTileSize();
        const float angle = std::atan(tileSize.width / tileSize.height);
        ellipse->drawCircle(center, diameter / 2 / std::sin(angle), 0, kEllipseSegments, false,
                            wide ? points.width / points.height : 1.0f, wide ? 1.0f : points.height / points.width,
                            _color);
        ellipse->setRotationSkewX(angle * kRadiansToDegrees);
        ellipse->setRotationSkewY(90 - angle * kRadiansToDegrees);
        return;
    }
    const Size points = uprightBox();
    const bool wide = points.width > points.height;
    // The shorter side gives the radius and the longer one is reached by stretching: 60 × 30
    // points make a radius of 15 scaled by 2 and 1.
    drawCircle(Vec2(points.width / 2, points.height / 2), (wide ? points.height : points.width) / 2, 0,
               kEllipseSegments, false, wide ? points.width / points.height : 1.0f,
               wide ? 1.0f : points.height / points.width, _color);
}

void TMXObjectShape::drawPolyShape(bool closed)
{
    // getProperty returns a copy; binding it to a const reference keeps it alive until the method
    // ends.
    const Value& list = _container->getProperty(closed ? "points" : "polylinePoints");
    std::vector<Vec2> points;
    if (list.getType() == Value::Type::VECTOR) {
        for (const Value& point : list.asValueVector()) {
            // Entries that are not dictionaries are dropped, and a missing coordinate reads as 0.
            // A list that is absent or of another type leaves points empty.
            if (point.getType() == Value::Type::MAP) {
                const ValueMap& coordinates = point.asValueMap();
                const auto x = coordinates.find("x");
                const auto y = coordinates.find("y");
                points.emplace_back(x == coordinates.end() ? 0.0f : x->second.asFloat(),
                                    y == coordinates.end() ? 0.0f : y->second.asFloat());
            }
        }
    }
    // The object's origin always lies inside the bounds.
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const Vec2& point : points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    if (isIsometric()) {
        const Vec2 q1 = positionForOffset(Vec2(minX, maxY));
        const Vec2 q2 = positionForOffset(Vec2(maxX, minY));
        const Vec2 q0 = positionForOffset(Vec2::ZERO);
        setContentSize(Size(q2.x - q1.x, q2.y - q1.y));
        setAnchorPoint(Vec2(fraction(q0.x - q1.x, q2.x - q1.x), fraction(q0.y - q1.y, q2.y - q1.y)));
        for (Vec2& point : points) {
            point = positionForOffset(point) - q1;
        }
    } else {
        const float scale = contentScale();
        const float width = maxX - minX;
        const float height = maxY - minY;
        setContentSize(Size(width / scale, height / scale));
        // Puts the anchor on the object's origin, which need not be a corner. Bounds from (-10,
        // -5) to (30, 15) are 40 × 20, so the anchor is (0.25, 0.75).
        setAnchorPoint(Vec2(fraction(-minX, width), fraction(maxY, height)));
        for (Vec2& point : points) {
            // Shifts the points to the lower left of the bounds and turns y upwards: in the same
            // bounds at scale 1, (-10, -5) becomes (0, 20).
            point = Vec2((point.x - minX) / scale, (maxY - point.y) / scale);
        }
    }
    drawPoly(points.data(), static_cast<unsigned int>(points.size()), closed, _color);
}

} // namespace qf
