/*
 * Plays sounds through one OpenAL device and context, each play bound to one of a fixed set of
 * sources. A play takes a source, makes a player, ties it to the cache of its path and returns an
 * id at once; the cache's play callback prepares the player later, and sounds played in one frame
 * are started as a group. A periodic update takes out players that ended, failed or were stopped
 * and gives their sources back. The player map is changed on the main thread under _playersMutex,
 * because a play callback may search it from a decoding thread.
 */
#include "audio/AudioEngineImpl.h"

#include "audio/AudioEngine.h"
#include "audio/AudioDevice.h"
#include "audio/AudioEngineSessionHandler.h"
#include "audio/AudioLog.h"
#include "audio/AudioPlayer.h"
#include "audio/SoundFileIdentity.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "platform/ios/MainQueue.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace qf::experimental {

namespace {

ALCdevice* s_ALDevice = nullptr;
ALCcontext* s_ALContext = nullptr;
AudioEngineImpl* s_current = nullptr;
// Grows with each engine built and is not reset: a lambda posted by engine 1 finds generation 2 in
// s_current and does nothing.
unsigned int s_generationCounter = 0;

// In seconds. A sound that has ended can hold its source for about this long before the update
// frees it.
constexpr float kUpdateInterval = 0.05f;
constexpr uint32_t kNoSource = 0xFFFFFFFFu;

// One line for a device that cannot be had, however often the engine tries again.
bool s_deviceFailureReported = false;

// Prints the first failure, then stays quiet until init gets a context again and clears the flag.
// The default device's name is asked for, as there may be no open device to ask.
void reportDeviceFailure(const char* what, ALCenum error)
{
    if (s_deviceFailureReported) {
        return;
    }
    s_deviceFailureReported = true;
    const char* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    audioLog("E/AudioEngine-inl (262): the audio device \"%s\" %s (error 0x%x): there is no sound; every play2d "
             "returns -1 and every preload answers false\n",
             name != nullptr ? name : "", what, static_cast<unsigned int>(error));
}

ALint sourceState(ALuint source)
{
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Schedule and unschedule have to be given the same selector and target, so both take the selector
// from here.
SEL_SCHEDULE updateSelector()
{
    return static_cast<SEL_SCHEDULE>(&AudioEngineImpl::update);
}

} // namespace

AudioEngineImpl::AudioEngineImpl() : _generation(++s_generationCounter)
{
    _caches.max_load_factor(1.0f);
    _players.max_load_factor(1.0f);
    // Posted lambdas reach the engine through this pointer instead of capturing this, which may be
    // deleted before they run.
    s_current = this;
}

// Goes from the outside in: first what could still call the engine (the scheduler, the director's
// events), then the players, the sources, the caches, the context and last the device.
AudioEngineImpl::~AudioEngineImpl()
{
    if (_scheduler != nullptr) {
        _scheduler->unschedule(updateSelector(), this);
    }
    if (_eventDispatcher != nullptr) {
        for (EventListenerCustom* listener : _directorListeners) {
            _eventDispatcher->removeEventListener(listener);
            listener->release();
        }
        _eventDispatcher->release();
    }
    // The players' refill threads read the caches and the context freed below.
    std::vector<AudioPlayer*> players;
    {
        // The map is emptied under the lock, but the players are deleted after it is released.
        // Deleting one waits for its refill thread, and a play callback that needs this lock
        // meanwhile finds no player instead of a freed one.
        std::lock_guard<std::mutex> lock(_playersMutex);
        for (const auto& entry : _players) {
            players.push_back(entry.second);
        }
        _players.clear();
    }
    for (AudioPlayer* player : players) {
        delete player;
    }

    if (s_ALContext != nullptr) {
        // Until init has generated them the array holds zeros, which name no source.
        if (_sourcesGenerated) {
            alDeleteSources(MAX_AUDIOINSTANCES, _sources);
        }
        // The caches go before the context is detached: a cache holds an OpenAL buffer, and AL
        // calls need a current context.
        _retiredCaches.clear();
        _caches.clear();
        // OpenAL wants a context detached before it is destroyed, and destroyed before its device
        // is closed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_ALContext);
        s_ALContext = nullptr;
    }
    if (s_ALDevice != nullptr) {
        alcCloseDevice(s_ALDevice);
        s_ALDevice = nullptr;
    }
    _sessionHandler.reset();
    s_current = nullptr;
}

ALCcontext* AudioEngineImpl::getContext()
{
    return s_ALContext;
}

// After a false result play2d refuses too: without a device by its first test, without generated
// sources because the free list stays empty.
bool AudioEngineImpl::init()
{
    _sessionHandler.reset(new (std::nothrow) AudioEngineSessionHandler());

    s_ALDevice = alcOpenDevice(nullptr);
    if (s_ALDevice == nullptr) {
        reportDeviceFailure("cannot be opened", alcGetError(nullptr));
        return false;
    }
    s_ALContext = alcCreateContext(s_ALDevice, nullptr);
    if (s_ALContext == nullptr) {
        // The error belongs to the device, so it has to be read before the device is closed.
        reportDeviceFailure("opened, but gives no context", alcGetError(s_ALDevice));
        alcCloseDevice(s_ALDevice);
        s_ALDevice = nullptr;
        return false;
    }
    alcMakeContextCurrent(s_ALContext);
    // A device that opens again after a failure may be reported again once it is lost.
    s_deviceFailureReported = false;

    // Drops an error left by earlier calls, so that the check after alGenSources sees only its
    // own.
    alGetError();
    alGenSources(MAX_AUDIOINSTANCES, _sources);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-inl (287): %s:generating sources failed! error = %x\n",
                 "bool qf::experimental::AudioEngineImpl::init()", error);
        return false;
    }
    _sourcesGenerated = true;
    // OpenAL Soft has no buffers-processed notification: streaming players refill on their period.
    for (uint32_t source : _sources) {
        _freeSources.push_back(source);
    }
    ALuint warmUpBuffer = 0;
    alGenBuffers(1, &warmUpBuffer);
    alDeleteBuffers(1, &warmUpBuffer);

    Director* director = Director::getInstance();
    _eventDispatcher = director->getEventDispatcher();
    _eventDispatcher->retain();
    // The second listener may capture this because the destructor removes both before it frees
    // anything else.
    listenToDirector(Director::EVENT_RESET, [] { AudioEngine::end(); });
    listenToDirector(Director::EVENT_SCHEDULER_CHANGED, [this] { followDirectorScheduler(); });
    audioLog("I/AudioEngine-inl (359): OpenAL was initialized successfully!");
    return true;
}

