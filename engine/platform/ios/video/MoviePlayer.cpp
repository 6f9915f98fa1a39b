#include "platform/ios/video/MoviePlayer.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "platform/ios/GLView.h"
#include "platform/ios/video/MovieNotifications.h"
#include "platform/ios/video/MoviePipeline.h"

#include <gst/video/video.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qf {
namespace video {

namespace {

const char* const kUpdateKey = "qf.video.update";
// A local file prerolls in well under a second, a stream from a server that answers in a few.
// GStreamer 1.22's decodebin drops an error that a demuxer raises while it is being plugged in (a
// corrupt or truncated file, now and then), which leaves the pipeline waiting for ever, and a
// source may never open (a FIFO without a writer, a stalled mount) or a server never answer: a
// source that has not loaded by then has failed.
std::chrono::milliseconds gLoadLimit = std::chrono::seconds(10);
// The target of the per-frame timer that updates every live player.
int gUpdateTarget;
// How far short of its container's length (seconds, or 2% of it when more) a movie may end before
// it counts as cut short.
constexpr double kEarlyEndTolerance = 0.25;

// Live players by serial, so that a handler destroying a player (or making a new one at the same
// address) is noticed by the loops that posted.
std::vector<std::pair<uint64_t, MoviePlayer*>>& livePlayers()
{
    static std::vector<std::pair<uint64_t, MoviePlayer*>> players;
    return players;
}
uint64_t gNextSerial = 1;

bool isLive(uint64_t serial, const MoviePlayer* player)
{
    const auto& players = livePlayers();
    return std::find(players.begin(), players.end(), std::make_pair(serial, const_cast<MoviePlayer*>(player)))
           != players.end();
}

// A time to seek to, from 0 to the longest that GStreamer's nanosecond positions hold (a NaN is 0,
// an infinity the longest).
double seekableSeconds(double seconds)
{
    constexpr double kLongest = static_cast<double>(G_MAXINT64 / GST_SECOND);
    return seconds > 0.0 ? std::min(seconds, kLongest) : 0.0;
}

int64_t toNanoseconds(double seconds)
{
    return static_cast<int64_t>(seconds * static_cast<double>(GST_SECOND));
}

} // namespace

MoviePlayer::MoviePlayer() : _serial(gNextSerial++)
{
    livePlayers().emplace_back(_serial, this);
    _view.setPictureSource(this);
    _view.setKeepAspectRatio(true);
}

MoviePlayer::~MoviePlayer()
{
    auto& players = livePlayers();
    players.erase(std::remove(players.begin(), players.end(), std::make_pair(_serial, this)), players.end());
    MovieNotificationCenter::getInstance().forgetSender(this);
    _view.setPictureSource(nullptr);
    destroyPipeline();
}

std::chrono::milliseconds MoviePlayer::setLoadLimit(std::chrono::milliseconds limit)
{
    return std::exchange(gLoadLimit, limit);
}

std::string MoviePlayer::fileURL(const std::string& path)
{
    if (path.empty() || path[0] != '/') {
        return std::string();
    }
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

void MoviePlayer::ensurePolling()
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (scheduler && !scheduler->isScheduled(kUpdateKey, &gUpdateTarget)) {
        scheduler->schedule([](float) { updateAll(); }, &gUpdateTarget, 0.0f, Scheduler::REPEAT_ALWAYS, 0.0f, false,
                            kUpdateKey);
    }
}

void MoviePlayer::destroyPipeline()
{
    if (_pipeline) {
        // Torn down on its own thread: it may be blocked in its source.
        _pipeline->close();
        _pipeline.reset();
    }
    _appliedState = GST_STATE_PAUSED;
    _pipelinePlaying = false;
}

uint64_t MoviePlayer::framesDecoded() const
{
    return _pipeline ? _pipeline->samples() : 0;
}

void MoviePlayer::setContentURL(const std::string& uri)
{
    destroyPipeline();
    _uri = uri;
    _prerolled = _durationPosted = _ended = _failed = _buffering = _seeking = _seekPending = false;
    _failureReason.clear();
    _loadState = kLoadStateUnknown;
    _loadStatePostPending = false;
    _playbackState = MoviePlaybackState::Stopped;
    _statePostPending = false;
    _lastPosition = 0.0;
    _duration = 0.0;
    _framesShown = 0;
    ensurePolling();
    if (uri.empty()) {
        // Nothing to play: a later play finishes at once.
        _failed = true;
        return;
    }
    std::string reason;
    _pipeline = MoviePipeline::open(uri, &reason);
    if (!_pipeline) {
        _failureReason = reason;
        return;
    }
    // Loading runs on other threads; its outcome comes through the bus.
    _loadDeadline = std::chrono::steady_clock::now() + gLoadLimit;
}

void MoviePlayer::applyPipelineState()
{
    if (!_pipeline) {
        return;
    }
    // A seek that waits for the content to load is made before the movie plays, so that it does
    // not play from the start meanwhile.
    const bool playing = _playbackState == MoviePlaybackState::Playing && !_buffering && !_ended && !_seekPending;
    const GstState wanted = playing ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    if (wanted != _appliedState) {
        _appliedState = wanted;
        _pipeline->requestState(wanted);
    }
}

void MoviePlayer::play()
{
    ensurePolling();
    if (_playbackState != MoviePlaybackState::Playing) {
        _playbackState = MoviePlaybackState::Playing;
        _statePostPending = true;
    }
    if (_ended) {
        // Played again after its end: from the start.
        startSeek(0.0);
    }
    applyPipelineState();
}

void MoviePlayer::pause()
{
    if (_playbackState == MoviePlaybackState::Playing) {
        _playbackState = MoviePlaybackState::Paused;
        _statePostPending = true;
    }
    applyPipelineState();
}

void MoviePlayer::stop()
{
    if (_playbackState != MoviePlaybackState::Stopped) {
        _playbackState = MoviePlaybackState::Stopped;
        _statePostPending = true;
    }
    applyPipelineState();
    startSeek(0.0);
}

void MoviePlayer::startSeek(double seconds)
{
    _seekTarget = seekableSeconds(seconds);
    _ended = false;
    if (!_pipeline) {
        return;
    }
    if (!_prerolled) {
        _seekPending = true;
        return;
    }
    _seekPending = false;
    // Done when the pipeline has prerolled again; a failure comes back on the bus.
    _seeking = true;
    _pipeline->requestSeek(toNanoseconds(_seekTarget));
    applyPipelineState();
}

void MoviePlayer::setCurrentPlaybackTime(double seconds)
{
    startSeek(seconds);
}

double MoviePlayer::currentPlaybackTime() const
{
    if (_seeking || _seekPending) {
        return _seekTarget;
    }
    if (_ended) {
        return duration();
    }
    gint64 position = 0;
    if (_pipeline && _prerolled && gst_element_query_position(_pipeline->playbin(), GST_FORMAT_TIME, &position)
        && position >= 0) {
        _lastPosition = static_cast<double>(position) / static_cast<double>(GST_SECOND);
    }
    return _lastPosition;
}

double MoviePlayer::duration() const
{
    gint64 length = 0;
    if (_duration <= 0.0 && _pipeline && _prerolled
        && gst_element_query_duration(_pipeline->playbin(), GST_FORMAT_TIME, &length) && length > 0) {
        _duration = static_cast<double>(length) / static_cast<double>(GST_SECOND);
    }
    return _duration;
}

void MoviePlayer::setFullscreen(bool fullScreen, bool animated)
{
    (void)animated;
    Size window;
    if (GLView* glView = Director::getInstance()->getOpenGLView()) {
        window = glView->getFrameSize() * glView->getContentScaleFactor();
    }
    _view.setFullScreen(fullScreen, window);
}

void MoviePlayer::setScalingMode(MovieScalingMode mode)
{
    _scalingMode = mode;
    // Aspect fill and no scaling show the picture whole, as aspect fit does.
    _view.setKeepAspectRatio(mode != MovieScalingMode::Fill);
}

void MoviePlayer::setLoadState(int state)
{
    if (state != _loadState) {
        _loadState = state;
        _loadStatePostPending = true;
    }
}

bool MoviePlayer::post(int notification)
{
    const uint64_t serial = _serial;
    MovieNotificationCenter::getInstance().post(static_cast<MovieNotification>(notification), this);
    return isLive(serial, this);
}

bool MoviePlayer::fail(const std::string& reason)
{
    log("Video: cannot play %s: %s", _uri.c_str(), reason.c_str());
    _failureReason.clear();
    _failed = true;
    destroyPipeline();
    setLoadState(kLoadStateUnknown);
    return finishFailedPlayback();
}

bool MoviePlayer::finishFailedPlayback()
{
    // The end is posted while the state is still what the game asked for.
    if (!post(static_cast<int>(MovieNotification::PlaybackDidFinish))) {
        return false;
    }
    if (_playbackState != MoviePlaybackState::Stopped) {
        _playbackState = MoviePlaybackState::Stopped;
        _statePostPending = true;
    }
    return true;
}

void MoviePlayer::reportEarlyEnd()
{
    gint64 position = 0;
    const double length = duration();
    if (length <= 0.0 || !_pipeline || !gst_element_query_position(_pipeline->playbin(), GST_FORMAT_TIME, &position)
        || position < 0) {
        return;
    }
    // What the container said of its length, against where its data ran out. Frame and packet
    // lengths round either; a cut file falls short by far more.
    const double reached = static_cast<double>(position) / static_cast<double>(GST_SECOND);
    if (reached < length - std::max(kEarlyEndTolerance, length * 0.02)) {
        log("Video: %s ended early, at %.3f s of the %.3f s its container gives: the file is cut short or damaged",
            _uri.c_str(), reached, length);
    }
}

bool MoviePlayer::handleMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const std::string reason = error ? error->message : "unknown error";
        if (error) {
            g_error_free(error);
        }
        return fail(reason);
    }
    case GST_MESSAGE_EOS:
        // GStreamer's bin posts one end twice when its last sink ends while the bin completes its
        // change to playing (both threads pass its check before either marks the end posted). The
        // copy carries the same sequence number, and a handler may have played the movie again
        // before it is read: an end is told once.
        if (GST_MESSAGE_SEQNUM(message) == _endSeqnum) {
            return true;
        }
        _endSeqnum = GST_MESSAGE_SEQNUM(message);
        // A clip can load, play and end between two frames: what came before the end is told first.
        if (!postChanges()) {
            return false;
        }
        reportEarlyEnd();
        _ended = true;
        if (_playbackState == MoviePlaybackState::Playing) {
            _playbackState = MoviePlaybackState::Paused;
            _statePostPending = true;
        }
        applyPipelineState();
        return post(static_cast<int>(MovieNotification::PlaybackDidFinish));
    case GST_MESSAGE_ASYNC_DONE:
        if (!_prerolled) {
            _prerolled = true;
            if (_seekPending) {
                startSeek(_seekTarget);
            }
            setLoadState(_buffering ? kLoadStateStalled : kLoadStatePlayable);
            applyPipelineState();
        } else if (_seeking) {
            _seeking = false;
            _lastPosition = _seekTarget;
        }
        return true;
    case GST_MESSAGE_BUFFERING: {
        if (_sourceType == MovieSourceType::File) {
            return true;
        }
        gint percent = 100;
        gst_message_parse_buffering(message, &percent);
        _buffering = percent < 100;
        if (_prerolled) {
            setLoadState(_buffering ? kLoadStateStalled : kLoadStatePlayable);
        }
        applyPipelineState();
        return true;
    }
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(_pipeline->playbin())) {
            GstState state = GST_STATE_NULL;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            _pipelinePlaying = state == GST_STATE_PLAYING;
        }
        return true;
    case GST_MESSAGE_CLOCK_LOST:
        if (_appliedState == GST_STATE_PLAYING) {
            _pipeline->requestState(GST_STATE_PAUSED);
            _pipeline->requestState(GST_STATE_PLAYING);
        }
        return true;
    case GST_MESSAGE_APPLICATION:
        if (gst_message_has_name(message, MoviePipeline::kSeekFailed)) {
            gint64 position = 0;
            gst_structure_get_int64(gst_message_get_structure(message), "position", &position);
            log("Video: cannot seek %s to %.3f s", _uri.c_str(),
                static_cast<double>(position) / static_cast<double>(GST_SECOND));
            _seeking = false;
            // A pipeline left at its end posts that end again when it plays on: it is told again.
            _endSeqnum = GST_SEQNUM_INVALID;
        }
        return true;
    default:
        return true;
    }
}

