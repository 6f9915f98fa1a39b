#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qf::experimental {

class AudioCache;
class AudioDecoder;

// One playing instance of a sound: one audio id of the back end, bound to one OpenAL source and to
// the cache of its file. A small file plays the cache's buffer with OpenAL's own looping; a large
// one streams three buffers of 0.1 s that a refill thread of its own decodes and queues again,
// looping by seeking back to the start. A stream whose refill thread fell behind (its source ran
// dry and stopped) is refilled and restarted: it ends only when its file does, when not looping,
// or when the device is lost.
// A pause or a seek given while the player is still starting (before play2d) is kept and applied
// by play2d: the sound then starts paused, or at that time. The back end gives them, and changes
// volume and loop, under _playMutex, so that none falls between a check of _ready and the start.
// play2d runs on a decoding thread or the main thread, with the back end's player mutex held;
// destroy, setLoop, setTime and the destructor on the main thread; wakeRotateThread on any thread.
class AudioPlayer {
public:
    static constexpr int QUEUE_BUFFER_NUM = 3;

    AudioPlayer();
    // destroy, then frees the stream buffers.
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Not owned; the cache must outlive every use of the player until destroy has run.
    void setCache(AudioCache* cache) { _cache = cache; }
    // Starts the sound; false (and marked removed by the engine) when it cannot.
    bool play2d();
    // Stops the sound and joins the refill thread. After it, the player no longer touches its
    // cache. Waits for the cache's decoding task.
    void destroy();

    bool setLoop(bool loop);
    // Where a streaming player goes on: its refill thread, woken, replaces the queued buffers at
    // once. false for a negative time, one not below the duration, or after destroy.
    bool setTime(float time);
    // Lets the refill thread skip its next sleep.
    void wakeRotateThread();
    // While held, every refill thread leaves its buffers alone, as a thread starved of time would.
    // For tests of what a stream does when it runs dry.
    static void holdRefills(bool hold);
    // A played sound is over: its source stopped and, when it streams, its refill thread reached
    // the end of the file (or gave up) rather than falling behind.
    bool hasFinished(int sourceState) const;

protected:
    friend class AudioEngineImpl;

    void rotateBufferThread(int offsetFrame);
    // Fills the stream buffers from the pending seek time on, with the decoder the refill thread
    // then goes on with; false when the time is not within the file.
    bool primeStreamAt(float time);
    // Fills the three stream buffers from where the decoder stands, looping to the start when the
    // player loops. chunk holds one buffer's frames.
    void fillStreamBuffers(AudioDecoder& decoder, char* chunk);
    // The refill thread's answer to setTime: the queued buffers are replaced by ones from the time
    // given, and the source keeps playing, or waiting paused.
    void restartStreamAtSeek(AudioDecoder& decoder, char* chunk);
    void applyPendingSeekToSource();
    void warnSeekPastEnd(float time) const;

    AudioCache* _cache = nullptr;
    std::atomic<float> _volume{1.0f};
    std::atomic<bool> _loop{false};
    std::function<void(int, const std::string&)> _finishCallback;

    std::atomic<bool> _destroyed{false};
    std::atomic<bool> _removedByEngine{false};
    std::atomic<bool> _ready{false};
    uint32_t _source = 0;

    std::atomic<float> _streamTime{0.0f};
    bool _streaming = false;
    uint32_t _streamBuffers[QUEUE_BUFFER_NUM] = {};
    std::thread* _refillThread = nullptr;
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _seekPending{false};
    std::atomic<bool> _refillThreadExited{false};
    std::atomic<bool> _wakeRequested{false};

    // Where a one-buffer source that has not played yet (started paused) will start: OpenAL reports
    // 0 as the offset of a source in its initial state, whatever offset it was given.
    std::atomic<float> _unplayedOffset{0.0f};

    std::mutex _playMutex;
    // Given before the start; guarded by _playMutex. A negative seek time: none.
    bool _startPaused = false;
    float _pendingSeek = -1.0f;
    // Opened and placed by primeStreamAt; taken by the refill thread.
    std::unique_ptr<AudioDecoder> _primedDecoder;
    unsigned int _id;
};

} // namespace qf::experimental
