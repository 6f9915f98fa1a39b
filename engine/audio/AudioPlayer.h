#pragma once

#include "audio/StreamClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qf::experimental {

class AudioCache;
class AudioDecoder;

// One playing instance of a sound: one audio id of the back end, bound to one OpenAL source and to
// the cache of its file. A small file plays the cache's buffer with OpenAL's own looping; a large
// one streams three buffers of 0.1 s that a refill thread of its own decodes and queues again,
// looping by seeking back to the start. A stream whose refill thread fell behind (its source ran
// dry and stopped) is refilled and restarted, with a line that says so: it ends only when its file
// does, when not looping, or when the device is lost. Its time is where its source plays within
// the buffers queued (StreamClock), so it moves as smoothly as a small file's.
// A pause or a seek given while the player is still starting (before play2d) is kept and applied
// by play2d: the sound then starts paused, or at that time. play2d leaves the source prepared but
// not started; the back end starts it together with the other sounds of its frame. The back end gives them, and changes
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
    // Prepares the sound: its source holds its buffers (the first ones of a stream) and waits in its
    // initial state for the back end to start it; false (and marked removed by the engine) when it
    // cannot.
    bool play2d();
    // Whether play2d has run its course: prepared, failed, or destroyed first. Any thread.
    bool settled() const;
    // Prepared, and its source not started yet by anything else: not paused by the game, not
    // resumed, not destroyed. Main thread.
    bool waitsForStart();
    // Stops the sound and joins the refill thread. After it, the player no longer touches its
    // cache. Waits for the cache's decoding task.
    void destroy();

    bool setLoop(bool loop);
    // Where a streaming player goes on: its refill thread, woken, replaces the queued buffers at
    // once. false for a negative time, one not below the duration, or after destroy.
    bool setTime(float time);
    // Seconds into the file of what a started streaming player's source plays now: the time given
    // to setTime until the refill thread has gone there; where the sound ran dry while its source
    // waits for buffers; the end once it played to the end. Main thread.
    float getStreamTime();
    // A one-buffer sound started from its cache's first part: once the cache holds the whole, its
    // rest is queued behind, and its loop and a seek kept for past the first part applied. Main thread.
    void queueTail();
    bool awaitsTail() const { return _awaitingTail; }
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

    // What one stream buffer is given: its frames of the file, from firstFrame on, at data.
    struct Chunk {
        const char* data = nullptr;
        uint32_t firstFrame = 0;
        uint32_t frames = 0;
    };

    void rotateBufferThread(int offsetFrame);
    // Decodes the first chunks of a stream started at a time sought into data, with the decoder the
    // refill thread then goes on with; false when the time is not within the file.
    bool primeStreamAt(float time, std::vector<char>& data, Chunk* chunks);
    // Decodes up to count chunks of one buffer's frames from where the decoder stands into data
    // (count buffers' room), looping to the start when the player loops. Without padEnd, a stream
    // that does not loop gives fewer at its end (none once it is over); with it, a chunk past the
    // end is one silent frame, so that every buffer gets one.
    int decodeChunks(AudioDecoder& decoder, char* data, int count, bool padEnd, Chunk* chunks);
    // Fills buffers (none of them queued) with chunks and queues them behind what the source holds,
    // telling the clock. Under _queueMutex.
    void queueChunks(const Chunk* chunks, int count, const uint32_t* buffers);
    // The refill thread's answer to setTime: the queued buffers are replaced by ones from the time
    // given, and the source keeps playing, or waiting paused. data holds the chunks' room.
    void restartStreamAtSeek(AudioDecoder& decoder, char* data);
    // The refill thread's round: the buffers the source played are filled again from the file and
    // queued behind the others. A source that ran dry meanwhile (the thread fell behind) is started
    // again, with a line. false once a stream that does not loop has given all its frames.
    bool refillPlayedBuffers(AudioDecoder& decoder, char* data);
    bool seekPending() const { return _seekRequests != _seeksDone; }
    // Whether a decoder opened on the cache's file gives frames of the cache's format: a file
    // replaced since the cache read it may not, and its frames would overrun the buffers sized for
    // the cache's. Logs the mismatch.
    bool decoderMatchesCache(const AudioDecoder& decoder) const;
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

    // The time setTime asked for; the refill thread seeks there when a request is not done yet.
    std::atomic<float> _seekTime{0.0f};
    std::atomic<uint32_t> _seekRequests{0};
    std::atomic<uint32_t> _seeksDone{0};
    bool _streaming = false;
    uint32_t _streamBuffers[QUEUE_BUFFER_NUM] = {};
    std::thread* _refillThread = nullptr;
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _refillThreadExited{false};
    std::atomic<bool> _wakeRequested{false};

    // Where a one-buffer source that has not played yet (started paused) will start: OpenAL reports
    // 0 as the offset of a source in its initial state, whatever offset it was given.
    std::atomic<float> _unplayedOffset{0.0f};

    std::mutex _playMutex;
    // Guarded by _playMutex. Whether the game paused the sound (before or after its start): it then
    // starts paused, and a stream that ran dry meanwhile waits refilled instead of playing on.
    bool _paused = false;
    // Given before the start (or past the first part of a sound started from it); guarded by
    // _playMutex. A negative time: none.
    float _pendingSeek = -1.0f;
    // Started from the cache's first part; the rest is not queued yet. Written under _playMutex.
    std::atomic<bool> _awaitingTail{false};
    // Opened and placed by primeStreamAt; taken by the refill thread.
    std::unique_ptr<AudioDecoder> _primedDecoder;
    // Guards the source's queue of stream buffers together with _clock: the refill thread changes
    // both under it, and getStreamTime reads the source's offset and state with the clock under it.
    // Taken last, after _playMutex and _sleepMutex.
    std::mutex _queueMutex;
    StreamClock _clock;
    unsigned int _id;
};

} // namespace qf::experimental