bool MoviePlayer::update()
{
    if (!_failureReason.empty()) {
        return fail(_failureReason);
    }
    while (_pipeline) {
        GstMessage* message = gst_bus_pop(_pipeline->bus());
        if (!message) {
            break;
        }
        const bool live = handleMessage(message);
        gst_message_unref(message);
        if (!live) {
            return false;
        }
    }
    if (_pipeline && !_prerolled && std::chrono::steady_clock::now() > _loadDeadline) {
        return fail("it did not load within " + std::to_string(gLoadLimit.count()) + " ms");
    }
    return postChanges();
}

bool MoviePlayer::postChanges()
{
    if (_prerolled && !_durationPosted && duration() > 0.0) {
        _durationPosted = true;
        if (!post(static_cast<int>(MovieNotification::DurationAvailable))) {
            return false;
        }
    }
    if (_loadStatePostPending) {
        _loadStatePostPending = false;
        if (!post(static_cast<int>(MovieNotification::LoadStateDidChange))) {
            return false;
        }
    }
    if (_failed && _playbackState == MoviePlaybackState::Playing && !finishFailedPlayback()) {
        return false;
    }
    // Playing is told once the pipeline plays: a source that fails while loading ends with its
    // finish alone.
    const bool playingHeld = _playbackState == MoviePlaybackState::Playing && !(_pipeline && _pipelinePlaying);
    if (_statePostPending && !playingHeld) {
        _statePostPending = false;
        if (!post(static_cast<int>(MovieNotification::PlaybackStateDidChange))) {
            return false;
        }
    }
    return true;
}

void MoviePlayer::updateAll()
{
    const auto players = livePlayers();
    for (const auto& [serial, player] : players) {
        if (isLive(serial, player)) {
            player->update();
        }
    }
}

bool MoviePlayer::takeNewPicture(const Upload& upload)
{
    GstSample* sample = _pipeline ? _pipeline->takePicture() : nullptr;
    if (!sample) {
        return false;
    }
    bool shown = false;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame frame;
    if (caps && buffer && gst_video_info_from_caps(&info, caps) && gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        upload(GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
               static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)));
        gst_video_frame_unmap(&frame);
        ++_framesShown;
        shown = true;
    }
    gst_sample_unref(sample);
    return shown;
}

} // namespace video
} // namespace qf