// Answers from the map while the file is unchanged, else adds an entry and queues its decoding.
// The pointer returned is the address of the map's own element. It survives a rehash and the move
// to _retiredCaches, so a player can keep it until the cache is freed.
AudioCache* AudioEngineImpl::preload(const std::string& filePath, const std::function<void(bool)>& callback)
{
    AudioCache* cache = findCurrentCache(filePath);
    if (cache == nullptr) {
        cache = &_caches[filePath];
        const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
        cache->setFullPath(fullPath);
        cache->setFilePath(filePath);
        // The file's state as of this read. findCurrentCache compares it with the state at the
        // next lookup to notice a replacement.
        cache->setIdentity(SoundFileIdentity::of(fullPath));
        const unsigned int generation = _generation;
        // The handler may run on a decoding thread, so it touches nothing of the engine and only
        // posts. When the post runs, this engine may be gone or followed by another whose ids also
        // start at 0; the generation tells them apart.
        cache->setProgressHandler([generation] {
            MainQueue::post([generation] {
                if (s_current != nullptr && s_current->_generation == generation) {
                    s_current->startWaitingSounds();
                }
            });
        });
        // Queued once the paths, the identity and the handler are set, since a decoding thread may
        // take the task at once.
        AudioEngine::addTask(cache->makeDecodingTask());
    }
    if (callback) {
        cache->addLoadCallback(callback);
    }
    return cache;
}

