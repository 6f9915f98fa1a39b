#include "ShellWatchdog.h"

#include "LaunchOptions.h"
#include "core/base/Log.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// How long the application loop has to quit after a stop is asked before the process is ended.
constexpr int kGraceMilliseconds = 3000;

// Set from the signal handler and the watching thread: plain lock-free atomics only.
std::atomic<int> s_reason{static_cast<int>(ShellWatchdog::Reason::None)};
std::atomic<int> s_signal{0};
std::atomic<int> s_wakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

// The first reason stays.
void recordReason(ShellWatchdog::Reason reason)
{
    int none = static_cast<int>(ShellWatchdog::Reason::None);
    s_reason.compare_exchange_strong(none, static_cast<int>(reason));
}

void wake(int fd, char byte)
{
    if (fd >= 0) {
        const ssize_t written = write(fd, &byte, 1);
        (void)written;
    }
}

void onStopSignal(int signal)
{
    if (s_signal.exchange(signal) != 0) {
        // The first signal did not end the game: end it now, with async-signal-safe calls only.
        static const char kMessage[] = "quillfen: a second signal; ending at once\n";
        const ssize_t written = write(STDOUT_FILENO, kMessage, sizeof(kMessage) - 1);
        (void)written;
        _exit(128 + signal);
    }
    recordReason(ShellWatchdog::Reason::Signal);
    se::ScriptEngine::requestTermination();
    wake(s_wakeFd.load(), 's');
}

} // namespace

ShellWatchdog::ShellWatchdog(double timeoutSeconds) : _timeoutSeconds(timeoutSeconds)
{
    s_reason = static_cast<int>(Reason::None);
    s_signal = 0;
    se::ScriptEngine::cancelTermination();
    if (timeoutSeconds > 0.0) {
        _deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds));
        se::ScriptEngine::setStopChecks(true);
    }
    if (pipe2(_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qf::log("quillfen: cannot watch for signals and the timeout: %s", strerror(errno));
        return;
    }
    s_wakeFd = _wakePipe[1];

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &_previousTerm);
    sigaction(SIGINT, &action, &_previousInt);
    _thread = std::thread([this] { watch(); });
}

ShellWatchdog::~ShellWatchdog()
{
    if (_thread.joinable()) {
        wake(_wakePipe[1], 'e');
        _thread.join();
        sigaction(SIGTERM, &_previousTerm, nullptr);
        sigaction(SIGINT, &_previousInt, nullptr);
    }
    s_wakeFd = -1;
    for (int fd : _wakePipe) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

ShellWatchdog::Reason ShellWatchdog::reason() const
{
    return static_cast<Reason>(s_reason.load());
}

int ShellWatchdog::signalNumber() const
{
    return s_signal.load();
}

void ShellWatchdog::watch()
{
    int untilDeadline = -1;
    if (_timeoutSeconds > 0.0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - std::chrono::steady_clock::now());
        untilDeadline = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    if (waitForEnd(untilDeadline, true)) {
        return;
    }
    recordReason(Reason::Timeout);
    se::ScriptEngine::requestTermination();
    if (!waitForEnd(kGraceMilliseconds, false)) {
        endAtOnce();
    }
}

bool ShellWatchdog::waitForEnd(int timeoutMilliseconds, bool orSignal)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        int wait = timeoutMilliseconds;
        if (timeoutMilliseconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd wakeUp{_wakePipe[0], POLLIN, 0};
        const int ready = poll(&wakeUp, 1, wait);
        if (ready == 0) {
            return false;
        }
        char byte = 0;
        if (ready < 0 || read(_wakePipe[0], &byte, 1) != 1) {
            continue;
        }
        if (byte == 'e') {
            return true;
        }
        if (orSignal) {
            // A signal: the loop has the grace time to quit.
            if (!waitForEnd(kGraceMilliseconds, false)) {
                endAtOnce();
            }
            return true;
        }
    }
}

void ShellWatchdog::endAtOnce()
{
    // The main thread is held where no stop request reaches it: a script that does not return (with
    // stop checks off), or native code that never returns.
    if (reason() == Reason::Timeout) {
        qf::log("quillfen: the game did not end within %g seconds: a script did not return; ending at once",
                _timeoutSeconds);
        _exit(kExitTimedOut);
    }
    qf::log("quillfen: the game did not quit after signal %d: a script did not return; ending at once",
            signalNumber());
    _exit(128 + signalNumber());
}
