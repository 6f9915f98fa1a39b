#include "ShellWatchdog.h"

#include "LaunchOptions.h"
#include "core/base/Log.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <unistd.h>

#include <atomic>

namespace {

// How long the application loop has to quit after the timeout before the process is ended.
constexpr std::chrono::seconds kTimeoutGrace(3);

// Set from the signal handler and the timer thread: plain lock-free atomics only.
std::atomic<int> s_reason{static_cast<int>(ShellWatchdog::Reason::None)};
std::atomic<int> s_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

// The first reason stays.
void recordReason(ShellWatchdog::Reason reason)
{
    int none = static_cast<int>(ShellWatchdog::Reason::None);
    s_reason.compare_exchange_strong(none, static_cast<int>(reason));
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
}

} // namespace

ShellWatchdog::ShellWatchdog(double timeoutSeconds) : _timeoutSeconds(timeoutSeconds)
{
    s_reason = static_cast<int>(Reason::None);
    s_signal = 0;
    se::ScriptEngine::cancelTermination();

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &_previousTerm);
    sigaction(SIGINT, &action, &_previousInt);

    if (timeoutSeconds > 0.0) {
        _deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds));
        _timer = std::thread([this] { watchDeadline(); });
    }
}

ShellWatchdog::~ShellWatchdog()
{
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _ending = true;
    }
    _wake.notify_all();
    if (_timer.joinable()) {
        _timer.join();
    }
    sigaction(SIGTERM, &_previousTerm, nullptr);
    sigaction(SIGINT, &_previousInt, nullptr);
}

ShellWatchdog::Reason ShellWatchdog::reason() const
{
    return static_cast<Reason>(s_reason.load());
}

int ShellWatchdog::signalNumber() const
{
    return s_signal.load();
}

void ShellWatchdog::watchDeadline()
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (_wake.wait_until(lock, _deadline, [this] { return _ending; })) {
        return;
    }
    recordReason(Reason::Timeout);
    se::ScriptEngine::requestTermination();
    if (_wake.wait_for(lock, kTimeoutGrace, [this] { return _ending; })) {
        return;
    }
    // The main thread is held where no stop request reaches it (native code that never returns).
    qf::log("quillfen: the game did not end within %g seconds: a script did not return; ending at once",
            _timeoutSeconds);
    _exit(kExitTimedOut);
}