// Gets the source, the player, the map entry and the place in this frame's group before the cache
// is asked to play. The id is returned even when decoding has yet to begin; a refused play uses up
// no id.
int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume)
{
    if (s_ALDevice == nullptr) {
        return AudioEngine::INVALID_ID;
    }
    // A file that failed is not decoded again while it is unchanged: the failure is reported anew
    // and no source is taken. If it was replaced, the lookup retires the old cache and returns
    // null, and the play goes on like a first one.
    const AudioCache* known = findCurrentCache(filePath);
    if (known != nullptr && known->getState() == AudioCache::State::FAILED) {
        AssetLoad("Sound", filePath).failDecoding(known->getFailure());
        return AudioEngine::INVALID_ID;
    }
    const uint32_t source = takeFreeSource();
    if (source == kNoSource) {
        return AudioEngine::INVALID_ID;
    }
    auto* player = new (std::nothrow) AudioPlayer();
    if (player == nullptr) {
        _freeSources.push_front(source);
        return AudioEngine::INVALID_ID;
    }
    player->_source = source;
    player->_loop = loop;
    player->_volume = volume;

    AudioCache* cache = preload(filePath, nullptr);
    player->setCache(cache);
    const int audioID = _nextAudioID;
    {
        std::lock_guard<std::mutex> lock(_playersMutex);
        // Entered before addPlayCallback, which may run _play2d at once or on another thread, and
        // _play2d finds the player only through this map. The lock is released by then as well,
        // since _play2d takes the same non-recursive mutex.
        _players.emplace(audioID, player);
    }
    // Ids 4 and 5 played in one frame become the group {4, 5}, started with one call when both are
    // settled.
    _playedThisFrame.push_back(audioID);
    queueFrameEnd();
    // The callback carries the id, not the player: a player stopped and freed in the meantime is
    // then simply not found.
    cache->addPlayCallback([this, cache, audioID] { _play2d(cache, audioID); });

    scheduleUpdate();
    return _nextAudioID++;
}

// Does nothing when the update already runs on the current scheduler. _updateUnscheduled prevents
// scheduling it twice; a change of scheduler sets the flag, so that the second half schedules it
// on the new one.
void AudioEngineImpl::scheduleUpdate()
{
    // The director's scheduler of the moment: the game may have given it another since the update
    // was scheduled, and the one left behind is no longer run.
    Scheduler* current = Director::getInstance()->getScheduler();
    if (_scheduler.get() != current) {
        if (_scheduler) {
            _scheduler->unschedule(updateSelector(), this);
        }
        _scheduler = current;
        _updateUnscheduled = true;
    }
    if (_updateUnscheduled && _scheduler) {
        _updateUnscheduled = false;
        _scheduler->schedule(updateSelector(), this, kUpdateInterval, false);
    }
}

void AudioEngineImpl::followDirectorScheduler()
{
    // With no sound under way the next play schedules the update where it belongs.
    if (!_updateUnscheduled) {
        scheduleUpdate();
    }
}

void AudioEngineImpl::listenToDirector(const char* eventName, const std::function<void()>& callback)
{
    EventListenerCustom* listener =
        _eventDispatcher->addCustomEventListener(eventName, [callback](EventCustom*) { callback(); });
    if (listener != nullptr) {
        // Keeps the pointer valid for the destructor even if the dispatcher lets go of the
        // listener earlier.
        listener->retain();
        _directorListeners.push_back(listener);
    }
}

