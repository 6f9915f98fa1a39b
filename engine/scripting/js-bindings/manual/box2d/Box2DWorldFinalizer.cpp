/*
 * Claims the world for deletion and hands the delete to deleteWhenIdle; when the claim fails the
 * world stays untouched. Both ways return true.
 */
#include "scripting/js-bindings/manual/box2d/Box2DWorldFinalizer.h"

#include "editor-support/box2d/ChangeQueue.h"
#include "editor-support/box2d/World.h"

namespace jsb {

template <>
bool finalizeOwnedByScript<qf::box2d::World>(se::State& s)
{
    auto* world = static_cast<qf::box2d::World*>(s.nativeThisObject());
    if (takeOwnedByScript(world)) {
        qf::box2d::deleteWhenIdle([world] { delete world; });
    }
    return true;
}

} // namespace jsb
