#pragma once

// GL calls the engine does not make (a game's script through `gl`) change state behind the GL
// state cache and the renderer. The engine records the state it relies on before such calls and
// puts it back before it draws again, so that nothing a game leaves (a program, a texture, the
// active unit, a scissor box, a framebuffer, ...) spoils what the engine draws after:
// - A draw handed to the game (a GL node's) is a ForeignDrawScope: recorded when it begins, put
//   back when it ends, however it ends.
// - Any other call (from an update, a timer, a touch, a uniform callback) records the state before
//   the first such call; restoreAfterForeignCalls puts it back where the engine is about to draw
//   (the renderer calls it before each command, after each draw call, and where a frame begins).
// Either way the state cache is brought back in step (GL::resyncStateCache). Main thread only.

#include "renderer/GLStateSnapshot.h"

namespace qf {
namespace GL {

namespace detail {
extern bool s_foreignCallsPending;
void restorePendingForeignCalls();
} // namespace detail

// Called by each foreign call before it reaches GL.
void noteForeignCall();

// Puts back the state recorded before the foreign calls made outside a draw scope since the last
// time; nothing when there were none.
inline void restoreAfterForeignCalls()
{
    if (detail::s_foreignCallsPending) {
        detail::restorePendingForeignCalls();
    }
}

// While it lives, foreign calls are the draw's own. The draw begins with no program in use and unit 0
// active: uniform calls reach only the draw's own program, and its binds land on unit 0 as the
// draw expects. Scopes may nest (the inner one puts back what the outer draw had set).
class ForeignDrawScope {
public:
    ForeignDrawScope();
    ~ForeignDrawScope();
    ForeignDrawScope(const ForeignDrawScope&) = delete;
    ForeignDrawScope& operator=(const ForeignDrawScope&) = delete;

private:
    GLStateSnapshot _snapshot;
    int _outerDepth;
};

} // namespace GL
} // namespace qf
