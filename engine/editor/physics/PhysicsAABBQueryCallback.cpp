/*
 * Filters what a Box2D area query reports and keeps the result list valid between queries. An init
 * call picks the mode and empties the list, ReportFixture fills it, and a destroy observer
 * registered for the object's whole life removes fixtures as they go.
 */
#include "PhysicsAABBQueryCallback.h"

#include <algorithm>

namespace editor {

PhysicsAABBQueryCallback::PhysicsAABBQueryCallback()
{
    qf::box2d::addDestroyObserver(forgetFixture, this);
}

PhysicsAABBQueryCallback::~PhysicsAABBQueryCallback()
{
    qf::box2d::removeDestroyObserver(forgetFixture, this);
}

void PhysicsAABBQueryCallback::forgetFixture(void* query, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type != b2ObjectType_fixture) {
        return;
    }
    auto& fixtures = static_cast<PhysicsAABBQueryCallback*>(query)->_fixtures;
    // Keeps the order of the rest, so getFixture still returns the earliest one left.
    fixtures.erase(std::remove(fixtures.begin(), fixtures.end(), static_cast<b2Fixture*>(object)), fixtures.end());
}

void PhysicsAABBQueryCallback::init()
{
    _isPoint = false;
    _fixtures.clear();
}

void PhysicsAABBQueryCallback::init(const b2Vec2& point)
{
    _isPoint = true;
    _point = point;
    _fixtures.clear();
}

bool PhysicsAABBQueryCallback::ReportFixture(b2Fixture* fixture)
{
    if (fixture->GetBody()->GetType() != b2_dynamicBody) {
        return true;
    }
    if (_isPoint) {
        // The query matches bounding boxes only, so the shape itself must be tested.
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), _point)) {
            _fixtures.push_back(fixture);
            return false;
        }
        return true;
    }
    _fixtures.push_back(fixture);
    return true;
}

} // namespace editor
