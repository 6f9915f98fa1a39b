/*
 * Decodes one sound file to 16-bit PCM and hands it to OpenAL. makeDecodingTask wraps
 * readDataTask, which opens the decoder and picks by size between decodeStreamStart, which keeps
 * the first chunks in memory, and decodeWhole, which fills OpenAL buffers. Both report through the
 * atomic _state, and the play and load callbacks run after it is stored. A task state and a
 * destroyed flag, held by shared pointers, let queued work outlive the cache without touching it.
 * The path must be set before the task runs.
 */
#include "audio/AudioCache.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioLog.h"
#include "core/base/Director.h"
#include "core/base/NativeMemory.h"
#include "core/base/Scheduler.h"
#include "core/files/AssetLoad.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qf::experimental {

namespace {

unsigned int s_nextCacheId = 1;
std::atomic<bool> s_holdAfterFirstPart{false};

// At 44100 Hz a chunk is 4410 frames, and the first part of a static sound, three chunks, is 13230
// frames.
constexpr float kChunkSeconds = 0.1f;
constexpr float kFirstPartChunks = 3.0f;
// The pause between two looks at an atomic, both in the destructor's wait for a running task and
// in the hold after the first part.
constexpr auto kDecodeWaitStep = std::chrono::milliseconds(5);

// The buffers of the static-buffer decoding, freed on every way out.
struct ExtraFrames {
    char* readBuffer = nullptr;
    char* frames = nullptr;
    ~ExtraFrames()
    {
        std::free(readBuffer);
        std::free(frames);
    }
};

} // namespace

AudioCache::AudioCache()
    : _destroyedFlag(std::make_shared<std::atomic<bool>>(false)),
      _id(s_nextCacheId++),
      _task(std::make_shared<std::atomic<TaskState>>(TaskState::QUEUED))
{
}

AudioCache::~AudioCache()
{
    *_destroyedFlag = true;
    // A task that has not started never will; one that runs is waited for.
    TaskState queued = TaskState::QUEUED;
    if (!_task->compare_exchange_strong(queued, TaskState::CANCELLED)) {
        // The destroyed flag set above ends the hold and the main loop of decodeWhole early, so a
        // long sound need not be decoded to its end first. The task stores DONE after readDataTask
        // has returned.
        while (*_task == TaskState::RUNNING) {
            std::this_thread::sleep_for(kDecodeWaitStep);
        }
    }
    // A task that is just leaving still holds the decode mutex.
    { std::lock_guard<std::mutex> waitForTask(_decodeMutex); }

    // Players must have let go of these buffers by now, since OpenAL refuses to delete one still
    // attached to a source.
    for (uint32_t* buffer : {&_bufferId, &_headBufferId, &_tailBufferId}) {
        if (*buffer != INVALID_BUFFER && alIsBuffer(*buffer)) {
            alDeleteBuffers(1, buffer);
            *buffer = INVALID_BUFFER;
        }
    }
    // Still set when decodeWhole left before its final upload, either on a failure or because the
    // cache was being destroyed. In the second case an early-started sound is already READY and
    // nothing is logged.
    if (_pcm != nullptr) {
        if (_state != State::READY) {
            audioLog("W/AudioCache (167): AudioCache (%p), id=%u, buffer isn't ready, state=%d\n",
                     static_cast<void*>(this), _id, static_cast<int>(_state.load()));
        }
        std::free(_pcm);
        _pcm = nullptr;
    }
    // Slots that were never filled are null, which free accepts, so a static sound and a
    // half-filled stream need no case of their own.
    for (char*& chunk : _queBuffers) {
        std::free(chunk);
        chunk = nullptr;
    }
    // Whatever the outcome was, the sound is gone before these heard of it.
    answerLoadCallbacksFalse();
}

void AudioCache::holdAfterFirstPart(bool hold)
{
    s_holdAfterFirstPart = hold;
}

