/*
 * Builds the fixtures that physics tests put on their bodies, all through box2d::createFixture.
 */
#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"

namespace qf::test {

b2Fixture* addBox(b2Body* body, float halfWidth, float halfHeight, float density, b2Vec2 center)
{
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight, center, 0.0f);
    b2FixtureDef def;
    // The shape is a local of this call, so the fixture must hold its own copy, as Box2D's
    // fixtures do.
    def.shape = &box;
    def.density = density;
    def.friction = 0.6f;
    return box2d::createFixture(body, &def);
}

b2Fixture* addCircle(b2Body* body, float radius, float density, b2Vec2 center)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p = center;
    b2FixtureDef def;
    def.shape = &circle;
    def.density = density;
    return box2d::createFixture(body, &def);
}

} // namespace qf::test
