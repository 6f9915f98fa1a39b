#include "audio/AudioPlayer.h"

#include "audio/AudioCache.h"
#include "audio/AudioDecoder.h"
#include "audio/AudioDevice.h"
#include "audio/AudioLog.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

namespace qf::experimental {

namespace {

unsigned int s_nextPlayerId = 1;
std::atomic<bool> s_refillsHeld{false};

constexpr auto kRefillPeriod = std::chrono::milliseconds(75);
constexpr auto kDestroyPollStep = std::chrono::milliseconds(5);
constexpr const char* kPlay2dName = "bool qf::experimental::AudioPlayer::play2d()";

static_assert(StreamClock::MAX_SPANS == AudioPlayer::QUEUE_BUFFER_NUM, "the clock mirrors every buffer queued");

// The first frame at or after the time sought: the clock, starting there, never reads before it.
uint32_t frameAtOrAfter(float time, uint32_t sampleRate)
{
    return static_cast<uint32_t>(std::ceil(static_cast<double>(time) * sampleRate));
}

} // namespace

AudioPlayer::AudioPlayer() : _id(s_nextPlayerId++)
{
}

AudioPlayer::~AudioPlayer()
{
    destroy();
    if (_streaming) {
        alDeleteBuffers(QUEUE_BUFFER_NUM, _streamBuffers);
    }
}

bool AudioPlayer::play2d()
{
    std::lock_guard<std::mutex> playLock(_playMutex);
    if (_cache->getState() != AudioCache::State::READY) {
        audioLog("E/AudioPlayer (157): alBuffer isn't ready for play!");
        _removedByEngine = true;
        return false;
    }
    alGetError();
    // A reused source keeps the stopped state of its last sound, which the update and the refill
    // thread would take for this one's end: it goes back to its initial state, as a new one is.
    alSourceRewind(_source);
    alSourcei(_source, AL_BUFFER, 0);
    alSourcef(_source, AL_PITCH, 1.0f);
    alSourcef(_source, AL_GAIN, _volume);
    alSourcei(_source, AL_LOOPING, AL_FALSE);

    // Read once: the decoding thread may finish the whole meanwhile (queueTail then follows).
    const bool wholeReady = _cache->getWhole() == AudioCache::Whole::READY;
    if (_cache->_queBufferFrames == 0) {
        // A sound started from its first part loops once its rest is queued behind it.
        if (_loop && wholeReady) {
            alSourcei(_source, AL_LOOPING, AL_TRUE);
        }
    } else {
        alGenBuffers(QUEUE_BUFFER_NUM, _streamBuffers);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog("E/AudioPlayer (188): %s:alGenBuffers error code:%x\n", kPlay2dName, error);
            _removedByEngine = true;
            return false;
        }
        _streaming = true;
    }
    // The first buffers of a stream: the cache's first chunks, or chunks from the time sought.
    Chunk chunks[QUEUE_BUFFER_NUM];
    std::vector<char> primedData;
    if (_streaming && (_pendingSeek <= 0.0f || !primeStreamAt(_pendingSeek, primedData, chunks))) {
        const uint32_t chunkFrames = _cache->_queBufferFrames;
        for (int index = 0; index < QUEUE_BUFFER_NUM; ++index) {
            chunks[index] = Chunk{_cache->_queBuffers[index], index * chunkFrames, chunkFrames};
        }
    }

    {
        std::lock_guard<std::mutex> sleepLock(_sleepMutex);
        if (_destroyed) {
            _removedByEngine = true;
            return false;
        }
        if (_streaming) {
            {
                std::lock_guard<std::mutex> queueLock(_queueMutex);
                _clock = StreamClock(static_cast<uint32_t>(_cache->_sampleRate));
                queueChunks(chunks, QUEUE_BUFFER_NUM, _streamBuffers);
            }
            try {
                _refillThread = new std::thread(&AudioPlayer::rotateBufferThread, this,
                                                static_cast<int>(QUEUE_BUFFER_NUM * _cache->_queBufferFrames));
            } catch (const std::exception& error) {
                audioLog("E/AudioPlayer (205): %s: refill thread not started: %s\n", kPlay2dName, error.what());
                _removedByEngine = true;
                return false;
            }
        } else if (wholeReady) {
            alSourcei(_source, AL_BUFFER, static_cast<ALint>(_cache->_bufferId));
            applyPendingSeekToSource();
        } else {
            // Started from the first part while the rest is decoded: queueTail follows.
            const ALuint head = _cache->_headBufferId;
            alSourceQueueBuffers(_source, 1, &head);
            _awaitingTail = true;
            applyPendingSeekToSource();
        }
        // The source waits, its buffers queued, for the back end to start it with the other sounds
        // played in the same frame (or for a resume, when paused before it started).
    }

    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioPlayer (217): %s:alSourcePlay error code:%x\n", kPlay2dName, error);
        _removedByEngine = true;
        return false;
    }
    _ready = true;
    return true;
}

