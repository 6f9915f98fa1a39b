#include "MassCheck.h"

#include "BridgeLog.h"
#include "Magnitudes.h"

#include <cmath>

namespace qf::box2d {
namespace {

// The area b2PolygonShape::ComputeMass sums from triangles fanned out of the first vertex, which
// it asserts is above b2_epsilon; logs the refusal otherwise.
bool polygonAreaAccepted(const b2PolygonShape& polygon, const char* what)
{
    const float area = fanArea(polygon.m_vertices, polygon.m_count);
    if (area > b2_epsilon) {
        return true;
    }
    logRefusal("Box2D: %s refused: the polygon's area %g is not above %g (a float's epsilon), the least a "
               "fixture with a density on a dynamic body may have",
               what, double{area}, double{b2_epsilon});
    return false;
}

// The running sums of ResetMassData.
struct MassSums {
    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 center = b2Vec2_zero;

    // False, after the line, when the shape's own mass computation would assert.
    bool add(const b2Shape* shape, float density, const char* what)
    {
        if (density == 0.0f) {
            return true;
        }
        if (shape->GetType() == b2Shape::e_polygon &&
            !polygonAreaAccepted(*static_cast<const b2PolygonShape*>(shape), what)) {
            return false;
        }
        b2MassData data;
        shape->ComputeMass(&data, density);
        mass += data.mass;
        center += data.mass * data.center;
        inertia += data.I;
        return true;
    }
};

} // namespace

MassChange massAsItIs(const b2Body* body)
{
    MassChange change;
    change.dynamic = body->GetType() == b2_dynamicBody;
    change.fixedRotation = body->IsFixedRotation();
    return change;
}

bool massAccepted(const b2Body* body, const MassChange& change, const char* what)
{
    if (!change.dynamic) {
        return true;
    }
    MassSums sums;
    bool accepted = !change.arriving || sums.add(change.arriving, change.arrivingDensity, what);
    for (const b2Fixture* f = body->GetFixtureList(); accepted && f; f = f->GetNext()) {
        accepted = f == change.leaving || sums.add(f->GetShape(), f->GetDensity(), what);
    }
    if (!accepted) {
        return false;
    }
    if (sums.mass > 0.0f) {
        const float inverseMass = 1.0f / sums.mass;
        sums.center *= inverseMass;
        // A mass too small for its inverse would send the body, and all it touches, off to infinity.
        accepted = std::isfinite(sums.mass) && std::isfinite(inverseMass) && sums.center.IsValid();
    }
    if (accepted && sums.inertia > 0.0f && !change.fixedRotation) {
        const float centred = sums.inertia - sums.mass * b2Dot(sums.center, sums.center);
        accepted = centred > 0.0f && std::isfinite(1.0f / centred);
    }
    if (!accepted) {
        logRefusal("Box2D: %s refused: the body's mass would be degenerate (a shape too large, too small or too "
                   "far off the body's origin)",
                   what);
        return false;
    }
    return acceptsMass(sums.mass, what);
}

} // namespace qf::box2d