// May run on a decoding thread, so it searches the map under the lock and holds it through the
// player's play2d; otherwise the main thread could erase and delete the player in between. The
// source itself is started by startTogether.
void AudioEngineImpl::_play2d(AudioCache* cache, int audioID)
{
    if (!cache->isDestroyed() && cache->getState() == AudioCache::State::READY) {
        std::lock_guard<std::mutex> lock(_playersMutex);
        auto found = _players.find(audioID);
        if (found != _players.end()) {
            found->second->play2d();
        }
        return;
    }
    audioLog("D/AudioEngine-inl (458): AudioEngineImpl::_play2d, cache was destroyed or not ready!");
    std::lock_guard<std::mutex> lock(_playersMutex);
    auto found = _players.find(audioID);
    if (found != _players.end()) {
        // Only marked here, as freeing is left to the main thread. The next update finds
        // _removedByEngine without _destroyed and answers the sound as one that failed to start.
        found->second->_removedByEngine = true;
    }
}

void AudioEngineImpl::queueFrameEnd()
{
    if (_frameEndQueued) {
        return;
    }
    _frameEndQueued = true;
    const unsigned int generation = _generation;
    Director::getInstance()->performAtFrameEnd([generation] {
        if (s_current != nullptr && s_current->_generation == generation) {
            s_current->atFrameEnd();
        }
    });
}

void AudioEngineImpl::atFrameEnd()
{
    // Cleared first, or the queueFrameEnd below would return without asking for another frame's
    // end.
    _frameEndQueued = false;
    if (!_playedThisFrame.empty()) {
        _startGroups.push_back(std::move(_playedThisFrame));
        // A moved-from vector has unspecified contents, so it is emptied before the next frame's
        // ids go in.
        _playedThisFrame.clear();
    }
    if (startWaitingSounds()) {
        queueFrameEnd();
    }
}

bool AudioEngineImpl::startWaitingSounds()
{
    startPreparedGroups();
    // Called on its own line because the || below would skip it whenever a group still waits.
    const bool tailsWait = queueDecodedTails();
    return !_startGroups.empty() || tailsWait;
}

bool AudioEngineImpl::queueDecodedTails()
{
    bool waiting = false;
    for (const auto& entry : _players) {
        if (entry.second->awaitsTail()) {
            entry.second->queueTail();
            // Asked again after queueTail: a player whose rest is not decoded yet still waits, and
            // one such player keeps the frame-end checks going.
            waiting = waiting || entry.second->awaitsTail();
        }
    }
    return waiting;
}

void AudioEngineImpl::startPreparedGroups()
{
    // Each group goes as a whole; a later one need not wait for an earlier one.
    std::vector<std::vector<int>> waiting;
    for (std::vector<int>& group : _startGroups) {
        const bool prepared = std::all_of(group.begin(), group.end(), [this](int audioID) {
            const AudioPlayer* player = findPlayer(audioID);
            // An id without a player was stopped and freed before its group began. It counts as
            // prepared, or it would hold back the others for good.
            return player == nullptr || player->settled();
        });
        if (prepared) {
            startTogether(group);
        } else {
            waiting.push_back(std::move(group));
        }
    }
    // With the groups {3} and {4, 5}, where only 3 is still decoding, {4, 5} starts and {3} alone
    // is kept.
    _startGroups.swap(waiting);
}

