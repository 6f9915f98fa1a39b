#pragma once

#include <cstdint>

namespace qf {

// How the application's sound mixes with the rest of the system.
enum class AudioSessionCategory : int32_t {
    // The system's default: other applications' audio is silenced.
    SOLO_AMBIENT = 0,
    // Mixes with other audio and follows the silent switch.
    AMBIENT = 1,
};

// The application's audio session. Nothing else shares the sound device on this platform, so the
// category and the activation are only recorded; both calls always succeed. Interruptions reach the
// engine as platform events (PlatformEvents, AUDIO_SESSION_INTERRUPTION). Main thread only.
namespace AudioSession {

bool setCategory(AudioSessionCategory category);
AudioSessionCategory getCategory();
bool setActive(bool active);
bool isActive();

} // namespace AudioSession

} // namespace qf
