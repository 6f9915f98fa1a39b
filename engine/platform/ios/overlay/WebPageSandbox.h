#pragma once

// Whether WebKit's sandbox can start a web process on this machine. WebKit runs its web processes
// through bubblewrap and ends the whole program when bubblewrap fails (in a chroot, whose "/" is not
// a mount point, in a container without user namespaces, or when a file it binds cannot be reached,
// such as an X authority file in a folder the player may not read), so the first page asks first: it
// runs bubblewrap once with the namespaces and binds WebKit's launcher asks for a web process (the
// display socket, the X authority file, the runtime, font, sound and GStreamer folders, the game's
// folders). Main thread only.

#include <string>

namespace qf {
namespace overlay {

class WebPageSandbox {
public:
    // "" when the sandbox can start; otherwise why not (bubblewrap's own words). Probed on the first
    // call, which waits for one short bubblewrap run; later calls give the same answer.
    static const std::string& whyItCannotStart();
};

} // namespace overlay
} // namespace qf
