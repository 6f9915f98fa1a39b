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

constexpr float kChunkSeconds = 0.1f;
constexpr auto kRefillPeriod = std::chrono::milliseconds(75);
constexpr auto kDestroyPollStep = std::chrono::milliseconds(5);
constexpr const char* kPlay2dName = "bool qf::experimental::AudioPlayer::play2d()";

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

    if (_cache->_queBufferFrames == 0) {
        if (_loop) {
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
        if (_pendingSeek <= 0.0f || !primeStreamAt(_pendingSeek)) {
            for (int index = 0; index < QUEUE_BUFFER_NUM; ++index) {
                alBufferData(_streamBuffers[index], _cache->_format, _cache->_queBuffers[index],
                             _cache->_queBufferSizes[index], _cache->_sampleRate);
            }
        }
    }

    {
        std::lock_guard<std::mutex> sleepLock(_sleepMutex);
        if (_destroyed) {
            _removedByEngine = true;
            return false;
        }
        if (_streaming) {
            alSourceQueueBuffers(_source, QUEUE_BUFFER_NUM, _streamBuffers);
            try {
                _refillThread = new std::thread(&AudioPlayer::rotateBufferThread, this,
                                                static_cast<int>(QUEUE_BUFFER_NUM * _cache->_queBufferFrames));
            } catch (const std::exception& error) {
                audioLog("E/AudioPlayer (205): %s: refill thread not started: %s\n", kPlay2dName, error.what());
                _removedByEngine = true;
                return false;
            }
        } else {
            alSourcei(_source, AL_BUFFER, static_cast<ALint>(_cache->_bufferId));
            applyPendingSeekToSource();
        }
        // Paused before it started: the source waits, its buffers queued, for a resume.
        if (!_startPaused) {
            alSourcePlay(_source);
        }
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
    if (_pendingSeek * static_cast<float>(_cache->_sampleRate) >= static_cast<float>(_cache->_totalFrames)) {
        warnSeekPastEnd(_pendingSeek);
        return;
    }
    alSourcef(_source, AL_SEC_OFFSET, _pendingSeek);
    _unplayedOffset = _pendingSeek;
}

bool AudioPlayer::primeStreamAt(float time)
{
    if (time >= _cache->_duration) {
        warnSeekPastEnd(time);
        return false;
    }
    auto decoder = std::make_unique<AudioDecoder>();
    if (!decoder->open(_cache->_fullPath.c_str()) ||
        !decoder->seek(static_cast<uint32_t>(static_cast<double>(time) * decoder->sampleRate()))) {
        return false;
    }
    std::vector<char> chunk(static_cast<size_t>(_cache->_queBufferFrames) * decoder->bytesPerFrame());
    fillStreamBuffers(*decoder, chunk.data());
    _streamTime = time;
    _primedDecoder = std::move(decoder);
    return true;
}

void AudioPlayer::fillStreamBuffers(AudioDecoder& decoder, char* chunk)
{
    const uint32_t chunkFrames = _cache->_queBufferFrames;
    for (uint32_t buffer : _streamBuffers) {
        uint32_t framesRead = decoder.readFrames(chunkFrames, chunk);
        if (framesRead == 0 && _loop) {
            decoder.seek(0);
            framesRead = decoder.readFrames(chunkFrames, chunk);
        }
        // A short last chunk keeps its silent tail: the source must get three buffers.
        alBufferData(buffer, _cache->_format, chunk,
                     static_cast<ALsizei>(std::max(framesRead, 1u) * decoder.bytesPerFrame()),
                     static_cast<ALsizei>(decoder.sampleRate()));
    }
}

void AudioPlayer::restartStreamAtSeek(AudioDecoder& decoder, char* chunk)
{
    // Under the lock of pause and resume, so that neither falls between the stop and the restore.
    std::lock_guard<std::mutex> playLock(_playMutex);
    _seekPending = false;
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    decoder.seek(static_cast<uint32_t>(static_cast<double>(_streamTime) * decoder.sampleRate()));
    fillStreamBuffers(decoder, chunk);
    alSourceQueueBuffers(_source, QUEUE_BUFFER_NUM, _streamBuffers);
    if (state == AL_PAUSED || state == AL_INITIAL) {
        // Stopped, the source would read as ended; initial, it waits for the resume.
        alSourceRewind(_source);
    } else {
        alSourcePlay(_source);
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
    _streamTime = time;
    _seekPending = true;
    wakeRotateThread();
    return true;
}

bool AudioPlayer::hasFinished(int sourceState) const
{
    return sourceState == AL_STOPPED && (!_streaming || _refillThreadExited);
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
    const uint32_t chunkFrames = _cache->_queBufferFrames;
    const int32_t format = _cache->_format;
    const float duration = _cache->_duration;
    char* chunk = nullptr;

    // A stream primed at a seek time goes on where its decoder stands.
    std::unique_ptr<AudioDecoder> decoder = std::move(_primedDecoder);
    const bool primed = decoder != nullptr;
    if (!primed) {
        decoder = std::make_unique<AudioDecoder>();
    }
    if (primed || decoder->open(_cache->_fullPath.c_str())) {
        const uint32_t bytesPerFrame = decoder->bytesPerFrame();
        const uint32_t sampleRate = decoder->sampleRate();
        chunk = static_cast<char*>(std::calloc(static_cast<size_t>(chunkFrames) * bytesPerFrame, 1));
        if (chunk != nullptr && offsetFrame != 0 && !primed) {
            decoder->seek(static_cast<uint32_t>(offsetFrame));
        }
        bool fileExhausted = false;
        while (chunk != nullptr && !_destroyed) {
            ALint state = 0;
            alGetSourcei(_source, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED && !isDeviceConnected(currentDevice())) {
                // A lost device stopped the source: its buffers were never heard. The sound is over.
                break;
            }
            // A seek replaces what is queued at once: what was queued before it is not heard first.
            if (_seekPending && !s_refillsHeld) {
                restartStreamAtSeek(*decoder, chunk);
                continue;
            }
            // A stopped source ran out of queued buffers because this thread fell behind: that is
            // no end. Its buffers are all processed; they are filled again and the source restarted.
            const bool starved = state == AL_STOPPED;
            if ((state == AL_PLAYING || starved) && !s_refillsHeld) {
                ALint processed = 0;
                alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
                ALint requeued = 0;
                for (; processed > 0; --processed) {
                    float streamTime = _streamTime + kChunkSeconds;
                    if (streamTime > duration) {
                        streamTime = _loop ? 0.0f : duration;
                    }
                    _streamTime = streamTime;
                    uint32_t framesRead = decoder->readFrames(chunkFrames, chunk);
                    if (framesRead == 0) {
                        if (!_loop) {
                            fileExhausted = true;
                            break;
                        }
                        decoder->seek(0);
                        framesRead = decoder->readFrames(chunkFrames, chunk);
                    }
                    ALuint buffer = 0;
                    alSourceUnqueueBuffers(_source, 1, &buffer);
                    alBufferData(buffer, format, chunk, static_cast<ALsizei>(framesRead * bytesPerFrame),
                                 static_cast<ALsizei>(sampleRate));
                    alSourceQueueBuffers(_source, 1, &buffer);
                    ++requeued;
                }
                if (starved && requeued > 0) {
                    alSourcePlay(_source);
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
    std::free(chunk);
    _refillThreadExited = true;
}

} // namespace qf::experimental