bool AudioPlayer::settled() const
{
    return _ready || _destroyed || _removedByEngine;
}

bool AudioPlayer::waitsForStart()
{
    std::lock_guard<std::mutex> playLock(_playMutex);
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    return _ready && !_destroyed && !_removedByEngine && !_paused && state == AL_INITIAL;
}

void AudioPlayer::warnSeekPastEnd(float time) const
{
    audioLog("W/AudioPlayer (214): %s: the time %.3f s given before the start is past the end (%.3f s) of %s; it "
             "starts at 0\n",
             kPlay2dName, time, _cache->_duration, _cache->_fullPath.c_str());
}

void AudioPlayer::applyPendingSeekToSource()
{
    if (_pendingSeek <= 0.0f) {
        return;
    }
    const float frame = _pendingSeek * static_cast<float>(_cache->_sampleRate);
    if (frame >= static_cast<float>(_cache->_totalFrames)) {
        warnSeekPastEnd(_pendingSeek);
        _pendingSeek = -1.0f;
        return;
    }
    // Past the first part of a sound started from it: once its rest is queued.
    if (_awaitingTail && frame >= static_cast<float>(_cache->_headFrames)) {
        return;
    }
    alSourcef(_source, AL_SEC_OFFSET, _pendingSeek);
    _unplayedOffset = _pendingSeek;
    _pendingSeek = -1.0f;
}

