#pragma once

#include <cstdint>

namespace qf {
namespace ui {

// What a visit of a node that lays a native view over the scene (a video, a web page, an edit field)
// does to that view: only a visit that draws the screen shows it and places it at the node's box. A
// visit into a render texture (a snapshot or a minimap, the texture's own visit of its children, a
// texture inside another one) neither shows nor moves it.
enum class ScreenVisit {
    // Drawn into a render texture.
    NONE,
    // Drawn onto the screen: the view shows.
    SHOWS,
    // Drawn onto the screen after the node moved (its transform changed since the screen last placed
    // the view): the view shows and is placed at the node's box again.
    PLACES,
};

// Tells a node's visits apart for its draw. Main thread only.
class ScreenVisits {
public:
    // For the node's draw, with the flags it was given. A move that only a render texture's visit saw
    // (its transform-dirty flag taken by that visit) is placed by the next visit that draws the screen.
    ScreenVisit classify(uint32_t flags);

private:
    bool _movedSincePlaced = false;
};

} // namespace ui
} // namespace qf