// Starts the sources that still wait with one call, then goes through the ids again to tell the
// facade. A ready player that does not wait for a start is left out of the call but is still
// reported as playing.
void AudioEngineImpl::startTogether(const std::vector<int>& audioIDs)
{
    std::vector<ALuint> sources;
    for (int audioID : audioIDs) {
        AudioPlayer* player = findPlayer(audioID);
        if (player != nullptr && player->waitsForStart()) {
            sources.push_back(player->_source);
        }
    }
    // Without this a stale error would send the whole group down the one-by-one path below.
    alGetError();
    if (!sources.empty()) {
        alSourcePlayv(static_cast<ALsizei>(sources.size()), sources.data());
    }
    const ALenum error = alGetError();
    for (int audioID : audioIDs) {
        AudioPlayer* player = findPlayer(audioID);
        // A player that was stopped or has failed before it was prepared is left for the update to
        // take out.
        if (player == nullptr || !player->_ready) {
            continue;
        }
        // One source OpenAL would not start makes it start none: each is started alone, and the
        // one that fails goes.
        if (error != AL_NO_ERROR && player->waitsForStart()) {
            alSourcePlay(player->_source);
            const ALenum own = alGetError();
            if (own != AL_NO_ERROR) {
                audioLog("E/AudioPlayer (217): %s:alSourcePlay error code:%x\n",
                         "bool qf::experimental::AudioPlayer::play2d()", own);
                player->_removedByEngine = true;
                continue;
            }
        }
        AudioEngine::setPlayingState(audioID);
    }
}

// Checks the file at each lookup, so a replacement is noticed at the next preload or play of the
// path.
AudioCache* AudioEngineImpl::findCurrentCache(const std::string& filePath)
{
    auto found = _caches.find(filePath);
    if (found == _caches.end()) {
        return nullptr;
    }
    const SoundFileIdentity now = SoundFileIdentity::of(FileUtils::getInstance()->fullPathForFilename(filePath));
    if (now == found->second.getIdentity()) {
        return &found->second;
    }
    // A player reads its cache's format, first chunks and buffer while it plays: one started before
    // the replacement plays on from the old cache, which goes once the last of them is freed.
    audioLog("I/AudioEngine-inl (441): %s was replaced since it was read (now %s): it is read again\n",
             filePath.c_str(), now.fullPath.c_str());
    _retiredCaches.push_back(_caches.extract(found));
    // Runs at once, so a stale cache without players, the one just retired included, does not wait
    // for an update.
    freeRetiredCaches(false);
    return nullptr;
}

bool AudioEngineImpl::hasPlayersOf(const AudioCache* cache) const
{
    // Compared by address, not by path: a path can have a current and a retired cache at the same
    // time.
    return std::any_of(_players.begin(), _players.end(),
                       [cache](const auto& entry) { return entry.second->_cache == cache; });
}

void AudioEngineImpl::freeRetiredCaches(bool all)
{
    for (auto retired = _retiredCaches.begin(); retired != _retiredCaches.end();) {
        const AudioCache* cache = &retired->mapped();
        if (all) {
            destroyPlayersOf(cache);
        }
        // destroy leaves a player in the map until the next update, so with all set hasPlayersOf
        // could still answer true and is not asked.
        if (all || !hasPlayersOf(cache)) {
            retired = _retiredCaches.erase(retired);
        } else {
            ++retired;
        }
    }
}

void AudioEngineImpl::setVolume(int audioID, float volume)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    // Held over both the store and the test of _ready, so that a preparation under the same mutex
    // cannot slip in between and leave the source with the old volume.
    std::lock_guard<std::mutex> playLock(player->_playMutex);
    player->_volume = volume;
    if (player->_ready) {
        alSourcef(player->_source, AL_GAIN, volume);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog("E/AudioEngine-inl (489): %s: audio id = %d, error = %x\n",
                     "void qf::experimental::AudioEngineImpl::setVolume(int, float)", audioID, error);
        }
    }
}

// There are three ways to loop. A sound not ready, or still waiting for its rest, only notes the
// wish, since looping now would repeat just its first part; a streaming player handles it itself;
// a sound held in one buffer uses AL_LOOPING.
void AudioEngineImpl::setLoop(int audioID, bool loop)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> playLock(player->_playMutex);
    if (!player->_ready || player->_awaitingTail) {
        // One started from its first part loops once its rest is queued.
        player->_loop = loop;
        return;
    }
    // A stream's source holds only the chunks queued at the moment, and AL_LOOPING would repeat
    // just those.
    if (player->_streaming) {
        player->setLoop(loop);
        return;
    }
    alSourcei(player->_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-inl (510): %s: audio id = %d, error = %x\n",
                 "void qf::experimental::AudioEngineImpl::setLoop(int, bool)", audioID, error);
    }
}

