#include "platform/ios/video/MoviePlayer.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "platform/ios/GLView.h"
#include "platform/ios/video/MovieNotifications.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qf {
namespace video {

namespace {

const char* const kUpdateKey = "qf.video.update";
// A local file prerolls in well under a second. GStreamer 1.22's decodebin drops an error that a
// demuxer raises while it is being plugged in (a corrupt or truncated file, now and then), which
// leaves the pipeline waiting for ever: a file that has not loaded by then has failed.
std::chrono::milliseconds gFileLoadLimit = std::chrono::seconds(10);
// The target of the per-frame timer that updates every live player.
int gUpdateTarget;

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

bool initGStreamer(std::string* reason)
{
    static bool tried = false;
    static bool ready = false;
    static std::string failure;
    if (!tried) {
        tried = true;
        GError* error = nullptr;
        ready = gst_init_check(nullptr, nullptr, &error);
        if (!ready) {
            failure = error ? error->message : "GStreamer could not be initialised";
        }
        if (error) {
            g_error_free(error);
        }
    }
    *reason = failure;
    return ready;
}

// Whether the automatic sink settled for a fake sink of its own (no device answered).
bool holdsFakeSink(GstElement* automatic)
{
    if (!GST_IS_BIN(automatic)) {
        return false;
    }
    bool fake = false;
    GstIterator* children = gst_bin_iterate_elements(GST_BIN(automatic));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto* child = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(child);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "fakesink") == 0) {
            fake = true;
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    return fake;
}

// The system's audio sink, or a fake one (keeping time as a sink does) when none can be opened.
GstElement* makeAudioSink()
{
    static int deviceUsable = -1;
    if (deviceUsable < 0) {
        GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr);
        deviceUsable = probe && gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE
                               && !holdsFakeSink(probe)
                           ? 1
                           : 0;
        if (probe) {
            gst_element_set_state(probe, GST_STATE_NULL);
            gst_object_unref(probe);
        }
    }
    GstElement* sink = deviceUsable ? gst_element_factory_make("autoaudiosink", nullptr) : nullptr;
    if (!sink) {
        sink = gst_element_factory_make("fakesink", nullptr);
        if (sink) {
            g_object_set(sink, "sync", TRUE, nullptr);
        }
    }
    return sink;
}

int64_t toNanoseconds(double seconds)
{
    return static_cast<int64_t>(std::max(0.0, seconds) * static_cast<double>(GST_SECOND));
}

} // namespace

struct MoviePlayer::Pipeline {
    GstElement* playbin = nullptr;
    GstElement* videoSink = nullptr;
    GstBus* bus = nullptr;
    GstState appliedState = GST_STATE_PAUSED;
    // Whether the playbin last reported that it plays.
    bool playing = false;
    // Counted on GStreamer's streaming threads.
    std::atomic<uint64_t>* samples = nullptr;
    std::atomic<uint64_t> prerolls{0};
    uint64_t prerollsTaken = 0;

    ~Pipeline()
    {
        if (playbin) {
            // Joins the streaming threads, so no callback runs after this.
            gst_element_set_state(playbin, GST_STATE_NULL);
        }
        if (bus) {
            gst_object_unref(bus);
        }
        if (videoSink) {
            gst_object_unref(videoSink);
        }
        if (playbin) {
            gst_object_unref(playbin);
        }
    }

    static GstFlowReturn onSample(GstAppSink*, gpointer self)
    {
        static_cast<Pipeline*>(self)->samples->fetch_add(1);
        return GST_FLOW_OK;
    }
    static GstFlowReturn onPreroll(GstAppSink*, gpointer self)
    {
        static_cast<Pipeline*>(self)->prerolls.fetch_add(1);
        return GST_FLOW_OK;
    }
};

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

