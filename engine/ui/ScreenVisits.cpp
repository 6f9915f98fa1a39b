/*
 * Keeps a node's transform-dirty flag across visits into render textures until a visit that draws
 * the screen uses it up.
 */
#include "ui/ScreenVisits.h"

#include "renderer/Renderer.h"
#include "scene/Node.h"

namespace qf {
namespace ui {

ScreenVisit ScreenVisits::classify(uint32_t flags)
{
    // Latched before the screen test, so a dirty flag that arrives with a NONE visit makes the
    // next screen visit PLACES.
    _movedSincePlaced = _movedSincePlaced || (flags & Node::FLAGS_TRANSFORM_DIRTY) != 0;
    if (!Renderer::isVisitForScreen()) {
        return ScreenVisit::NONE;
    }
    const bool moved = _movedSincePlaced;
    _movedSincePlaced = false;
    return moved ? ScreenVisit::PLACES : ScreenVisit::SHOWS;
}

} // namespace ui
} // namespace qf
