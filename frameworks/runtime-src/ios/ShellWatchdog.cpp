#include "ShellWatchdog.h"

#include "LaunchOptions.h"
#include "core/base/Log.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// How often the watching thread looks at the main thread once a stop was asked.
constexpr std::chrono::milliseconds kLookPeriod{100};
// How long the process waits for its buffered output when it is ended at once.
constexpr std::chrono::milliseconds kFlushWait{1000};

// What wakes the watching thread.
constexpr char kWakeSignal = 's';
constexpr char kWakeSecondSignal = '2';
constexpr char kWakeTimeout = 't';
constexpr char kWakeEnd = 'e';

constexpr const char* kSecondSignalLine = "quillfen: a second signal; ending at once";

// Set from the signal handler and read by the watching thread: plain lock-free atomics only.
std::atomic<int> s_reason{static_cast<int>(ShellWatchdog::Reason::None)};
std::atomic<int> s_signal{0};
std::atomic<int> s_secondSignal{0};
std::atomic<int> s_wakeFd{-1};
std::atomic<int> s_stage{static_cast<int>(ShellWatchdog::Stage::StartUp)};
// The timeout's deadline in steady-clock nanoseconds; 0: none.
std::atomic<int64_t> s_deadline{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");
// The stop signals blocked for the watching thread, while they are: a child forked from the game
// (a program it starts) gets them back unblocked, as it would without the watchdog.
sigset_t s_blockedStopSignals;
std::atomic<bool> s_blocksStopSignals{false};

// How the line names each stage, by ShellWatchdog::Stage.
struct StageWords {
    const char* during;     // a script that did not return was called during this
    const char* unfinished; // this did not finish
};
const StageWords kStageWords[] = {
    {"the start-up", "the start-up"},
    {"a frame", "the frame loop"},
    {"the clean-up", "the engine's clean-up"},
};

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
    int none = 0;
    if (!s_signal.compare_exchange_strong(none, signal)) {
        // The first signal did not end the game: the watching thread ends it now, after writing out
        // what is buffered; without one, only async-signal-safe calls can.
        s_secondSignal = signal;
        const int fd = s_wakeFd.load();
        if (fd >= 0) {
            wake(fd, kWakeSecondSignal);
            return;
        }
        static const char kMessage[] = "quillfen: a second signal; ending at once\n";
        static_assert(sizeof kMessage == std::char_traits<char>::length(kSecondSignalLine) + 2);
        const ssize_t written = write(STDOUT_FILENO, kMessage, sizeof(kMessage) - 1);
        (void)written;
        _exit(128 + signal);
    }
    recordReason(ShellWatchdog::Reason::Signal);
    se::ScriptEngine::requestTermination();
    wake(s_wakeFd.load(), kWakeSignal);
}

// The launcher blocked the stop signals (Launcher.cpp); without the watching thread's descriptor only
// a handler, or their default action, can take them.
void unblockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
}

void unblockStopSignalsInChild()
{
    if (s_blocksStopSignals.load()) {
        pthread_sigmask(SIG_UNBLOCK, &s_blockedStopSignals, nullptr);
    }
}

