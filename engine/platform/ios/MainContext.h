#pragma once

namespace qf {

// GLib's default main context: where JavaScriptCore puts its main-thread timers (collections,
// incremental sweeping, FinalizationRegistry clean-up) and WebKit its work. The main run loop runs
// what it has pending once per pass (RunLoop::runOnce); nothing else iterates it. Main thread only.
class MainContext {
public:
    // Brackets every pass that dispatches something: begin before the first dispatch, end after the
    // last. Null: none. The web page module sets one so that GTK's GL use cannot disturb the engine's.
    struct DispatchGuard {
        void (*begin)();
        void (*end)();
    };
    static void setDispatchGuard(const DispatchGuard* guard);

    // Dispatches what is ready, bounded so that a busy context never stalls a frame: iterations
    // follow one another until nothing is ready or kBudgetMicros have passed (the first always runs,
    // so every pass makes progress). What is left waits for the next pass. Returns the iterations
    // that dispatched; cheap when nothing is pending.
    static int dispatchPending();

    // A quarter of a refresh at 60 per second.
    static constexpr long long kBudgetMicros = 4000;
};

} // namespace qf