// Serves the head, tail and whole buffers. For a stereo sound at 44100 Hz the tail starts at frame
// 13230, which is byte 52920 of _pcm.
bool AudioCache::uploadFrames(uint32_t* id, uint32_t firstFrame, uint32_t frames, uint32_t bytesPerFrame,
                              uint32_t sampleRate)
{
    // OpenAL keeps an error until it is asked for; without this call an older one would be taken
    // for a failure of this upload.
    alGetError();
    if (*id == INVALID_BUFFER) {
        alGenBuffers(1, id);
    }
    alBufferData(*id, _format, _pcm + static_cast<size_t>(firstFrame) * bytesPerFrame,
                 static_cast<ALsizei>(static_cast<size_t>(frames) * bytesPerFrame), static_cast<ALsizei>(sampleRate));
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioCache (283): %s: alBufferData fail: %x\n",
                 "void qf::experimental::AudioCache::readDataTask(unsigned int)", error);
        // A buffer name generated above stays in *id, so the cleanup that knows that member still
        // deletes it.
        return false;
    }
    // OpenAL's copy stays with the buffer (counted from the decoding thread: the count is atomic).
    NativeMemory::didAllocate(static_cast<size_t>(frames) * bytesPerFrame);
    return true;
}

// The lambda holds a bare pointer to the cache, so it must not use it before winning the exchange
// from QUEUED to RUNNING. The destructor tries to move the same value from QUEUED to CANCELLED,
// and only one of the two can succeed.
std::function<void()> AudioCache::makeDecodingTask()
{
    AudioCache* cache = this;
    std::shared_ptr<std::atomic<TaskState>> task = _task;
    return [cache, task] {
        TaskState queued = TaskState::QUEUED;
        if (!task->compare_exchange_strong(queued, TaskState::RUNNING)) {
            return; // cancelled: the cache may be gone
        }
        cache->readDataTask(cache->_id);
        *task = TaskState::DONE;
    };
}

void AudioCache::readDataTask(unsigned int /*selfId*/)
{
    // Held until this function returns; the destructor takes the same mutex before it frees
    // anything.
    std::lock_guard<std::mutex> decodeLock(_decodeMutex);
    _state = State::LOADING;

    AssetLoad load("Sound", _filePath.empty() ? _fullPath : _filePath);
    AudioDecoder decoder;
    if (!decoder.open(_fullPath.c_str())) {
        // Set for a file that does not open. Failures later in the decoding leave _failure empty
        // and show in the state and the log.
        _failure = decoder.openFailure();
        load.failDecoding(_failure);
    } else {
        const uint32_t totalFrames = decoder.totalFrames();
        const uint32_t bytesPerFrame = decoder.bytesPerFrame();
        const uint32_t sampleRate = decoder.sampleRate();
        // This and the fields below are plain, not atomic. They are written before READY is stored
        // in _state, and that store makes them visible to a thread that reads READY.
        _format = decoder.channelCount() > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        _sampleRate = static_cast<int32_t>(sampleRate);
        _totalFrames = totalFrames;
        _duration = static_cast<float>(totalFrames) / static_cast<float>(sampleRate);
        // Widened to 64 bits because the product may not fit in 32. Stereo takes 4 bytes a frame,
        // so up to 262144 frames, about 5.9 s at 44100 Hz, are decoded whole, and one frame more
        // streams.
        if (static_cast<uint64_t>(totalFrames) * bytesPerFrame > MAX_STATIC_PCM_BYTES) {
            // Neither branch's result is used. The state it reached decides below, so a sound
            // whose head is already READY stays so even when its rest fails.
            decodeStreamStart(decoder, bytesPerFrame, sampleRate);
        } else {
            decodeWhole(decoder, totalFrames, bytesPerFrame, sampleRate);
        }
    }
    decoder.close();

    // The outcome is final before the waiting callbacks run, so that a play callback added from now
    // on runs at once instead of waiting for a call that already happened.
    if (_state != State::READY) {
        _state = State::FAILED;
        // decodeWhole may have generated the name and then failed to upload the head.
        if (_bufferId != INVALID_BUFFER && alIsBuffer(_bufferId)) {
            alDeleteBuffers(1, &_bufferId);
        }
        _bufferId = INVALID_BUFFER;
    }
    // For a sound that started early this is the second run: it tells the progress handler that
    // the whole is settled. For a streamed or failed sound it is the first.
    invokingPlayCallbacks();
    invokingLoadCallbacks();
    _decodeFinished = true;
}

