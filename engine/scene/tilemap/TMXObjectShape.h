#pragma once

#include "core/math/Colors.h"
#include "core/math/Vec2.h"
#include "scene/draw/DrawNode.h"

namespace qf {

class TMXMapInfo;
class TMXObject;

// Outlines a rectangle, ellipse, polygon or polyline object in its group's colour, placed and sized as
// the object (projected on isometric maps). Main thread only.
class TMXObjectShape : public DrawNode {
public:
    // container: the object shown (not retained; it owns this node). The map is read only here.
    TMXObjectShape(TMXObject* container, TMXMapInfo* mapInfo, const Color3B& color);
    ~TMXObjectShape() override;

    TMXObject* getContainer() const { return _container; }
    int getMapOrientation() const { return _mapOrientation; }

private:
    float contentScale() const;
    // Isometric maps project the shapes (only while the map is at hand, during the build).
    bool isIsometric() const;
    // The map position of the object's offset plus delta on an isometric map, points.
    Vec2 positionForOffset(const Vec2& delta) const;
    void drawRectShape();
    void drawEllipseShape();
    void drawPolyShape(bool closed);
    // The object's size in points, made the content size, with the anchor of an upright rectangle or
    // ellipse: an object without a size is drawn 20 × 20 about its position.
    Size uprightBox();
    // The isometric outline of the object's box, relative to its bounds; false for a zero size.
    bool drawIsometricBox();

    int _mapOrientation;
    Color4F _color;
    TMXObject* _container;
    // Only while the shape is being built.
    TMXMapInfo* _mapInfo;
};

} // namespace qf