bool AudioEngineImpl::pause(int audioID)
{
    return changeSourceState(audioID, true, alSourcePause, "E/AudioEngine-inl (527): %s: audio id = %d, error = %x\n",
                             "bool qf::experimental::AudioEngineImpl::pause(int)");
}

// alSourcePlay continues a paused source from where it stood.
bool AudioEngineImpl::resume(int audioID)
{
    return changeSourceState(audioID, false, alSourcePlay, "E/AudioEngine-inl (541): %s: audio id = %d, error = %x\n",
                             "bool qf::experimental::AudioEngineImpl::resume(int)");
}

bool AudioEngineImpl::changeSourceState(int audioID, bool paused, void (*change)(ALuint source),
                                        const char* failureFormat, const char* functionName)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> playLock(player->_playMutex);
    // Set before the test of _ready: a sound still starting has only this flag to go by, and the
    // call then counts as done.
    player->_paused = paused;
    if (!player->_ready) {
        return true;
    }
    change(player->_source);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog(failureFormat, functionName, audioID, error);
        return false;
    }
    return true;
}

bool AudioEngineImpl::isStarted(int audioID) const
{
    AudioPlayer* player = findPlayer(audioID);
    return player != nullptr && player->_ready;
}

// destroy alone leaves the player in the map. Running the update at once frees it and returns its
// source, so a play right after can use it. The same pass also answers other sounds that have
// ended, so their finish callbacks may run inside this call.
void AudioEngineImpl::stop(int audioID)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player != nullptr) {
        player->destroy();
        update(0.0f);
    }
}

// destroy does not change _players, so the loop's iterators hold, and one update then frees all
// the players together.
void AudioEngineImpl::stopAll()
{
    for (const auto& entry : _players) {
        entry.second->destroy();
    }
    update(0.0f);
}

float AudioEngineImpl::getDuration(int audioID)
{
    AudioPlayer* player = findPlayer(audioID);
    return player != nullptr && player->_ready ? player->_cache->_duration : AudioEngine::UNKNOWN_TIME;
}

// The answer depends on how far the player is: the kept seek before the start, the player's own
// time for a stream, the kept seek while the rest is awaited, else OpenAL's offset corrected by
// the source's state.
float AudioEngineImpl::getCurrentTime(int audioID)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return 0.0f;
    }
    if (!player->_ready) {
        std::lock_guard<std::mutex> playLock(player->_playMutex);
        // Tested again under the lock, because the preparation may have finished since the first
        // test; the position is then read further down.
        if (!player->_ready) {
            // A negative value, which setCurrentTime does not store, reads as 0.
            return std::max(player->_pendingSeek, 0.0f);
        }
    }
    if (player->_streaming) {
        return player->getStreamTime();
    }
    if (player->_awaitingTail) {
        std::lock_guard<std::mutex> playLock(player->_playMutex);
        // A seek past the first part waits for the rest, so the game reads back the time it asked
        // for and not where the source is now.
        if (player->_awaitingTail && player->_pendingSeek > 0.0f) {
            return player->_pendingSeek;
        }
    }
    float offset = 0.0f;
    alGetSourcef(player->_source, AL_SEC_OFFSET, &offset);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-inl (589): %s, audio id:%d,error code:%x\n",
                 "float qf::experimental::AudioEngineImpl::getCurrentTime(int)", audioID, error);
    }
    // Read after the offset, which a source that stopped since reports as 0.
    const ALint state = sourceState(player->_source);
    // Not played yet: the time that setCurrentTime put on the source is the answer.
    if (state == AL_INITIAL) {
        return player->_unplayedOffset;
    }
    // Played to its end: it stays there until its update.
    return state == AL_STOPPED ? player->_cache->_duration : offset;
}