std::chrono::milliseconds MoviePlayer::setFileLoadLimit(std::chrono::milliseconds limit)
{
    return std::exchange(gFileLoadLimit, limit);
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
    _pipeline.reset();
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
    _framesDecoded = 0;
    _framesShown = 0;
    ensurePolling();
    if (uri.empty()) {
        // Nothing to play: a later play finishes at once.
        _failed = true;
        return;
    }
    std::string reason;
    if (!initGStreamer(&reason)) {
        _failureReason = reason;
        return;
    }
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->samples = &_framesDecoded;
    pipeline->playbin = gst_element_factory_make("playbin", nullptr);
    pipeline->videoSink = gst_element_factory_make("appsink", nullptr);
    GstElement* audioSink = makeAudioSink();
    if (!pipeline->playbin || !pipeline->videoSink || !audioSink) {
        if (audioSink) {
            gst_object_unref(audioSink);
        }
        _failureReason = "GStreamer's playbin, appsink or an audio sink is missing";
        return;
    }
    gst_object_ref_sink(pipeline->playbin);
    gst_object_ref_sink(pipeline->videoSink);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
    g_object_set(pipeline->videoSink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, "wait-on-eos", FALSE,
                 nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = &Pipeline::onPreroll;
    callbacks.new_sample = &Pipeline::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(pipeline->videoSink), &callbacks, pipeline.get(), nullptr);
    g_object_set(pipeline->playbin, "uri", uri.c_str(), "video-sink", pipeline->videoSink, "audio-sink", audioSink,
                 nullptr);
    pipeline->bus = gst_element_get_bus(pipeline->playbin);
    _pipeline = std::move(pipeline);
    _loadDeadline = g_str_has_prefix(uri.c_str(), "file:")
                        ? std::chrono::steady_clock::now() + gFileLoadLimit
                        : std::chrono::steady_clock::time_point::max();
    // Loading runs on GStreamer's threads; its outcome comes through the bus.
    gst_element_set_state(_pipeline->playbin, GST_STATE_PAUSED);
}

void MoviePlayer::applyPipelineState()
{
    if (!_pipeline) {
        return;
    }
    const GstState wanted = _playbackState == MoviePlaybackState::Playing && !_buffering && !_ended ? GST_STATE_PLAYING
                                                                                                     : GST_STATE_PAUSED;
    if (wanted != _pipeline->appliedState) {
        _pipeline->appliedState = wanted;
        gst_element_set_state(_pipeline->playbin, wanted);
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
    _seekTarget = std::max(0.0, seconds);
    _ended = false;
    if (!_pipeline) {
        return;
    }
    if (!_prerolled) {
        _seekPending = true;
        return;
    }
    _seekPending = false;
    if (gst_element_seek_simple(_pipeline->playbin, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                toNanoseconds(_seekTarget))) {
        _seeking = true;
    } else {
        log("Video: cannot seek %s to %.3f s", _uri.c_str(), _seekTarget);
    }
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
    if (_pipeline && _prerolled && gst_element_query_position(_pipeline->playbin, GST_FORMAT_TIME, &position)
        && position >= 0) {
        _lastPosition = static_cast<double>(position) / static_cast<double>(GST_SECOND);
    }
    return _lastPosition;
}

double MoviePlayer::duration() const
{
    gint64 length = 0;
    if (_duration <= 0.0 && _pipeline && _prerolled
        && gst_element_query_duration(_pipeline->playbin, GST_FORMAT_TIME, &length) && length > 0) {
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
        // A clip can load, play and end between two frames: what came before the end is told first.
        if (!postChanges()) {
            return false;
        }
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
        if (GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(_pipeline->playbin)) {
            GstState state = GST_STATE_NULL;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            _pipeline->playing = state == GST_STATE_PLAYING;
        }
        return true;
    case GST_MESSAGE_CLOCK_LOST:
        if (_pipeline && _pipeline->appliedState == GST_STATE_PLAYING) {
            gst_element_set_state(_pipeline->playbin, GST_STATE_PAUSED);
            gst_element_set_state(_pipeline->playbin, GST_STATE_PLAYING);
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
        GstMessage* message = gst_bus_pop(_pipeline->bus);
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
        return fail("it did not load within " + std::to_string(gFileLoadLimit.count()) + " ms");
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
    const bool playingHeld = _playbackState == MoviePlaybackState::Playing && !(_pipeline && _pipeline->playing);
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
    if (!_pipeline) {
        return false;
    }
    auto* sink = GST_APP_SINK(_pipeline->videoSink);
    GstSample* sample = gst_app_sink_try_pull_sample(sink, 0);
    const uint64_t prerolls = _pipeline->prerolls.load();
    if (!sample && prerolls != _pipeline->prerollsTaken) {
        // Paused: the picture the pipeline prerolled with (after loading or a seek).
        _pipeline->prerollsTaken = prerolls;
        sample = gst_app_sink_try_pull_preroll(sink, 0);
    }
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
