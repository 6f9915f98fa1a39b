/*
 * Carries out a shape copy and a drawer reset for script.
 */
#include "scripting/js-bindings/manual/box2d/Box2DCalls.h"

#include "editor-support/box2d/Draw.h"

namespace jsb::box2d {

b2Shape* cloneShape(const b2Shape* shape)
{
    static b2BlockAllocator* allocator = new b2BlockAllocator();
    return shape->Clone(allocator);
}

void clearDraw(b2Draw* draw)
{
    // The cast gives null for a null drawer as well.
    if (auto* ours = dynamic_cast<qf::box2d::Draw*>(draw)) {
        ours->ClearDraw();
    }
}

} // namespace jsb::box2d