// The order of the tests counts: a senseless time is refused, one for a sound not ready is kept,
// one past the end is refused, and only then is the kind of player looked at. True can therefore
// also mean that the time is kept for later.
bool AudioEngineImpl::setCurrentTime(int audioID, float time)
{
    constexpr const char* kName = "bool qf::experimental::AudioEngineImpl::setCurrentTime(int, float)";
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    if (std::isnan(time) || time < 0.0f) {
        audioLog("E/AudioEngine-inl (604): %s: audio id = %d: the time %.3f s is negative or not a number; the seek "
                 "is refused\n",
                 kName, audioID, static_cast<double>(time));
        return false;
    }
    std::lock_guard<std::mutex> playLock(player->_playMutex);
    if (!player->_ready) {
        // Checked against the length once the sound starts, which knows it.
        player->_pendingSeek = time;
        return true;
    }
    const AudioCache* cache = player->_cache;
    // OpenAL refuses an offset past the buffer with a bare error code, and a stream has nothing to
    // refill from there: the game is told what was wrong.
    if (static_cast<double>(time) * cache->_sampleRate >= cache->_totalFrames) {
        audioLog("E/AudioEngine-inl (612): %s: audio id = %d: %.3f s is not within the sound (%.3f s long); the seek "
                 "is refused\n",
                 kName, audioID, static_cast<double>(time),
                 static_cast<double>(cache->_totalFrames) / cache->_sampleRate);
        return false;
    }
    if (player->_streaming) {
        return player->setTime(time);
    }
    // Only the first part of a sound started from it is queued until its rest is: a time past it is
    // kept for then, as a seek given before the start is.
    if (player->_awaitingTail && time * static_cast<float>(cache->_sampleRate) >= cache->_headFrames) {
        player->_pendingSeek = time;
        return true;
    }
    // When fewer frames were decoded than the sound has, a time beyond them has no samples behind
    // it.
    if (cache->_framesDecoded != cache->_totalFrames &&
        time * static_cast<float>(cache->_sampleRate) > static_cast<float>(cache->_framesDecoded)) {
        audioLog("E/AudioEngine-inl (614): %s: audio id = %d\n", kName, audioID);
        return false;
    }
    alSourcef(player->_source, AL_SEC_OFFSET, time);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-inl (622): %s: audio id = %d, error = %x\n", kName, audioID, error);
    } else if (sourceState(player->_source) == AL_INITIAL) {
        // Kept for getCurrentTime, which returns it until the source first plays.
        player->_unplayedOffset = time;
    }
    return true;
}

// Replaces an earlier callback. The update moves it out of the player when the sound ends, so a
// call for an id already freed changes nothing.
void AudioEngineImpl::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player != nullptr) {
        player->_finishCallback = callback;
    }
}

// The players are stopped before their cache is erased, since they read it. A retired cache of the
// same path is another object, and its players play on.
void AudioEngineImpl::uncache(const std::string& filePath)
{
    auto found = _caches.find(filePath);
    if (found != _caches.end()) {
        destroyPlayersOf(&found->second);
        _caches.erase(found);
    }
}

void AudioEngineImpl::uncacheAll()
{
    for (const auto& entry : _caches) {
        destroyPlayersOf(&entry.second);
    }
    freeRetiredCaches(true);
    _caches.clear();
}

void AudioEngineImpl::destroyPlayersOf(const AudioCache* cache)
{
    for (const auto& entry : _players) {
        if (entry.second->_cache == cache) {
            entry.second->destroy();
        }
    }
}