void AudioPlayer::queueTail()
{
    std::lock_guard<std::mutex> playLock(_playMutex);
    const AudioCache::Whole whole = _cache->getWhole();
    if (!_awaitingTail || _destroyed || whole == AudioCache::Whole::PENDING) {
        return;
    }
    _awaitingTail = false;
    if (whole == AudioCache::Whole::FAILED) {
        return; // the first part plays out, and the sound ends
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    const ALuint buffers[] = {_cache->_headBufferId, _cache->_tailBufferId};
    if (state != AL_STOPPED) {
        alSourceQueueBuffers(_source, 1, &buffers[1]);
    } else {
        // The first part ran out before the rest was decoded (a busy machine): it plays on from
        // the rest, the whole queued again so that its offsets and its loop span the sound.
        audioLog("W/AudioPlayer (270): the first %.3f s of %s ran out before the rest was decoded; it plays on from "
                 "there\n",
                 static_cast<double>(_cache->_headFrames) / _cache->_sampleRate, _cache->_filePath.c_str());
        alSourcei(_source, AL_BUFFER, 0);
        alSourceQueueBuffers(_source, 2, buffers);
        if (_pendingSeek <= 0.0f) {
            _pendingSeek = static_cast<float>(_cache->_headFrames) / static_cast<float>(_cache->_sampleRate);
        }
        if (_paused) {
            alSourceRewind(_source);
        }
    }
    if (_loop) {
        alSourcei(_source, AL_LOOPING, AL_TRUE);
    }
    applyPendingSeekToSource();
    if (state == AL_STOPPED && !_paused) {
        alSourcePlay(_source);
    }
}

bool AudioPlayer::primeStreamAt(float time, std::vector<char>& data, Chunk* chunks)
{
    if (time >= _cache->_duration) {
        warnSeekPastEnd(time);
        return false;
    }
    auto decoder = std::make_unique<AudioDecoder>();
    if (!decoder->open(_cache->_fullPath.c_str()) || !decoderMatchesCache(*decoder) ||
        !decoder->seek(frameAtOrAfter(time, decoder->sampleRate()))) {
        return false;
    }
    data.resize(QUEUE_BUFFER_NUM * static_cast<size_t>(_cache->_queBufferFrames) * decoder->bytesPerFrame());
    decodeChunks(*decoder, data.data(), QUEUE_BUFFER_NUM, true, chunks);
    _primedDecoder = std::move(decoder);
    return true;
}

bool AudioPlayer::decoderMatchesCache(const AudioDecoder& decoder) const
{
    const uint32_t cacheChannels = _cache->_format == AL_FORMAT_STEREO16 ? 2 : 1;
    if (decoder.channelCount() == cacheChannels && decoder.sampleRate() == static_cast<uint32_t>(_cache->_sampleRate)) {
        return true;
    }
    audioLog("E/AudioPlayer (231): %s now holds %u channel(s) at %u Hz, not the %u at %d Hz it was started with (the "
             "file was replaced): the stream ends after what is queued\n",
             _cache->_fullPath.c_str(), decoder.channelCount(), decoder.sampleRate(), cacheChannels,
             static_cast<int>(_cache->_sampleRate));
    return false;
}

int AudioPlayer::decodeChunks(AudioDecoder& decoder, char* data, int count, bool padEnd, Chunk* chunks)
{
    const uint32_t chunkFrames = _cache->_queBufferFrames;
    const size_t chunkBytes = static_cast<size_t>(chunkFrames) * decoder.bytesPerFrame();
    int decoded = 0;
    for (; decoded < count; ++decoded) {
        char* chunk = data + decoded * chunkBytes;
        uint32_t firstFrame = decoder.position();
        uint32_t frames = decoder.readFrames(chunkFrames, chunk);
        if (frames == 0 && _loop) {
            decoder.seek(0);
            firstFrame = decoder.position();
            frames = decoder.readFrames(chunkFrames, chunk);
        }
        if (frames == 0) {
            if (!padEnd) {
                break;
            }
            // readFrames left the chunk silent: one frame of it, since the source must get a buffer.
            frames = 1;
        }
        chunks[decoded] = Chunk{chunk, firstFrame, frames};
    }
    return decoded;
}

void AudioPlayer::queueChunks(const Chunk* chunks, int count, const uint32_t* buffers)
{
    const uint32_t bytesPerFrame = _cache->_format == AL_FORMAT_STEREO16 ? 4 : 2;
    for (int index = 0; index < count; ++index) {
        const ALuint buffer = buffers[index];
        alBufferData(buffer, _cache->_format, chunks[index].data,
                     static_cast<ALsizei>(chunks[index].frames * bytesPerFrame), _cache->_sampleRate);
        alSourceQueueBuffers(_source, 1, &buffer);
        _clock.queued(chunks[index].firstFrame, chunks[index].frames);
    }
}

void AudioPlayer::restartStreamAtSeek(AudioDecoder& decoder, char* data)
{
    // A setTime from here on is another request, done in a later round.
    const uint32_t request = _seekRequests;
    const float time = _seekTime;
    decoder.seek(frameAtOrAfter(time, decoder.sampleRate()));
    Chunk chunks[QUEUE_BUFFER_NUM];
    decodeChunks(decoder, data, QUEUE_BUFFER_NUM, true, chunks);

    // Under the lock of pause and resume, so that neither falls between the stop and the restore.
    std::lock_guard<std::mutex> playLock(_playMutex);
    std::lock_guard<std::mutex> queueLock(_queueMutex);
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    _clock.clear();
    queueChunks(chunks, QUEUE_BUFFER_NUM, _streamBuffers);
    if (state == AL_PAUSED || state == AL_INITIAL) {
        // Stopped, the source would read as ended; initial, it waits for the resume.
        alSourceRewind(_source);
    } else {
        alSourcePlay(_source);
    }
    _seeksDone = request;
}

bool AudioPlayer::refillPlayedBuffers(AudioDecoder& decoder, char* data)
{
    const size_t chunkBytes = static_cast<size_t>(_cache->_queBufferFrames) * decoder.bytesPerFrame();
    Chunk chunks[QUEUE_BUFFER_NUM];
    int count = 0;
    bool exhausted = false;
    for (;;) {
        // Decoded before the lock, which the main thread's clock reads wait for.
        ALint processed = 0;
        alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
        processed = std::min<ALint>(processed, QUEUE_BUFFER_NUM);
        if (processed > count && !exhausted) {
            const int wanted = processed - count;
            const int decoded = decodeChunks(decoder, data + count * chunkBytes, wanted, false, chunks + count);
            // Fewer than asked: a stream that does not loop has given all its frames.
            exhausted = decoded < wanted;
            count += decoded;
        }

        // Under the lock of pause and resume too: neither falls between a check and a restart.
        std::lock_guard<std::mutex> playLock(_playMutex);
        std::lock_guard<std::mutex> queueLock(_queueMutex);
        ALint state = 0;
        alGetSourcei(_source, AL_SOURCE_STATE, &state);
        alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
        const bool dry = state == AL_STOPPED;
        if (dry && processed > count && !exhausted) {
            // It ran dry since: every buffer is played, and every one is filled again first.
            continue;
        }
        if (count == 0) {
            return !exhausted;
        }
        // A source that ran dry gives every buffer back (it would play them again from the first);
        // those left over at the end of a stream are not needed any more.
        const float heardEnd = _clock.timeAtEnd();
        uint32_t buffers[QUEUE_BUFFER_NUM] = {};
        for (int index = 0; index < (dry ? processed : count); ++index) {
            alSourceUnqueueBuffers(_source, 1, &buffers[index]);
            _clock.unqueued();
        }
        queueChunks(chunks, count, buffers);
        if (dry) {
            // No end: it plays on from there (once resumed, when the game paused it meanwhile: a
            // stopped source does not pause).
            audioLog("W/AudioPlayer (262): the stream of %s ran dry at %.3f s: its refill thread fell behind (a "
                     "busy machine); it plays on from there\n",
                     _cache->_filePath.c_str(), heardEnd);
            if (_paused) {
                alSourceRewind(_source);
            } else {
                alSourcePlay(_source);
            }
        }
        return !exhausted;
    }
}

void AudioPlayer::destroy()
{
    if (_destroyed) {
        return;
    }
    _destroyed = true;

    if (_cache != nullptr && _cache->getState() != AudioCache::State::INITIAL) {
        while (!_cache->isDecodeFinished()) {
            std::this_thread::sleep_for(kDestroyPollStep);
        }
    }
    // Waits for a start in progress on a decoding thread.
    { std::lock_guard<std::mutex> waitForPlay(_playMutex); }

    if (_streaming && _refillThread != nullptr) {
        // Keeps waking the thread, so that a wake-up sent just before it slept cannot be missed.
        while (!_refillThreadExited) {
            wakeRotateThread();
            std::this_thread::sleep_for(kDestroyPollStep);
        }
        if (_refillThread->joinable()) {
            _refillThread->join();
        }
        delete _refillThread;
        _refillThread = nullptr;
    }

    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    _removedByEngine = true;
}

bool AudioPlayer::setLoop(bool loop)
{
    if (_destroyed) {
        return false;
    }
    _loop = loop;
    return true;
}

bool AudioPlayer::setTime(float time)
{
    if (std::isnan(time) || time < 0.0f || _destroyed || _cache == nullptr || time >= _cache->_duration) {
        return false;
    }
    _seekTime = time;
    ++_seekRequests;
    wakeRotateThread();
    return true;
}

float AudioPlayer::getStreamTime()
{
    if (seekPending()) {
        return _seekTime;
    }
    std::lock_guard<std::mutex> queueLock(_queueMutex);
    ALint offset = 0;
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
    // Read after the offset: a source that stopped since played all it had, and one that plays
    // now cannot have been stopped then (only the refill thread restarts it, under this lock).
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    const float time = state == AL_STOPPED ? _clock.timeAtEnd() : _clock.timeAt(offset);
    return std::min(time, _cache->_duration);
}

bool AudioPlayer::hasFinished(int sourceState) const
{
    return sourceState == AL_STOPPED && (!_streaming || _refillThreadExited) && !_awaitingTail;
}

void AudioPlayer::holdRefills(bool hold)
{
    s_refillsHeld = hold;
}

void AudioPlayer::wakeRotateThread()
{
    _wakeRequested = true;
    _sleepCondition.notify_all();
}

void AudioPlayer::rotateBufferThread(int offsetFrame)
{
    char* data = nullptr;

    // A stream primed at a seek time goes on where its decoder stands.
    std::unique_ptr<AudioDecoder> decoder = std::move(_primedDecoder);
    const bool primed = decoder != nullptr;
    if (!primed) {
        decoder = std::make_unique<AudioDecoder>();
    }
    if (primed || (decoder->open(_cache->_fullPath.c_str()) && decoderMatchesCache(*decoder))) {
        const size_t chunkBytes = static_cast<size_t>(_cache->_queBufferFrames) * decoder->bytesPerFrame();
        data = static_cast<char*>(std::calloc(QUEUE_BUFFER_NUM * chunkBytes, 1));
        if (data != nullptr && offsetFrame != 0 && !primed) {
            decoder->seek(static_cast<uint32_t>(offsetFrame));
        }
        bool fileExhausted = false;
        while (data != nullptr && !_destroyed) {
            ALint state = 0;
            alGetSourcei(_source, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED && !isDeviceConnected(currentDevice())) {
                // A lost device stopped the source: its buffers were never heard. The sound is over.
                break;
            }
            if (!s_refillsHeld) {
                // A seek replaces what is queued at once: what was queued before it is not heard first.
                if (seekPending()) {
                    restartStreamAtSeek(*decoder, data);
                    continue;
                }
                // A stopped source ran out of queued buffers because this thread fell behind: its
                // buffers are all played; they are filled again and the source restarted.
                if (state == AL_PLAYING || state == AL_STOPPED) {
                    fileExhausted = !refillPlayedBuffers(*decoder, data);
                }
            }

            std::unique_lock<std::mutex> sleepLock(_sleepMutex);
            if (_destroyed || fileExhausted) {
                break;
            }
            if (!_wakeRequested) {
                _sleepCondition.wait_for(sleepLock, kRefillPeriod);
            }
            _wakeRequested = false;
        }
    }
    decoder->close();
    std::free(data);
    _refillThreadExited = true;
}

} // namespace qf::experimental
