#include "scripting/js-bindings/manual/box2d/Box2DFinalizers.h"

#include "editor-support/box2d/ChangeQueue.h"
#include "editor-support/box2d/World.h"
#include "editor/physics/PhysicsContactListener.h"
#include "scripting/js-bindings/manual/box2d/Box2DDestroyNotice.h"

namespace jsb {
namespace {

template <typename T>
bool deleteWhenIdle(se::State& s)
{
    auto* native = static_cast<T*>(s.nativeThisObject());
    if (takeOwnedByScript(native)) {
        qf::box2d::deleteWhenIdle([native] {
            // Another script object may stand for it by now: a world's, made by Body.GetWorld once
            // the collector had condemned the first.
            box2d::unbindScriptObject(native);
            delete native;
        });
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
