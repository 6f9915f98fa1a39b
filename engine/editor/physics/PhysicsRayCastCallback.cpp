/*
 * Gathers ray-cast hits and steers the cast through the value it returns to Box2D. init sets the
 * mode and empties the lists, so it belongs before each cast; ReportFixture then fills the four
 * lists in step, and a destroy notice removes the same index from all four.
 */
#include "PhysicsRayCastCallback.h"

#include <cstddef>

namespace editor {

PhysicsRayCastCallback::PhysicsRayCastCallback()
{
    qf::box2d::addDestroyObserver(forgetFixture, this);
}

PhysicsRayCastCallback::~PhysicsRayCastCallback()
{
    qf::box2d::removeDestroyObserver(forgetFixture, this);
}

void PhysicsRayCastCallback::forgetFixture(void* rayCast, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type != b2ObjectType_fixture) {
        return;
    }
    auto* self = static_cast<PhysicsRayCastCallback*>(rayCast);
    // Back to front: an erasure leaves the indices still to visit in place.
    for (size_t i = self->_fixtures.size(); i-- > 0;) {
        // The search goes on after a match, because one fixture can be listed several times: a
        // chain shape is reported once per child hit.
        if (self->_fixtures[i] == object) {
            const auto at = static_cast<std::ptrdiff_t>(i);
            self->_fixtures.erase(self->_fixtures.begin() + at);
            self->_points.erase(self->_points.begin() + at);
            self->_normals.erase(self->_normals.begin() + at);
            self->_fractions.erase(self->_fractions.begin() + at);
        }
    }
}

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
    // Returning the fraction clips the ray there, so a later report is no farther and can replace
    // the first without a comparison: 0.8 followed by 0.3 leaves 0.3.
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
    // 0 ends the cast; 1 continues it with the ray at full length.
    return _type == ANY ? 0.0f : 1.0f;
}

} // namespace editor