// Reports a lost device, takes players out of the map, then runs callbacks. A player the game
// stopped goes without an answer, one that ended or failed to start goes with its callback queued,
// and any other stays.
void AudioEngineImpl::update(float /*dt*/)
{
    if (!_deviceLostReported && !isDeviceConnected(s_ALDevice)) {
        _deviceLostReported = true;
        const char* name = alcGetString(s_ALDevice, ALC_DEVICE_SPECIFIER);
        audioLog("E/AudioEngine-inl (380): the audio device \"%s\" failed: every sound ends now and what plays "
                 "next is not heard\n",
                 name != nullptr ? name : "");
    }

    struct FinishedSound {
        std::function<void(int, const std::string&)> callback;
        int audioID;
        std::string filePath;
    };
    // In the order found; each is known to the facade as playing at its end until its callback.
    std::vector<FinishedSound> finished;

    for (auto entry = _players.begin(); entry != _players.end();) {
        const int audioID = entry->first;
        AudioPlayer* player = entry->second;
        const ALint state = sourceState(player->_source);

        // Answered: a sound that ended by itself, or one that could not start. Not one the game
        // stopped (destroy).
        const bool failedToStart = player->_removedByEngine && !player->_destroyed;
        // Leaves the players with both flags set, the ones the game stopped.
        if (player->_removedByEngine && !failedToStart) {
            AudioEngine::remove(audioID);
        } else if (failedToStart || (player->_ready && player->hasFinished(state))) {
            auto info = AudioEngine::_infos.find(audioID);
            const std::string filePath =
                info != AudioEngine::_infos.end() && info->second.path ? *info->second.path : std::string();
            // Taken out now, because the player is deleted below and the facade's record is gone
            // by the time the callback runs.
            finished.push_back({std::move(player->_finishCallback), audioID, filePath});
            // A sound that failed to start ends at 0, as its cache may have no length to give.
            AudioEngine::markFinishing(audioID, failedToStart ? 0.0f : player->_cache->_duration);
        } else {
            ++entry;
            continue;
        }
        {
            // Reading the map on this thread needs no lock, but _play2d must not search it during
            // the erase. Afterwards no other thread can find the player, so it is deleted outside
            // the lock.
            std::lock_guard<std::mutex> lock(_playersMutex);
            entry = _players.erase(entry);
        }
        freePlayer(player);
    }

    // Done after the loop, which may just have freed the last player of a retired cache.
    if (!_retiredCaches.empty()) {
        freeRetiredCaches(false);
    }
    // Done before the callbacks: a play from one of them then finds the flag set and schedules the
    // update again, where the reverse order would undo it.
    if (_players.empty()) {
        _updateUnscheduled = true;
        _scheduler->unschedule(updateSelector(), this);
    }

    // Last, from a list of their own: a callback may play, stop or uncache sounds (running this
    // update again) and even end the engine, which deletes this object. Each sound goes from the
    // facade just before its own callback; one the game stopped (or ended the engine under) in an
    // earlier callback is not answered.
    for (const FinishedSound& sound : finished) {
        // A callback may have deleted this object, so the loop uses only the local list and static
        // calls; no member may be touched from here on.
        if (AudioEngine::removeFinishing(sound.audioID) && sound.callback) {
            sound.callback(sound.audioID, sound.filePath);
        }
    }
}

AudioPlayer* AudioEngineImpl::findPlayer(int audioID) const
{
    auto found = _players.find(audioID);
    return found != _players.end() ? found->second : nullptr;
}

// The caller has already taken the player out of the map. The source is returned only after the
// delete, so a new player cannot get one that the old player still uses.
void AudioEngineImpl::freePlayer(AudioPlayer* player)
{
    const uint32_t source = player->_source;
    delete player;
    // Sources come back at the end and are taken from the front, so the one idle longest is used
    // next.
    _freeSources.push_back(source);
}

// With 24 players alive the list is empty, and a 25th play gets kNoSource and is refused.
uint32_t AudioEngineImpl::takeFreeSource()
{
    if (_freeSources.empty()) {
        return kNoSource;
    }
    const uint32_t source = _freeSources.front();
    _freeSources.pop_front();
    return source;
}

} // namespace qf::experimental
