/*
 * Defers deletion of script-made worlds and contact listeners: both finalizers go through one
 * template that claims the native object and queues its delete.
 */
#include "scripting/js-bindings/manual/box2d/Box2DFinalizers.h"

#include "editor-support/box2d/ChangeQueue.h"
#include "editor-support/box2d/World.h"
#include "editor/physics/PhysicsContactListener.h"

namespace jsb {
namespace {

template <typename T>
bool deleteWhenIdle(se::State& s)
{
    auto* native = static_cast<T*>(s.nativeThisObject());
    // When the claim fails, script does not own the object and it is left alone.
    if (takeOwnedByScript(native)) {
        qf::box2d::deleteWhenIdle([native] { delete native; });
    }
    return true;
}

} // namespace

template <>
bool finalizeOwnedByScript<qf::box2d::World>(se::State& s)
{
    return deleteWhenIdle<qf::box2d::World>(s);
}

template <>
bool finalizeOwnedByScript<editor::PhysicsContactListener>(se::State& s)
{
    return deleteWhenIdle<editor::PhysicsContactListener>(s);
}

} // namespace jsb