// Reads the first chunks one after another from the start of the file. Returning false leaves the
// state at LOADING, which readDataTask turns into FAILED, and the chunks already allocated go with
// the destructor.
bool AudioCache::decodeStreamStart(AudioDecoder& decoder, uint32_t bytesPerFrame, uint32_t sampleRate)
{
    _queBufferFrames = static_cast<uint32_t>(static_cast<float>(sampleRate) * kChunkSeconds);
    if (_queBufferFrames == 0) {
        audioLog("E/AudioCache (318): (_queBufferFrames == 0) failed, message: _queBufferFrames == 0");
        return false;
    }
    const size_t chunkBytes = static_cast<size_t>(_queBufferFrames) * bytesPerFrame;
    for (int index = 0; index < QUEUE_BUFFER_NUM; ++index) {
        _queBuffers[index] = static_cast<char*>(std::malloc(chunkBytes));
        if (_queBuffers[index] == nullptr) {
            return false;
        }
        _queBufferSizes[index] = static_cast<int32_t>(chunkBytes);
        // A short read is filled up with silence, so the size recorded above holds for the full
        // chunk.
        decoder.readFrames(_queBufferFrames, _queBuffers[index]);
    }
    _state = State::READY;
    return true;
}

// First looks past the announced end for extra frames, since the size of _pcm depends on them,
// then rewinds and decodes from the start. Before READY is stored, returning false makes the sound
// FAILED; after that, an upload failure shows in _whole.
bool AudioCache::decodeWhole(AudioDecoder& decoder, uint32_t totalFrames, uint32_t bytesPerFrame,
                             uint32_t sampleRate)
{
    const uint32_t firstPartFrames = std::min(
        static_cast<uint32_t>(static_cast<float>(sampleRate) * kChunkSeconds * kFirstPartChunks), totalFrames);
    // Frame totalFrames is one past the last announced frame, so whatever is read from here on is
    // extra.
    if (!decoder.seek(totalFrames)) {
        audioLog("E/AudioCache (227): (!decoder.seek(totalFrames)) failed, message: AudioDecoder::seek(%u) error\n",
                 totalFrames);
        return false;
    }

    // Decoders may hold more frames than they announce; keep them, as long as the whole still fits
    // a static buffer.
    const uint32_t maxFrames = static_cast<uint32_t>(MAX_STATIC_PCM_BYTES / bytesPerFrame);
    ExtraFrames extra;
    extra.readBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(firstPartFrames) * bytesPerFrame));
    if (extra.readBuffer == nullptr) {
        return false;
    }
    uint32_t extraFrames = 0;
    for (;;) {
        const uint32_t count = decoder.read(firstPartFrames, extra.readBuffer);
        if (count == 0) {
            break;
        }
        // The subtraction cannot wrap: readDataTask sends only sounds with totalFrames within
        // maxFrames, and this check keeps the extra frames within what remains.
        if (count > maxFrames - totalFrames - extraFrames) {
            audioLog("E/AudioCache (240): %s holds more frames than it announces (%u), beyond %u frames\n",
                     _fullPath.c_str(), totalFrames, maxFrames);
            return false;
        }
        // Kept apart from extra.frames because a failed realloc leaves the old block allocated,
        // and ExtraFrames must still free it.
        char* grown = static_cast<char*>(
            std::realloc(extra.frames, static_cast<size_t>(extraFrames + count) * bytesPerFrame));
        if (grown == nullptr) {
            return false;
        }
        extra.frames = grown;
        std::memcpy(extra.frames + static_cast<size_t>(extraFrames) * bytesPerFrame, extra.readBuffer,
                    static_cast<size_t>(count) * bytesPerFrame);
        extraFrames += count;
    }
    const uint32_t allFrames = totalFrames + extraFrames;
    _totalFrames = allFrames;
    const size_t dataSize = static_cast<size_t>(allFrames) * bytesPerFrame;

    if (!decoder.seek(0)) {
        audioLog("E/AudioCache (259): (!decoder.seek(0)) failed, message: AudioDecoder::seek(0) failed!");
        return false;
    }
    _pcm = static_cast<char*>(std::calloc(dataSize, 1));
    if (_pcm == nullptr) {
        return false;
    }
    if (extraFrames > 0) {
        // With 100000 announced and 500 extra stereo frames, _pcm has 402000 bytes and the extra
        // ones start at byte 400000.
        std::memcpy(_pcm + dataSize - static_cast<size_t>(extraFrames) * bytesPerFrame, extra.frames,
                    static_cast<size_t>(extraFrames) * bytesPerFrame);
    }

    alGetError();
    alGenBuffers(1, &_bufferId);
    const ALenum generateError = alGetError();
    if (generateError != AL_NO_ERROR) {
        audioLog("E/AudioCache (272): %s: attaching audio to buffer fail: %x\n",
                 "void qf::experimental::AudioCache::readDataTask(unsigned int)", generateError);
        // No buffer was made, so the marker goes back to keep later cleanup from using the name.
        _bufferId = INVALID_BUFFER;
        return false;
    }
    if (isDestroyed()) {
        return false;
    }

    // The announced frames from the start; those past the end already sit at the end.
    _framesDecoded = decoder.readFrames(firstPartFrames, _pcm);
    // A sound longer than its first part starts from that part, in a buffer of its own, while the
    // rest is decoded.
    const bool startsEarly = allFrames > firstPartFrames;
    if (startsEarly) {
        if (!uploadFrames(&_headBufferId, 0, firstPartFrames, bytesPerFrame, sampleRate)) {
            return false;
        }
        // Stored before READY, because a player may start from the head as soon as it sees that
        // state.
        _headFrames = firstPartFrames;
        _state = State::READY;
        invokingPlayCallbacks();
    }
    // Also ends on destruction; otherwise the destructor would wait for a held task forever.
    while (s_holdAfterFirstPart && !isDestroyed()) {
        std::this_thread::sleep_for(kDecodeWaitStep);
    }
    // The flag is checked between reads of at most one first part, which bounds how much is still
    // decoded once destruction begins.
    while (!isDestroyed() && _framesDecoded < totalFrames) {
        const uint32_t count = std::min(firstPartFrames, totalFrames - _framesDecoded);
        const uint32_t framesRead = decoder.read(count, _pcm + static_cast<size_t>(_framesDecoded) * bytesPerFrame);
        // The decoder ended before the length it announced; going on would loop without progress.
        if (framesRead == 0) {
            break;
        }
        _framesDecoded += framesRead;
    }
    if (isDestroyed()) {
        return false;
    }
    // After a decoding that stopped short, the sound is silent from there to its full length,
    // extra frames included.
    if (_framesDecoded < totalFrames) {
        std::memset(_pcm + static_cast<size_t>(_framesDecoded) * bytesPerFrame, 0,
                    static_cast<size_t>(allFrames - _framesDecoded) * bytesPerFrame);
    }
    _framesDecoded = allFrames;

    // OpenAL copies the sound; the decoded copy is not needed after that.
    const bool uploaded = uploadFrames(&_bufferId, 0, allFrames, bytesPerFrame, sampleRate) &&
                          (!startsEarly || uploadFrames(&_tailBufferId, firstPartFrames, allFrames - firstPartFrames,
                                                        bytesPerFrame, sampleRate));
    std::free(_pcm);
    _pcm = nullptr;
    // Last: the players waiting for it read the buffers made above.
    _whole = uploaded ? Whole::READY : Whole::FAILED;
    // An early-started sound is READY already, and readDataTask runs the callbacks again. A short
    // one whose upload failed is left at LOADING for readDataTask to fail.
    if (!uploaded || startsEarly) {
        return uploaded;
    }
    _state = State::READY;
    invokingPlayCallbacks();
    return true;
}

