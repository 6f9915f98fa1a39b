#pragma once

#include <sys/types.h>

#include <string>

namespace qf::test {

// An X server of the test's own: Xvfb on a display number it locks, so that no other server,
// starting or ending, can take that number's socket from it; local connections only, and no reset
// when its last client leaves (a client that connects during a reset may be refused). It ends with
// this object, or with the thread that made it.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when Xvfb is missing or no server could be started.
    const std::string& display() const { return _display; }

private:
    enum class Start { RUNNING, NUMBER_TAKEN, FAILED };
    Start start(int number);
    void stop();

    pid_t _pid = -1;
    std::string _display;
};

// Makes sure DISPLAY names a reachable X server, starting an XServer (which ends with this process)
// when none is set. False when no server could be started.
bool ensureXDisplay();

} // namespace qf::test
