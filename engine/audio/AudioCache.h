#pragma once

#include "audio/SoundFileIdentity.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qf::experimental {

class AudioDecoder;

// What the engine knows about one sound file: its format, rate and length, and either the whole
// decoded sound in one OpenAL buffer (files of at most MAX_STATIC_PCM_BYTES of PCM) or its first
// three chunks of 0.1 s for streaming (larger files; each player decodes the rest itself).
// A one-buffer sound longer than its first part (0.3 s) is READY once that part is decoded, in a
// buffer of its own (the head): players started then queue the head, and the rest (the tail) once
// the whole sound is decoded (getWhole). Players started after that attach the whole buffer.
// The back end creates one per path and runs readDataTask on a decoding thread. Play callbacks run
// on the decoding thread (or at once, in the caller's thread, when the outcome is known), with the
// play-callback mutex held; load callbacks run on the main thread.
class AudioCache {
public:
    enum class State : int32_t {
        INITIAL = 0,
        LOADING = 1,
        READY = 2,
        FAILED = 3,
    };

    // Larger sounds stream; smaller ones, counting frames found past the announced end, are decoded
    // whole into one buffer.
    static constexpr uint64_t MAX_STATIC_PCM_BYTES = 0x100000;
    static constexpr int QUEUE_BUFFER_NUM = 3;
    static constexpr uint32_t INVALID_BUFFER = 0xFFFFFFFFu;

    AudioCache();
    // Main thread. Waits for a running decoding task; a queued one is cancelled without a wait.
    // Load callbacks still waiting are answered false, later on the main thread.
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // The body of the decoding task; selfId is this cache's id.
    void readDataTask(unsigned int selfId);
    // Any thread; see the class comment for when callback runs.
    void addPlayCallback(const std::function<void()>& callback);
    // Main thread.
    void addLoadCallback(const std::function<void(bool)>& callback);
    // Called on the decoding thread after each run of the play callbacks (the first part ready, the
    // whole of it, or the failure), outside the play-callback mutex: the back end hands it to the
    // main thread, whose sounds then start without waiting for a frame. Set before decoding starts.
    void setProgressHandler(std::function<void()> handler) { _progressHandler = std::move(handler); }

    // The decoding task, ready to queue on the pool: it runs readDataTask unless the cache was
    // destroyed first. Until it starts, the destructor cancels it instead of waiting for it; a task
    // dropped without running (a pool shutting down) is no longer waited for either.
    std::function<void()> makeDecodingTask();

    // Where a one-buffer sound's whole is: PENDING while only its head is decoded, READY once the
    // whole and tail buffers hold it, FAILED when they could not be made (the head plays alone).
    enum class Whole : int32_t { PENDING, READY, FAILED };
    Whole getWhole() const { return _whole; }
    // While held, decoding pauses after a one-buffer sound's first part. For tests of what plays
    // before the rest is decoded.
    static void holdAfterFirstPart(bool hold);

    State getState() const { return _state; }
    bool isDestroyed() const { return *_destroyedFlag; }
    bool isDecodeFinished() const { return _decodeFinished; }
    void setFullPath(const std::string& fullPath) { _fullPath = fullPath; }
    // The name the game gave, for the line a failed decoding logs.
    void setFilePath(const std::string& filePath) { _filePath = filePath; }
    const std::string& getFullPath() const { return _fullPath; }
    // The file as it was when the cache was made; one found different since is not this sound.
    void setIdentity(const SoundFileIdentity& identity) { _identity = identity; }
    const SoundFileIdentity& getIdentity() const { return _identity; }
    // Why a FAILED cache failed, as its decoder said; empty when it gave no reason.
    const std::string& getFailure() const { return _failure; }
    unsigned int getId() const { return _id; }

protected:
    friend class AudioEngineImpl;
    friend class AudioPlayer;

    void invokingPlayCallbacks();
    void invokingLoadCallbacks();

    // OpenAL format: AL_FORMAT_MONO16 or AL_FORMAT_STEREO16; -1 until known.
    int32_t _format = -1;
    int32_t _sampleRate = 0;
    // Seconds of the announced length.
    float _duration = 0.0f;
    // The announced frame count, raised by the frames found past it (static buffers).
    uint32_t _totalFrames = 0;
    uint32_t _framesDecoded = 0;
    uint32_t _bufferId = INVALID_BUFFER;
    // The first part and the rest of a one-buffer sound started before it was decoded whole;
    // INVALID_BUFFER for one decoded whole before its start (or no longer than its first part).
    uint32_t _headBufferId = INVALID_BUFFER;
    uint32_t _tailBufferId = INVALID_BUFFER;
    uint32_t _headFrames = 0;
    std::atomic<Whole> _whole{Whole::PENDING};
    // The decoded sound of a static buffer until it is handed to OpenAL.
    char* _pcm = nullptr;
    // The first chunks of a streamed file; _queBufferFrames is 0 for a static buffer.
    char* _queBuffers[QUEUE_BUFFER_NUM] = {};
    int32_t _queBufferSizes[QUEUE_BUFFER_NUM] = {};
    uint32_t _queBufferFrames = 0;

    std::mutex _playCallbacksMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::function<void()> _progressHandler;
    std::vector<std::function<void(bool)>> _loadCallbacks;
    std::mutex _decodeMutex;

    std::atomic<State> _state{State::INITIAL};
    // Shared with the decoding task and the queued load-callback function, which may outlive the cache.
    std::shared_ptr<std::atomic<bool>> _destroyedFlag;
    std::string _fullPath;
    std::string _filePath;
    SoundFileIdentity _identity;
    unsigned int _id;
    std::atomic<bool> _decodeFinished{false};
    // Where the queued decoding task is; shared with the task, which may outlive the cache.
    enum class TaskState : int32_t { QUEUED, RUNNING, CANCELLED, DONE };
    std::shared_ptr<std::atomic<TaskState>> _task;
    // Written by the decoding task before the FAILED state is stored.
    std::string _failure;

private:
    // Hands the load callbacks still waiting to the main thread's queue, to be told false.
    void answerLoadCallbacksFalse();
    bool decodeWhole(AudioDecoder& decoder, uint32_t totalFrames, uint32_t bytesPerFrame,
                     uint32_t sampleRate);
    // Makes buffer *id of frames of _pcm from firstFrame on; false (logged) when OpenAL refuses.
    bool uploadFrames(uint32_t* id, uint32_t firstFrame, uint32_t frames, uint32_t bytesPerFrame,
                      uint32_t sampleRate);
    bool decodeStreamStart(AudioDecoder& decoder, uint32_t bytesPerFrame, uint32_t sampleRate);
};

} // namespace qf::experimental
