#include "PhysicsRayCastCallback.h"

namespace editor {

void PhysicsRayCastCallback::init(int32 type)
{
    _type = type;
    _fixtures.clear();
    _points.clear();
    _normals.clear();
    _fractions.clear();
}

float PhysicsRayCastCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                            float fraction)
{
    if (_type == CLOSEST && !_fixtures.empty()) {
        _fixtures[0] = fixture;
        _points[0] = point;
        _normals[0] = normal;
        _fractions[0] = fraction;
        return fraction;
    }
    _fixtures.push_back(fixture);
    _points.push_back(point);
    _normals.push_back(normal);
    _fractions.push_back(fraction);
    if (_type == CLOSEST) {
        return fraction;
    }
    return _type == ANY ? 0.0f : 1.0f;
}

} // namespace editor