// Handles the signal unless it was ignored when the game started; true when it handles it. The
// handler runs only on a thread that does not block it (see the constructor).
bool handle(int signal, struct sigaction* previous)
{
    if (sigaction(signal, nullptr, previous) != 0 || previous->sa_handler == SIG_IGN) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

int64_t nanosecondsOf(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

long long wholeSeconds(std::chrono::milliseconds duration)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

} // namespace

ShellWatchdog::ShellWatchdog() : ShellWatchdog(Limits())
{
}

ShellWatchdog::ShellWatchdog(Limits limits) : _limits(limits)
{
    s_reason = static_cast<int>(Reason::None);
    s_signal = 0;
    s_secondSignal = 0;
    s_stage = static_cast<int>(Stage::StartUp);
    s_deadline = 0;
    se::ScriptEngine::cancelTermination();
    if (pipe2(_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qf::log("quillfen: cannot watch for signals and the timeout: %s", strerror(errno));
        unblockStopSignals();
        return;
    }
    s_wakeFd = _wakePipe[1];
    _handlesTerm = handle(SIGTERM, &_previousTerm);
    _handlesInt = handle(SIGINT, &_previousInt);
    // A handler runs on the thread the kernel picks, the main thread first: one held in the kernel
    // (a driver's set-up) runs it only once it is back, however long that takes. So the signals
    // are blocked here, before any thread is made (every thread inherits that), and the watching
    // thread reads them, whatever the others are doing. The handler stays for a thread that
    // unblocks them, and keeps them from the window's library.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    if (_handlesTerm) {
        sigaddset(&stopSignals, SIGTERM);
    }
    if (_handlesInt) {
        sigaddset(&stopSignals, SIGINT);
    }
    _signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (_signalFd < 0) {
        qf::log("quillfen: cannot wait for signals on the watching thread: %s", strerror(errno));
        unblockStopSignals();
    } else if (pthread_sigmask(SIG_BLOCK, &stopSignals, &_previousMask) == 0) {
        _blocksSignals = true;
        static const bool childrenUnblock = pthread_atfork(nullptr, nullptr, unblockStopSignalsInChild) == 0;
        s_blockedStopSignals = stopSignals;
        s_blocksStopSignals = childrenUnblock;
    }
    _thread = std::thread([this] { watch(); });
}

ShellWatchdog::~ShellWatchdog()
{
    if (_thread.joinable()) {
        wake(_wakePipe[1], kWakeEnd);
        _thread.join();
    }
    // One that came since the watching thread ended goes to the handler.
    if (_blocksSignals) {
        s_blocksStopSignals = false;
        pthread_sigmask(SIG_SETMASK, &_previousMask, nullptr);
    }
    if (_signalFd >= 0) {
        close(_signalFd);
    }
    if (_handlesTerm) {
        sigaction(SIGTERM, &_previousTerm, nullptr);
    }
    if (_handlesInt) {
        sigaction(SIGINT, &_previousInt, nullptr);
    }
    s_wakeFd = -1;
    for (int fd : _wakePipe) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void ShellWatchdog::takeLastSignalsAtExit()
{
    static ShellWatchdog* s_exiting = this;
    std::atexit([] {
        // The watching thread may not have read one yet: a second signal must not lose to the exit.
        while (s_exiting->takeSignal()) {
        }
        if (const int second = s_secondSignal.load()) {
            endProcessAtOnce(128 + second, kSecondSignalLine);
        }
    });
}

void ShellWatchdog::startTimeout(double seconds)
{
    if (seconds <= 0.0) {
        return;
    }
    _timeoutSeconds = seconds;
    se::ScriptEngine::setStopChecks(true);
    s_deadline = nanosecondsOf(Clock::now()
                               + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    wake(s_wakeFd.load(), kWakeTimeout);
}

void ShellWatchdog::setStage(Stage stage)
{
    s_stage = static_cast<int>(stage);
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
    std::optional<Clock::time_point> stopAsked;
    for (;;) {
        int wait = -1;
        if (stopAsked) {
            wait = static_cast<int>(kLookPeriod.count());
        } else if (const int64_t deadline = s_deadline.load()) {
            wait = static_cast<int>(std::clamp<int64_t>((deadline - nanosecondsOf(Clock::now())) / 1000000 + 1, 0,
                                                        kLookPeriod.count() * 100));
        }
        pollfd wakeUp[] = {{_wakePipe[0], POLLIN, 0}, {_signalFd, POLLIN, 0}};
        char byte = 0;
        if (poll(wakeUp, _signalFd >= 0 ? 2 : 1, wait) > 0 && !takeSignal() && read(_wakePipe[0], &byte, 1) == 1) {
            if (byte == kWakeEnd) {
                return;
            }
            if (byte == kWakeSecondSignal) {
                endProcessAtOnce(128 + s_secondSignal.load(), kSecondSignalLine);
            }
        }
        const Clock::time_point now = Clock::now();
        if (!stopAsked && reason() == Reason::Signal) {
            stopAsked = now;
        }
        const int64_t deadline = s_deadline.load();
        if (!stopAsked && deadline != 0 && nanosecondsOf(now) >= deadline) {
            recordReason(Reason::Timeout);
            se::ScriptEngine::requestTermination();
            stopAsked = now;
        }
        if (stopAsked) {
            endWhenHeld(*stopAsked, now);
        }
    }
}

bool ShellWatchdog::takeSignal()
{
    signalfd_siginfo received {};
    if (_signalFd < 0 || read(_signalFd, &received, sizeof received) != sizeof received) {
        return false;
    }
    // As the handler does; what it writes to the wake pipe is read on the next pass.
    onStopSignal(static_cast<int>(received.ssi_signo));
    return true;
}

void ShellWatchdog::endWhenHeld(Clock::time_point stopAsked, Clock::time_point now)
{
    const StageWords& stage = kStageWords[s_stage.load()];
    // Script that runs in one call from the stop on holds the game: a call that returned, however
    // many came after it, did not.
    const se::ScriptEngine::ScriptActivity activity = se::ScriptEngine::getScriptActivity();
    if (activity.depth == 0) {
        _watchingCall = false;
    } else if (!_watchingCall || activity.outermostCall != _watchedCall) {
        _watchingCall = true;
        _watchedCall = activity.outermostCall;
        _watchedSince = now;
    } else if (now - _watchedSince >= _limits.scriptGrace) {
        endAtOnce(std::string("a script did not return (during ") + stage.during + ")");
    }
    if (now - stopAsked >= _limits.engineLimit) {
        endAtOnce(std::string(stage.unfinished) + " did not finish within "
                  + std::to_string(wholeSeconds(_limits.engineLimit)) + " seconds"
                  + (activity.depth == 0 ? " (no script was running)" : ""));
    }
}

void ShellWatchdog::endAtOnce(const std::string& what)
{
    char line[512];
    if (reason() == Reason::Timeout) {
        std::snprintf(line, sizeof line, "quillfen: the game did not end within %g seconds: %s; ending at once",
                      _timeoutSeconds, what.c_str());
        endProcessAtOnce(kExitTimedOut, line);
    }
    std::snprintf(line, sizeof line, "quillfen: the game did not quit after signal %d: %s; ending at once",
                  signalNumber(), what.c_str());
    endProcessAtOnce(128 + signalNumber(), line);
}

void endProcessAtOnce(int status, const std::string& line)
{
    // The first caller ends the process; another (the watching thread and the exiting one, both
    // taking a second signal) waits for that.
    static std::atomic<bool> s_ending{false};
    if (s_ending.exchange(true)) {
        for (;;) {
            pause();
        }
    }
    // The line goes after what is buffered, through the same stream, from a thread that may wait
    // for the stream's lock while this one does not wait for ever.
    auto* written = new std::atomic<bool>(false);
    try {
        std::thread([line, written] {
            if (!line.empty()) {
                qf::log("%s", line.c_str());
            }
            std::fflush(nullptr);
            written->store(true);
        }).detach();
    } catch (const std::system_error&) {
        const std::string text = line.empty() ? line : line + "\n";
        const ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
        (void)ignored;
        _exit(status);
    }
    const Clock::time_point deadline = Clock::now() + kFlushWait;
    while (!written->load() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _exit(status);
}
