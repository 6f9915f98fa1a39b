#pragma once

#include "audio/AudioCache.h"
#include "core/base/Ref.h"
#include "core/base/RefPtr.h"

#include <AL/alc.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {
class EventDispatcher;
class EventListenerCustom;
class Scheduler;
}

namespace qf::experimental {

class AudioEngineSessionHandler;
class AudioPlayer;

// The OpenAL back end behind AudioEngine: the device and context, 24 recycled sources, one cache
// per file path and one player per audio id. A play binds a free source to a new player, which
// starts once its cache is ready (possibly on a decoding thread); an update on the main thread,
// every 0.05 s while players exist, frees the players whose sound ended, failed or was stopped,
// calls finish callbacks and returns the sources.
// Main thread only; the facade only passes ids that have a player. Deleted directly by the facade.
class AudioEngineImpl : public Ref {
public:
    static constexpr int MAX_AUDIOINSTANCES = 24;

    AudioEngineImpl();
    // Stops and frees every player (joining their refill threads) before the caches they read.
    ~AudioEngineImpl() override;

    bool init();
    // The path's cache, created (and its decoding queued) on first use. callback, when given, gets
    // the load result: at once when known, else later on the main thread.
    AudioCache* preload(const std::string& filePath, const std::function<void(bool)>& callback);
    // An id, or -1 without a device, a free source or memory, or for a file known not to decode
    // (with the line that says so).
    int play2d(const std::string& filePath, bool loop, float volume);
    void setVolume(int audioID, float volume);
    void setLoop(int audioID, bool loop);
    // On a sound still starting, pause, resume, setVolume, setLoop and setCurrentTime are kept for
    // its start (a seek is then checked against the length, which is not known before).
    bool pause(int audioID);
    bool resume(int audioID);
    // Whether the id's sound has started (it may have started paused).
    bool isStarted(int audioID) const;
    void stop(int audioID);
    void stopAll();
    float getDuration(int audioID);
    float getCurrentTime(int audioID);
    // false, with a line, for a time at or past the end of a started sound.
    bool setCurrentTime(int audioID, float time);
    void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);
    void uncache(const std::string& filePath);
    void uncacheAll();
    // Scheduled every 0.05 s while players exist.
    void update(float dt);

    // The context the audio session detaches while the sound is interrupted; null without one.
    static ALCcontext* getContext();

private:
    // Schedules the update on the director's current scheduler, leaving the one it ran on before.
    void scheduleUpdate();
    // The director runs another scheduler: an update under way goes over to it at once.
    void followDirectorScheduler();
    // A listener of the director's dispatcher for this engine's life; retained.
    void listenToDirector(const char* eventName, const std::function<void()>& callback);
    void _play2d(AudioCache* cache, int audioID);
    // The sounds played in one frame start together, with one alSourcePlayv, once every one of
    // them is prepared (or failed, or was stopped); their ids then read as playing. Runs at the end
    // of the frame they were played in, whether or not the director is paused (a pause menu's
    // sounds play), and again at each frame's end while a group waits for a decoding or a sound
    // started from its first part waits for its rest.
    void queueFrameEnd();
    void atFrameEnd();
    // Starts the earlier frames' groups that are prepared now and queues the rests decoded since;
    // whether any still waits. Also run from the main thread's queue each time a decoding thread
    // has prepared sounds, so that what waits for a decoding starts once it is done, not at a later
    // frame's end (a paused director draws four frames a second).
    bool startWaitingSounds();
    void startPreparedGroups();
    void startTogether(const std::vector<int>& audioIDs);
    // Queues the rest of each one-buffer sound started from its first part, once decoded; whether
    // any still waits for it.
    bool queueDecodedTails();
    // The path's cache when it still holds the file the path names now; else null, the stale cache
    // retired (with a line) so that the path is read again.
    AudioCache* findCurrentCache(const std::string& filePath);
    // Frees the retired caches that no player reads any more; with all, stops those players first.
    void freeRetiredCaches(bool all);
    bool hasPlayersOf(const AudioCache* cache) const;
    uint32_t takeFreeSource();
    // Destroys every player still bound to the cache, so that it can go.
    void destroyPlayersOf(const AudioCache* cache);
    // alSourcePause or alSourcePlay on the id's source; false (and failureFormat printed with the
    // function name, the id and the error) when OpenAL reports an error.
    // A sound still starting keeps paused for its start instead.
    bool changeSourceState(int audioID, bool paused, void (*change)(uint32_t source), const char* failureFormat,
                           const char* functionName);
    // Main thread: the only writer of _players, so its own lookups need no lock.
    AudioPlayer* findPlayer(int audioID) const;
    void freePlayer(AudioPlayer* player);

    uint32_t _sources[MAX_AUDIOINSTANCES] = {};
    std::list<uint32_t> _freeSources;
    std::unordered_map<std::string, AudioCache> _caches;
    // Caches of files replaced since, taken out of _caches (a node keeps its address) and kept while
    // players started before the replacement still read them.
    std::vector<std::unordered_map<std::string, AudioCache>::node_type> _retiredCaches;
    std::unordered_map<int, AudioPlayer*> _players;
    std::mutex _playersMutex;
    bool _updateUnscheduled = true;
    // Main thread. The ids played since the frame's end was last reached, and the earlier frames'
    // groups still waiting for one of theirs to be prepared, in play order.
    std::vector<int> _playedThisFrame;
    std::vector<std::vector<int>> _startGroups;
    bool _frameEndQueued = false;
    int _nextAudioID = 0;
    // Runs the update while sounds play; held, since the game may give the director another.
    RefPtr<Scheduler> _scheduler;
    // Tells a state change queued by an earlier back end (whose ids restart at 0) from one of this.
    unsigned int _generation;
    std::unique_ptr<AudioEngineSessionHandler> _sessionHandler;
    // The director's reset (on its end and restart) ends the engine: the scheduler stops running
    // the update, and the scripts whose callbacks the players hold are torn down. The dispatcher
    // and its listeners (the reset, the change of scheduler) are retained.
    EventDispatcher* _eventDispatcher = nullptr;
    std::vector<EventListenerCustom*> _directorListeners;
    bool _sourcesGenerated = false;
    // The line for a device lost while in use is printed once.
    bool _deviceLostReported = false;
};

} // namespace qf::experimental
