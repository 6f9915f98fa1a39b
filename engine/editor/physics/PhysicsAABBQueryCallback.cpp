#include "PhysicsAABBQueryCallback.h"

namespace editor {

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