// The state is read under the mutex that invokingPlayCallbacks takes after the state is stored. A
// callback is therefore either in the list before that run or sees the outcome here. It must not
// add another play callback to this cache, as the mutex is not recursive.
void AudioCache::addPlayCallback(const std::function<void()>& callback)
{
    std::lock_guard<std::mutex> lock(_playCallbacksMutex);
    switch (_state.load()) {
    case State::INITIAL:
    case State::LOADING:
        _playCallbacks.push_back(callback);
        break;
    case State::READY:
    case State::FAILED:
        callback();
        break;
    default:
        audioLog("E/AudioCache (374): Invalid state: %d\n", static_cast<int>(_state.load()));
        break;
    }
}

// Takes no lock because the list is used on the main thread alone. A callback stored while LOADING
// is seen is in place before the queued function empties the list. True means playable: for a long
// static sound perhaps just its head is decoded.
void AudioCache::addLoadCallback(const std::function<void(bool)>& callback)
{
    switch (_state.load()) {
    case State::INITIAL:
    case State::LOADING:
        _loadCallbacks.push_back(callback);
        break;
    case State::READY:
        callback(true);
        break;
    case State::FAILED:
        callback(false);
        break;
    default:
        audioLog("E/AudioCache (408): Invalid state: %d\n", static_cast<int>(_state.load()));
        break;
    }
}

