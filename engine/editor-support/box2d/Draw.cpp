/*
 * Detaches a drawer from worlds when it is destroyed, and draws a point of size 4 as a solid
 * circle of radius 2.
 */
#include "Draw.h"

#include "World.h"

namespace qf::box2d {

Draw::~Draw()
{
    World::forgetDebugDraw(this);
}

void Draw::DrawPoint(const b2Vec2& p, float size, const b2Color& color)
{
    DrawSolidCircle(p, 0.5f * size, b2Vec2(1.0f, 0.0f), color);
}

} // namespace qf::box2d
