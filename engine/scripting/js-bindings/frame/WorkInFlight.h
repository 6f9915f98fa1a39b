#pragma once

// Work under way on a native object that script made (a request sent, a download running, a
// socket connecting or open) keeps its script object, and with it every handler and property script
// set on it, though script keeps no reference of its own: the engine may still call it back. The
// script object is rooted from the start of each piece of work to its end, counted, so that it
// lives while any is under way; once the last has ended it is collectable again. Nothing happens for
// a native object without a live script object (none was made, or the script machine is gone).
// Main thread only.

namespace jsb {

void beginWork(const void* native);
// Called after the handlers of the work's end have run.
void endWork(const void* native);

} // namespace jsb