void AudioCache::invokingPlayCallbacks()
{
    {
        std::lock_guard<std::mutex> lock(_playCallbacksMutex);
        for (const auto& callback : _playCallbacks) {
            callback();
        }
        // Emptied so that the second run of an early-started sound calls no one twice.
        _playCallbacks.clear();
    }
    if (_progressHandler) {
        _progressHandler();
    }
}

void AudioCache::invokingLoadCallbacks()
{
    if (isDestroyed()) {
        return;
    }
    // The copy keeps the flag alive after the cache, so the queued function can check it before it
    // touches any member. Destruction happens on the same thread, so it cannot fall between the
    // check and the swap.
    std::shared_ptr<std::atomic<bool>> destroyed = _destroyedFlag;
    Director::getInstance()->getScheduler()->performFunctionInEngineThread([destroyed, this] {
        // A cache destroyed since answered its callbacks itself.
        if (*destroyed) {
            return;
        }
        // A callback may uncache this very file: call from a copy, and touch nothing here afterwards.
        const bool loaded = _state == State::READY;
        std::vector<std::function<void(bool)>> callbacks;
        callbacks.swap(_loadCallbacks);
        for (const auto& callback : callbacks) {
            callback(loaded);
        }
    });
}

void AudioCache::answerLoadCallbacksFalse()
{
    if (_loadCallbacks.empty()) {
        return;
    }
    // From the main thread's queue, not from inside the uncache or end that got here.
    auto callbacks = std::make_shared<std::vector<std::function<void(bool)>>>();
    // The queued function owns the list and does not capture this, which is gone by the time it
    // runs.
    callbacks->swap(_loadCallbacks);
    Director::getInstance()->getScheduler()->performFunctionInEngineThread([callbacks] {
        for (const auto& callback : *callbacks) {
            callback(false);
        }
    });
}

} // namespace qf::experimental
