#include "ChainEdgeCollision.h"

#include "ShapeCompat.h"

#include <cfloat>

namespace qf::box2d {
namespace {

// The normal on the right of a direction, of unit length.
b2Vec2 rightNormal(b2Vec2 direction)
{
    direction.Normalize();
    return {direction.y, -direction.x};
}

b2ContactFeature feature(uint8 indexA, uint8 typeA, uint8 indexB, uint8 typeB)
{
    b2ContactFeature cf;
    cf.indexA = indexA;
    cf.indexB = indexB;
    cf.typeA = typeA;
    cf.typeB = typeB;
    return cf;
}

void onePoint(b2Manifold* manifold, b2Manifold::Type type, const b2Vec2& normal, const b2Vec2& point,
              const b2ContactFeature& cf, const b2CircleShape& circle)
{
    manifold->pointCount = 1;
    manifold->type = type;
    manifold->localNormal = normal;
    manifold->localPoint = point;
    manifold->points[0].id.key = 0;
    manifold->points[0].id.cf = cf;
    manifold->points[0].localPoint = circle.m_p;
}

// The side of the edge a polygon meets, and the range of normals a contact there may take. The
// range is the edge's normal on that side widened, at each end, by what the chain does there: a
// corner convex on that side opens it to the neighbouring edge's normal, a concave corner keeps
// it at the edge's own, and a free end opens it all the way round (lower and upper are the range's
// ends, turning clockwise to counter-clockwise about the normal).
struct Side {
    b2Vec2 normal;
    b2Vec2 lower;
    b2Vec2 upper;
    bool front; // the right of vertex1 -> vertex2
};

b2Vec2 endLimit(bool hasNeighbour, bool convexOnSide, const b2Vec2& neighbourNormal, const b2Vec2& normal)
{
    if (!hasNeighbour) {
        return -normal;
    }
    return convexOnSide ? neighbourNormal : normal;
}

// Which side the polygon's centroid (in the edge's frame) is on, taking the neighbouring edges
// into account: over a convex corner, being in front of either edge's line counts as in front;
// in a concave one, it takes both. A free end counts as a concave corner whose neighbour goes on
// in the edge's own line.
Side sideOf(const ChainEdge& edge, const b2Vec2& centroid)
{
    b2Vec2 edge1 = edge.vertex2 - edge.vertex1;
    edge1.Normalize();
    const b2Vec2 normal1 = rightNormal(edge1);
    const float offset1 = b2Dot(normal1, centroid - edge.vertex1);
    b2Vec2 normal0 = normal1;
    b2Vec2 normal2 = normal1;
    float offset0 = offset1;
    float offset2 = offset1;
    bool convex1 = false;
    bool convex2 = false;
    if (edge.hasVertex0) {
        b2Vec2 edge0 = edge.vertex1 - edge.vertex0;
        edge0.Normalize();
        normal0 = rightNormal(edge0);
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        offset0 = b2Dot(normal0, centroid - edge.vertex0);
    }
    if (edge.hasVertex3) {
        b2Vec2 edge2 = edge.vertex3 - edge.vertex2;
        edge2.Normalize();
        normal2 = rightNormal(edge2);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(normal2, centroid - edge.vertex2);
    }
    const bool in0 = offset0 >= 0.0f;
    const bool in1 = offset1 >= 0.0f;
    const bool in2 = offset2 >= 0.0f;
    bool front;
    if (convex1 && convex2) {
        front = in0 || in1 || in2;
    } else if (convex1) {
        front = in0 || (in1 && in2);
    } else if (convex2) {
        front = in2 || (in0 && in1);
    } else {
        front = in0 && in1 && in2;
    }
    if (front) {
        return {normal1, endLimit(edge.hasVertex0, convex1, normal0, normal1),
                endLimit(edge.hasVertex3, convex2, normal2, normal1), true};
    }
    // From behind, the edge runs the other way round: a corner convex in front is concave here.
    return {-normal1, endLimit(edge.hasVertex3, !convex2, -normal2, -normal1),
            endLimit(edge.hasVertex0, !convex1, -normal0, -normal1), false};
}

struct FramePolygon {
    b2Vec2 vertices[b2_maxPolygonVertices];
    b2Vec2 normals[b2_maxPolygonVertices];
    int32 count;
};

struct Axis {
    enum Type { Unknown, EdgeA, EdgeB };
    Type type;
    int32 index;
    float separation;
};

// Both shapes carry the skin radius of polygons.
constexpr float kContactRadius = 2.0f * b2_polygonRadius;

Axis edgeSeparation(const FramePolygon& polygon, const ChainEdge& edge, const Side& side)
{
    Axis axis{Axis::EdgeA, side.front ? 0 : 1, FLT_MAX};
    for (int32 i = 0; i < polygon.count; ++i) {
        axis.separation = b2Min(axis.separation, b2Dot(side.normal, polygon.vertices[i] - edge.vertex1));
    }
    return axis;
}

// The polygon's face that separates it most from the edge, among the faces whose normal lies in
// the side's range; a face that separates them beyond the contact radius ends the search.
Axis polygonSeparation(const FramePolygon& polygon, const ChainEdge& edge, const Side& side)
{
    Axis axis{Axis::Unknown, -1, -FLT_MAX};
    const b2Vec2 perp(-side.normal.y, side.normal.x);
    for (int32 i = 0; i < polygon.count; ++i) {
        const b2Vec2 n = -polygon.normals[i];
        const float s = b2Min(b2Dot(n, polygon.vertices[i] - edge.vertex1),
                              b2Dot(n, polygon.vertices[i] - edge.vertex2));
        if (s > kContactRadius) {
            return {Axis::EdgeB, i, s};
        }
        const b2Vec2& limit = b2Dot(n, perp) >= 0.0f ? side.upper : side.lower;
        if (b2Dot(n - limit, side.normal) < -b2_angularSlop) {
            continue;
        }
        if (s > axis.separation) {
            axis = {Axis::EdgeB, i, s};
        }
    }
    return axis;
}

struct ReferenceFace {
    int32 i1, i2;
    b2Vec2 v1, v2;
    b2Vec2 normal;
};

} // namespace

ChainEdge chainEdge(const b2ChainShape& chain, int32 index)
{
    ChainEdge edge;
    edge.vertex1 = chain.m_vertices[index];
    edge.vertex2 = chain.m_vertices[index + 1];
    const bool first = index == 0;
    const bool last = index == chain.m_count - 2;
    edge.vertex0 = first ? chain.m_prevVertex : chain.m_vertices[index - 1];
    edge.vertex3 = last ? chain.m_nextVertex : chain.m_vertices[index + 2];
    edge.hasVertex0 = !first || chainHasPrevVertex(chain);
    edge.hasVertex3 = !last || chainHasNextVertex(chain);
    edge.radius = chain.m_radius;
    return edge;
}

void collideChainEdgeAndCircle(b2Manifold* manifold, const ChainEdge& edge, const b2Transform& xfA,
                               const b2CircleShape& circle, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const b2Vec2 centre = b2MulT(xfA, b2Mul(xfB, circle.m_p));
    const b2Vec2& a = edge.vertex1;
    const b2Vec2& b = edge.vertex2;
    const b2Vec2 e = b - a;
    // Where the centre projects onto the edge: before a, past b, or between.
    const float u = b2Dot(e, b - centre);
    const float v = b2Dot(e, centre - a);
    const float radius = edge.radius + circle.m_radius;
    const float reach = radius * radius;

    // At an end the vertex holds the circle, unless the neighbouring edge's face holds it.
    if (v <= 0.0f) {
        if (b2DistanceSquared(centre, a) > reach ||
            (edge.hasVertex0 && b2Dot(a - edge.vertex0, a - centre) > 0.0f)) {
            return;
        }
        onePoint(manifold, b2Manifold::e_circles, b2Vec2_zero, a,
                 feature(0, b2ContactFeature::e_vertex, 0, b2ContactFeature::e_vertex), circle);
        return;
    }
    if (u <= 0.0f) {
        if (b2DistanceSquared(centre, b) > reach ||
            (edge.hasVertex3 && b2Dot(edge.vertex3 - b, centre - b) > 0.0f)) {
            return;
        }
        onePoint(manifold, b2Manifold::e_circles, b2Vec2_zero, b,
                 feature(1, b2ContactFeature::e_vertex, 0, b2ContactFeature::e_vertex), circle);
        return;
    }
    const b2Vec2 closest = (1.0f / b2Dot(e, e)) * (u * a + v * b);
    if (b2DistanceSquared(centre, closest) > reach) {
        return;
    }
    b2Vec2 normal(-e.y, e.x);
    if (b2Dot(normal, centre - a) < 0.0f) {
        normal = -normal;
    }
    normal.Normalize();
    onePoint(manifold, b2Manifold::e_faceA, normal, a,
             feature(0, b2ContactFeature::e_face, 0, b2ContactFeature::e_vertex), circle);
}

void collideChainEdgeAndPolygon(b2Manifold* manifold, const ChainEdge& edge, const b2Transform& xfA,
                                const b2PolygonShape& polygon, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const b2Transform xf = b2MulT(xfA, xfB);
    const Side side = sideOf(edge, b2Mul(xf, polygon.m_centroid));
    FramePolygon framed;
    framed.count = polygon.m_count;
    for (int32 i = 0; i < polygon.m_count; ++i) {
        framed.vertices[i] = b2Mul(xf, polygon.m_vertices[i]);
        framed.normals[i] = b2Mul(xf.q, polygon.m_normals[i]);
    }

    const Axis edgeAxis = edgeSeparation(framed, edge, side);
    if (edgeAxis.separation > kContactRadius) {
        return;
    }
    const Axis polygonAxis = polygonSeparation(framed, edge, side);
    if (polygonAxis.type != Axis::Unknown && polygonAxis.separation > kContactRadius) {
        return;
    }
    // The edge's face is kept unless a polygon face is clearly better, so that contacts do not
    // flip between the two from step to step.
    const float relativeTolerance = 0.98f;
    const float absoluteTolerance = 0.001f;
    const Axis& primary = polygonAxis.type != Axis::Unknown &&
                                  polygonAxis.separation > relativeTolerance * edgeAxis.separation + absoluteTolerance
                              ? polygonAxis
                              : edgeAxis;

    b2ClipVertex incident[2];
    ReferenceFace face;
    if (primary.type == Axis::EdgeA) {
        manifold->type = b2Manifold::e_faceA;
        // The polygon's face most against the edge's normal meets it.
        int32 best = 0;
        for (int32 i = 1; i < framed.count; ++i) {
            if (b2Dot(side.normal, framed.normals[i]) < b2Dot(side.normal, framed.normals[best])) {
                best = i;
            }
        }
        const int32 next = best + 1 < framed.count ? best + 1 : 0;
        incident[0] = {framed.vertices[best],
                       {feature(0, b2ContactFeature::e_face, static_cast<uint8>(best), b2ContactFeature::e_vertex)}};
        incident[1] = {framed.vertices[next],
                       {feature(0, b2ContactFeature::e_face, static_cast<uint8>(next), b2ContactFeature::e_vertex)}};
        face = side.front ? ReferenceFace{0, 1, edge.vertex1, edge.vertex2, side.normal}
                          : ReferenceFace{1, 0, edge.vertex2, edge.vertex1, side.normal};
    } else {
        manifold->type = b2Manifold::e_faceB;
        const b2ContactFeature onFace =
            feature(0, b2ContactFeature::e_vertex, static_cast<uint8>(primary.index), b2ContactFeature::e_face);
        incident[0] = {edge.vertex1, {onFace}};
        incident[1] = {edge.vertex2, {onFace}};
        face.i1 = primary.index;
        face.i2 = face.i1 + 1 < framed.count ? face.i1 + 1 : 0;
        face.v1 = framed.vertices[face.i1];
        face.v2 = framed.vertices[face.i2];
        face.normal = framed.normals[face.i1];
    }

    // Clip the incident segment to the sides of the reference face.
    const b2Vec2 sideNormal(face.normal.y, -face.normal.x);
    b2ClipVertex clipped1[2];
    b2ClipVertex clipped2[2];
    if (b2ClipSegmentToLine(clipped1, incident, sideNormal, b2Dot(sideNormal, face.v1), face.i1) <
            b2_maxManifoldPoints ||
        b2ClipSegmentToLine(clipped2, clipped1, -sideNormal, b2Dot(-sideNormal, face.v2), face.i2) <
            b2_maxManifoldPoints) {
        return;
    }

    if (primary.type == Axis::EdgeA) {
        manifold->localNormal = face.normal;
        manifold->localPoint = face.v1;
    } else {
        manifold->localNormal = polygon.m_normals[face.i1];
        manifold->localPoint = polygon.m_vertices[face.i1];
    }
    int32 count = 0;
    for (const b2ClipVertex& point : clipped2) {
        if (b2Dot(face.normal, point.v - face.v1) > kContactRadius) {
            continue;
        }
        b2ManifoldPoint& out = manifold->points[count++];
        if (primary.type == Axis::EdgeA) {
            out.localPoint = b2MulT(xf, point.v);
            out.id = point.id;
        } else {
            // The manifold's points belong to shape B here, so the feature's two shapes swap.
            out.localPoint = point.v;
            out.id.cf = feature(point.id.cf.indexB, point.id.cf.typeB, point.id.cf.indexA, point.id.cf.typeA);
        }
    }
    manifold->pointCount = count;
}

} // namespace qf::box2d
