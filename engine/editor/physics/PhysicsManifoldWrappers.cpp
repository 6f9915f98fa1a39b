/*
 * Gives callers a contact's manifold in pixels, in two forms. The world form computes its points,
 * separations and normal once, in bind, and so shows the bodies where they stood then; the local
 * form keeps a pointer into the contact and follows its changes. Positions and separations are
 * multiplied by PixelsPerMeter, while normals, being directions, are passed on as they are.
 */
#include "PhysicsManifoldWrappers.h"

#include "PixelsPerMeter.h"

namespace editor {
namespace {

bool validIndex(int32 i)
{
    // Checks against the room for two points, not against the number in use, so callers should
    // loop only up to getCount.
    return i >= 0 && i < b2_maxManifoldPoints;
}

} // namespace

void PhysicsWorldManifoldWrapper::bind(b2Contact* boundContact)
{
    contact = boundContact;
    if (!contact) {
        return;
    }
    const b2Fixture* fixtureA = contact->GetFixtureA();
    const b2Fixture* fixtureB = contact->GetFixtureB();
    // The manifold is stored in body coordinates; the two transforms and shape radii turn it into
    // world points. Bind again after the bodies have moved.
    worldManifold.Initialize(contact->GetManifold(), fixtureA->GetBody()->GetTransform(),
                             fixtureA->GetShape()->m_radius, fixtureB->GetBody()->GetTransform(),
                             fixtureB->GetShape()->m_radius);
}

int32 PhysicsWorldManifoldWrapper::getCount() const
{
    return contact ? contact->GetManifold()->pointCount : 0;
}

float PhysicsWorldManifoldWrapper::getX(int32 i) const
{
    return validIndex(i) ? worldManifold.points[i].x * PixelsPerMeter : 0.0f;
}

float PhysicsWorldManifoldWrapper::getY(int32 i) const
{
    return validIndex(i) ? worldManifold.points[i].y * PixelsPerMeter : 0.0f;
}

float PhysicsWorldManifoldWrapper::getSeparation(int32 i) const
{
    // Negative while the shapes overlap: -0.25 metres gives -8 pixels.
    return validIndex(i) ? worldManifold.separations[i] * PixelsPerMeter : 0.0f;
}

float PhysicsWorldManifoldWrapper::getNormalX() const
{
    return worldManifold.normal.x;
}

float PhysicsWorldManifoldWrapper::getNormalY() const
{
    return worldManifold.normal.y;
}

void PhysicsManifoldWrapper::bind(b2Contact* boundContact)
{
    contact = boundContact;
    manifold = contact ? contact->GetManifold() : nullptr;
}

int32 PhysicsManifoldWrapper::getCount() const
{
    return manifold ? manifold->pointCount : 0;
}

int32 PhysicsManifoldWrapper::getType() const
{
    // 0 is also the value of b2Manifold::e_circles, so the type alone does not tell an unbound
    // wrapper from a contact of two circles.
    return manifold ? static_cast<int32>(manifold->type) : 0;
}

float PhysicsManifoldWrapper::getX(int32 i) const
{
    return manifold && validIndex(i) ? manifold->points[i].localPoint.x * PixelsPerMeter : 0.0f;
}

float PhysicsManifoldWrapper::getY(int32 i) const
{
    return manifold && validIndex(i) ? manifold->points[i].localPoint.y * PixelsPerMeter : 0.0f;
}

float PhysicsManifoldWrapper::getNormalImpulse(int32 i) const
{
    return manifold && validIndex(i) ? manifold->points[i].normalImpulse * PixelsPerMeter : 0.0f;
}

float PhysicsManifoldWrapper::getTangentImpulse(int32 i) const
{
    // Not scaled, unlike the normal impulse; PhysicsContactImpulse follows the same rule.
    return manifold && validIndex(i) ? manifold->points[i].tangentImpulse : 0.0f;
}

float PhysicsManifoldWrapper::getLocalNormalX() const
{
    return manifold ? manifold->localNormal.x : 0.0f;
}

float PhysicsManifoldWrapper::getLocalNormalY() const
{
    return manifold ? manifold->localNormal.y : 0.0f;
}

float PhysicsManifoldWrapper::getLocalPointX() const
{
    return manifold ? manifold->localPoint.x * PixelsPerMeter : 0.0f;
}

float PhysicsManifoldWrapper::getLocalPointY() const
{
    return manifold ? manifold->localPoint.y * PixelsPerMeter : 0.0f;
}

} // namespace editor
