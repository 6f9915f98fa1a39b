/*
 * Starts Xvfb as a child process and finds it a free display number. The constructor tries numbers
 * in turn through start(), which forks the server and polls until it is ready, has exited or runs
 * out of time. Only a taken number leads to another try. ensureXDisplay() shares one such server
 * across the process through DISPLAY.
 */
#include "support/XServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <thread>

namespace qf::test {
namespace {

// Above the numbers of desktops and of servers that other tools start.
constexpr int kFirstDisplay = 100;
constexpr int kDisplaysToTry = 400;
constexpr auto kStartTime = std::chrono::seconds(20);

// The process named in a display's lock file, or -1.
pid_t lockHolder(int number)
{
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    long pid = -1;
    return lock >> pid ? static_cast<pid_t>(pid) : -1;
}

bool acceptsConnections(int number)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

XServer::XServer()
{
    // Processes starting together begin at different numbers.
    const int offset = static_cast<int>(getpid() % kDisplaysToTry);
    // With process id 1234 the offset is 34, so the tries run from 134 to 499 and then from 100 to
    // 133.
    for (int i = 0; i < kDisplaysToTry; ++i) {
        const Start result = start(kFirstDisplay + (offset + i) % kDisplaysToTry);
        if (result != Start::NUMBER_TAKEN) {
            return;
        }
    }
}

XServer::~XServer()
{
    stop();
}

XServer::Start XServer::start(int number)
{
    const std::string name = ":" + std::to_string(number);
    _pid = fork();
    if (_pid == 0) {
        // This setting survives the exec, so it applies to Xvfb itself.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", name.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    if (_pid < 0) {
        return Start::FAILED;
    }
    // Ready once it holds the number's lock and listens on its socket; a server that holds the
    // number already makes it exit.
    const auto deadline = std::chrono::steady_clock::now() + kStartTime;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs. Once the child is reaped, _pid is cleared
        // so that stop() can't signal a process that later gets the same id.
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            // 127 is the child's own exit code after a failed execlp; another number wouldn't help
            // then.
            const bool missing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
            return missing ? Start::FAILED : Start::NUMBER_TAKEN;
        }
        // The lock must name this child, since another server's socket on the same number would
        // accept connections too.
        if (lockHolder(number) == _pid && acceptsConnections(number)) {
            _display = name;
            return Start::RUNNING;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return Start::FAILED;
}

void XServer::stop()
{
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        _pid = -1;
    }
}

bool ensureXDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        return true;
    }
    // Built once, on the first call that finds DISPLAY unset or empty. A failed start is
    // remembered as well: later calls return false without trying again.
    static const XServer server;
    if (server.display().empty()) {
        return false;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    return true;
}

} // namespace qf::test
