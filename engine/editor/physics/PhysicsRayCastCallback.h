#pragma once

#include "editor-support/box2d/DestroyNotice.h"

#include <box2d/box2d.h>

#include <vector>

namespace editor {

// Collects the hits of b2World::RayCast in four parallel lists (Box2D units): type 0 keeps the hit
// closest to the ray's start, 1 stops at the first hit, any other type keeps every hit in the order
// Box2D reports them. Results stay until the next init; fixtures are not owned: a hit leaves the lists
// at its fixture's destroy notice, so they never name a freed fixture (those of a deleted world are
// empty). Before any init the type is 0. Main thread only.
class PhysicsRayCastCallback : public b2RayCastCallback {
public:
    static constexpr int32 CLOSEST = 0;
    static constexpr int32 ANY = 1;
    static constexpr int32 ALL = 2;

    PhysicsRayCastCallback();
    ~PhysicsRayCastCallback() override;
    PhysicsRayCastCallback(const PhysicsRayCastCallback&) = delete;
    PhysicsRayCastCallback& operator=(const PhysicsRayCastCallback&) = delete;

    void init(int32 type);

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

    int32 getType() const { return _type; }
    const std::vector<b2Fixture*>& getFixtures() const { return _fixtures; }
    const std::vector<b2Vec2>& getPoints() const { return _points; }
    const std::vector<b2Vec2>& getNormals() const { return _normals; }
    const std::vector<float>& getFractions() const { return _fractions; }

private:
    static void forgetFixture(void* rayCast, void* object, b2ObjectType type, bool worldDeleted);

    int32 _type = CLOSEST;
    std::vector<b2Fixture*> _fixtures;
    std::vector<b2Vec2> _points;
    std::vector<b2Vec2> _normals;
    std::vector<float> _fractions;
};

} // namespace editor
