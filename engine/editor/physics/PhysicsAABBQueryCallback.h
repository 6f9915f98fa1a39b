#pragma once

#include "editor-support/box2d/DestroyNotice.h"

#include <box2d/box2d.h>

#include <vector>

namespace editor {

// Collects the fixtures of dynamic bodies that b2World::QueryAABB reports: all of them for an area
// query, the first one whose shape holds the point for a point query (the query then stops). Results
// stay until the next init; the fixtures are not owned. Every fixture handed out here gets the
// fixture destroy notice before Box2D frees it, however it goes (its own destruction, its body's, its
// world's), so whoever wraps it can tie the wrapper's life to that one notice; at that notice the
// fixture leaves the results, which therefore never name a freed fixture (those of a deleted world are
// empty). Main thread only.
class PhysicsAABBQueryCallback : public b2QueryCallback {
public:
    PhysicsAABBQueryCallback();
    ~PhysicsAABBQueryCallback() override;
    PhysicsAABBQueryCallback(const PhysicsAABBQueryCallback&) = delete;
    PhysicsAABBQueryCallback& operator=(const PhysicsAABBQueryCallback&) = delete;

    void init();
    void init(const b2Vec2& point);

    bool ReportFixture(b2Fixture* fixture) override;

    // The first fixture found, or null.
    b2Fixture* getFixture() const { return _fixtures.empty() ? nullptr : _fixtures.front(); }
    const std::vector<b2Fixture*>& getFixtures() const { return _fixtures; }
    bool isPointQuery() const { return _isPoint; }

private:
    static void forgetFixture(void* query, void* object, b2ObjectType type, bool worldDeleted);

    b2Vec2 _point{0.0f, 0.0f};
    std::vector<b2Fixture*> _fixtures;
    bool _isPoint = false;
};

} // namespace editor
