#pragma once

#include <box2d/box2d.h>

namespace qf::box2d {

// The debug-draw interface as the engine's drawers know it: Box2D's b2Draw plus ClearDraw, which
// World::DrawDebugData calls before every frame so that a drawer that keeps what it drew starts
// empty. DrawPoint (new in 2.4) defaults to a solid circle of the point's size. A drawer being
// deleted leaves every world that holds it.
class Draw : public b2Draw {
public:
    ~Draw() override;
    virtual void ClearDraw() = 0;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
};

} // namespace qf::box2d
