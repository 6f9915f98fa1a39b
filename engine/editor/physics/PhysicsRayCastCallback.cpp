#include "PhysicsRayCastCallback.h"

#include <algorithm>

namespace editor {
namespace {

std::vector<PhysicsRayCastCallback*>& liveRayCasts()
{
    static auto* rayCasts = new std::vector<PhysicsRayCastCallback*>();
    return *rayCasts;
}

} // namespace

PhysicsRayCastCallback::PhysicsRayCastCallback()
{
    if (liveRayCasts().empty()) {
        qf::box2d::addDestroyObserver(forgetFixture, nullptr);
    }
    liveRayCasts().push_back(this);
}

PhysicsRayCastCallback::~PhysicsRayCastCallback()
{
    auto& rayCasts = liveRayCasts();
    rayCasts.erase(std::find(rayCasts.begin(), rayCasts.end(), this));
    if (rayCasts.empty()) {
        qf::box2d::removeDestroyObserver(forgetFixture, nullptr);
    }
}

void PhysicsRayCastCallback::forgetFixture(void* /*context*/, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type != b2ObjectType_fixture) {
        return;
    }
    for (PhysicsRayCastCallback* rayCast : liveRayCasts()) {
        // Back to front: an erasure leaves the indices still to visit in place.
        for (size_t i = rayCast->_fixtures.size(); i-- > 0;) {
            if (rayCast->_fixtures[i] == object) {
                rayCast->_fixtures.erase(rayCast->_fixtures.begin() + static_cast<std::ptrdiff_t>(i));
                rayCast->_points.erase(rayCast->_points.begin() + static_cast<std::ptrdiff_t>(i));
                rayCast->_normals.erase(rayCast->_normals.begin() + static_cast<std::ptrdiff_t>(i));
                rayCast->_fractions.erase(rayCast->_fractions.begin() + static_cast<std::ptrdiff_t>(i));
            }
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
