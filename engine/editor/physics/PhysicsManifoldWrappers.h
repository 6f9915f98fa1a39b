#pragma once

#include "editor-support/box2d/DestroyNotice.h"

#include <box2d/box2d.h>

namespace editor {

// Read-only views of a contact's geometry in pixel units, bound by PhysicsUtils' getters. Before
// they are bound, and for an index outside 0 and 1, the getters give 0. Not owned: the contact.

class PhysicsWorldManifoldWrapper {
public:
    PhysicsWorldManifoldWrapper() {}
    ~PhysicsWorldManifoldWrapper() {}

    void bind(b2Contact* contact);

    int32 getCount() const;
    float getX(int32 i) const;
    float getY(int32 i) const;
    float getSeparation(int32 i) const;
    float getNormalX() const;
    float getNormalY() const;

    b2WorldManifold worldManifold{};
    b2Contact* contact = nullptr;
};

class PhysicsManifoldWrapper {
public:
    PhysicsManifoldWrapper() {}
    ~PhysicsManifoldWrapper() {}

    void bind(b2Contact* contact);

    int32 getCount() const;
    int32 getType() const;
    float getX(int32 i) const;
    float getY(int32 i) const;
    float getNormalImpulse(int32 i) const;
    float getTangentImpulse(int32 i) const;
    float getLocalNormalX() const;
    float getLocalNormalY() const;
    float getLocalPointX() const;
    float getLocalPointY() const;

    b2Contact* contact = nullptr;
    b2Manifold* manifold = nullptr;
};

} // namespace editor
