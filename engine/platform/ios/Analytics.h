#pragma once

#include <cstdint>
#include <vector>

namespace qf {

// The analytics reporting library the shell tells about the application's life cycle. This build
// reports nothing anywhere: it only remembers the calls, in order, so that they can be inspected.
// Main thread only.
class Analytics {
public:
    enum class Call : uint8_t {
        DebugOutputOn,
        DebugOutputOff,
        Resume,
        Pause,
        Terminate,
    };

    static void setDebugOutputEnabled(bool enabled);
    static void onResume();
    static void onPause();
    static void onTerminate();

    // Every call since the start of the process (or the last clearCalls), oldest first.
    static const std::vector<Call>& calls();
    static void clearCalls();
};

} // namespace qf
