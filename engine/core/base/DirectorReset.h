#pragma once

namespace qf {

// From the moment the game asks the director to end or restart (Director::end, Director::restart)
// until that reset is over, the director's own reset included: what the game does then (its scene's
// exit, "director_reset" listeners, the sockets the reset closes) belongs to a game that is going,
// and work that would outlive it must not start. Main thread.
bool isGameEndingOrRestarting();

} // namespace qf
