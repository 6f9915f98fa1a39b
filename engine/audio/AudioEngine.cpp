/*
 * Keeps the records of live sounds and passes the playing itself to a back end made on first use.
 * A play must get past the file check, the engine-wide limit and the profile's limits before the
 * back end gives it an id. That id then gets a record in _infos and a place in the list of its
 * path and, with a profile, in its helper's list. These must change together: remove does it for
 * one id, stopAll and forgetAllIds for all. Records exist only while the back end does, so
 * functions that have found an id use _impl without a null check.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioEngineImpl.h"
#include "audio/AudioEngineThreadPool.h"
#include "core/base/DirectorReset.h"
#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "core/math/Utils.h"

#include <algorithm>
#include <new>

namespace qf::experimental {

namespace {

constexpr int kDecodingThreads = 4;
// A profile's minimum delay and last start only count above this.
constexpr double kTimeDelayPrecision = 0.0001;

// Gives 1 for 1.7 and 0 for -0.2. A NaN also comes out as 0, because std::max keeps its first
// argument when the comparison is false; swapping the arguments would let it through.
float clampVolume(float volume)
{
    return std::min(1.0f, std::max(0.0f, volume));
}

} // namespace

std::unordered_map<int, AudioEngine::AudioInfo> AudioEngine::_infos;
// An entry may hold an empty list: remove takes out ids but leaves the key, and uncache, stopAll
// and forgetAllIds erase it. Records point at these keys, so an entry may only go once no record
// uses it.
std::unordered_map<std::string, std::list<int>> AudioEngine::_pathIds;
std::unordered_map<std::string, AudioEngine::ProfileHelper> AudioEngine::_profileHelpers;
unsigned int AudioEngine::_maxAudioInstance = MAX_AUDIOINSTANCES;
AudioEngine::ProfileHelper* AudioEngine::_defaultHelper = nullptr;
AudioEngineImpl* AudioEngine::_impl = nullptr;
AudioEngineThreadPool* AudioEngine::_threadPool = nullptr;
bool AudioEngine::_enabled = true;

bool AudioEngine::lazyInit()
{
    if (_impl == nullptr && isGameEndingOrRestarting()) {
        // The director's reset ends the engine of the game that goes (at "director_reset") and then
        // drops every listener and timer: one started before that reset is over would never start
        // a sound, answer one or free its sources, here or in the game that comes next.
        log("AudioEngine: no sound starts once the game is ending or restarting (the next game's does): play2d "
            "gives -1 and preload answers false");
        return false;
    }
    // A back end whose init fails is deleted at once, so _impl is either null or ready for use,
    // and the next call tries again from the start.
    if (_impl == nullptr) {
        _impl = new (std::nothrow) AudioEngineImpl();
        if (_impl == nullptr || !_impl->init()) {
            delete _impl;
            _impl = nullptr;
            return false;
        }
    }
    // Made apart from the back end: if this allocation fails the engine still counts as ready, and
    // a later call tries again. Code using the pool must therefore check it for null.
    if (_threadPool == nullptr) {
        _threadPool = new (std::nothrow) AudioEngineThreadPool(kDecodingThreads);
    }
    return true;
}

void AudioEngine::end()
{
    // The pool first: its running tasks finish against live caches, its queued ones are dropped.
    delete _threadPool;
    _threadPool = nullptr;
    delete _impl;
    _impl = nullptr;
    // A later back end hands out ids from 0 again; none of the old ones may reach it. The default
    // profile stays, so that pointers handed out for it stay valid.
    forgetAllIds();
}

// Clears only the ids. The profiles keep their limits and lastStartTime, so a minimum delay goes
// on counting across an end.
void AudioEngine::forgetAllIds()
{
    if (_defaultHelper != nullptr) {
        _defaultHelper->playingIds.clear();
    }
    for (auto& entry : _profileHelpers) {
        entry.second.playingIds.clear();
    }
    _pathIds.clear();
    _infos.clear();
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile)
{
    if (!_enabled) {
        return INVALID_ID;
    }
    // The result is held back until the file check is done, so a missing file is reported even
    // when there is no back end.
    const bool ready = lazyInit();
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        AssetLoad("Sound", filePath).failReading();
        return INVALID_ID;
    }
    if (!ready) {
        return INVALID_ID;
    }

    ProfileHelper* helper = _defaultHelper;
    // Passing the pointer from getDefaultProfile selects the default helper itself instead of
    // making a named copy. Any other profile is looked up by name, and its settings overwrite the
    // stored ones while the helper's playing ids and last start time carry on. Two profiles of the
    // same name thus share one set of limits, with the latest values in force.
    if (profile != nullptr && (helper == nullptr || profile != &helper->profile)) {
        helper = &_profileHelpers[profile->name];
        helper->profile.name = profile->name;
        helper->profile.maxInstances = profile->maxInstances;
        helper->profile.minDelay = profile->minDelay;
    }

    // With a limit of 24, the play that finds 24 records is refused. Paused, starting and
    // finishing sounds still have records, so they count too.
    if (_infos.size() >= _maxAudioInstance) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_ID;
    }
    if (helper != nullptr) {
        if (helper->profile.maxInstances != 0 && helper->playingIds.size() >= helper->profile.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_ID;
        }
        if (helper->profile.minDelay > kTimeDelayPrecision) {
            const double now = utils::gettime();
            // A delay of 0.5 after a start at 10.0 refuses a play at 10.3 and also one at exactly
            // 10.5; one at 10.6 passes. A lastStartTime of 0 means the profile has not started
            // anything yet.
            if (helper->lastStartTime > kTimeDelayPrecision && now - helper->lastStartTime <= helper->profile.minDelay) {
                log("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_ID;
            }
        }
    }

    volume = clampVolume(volume);
    const int audioID = _impl->play2d(filePath, loop, volume);
    if (audioID == INVALID_ID) {
        return INVALID_ID;
    }

    // The record keeps a pointer to the map's own key, not to the caller's string, which may be
    // gone after the call. Keys of an unordered_map stay in place when it rehashes, and so do the
    // helpers pointed to below.
    auto pathEntry = _pathIds.try_emplace(filePath).first;
    pathEntry->second.push_back(audioID);
    AudioInfo& info = _infos[audioID];
    info.volume = volume;
    info.loop = loop;
    info.path = &pathEntry->first;

    if (helper != nullptr) {
        // Set only after the back end accepted the sound, so refused plays do not push the minimum
        // delay further out.
        helper->lastStartTime = utils::gettime();
        helper->playingIds.push_back(audioID);
    }
    info.helper = helper;
    return audioID;
}

void AudioEngine::setLoop(int audioID, bool loop)
{
    auto found = _infos.find(audioID);
    if (found != _infos.end() && found->second.loop != loop) {
        _impl->setLoop(audioID, loop);
        found->second.loop = loop;
    }
}

bool AudioEngine::isLoop(int audioID)
{
    auto found = _infos.find(audioID);
    if (found == _infos.end()) {
        log("AudioEngine::isLoop-->The audio instance %d is non-existent", audioID);
        return false;
    }
    return found->second.loop;
}

void AudioEngine::setVolume(int audioID, float volume)
{
    volume = clampVolume(volume);
    auto found = _infos.find(audioID);
    // Compared after clamping: a sound at 1 that is given 1.5 causes no call to the back end.
    if (found != _infos.end() && found->second.volume != volume) {
        _impl->setVolume(audioID, volume);
        found->second.volume = volume;
    }
}

float AudioEngine::getVolume(int audioID)
{
    auto found = _infos.find(audioID);
    if (found == _infos.end()) {
        log("AudioEngine::getVolume-->The audio instance %d is non-existent", audioID);
        return 0.0f;
    }
    return found->second.volume;
}

void AudioEngine::pause(int audioID)
{
    auto found = _infos.find(audioID);
    if (found != _infos.end() && found->second.state != AudioState::PAUSED) {
        // A sound still starting then starts paused.
        _impl->pause(audioID);
        found->second.state = AudioState::PAUSED;
    }
}

void AudioEngine::pauseAll()
{
    // Walking the map while calling pause works because pause changes a record's state but neither
    // adds nor erases one.
    for (const auto& entry : _infos) {
        pause(entry.first);
    }
}

void AudioEngine::resume(int audioID)
{
    auto found = _infos.find(audioID);
    if (found != _infos.end() && found->second.state == AudioState::PAUSED) {
        _impl->resume(audioID);
        // One paused before it started is starting again; its start reports it playing.
        found->second.state = _impl->isStarted(audioID) ? AudioState::PLAYING : AudioState::INITIALIZING;
    }
}

void AudioEngine::resumeAll()
{
    for (const auto& entry : _infos) {
        resume(entry.first);
    }
}

void AudioEngine::stop(int audioID)
{
    // The back end stops first, while the record is still there; remove then does nothing if the
    // id has already gone.
    if (_infos.count(audioID) != 0) {
        _impl->stop(audioID);
        remove(audioID);
    }
}

void AudioEngine::stopAll()
{
    if (_impl == nullptr) {
        return;
    }
    _impl->stopAll();
    // The path lists and records are cleared whole below, but helpers outlive them, so each id
    // must be taken out by hand or it would fill its profile's maxInstances for good.
    for (const auto& entry : _infos) {
        if (entry.second.helper != nullptr) {
            entry.second.helper->playingIds.remove(entry.first);
        }
    }
    _pathIds.clear();
    _infos.clear();
}

void AudioEngine::uncache(const std::string& filePath)
{
    auto pathEntry = _pathIds.find(filePath);
    if (pathEntry != _pathIds.end()) {
        // The back end's stop removes ids from this very list.
        const std::list<int> ids = pathEntry->second;
        for (int audioID : ids) {
            _impl->stop(audioID);
            remove(audioID);
        }
        // A finish callback run by one of those stops may have played the file again: the entry
        // then holds the new ids, and their records point at its key.
        pathEntry = _pathIds.find(filePath);
        if (pathEntry != _pathIds.end() && pathEntry->second.empty()) {
            _pathIds.erase(pathEntry);
        }
    }
    if (_impl != nullptr) {
        _impl->uncache(filePath);
    }
}

void AudioEngine::uncacheAll()
{
    if (_impl == nullptr) {
        return;
    }
    stopAll();
    _impl->uncacheAll();
}

float AudioEngine::getDuration(int audioID)
{
    auto found = _infos.find(audioID);
    // A sound still starting answers UNKNOWN_TIME and nothing is stored, so a later call asks
    // again. Once the back end gives a known length, the record keeps it and the back end is not
    // asked again.
    if (found == _infos.end() || found->second.state == AudioState::INITIALIZING) {
        return UNKNOWN_TIME;
    }
    if (found->second.duration == UNKNOWN_TIME) {
        found->second.duration = _impl->getDuration(audioID);
    }
    return found->second.duration;
}

bool AudioEngine::setCurrentTime(int audioID, float seconds)
{
    // A sound still starting keeps the time and starts there.
    return _infos.count(audioID) != 0 && _impl->setCurrentTime(audioID, seconds);
}

float AudioEngine::getCurrentTime(int audioID)
{
    auto found = _infos.find(audioID);
    if (found == _infos.end()) {
        return 0.0f;
    }
    // The player is already freed at this point, so the time comes from the record that
    // markFinishing filled in; a negative duration is answered as 0.
    if (found->second.finishing) {
        return std::max(found->second.duration, 0.0f);
    }
    // A sound still starting answers the time it will start at.
    return _impl->getCurrentTime(audioID);
}

void AudioEngine::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback)
{
    if (_infos.count(audioID) != 0) {
        _impl->setFinishCallback(audioID, callback);
    }
}

int AudioEngine::getState(int audioID)
{
    auto found = _infos.find(audioID);
    return static_cast<int>(found != _infos.end() ? found->second.state : AudioState::ERROR);
}

bool AudioEngine::setMaxAudioInstance(int maxInstances)
{
    if (maxInstances > 0 && maxInstances <= MAX_AUDIOINSTANCES) {
        // Lowering the limit stops nothing: with 12 sounds live and a new limit of 10, plays are
        // refused until fewer than 10 remain.
        _maxAudioInstance = static_cast<unsigned int>(maxInstances);
        return true;
    }
    return false;
}

int AudioEngine::getMaxAudioInstance()
{
    return static_cast<int>(_maxAudioInstance);
}

int AudioEngine::getPlayingAudioCount()
{
    return static_cast<int>(_infos.size());
}

void AudioEngine::setEnabled(bool isEnabled)
{
    if (_enabled == isEnabled) {
        return;
    }
    _enabled = isEnabled;
    if (!_enabled) {
        stopAll();
    }
}

bool AudioEngine::isEnabled()
{
    return _enabled;
}

AudioProfile* AudioEngine::getDefaultProfile()
{
    // Until the first call there is no default helper, and plays without a profile meet only the
    // engine-wide limit.
    if (_defaultHelper == nullptr) {
        _defaultHelper = new (std::nothrow) ProfileHelper();
    }
    return _defaultHelper != nullptr ? &_defaultHelper->profile : nullptr;
}

AudioProfile* AudioEngine::getProfile(const std::string& profileName)
{
    auto found = _profileHelpers.find(profileName);
    return found != _profileHelpers.end() ? &found->second.profile : nullptr;
}

AudioProfile* AudioEngine::getProfile(int audioID)
{
    auto found = _infos.find(audioID);
    return found != _infos.end() && found->second.helper != nullptr ? &found->second.helper->profile : nullptr;
}

void AudioEngine::preload(const std::string& filePath)
{
    preload(filePath, nullptr);
}

void AudioEngine::preload(const std::string& filePath, const std::function<void(bool)>& callback)
{
    if (!_enabled) {
        if (callback) {
            callback(false);
        }
        return;
    }
    if (!lazyInit()) {
        // No device: the one line about it was printed.
        if (callback) {
            callback(false);
        }
        return;
    }
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        AssetLoad("Sound", filePath).failReading();
        if (callback) {
            callback(false);
        }
        return;
    }
    _impl->preload(filePath, callback);
}

void AudioEngine::addTask(const std::function<void()>& task)
{
    lazyInit();
    // Without a back end or a pool the task is dropped and never run.
    if (_impl != nullptr && _threadPool != nullptr) {
        _threadPool->addTask(task);
    }
}

void AudioEngine::remove(int audioID)
{
    auto found = _infos.find(audioID);
    if (found == _infos.end()) {
        return;
    }
    if (found->second.helper != nullptr) {
        found->second.helper->playingIds.remove(audioID);
    }
    // The path is read through the record, so this lookup must come before the record is erased.
    auto pathEntry = _pathIds.find(*found->second.path);
    if (pathEntry != _pathIds.end()) {
        pathEntry->second.remove(audioID);
    }
    _infos.erase(found);
}

void AudioEngine::markFinishing(int audioID, float duration)
{
    auto found = _infos.find(audioID);
    if (found != _infos.end()) {
        found->second.finishing = true;
        // Overwrites any length stored by getDuration, so that getCurrentTime answers with this
        // end time.
        found->second.duration = duration;
    }
}

bool AudioEngine::removeFinishing(int audioID)
{
    auto found = _infos.find(audioID);
    // The flag goes with the record, so a second call for the same id gives false and the callback
    // cannot be answered twice.
    if (found == _infos.end() || !found->second.finishing) {
        return false;
    }
    remove(audioID);
    return true;
}

void AudioEngine::setPlayingState(int audioID)
{
    auto found = _infos.find(audioID);
    // One paused before it started stays paused.
    if (found != _infos.end() && found->second.state == AudioState::INITIALIZING) {
        found->second.state = AudioState::PLAYING;
    }
}

} // namespace qf::experimental
