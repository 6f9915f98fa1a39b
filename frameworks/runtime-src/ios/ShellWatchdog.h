#pragma once

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the game from outside the frame loop, even while a script runs for ever: on SIGTERM or
// SIGINT, and when the launch timeout passes. Either asks the script machine to stop the running
// script (se::ScriptEngine::requestTermination) and the application loop to quit at its next look
// at reason(). A second signal ends the process at once (status 128 + the signal); so does the
// timeout (status 2) when the loop has not quit within a few seconds of it. Nothing limits how
// long a script may run otherwise.
// One per process, made on the main thread before the window (whose library would otherwise take
// the two signals for itself); its destructor restores the previous handlers.
class ShellWatchdog {
public:
    enum class Reason {
        None,
        Signal,
        Timeout,
    };

    // timeoutSeconds 0: no timeout.
    explicit ShellWatchdog(double timeoutSeconds);
    ~ShellWatchdog();
    ShellWatchdog(const ShellWatchdog&) = delete;
    ShellWatchdog& operator=(const ShellWatchdog&) = delete;

    // Why the game must end now; None while it may go on. The first reason stays.
    Reason reason() const;
    // The signal received, when the reason is Signal.
    int signalNumber() const;

private:
    void watchDeadline();

    double _timeoutSeconds;
    std::chrono::steady_clock::time_point _deadline;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _ending = false;
    std::thread _timer;
    struct sigaction _previousTerm {};
    struct sigaction _previousInt {};
};
