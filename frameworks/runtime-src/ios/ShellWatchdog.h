#pragma once

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

// Ends the game from outside the frame loop, even while a script runs for ever: on SIGTERM or
// SIGINT, and when the launch timeout passes. Either asks the script machine to stop the running
// script (se::ScriptEngine::requestTermination; with a timeout the shell turns the machine's stop
// checks on) and the application loop to quit at its next look at reason(). The process is ended
// at once (status 2 for the timeout, 128 + the signal for a signal) only when the loop cannot
// quit: when one call into script has run for the script grace since the stop was asked, or when
// the engine's own work (the start-up, the frame loop, the clean-up) has not finished within the
// engine limit; the line says which. A second signal ends the process at once. Output still
// buffered is written out first. Nothing limits how long a script may run otherwise.
// One per process, made first thing on the main thread, before any other thread, so that both
// signals are handled from the very start (one that was ignored when the process started stays
// ignored, as a shell has a background job ignore SIGINT). It blocks them in that thread, and so in
// every thread made after it, and its own thread reads them: a stop is seen whatever the main
// thread is doing, held in the kernel included; one that came earlier, while the launcher had them
// blocked (Launcher.cpp), is read first. A signal sent to one thread only (raise) is not seen. A
// child forked from the game starts with them unblocked again. Its destructor restores the previous
// signal mask and handlers; the game never destroys its own, which reads the signals until the
// process is gone (main.cpp).
class ShellWatchdog {
public:
    enum class Reason {
        None,
        Signal,
        Timeout,
    };

    // What the main thread is busy with, named by the line that ends the game at once.
    enum class Stage {
        StartUp,
        FrameLoop,
        CleanUp,
    };

    struct Limits {
        // How long one call into script may keep the game from quitting once a stop was asked.
        std::chrono::milliseconds scriptGrace{3000};
        // How long the engine's own work may take then, a slow clean-up on a loaded machine included.
        std::chrono::milliseconds engineLimit{30000};
    };

    ShellWatchdog();
    explicit ShellWatchdog(Limits limits);
    ~ShellWatchdog();
    ShellWatchdog(const ShellWatchdog&) = delete;
    ShellWatchdog& operator=(const ShellWatchdog&) = delete;

    // Starts the launch timeout (seconds; 0: none) and, with one, the script machine's stop
    // checks. Once, before the script machine starts.
    void startTimeout(double seconds);
    // Main thread; StartUp until set.
    void setStage(Stage stage);
    // For a watchdog never destroyed: once the exit handlers registered after this call have run, a
    // stop signal still waiting is taken on the exiting thread, so that a second one that came while
    // the process ended ends it (128 + the signal, with its line) rather than the exit. Once.
    void takeLastSignalsAtExit();

    // Why the game must end now; None while it may go on. The first reason stays.
    Reason reason() const;
    // The signal received, when the reason is Signal.
    int signalNumber() const;

private:
    void watch();
    // Takes one signal waiting for the watching thread; false when none was.
    bool takeSignal();
    // Ends the process when the stop asked at stopAsked is held up too long.
    void endWhenHeld(std::chrono::steady_clock::time_point stopAsked, std::chrono::steady_clock::time_point now);
    [[noreturn]] void endAtOnce(const std::string& what);

    Limits _limits;
    double _timeoutSeconds = 0.0;
    // The script call the watching thread has seen running since the stop was asked.
    uint32_t _watchedCall = 0;
    std::chrono::steady_clock::time_point _watchedSince;
    bool _watchingCall = false;
    // Wakes the watching thread: the signal handler, startTimeout and the destructor write to it.
    int _wakePipe[2] = {-1, -1};
    std::thread _thread;
    bool _handlesTerm = false;
    bool _handlesInt = false;
    struct sigaction _previousTerm {};
    struct sigaction _previousInt {};
    // The handled signals are blocked, in every thread made after this one, and read here.
    bool _blocksSignals = false;
    sigset_t _previousMask {};
    int _signalFd = -1;
};

// Writes out the output still buffered and then the line (none when empty), waiting for that at
// most a second (the main thread may hold the output stream, stuck in a write nobody reads), and
// ends the process with the status at once. Any thread; a later call waits for the first to end it.
[[noreturn]] void endProcessAtOnce(int status, const std::string& line);
