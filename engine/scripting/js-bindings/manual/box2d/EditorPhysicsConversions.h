#pragma once

// How the editor's physics classes hand their results to script: the fractions of a ray cast as an
// array of numbers, a query's first fixture through the plain (unrooted) conversion, and the two
// process-wide manifold wrappers through one rooted script object each. Main thread only.

#include "editor/physics/PhysicsManifoldWrappers.h"
#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"

#include <box2d/box2d.h>

#include <vector>

namespace jsb {

namespace box2d {

// A fixture whose new script object lives only while script holds it; the fixture's destroy notice
// unbinds it all the same.
struct UnrootedFixture {
    b2Fixture* fixture = nullptr;
};

} // namespace box2d

template <>
struct ResultConverter<std::vector<float>> {
    static bool convert(const std::vector<float>& v, se::Value* out) { return array_of_float_to_seval(v, out); }
};

template <>
struct ResultConverter<box2d::UnrootedFixture> {
    static bool convert(const box2d::UnrootedFixture& v, se::Value* out)
    {
        return native_ptr_to_seval(v.fixture, out);
    }
};

// The process-wide manifold wrappers: rooted.
template <typename T>
struct RootedResult {
    static bool convert(T* v, se::Value* out) { return native_ptr_to_rooted_seval(v, out); }
};
template <>
struct ResultConverter<editor::PhysicsManifoldWrapper*> : RootedResult<editor::PhysicsManifoldWrapper> {};
template <>
struct ResultConverter<editor::PhysicsWorldManifoldWrapper*> : RootedResult<editor::PhysicsWorldManifoldWrapper> {};

} // namespace jsb
