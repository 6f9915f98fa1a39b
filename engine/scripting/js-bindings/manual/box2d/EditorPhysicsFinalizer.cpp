/*
 * Claims the contact listener and queues its delete, with the pointer captured by value because
 * the lambda may run after this function has returned.
 */
#include "scripting/js-bindings/manual/box2d/EditorPhysicsFinalizer.h"

#include "editor-support/box2d/ChangeQueue.h"
#include "editor/physics/PhysicsContactListener.h"

namespace jsb {

template <>
bool finalizeOwnedByScript<editor::PhysicsContactListener>(se::State& s)
{
    auto* listener = static_cast<editor::PhysicsContactListener*>(s.nativeThisObject());
    if (takeOwnedByScript(listener)) {
        qf::box2d::deleteWhenIdle([listener] { delete listener; });
    }
    return true;
}

} // namespace jsb
