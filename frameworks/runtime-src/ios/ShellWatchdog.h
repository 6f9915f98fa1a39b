#pragma once

#include <signal.h>

#include <chrono>
#include <thread>

// Ends the game from outside the frame loop, even while a script runs for ever: on SIGTERM or
// SIGINT, and when the launch timeout passes. Either asks the script machine to stop the running
// script (se::ScriptEngine::requestTermination; with a timeout the shell turns the machine's stop
// checks on) and the application loop to quit at its next look at reason(). When the loop has not
// quit a few seconds later, the process ends at once: status 2 for the timeout, 128 + the signal
// for a signal; so does a second signal. Nothing limits how long a script may run otherwise.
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
    void watch();
    // Whether the end (the destructor) came before the time; waits for a signal too when asked.
    bool waitForEnd(int timeoutMilliseconds, bool orSignal);
    [[noreturn]] void endAtOnce();

    double _timeoutSeconds;
    std::chrono::steady_clock::time_point _deadline;
    // Wakes the watching thread: the signal handler writes 's', the destructor 'e'.
    int _wakePipe[2] = {-1, -1};
    std::thread _thread;
    struct sigaction _previousTerm {};
    struct sigaction _previousInt {};
};
