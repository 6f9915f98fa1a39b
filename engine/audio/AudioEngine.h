#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

namespace qf::experimental {

class AudioEngineImpl;
class AudioEngineThreadPool;

// Play limits shared by a group of sounds.
struct AudioProfile {
    std::string name;
    // How many ids of the profile may live at once; 0: no limit.
    uint32_t maxInstances = 0;
    // Seconds that must pass between two plays of the profile.
    double minDelay = 0.0;
};

// The static interface through which the game preloads and plays sound files. It hands out audio
// ids, keeps one record per live id, enforces the play limits and forwards every sound operation to
// the OpenAL back end, which it creates on first use together with the decoding thread pool.
// Main thread only. Callbacks (preload results, finish callbacks) run on the main thread, from the
// scheduler's update; they may call any function here, end included.
class AudioEngine {
public:
    enum class AudioState : int32_t {
        ERROR = -1,
        INITIALIZING = 0,
        PLAYING = 1,
        PAUSED = 2,
    };

    static constexpr int INVALID_ID = -1;
    static constexpr float UNKNOWN_TIME = -1.0f;
    // Also the number of OpenAL sources of the back end.
    static constexpr int MAX_AUDIOINSTANCES = 24;

    // Creates the back end and the pool when missing; false when the back end cannot be created, or
    // once the game asked the director to end or restart, until that reset is over (the engine of the
    // game going ends in it, and the next game starts its own).
    static bool lazyInit();
    // Stops every sound, joins every decoding and refill thread and frees the back end and what it
    // cached. Records of live ids are dropped; profiles stay valid.
    static void end();

    // INVALID_ID when refused: disabled, no audio device, file missing or known not to decode, a
    // limit reached (24 sounds at most, music and effects together), no free source. A given
    // profile is copied; it need not outlive the call. Every id given is answered once by its
    // finish callback, unless the game stops it (stop, stopAll, uncache, end).
    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);

    // Loop, volume, pause, resume and seek given to a sound still starting (INITIALIZING) are kept
    // and applied when it starts: paused, it starts paused; sought, it starts at that time.
    static void setLoop(int audioID, bool loop);
    static bool isLoop(int audioID);
    // Clamped to [0, 1].
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    static void pause(int audioID);
    static void pauseAll();
    // A sound paused before it started goes back to INITIALIZING until it starts.
    static void resume(int audioID);
    static void resumeAll();
    // Stopped sounds get no finish callback.
    static void stop(int audioID);
    static void stopAll();
    // Stops the file's sounds and drops its decoded data.
    static void uncache(const std::string& filePath);
    static void uncacheAll();

    static float getDuration(int audioID);
    // false for an unknown id or a negative time; a sound still starting keeps it for its start.
    static bool setCurrentTime(int audioID, float seconds);
    // The time heard: where OpenAL plays the sound, for one buffer and streams alike. From its end
    // until its finish callback, its duration; where a stream ran dry, the time it stopped there.
    static float getCurrentTime(int audioID);
    // Called with the id and the path given to play2d when the sound ends by itself, could not
    // start (its file did not decode), or its device failed; by then the id is no longer known here.
    // Until then an ended id stays as it was (PLAYING, at its end); stopped meanwhile (in another
    // sound's callback), it is not called.
    static void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);
    // An AudioState value; ERROR for an unknown id.
    static int getState(int audioID);

    // Accepts 1 to 24.
    static bool setMaxAudioInstance(int maxInstances);
    static int getMaxAudioInstance();
    // Every live id, paused and not yet started ones included.
    static int getPlayingAudioCount();
    // Disabling stops every sound; a disabled engine refuses plays and preloads.
    static void setEnabled(bool isEnabled);
    static bool isEnabled();

    // The profile applied to plays without one once this was called. Owned here, valid for the
    // whole process.
    static AudioProfile* getDefaultProfile();
    // Owned here, valid for the whole process; null when unknown.
    static AudioProfile* getProfile(const std::string& profileName);
    static AudioProfile* getProfile(int audioID);

    // callback (may be empty) is answered once, whether the file decoded: at once when that is
    // already known, else later on the main thread. A disabled engine, no audio device, a missing
    // file, or an uncache or end before the answer give false.
    static void preload(const std::string& filePath, const std::function<void(bool)>& callback);
    static void preload(const std::string& filePath);

    // Queues a task on the decoding pool (creating the engine when needed). Any task may run on
    // any of the pool's threads.
    static void addTask(const std::function<void()>& task);

protected:
    friend class AudioEngineImpl;

    struct ProfileHelper {
        AudioProfile profile;
        std::list<int> playingIds;
        double lastStartTime = 0.0;
    };

    struct AudioInfo {
        const std::string* path = nullptr;
        ProfileHelper* helper = nullptr;
        float volume = 1.0f;
        bool loop = false;
        float duration = UNKNOWN_TIME;
        AudioState state = AudioState::INITIALIZING;
        // Ended by itself; its finish callback comes later in the same update.
        bool finishing = false;
    };

    // The bookkeeping removal used by stop and by the back end when a sound has gone.
    static void remove(int audioID);
    // Sets the state of a live id; used by the back end once a sound really started.
    static void setPlayingState(int audioID);
    // The back end's update found the id's sound over (at duration seconds; 0 for one that never
    // started) and freed its player. Until removeFinishing the id stays live as it was (its state,
    // its place under the limits), its time the one given.
    static void markFinishing(int audioID, float duration);
    // remove, just before the finish callback; false when the id is no longer finishing (the game
    // stopped it, or ended the engine, meanwhile): it then gets no callback.
    static bool removeFinishing(int audioID);

private:
    // Drops the records of every live id and the profiles' lists of them.
    static void forgetAllIds();

    static std::unordered_map<int, AudioInfo> _infos;
    // Keyed by the path exactly as passed to play2d.
    static std::unordered_map<std::string, std::list<int>> _pathIds;
    // Entries are never removed.
    static std::unordered_map<std::string, ProfileHelper> _profileHelpers;
    static unsigned int _maxAudioInstance;
    static ProfileHelper* _defaultHelper;
    static AudioEngineImpl* _impl;
    static AudioEngineThreadPool* _threadPool;
    static bool _enabled;
};

} // namespace qf::experimental
