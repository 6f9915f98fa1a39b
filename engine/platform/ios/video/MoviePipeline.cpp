#include "platform/ios/video/MoviePipeline.h"

#include <malloc.h>

#include <chrono>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace qf {
namespace video {

namespace {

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

// Opening the device may wait on a sound server: asked once, on a pipeline's thread.
bool audioDeviceUsable()
{
    GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr);
    const bool usable = probe && gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE
                        && !holdsFakeSink(probe);
    if (probe) {
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
    }
    return usable;
}

// The system's audio sink, or a fake one (keeping time as a sink does) when none can be opened.
GstElement* makeAudioSink()
{
    static const bool deviceUsable = audioDeviceUsable();
    GstElement* sink = deviceUsable ? gst_element_factory_make("autoaudiosink", nullptr) : nullptr;
    if (!sink) {
        sink = gst_element_factory_make("fakesink", nullptr);
        if (sink) {
            g_object_set(sink, "sync", TRUE, nullptr);
        }
    }
    return sink;
}

// GStreamer's streaming threads free most of what a pipeline used into the C library's arenas of
// their own, which keep it for those threads: with pipelines made one after another the process would
// grow for ever. After a teardown the pages of every arena that hold nothing go back to the system:
// always when no other pipeline is left (no movie plays, so nothing pays at once for touching those
// pages again), otherwise at most every kTrimPeriod (a trim walks every arena: tens of milliseconds
// on a busy machine), and never two at once.
constexpr auto kTrimPeriod = std::chrono::seconds(10);

void giveBackFreedMemory(bool lastPipeline)
{
    // Never destroyed: a pipeline's thread may still end while the program exits.
    static std::mutex* const trimming = new std::mutex;
    static std::chrono::steady_clock::time_point lastTrim;
    std::unique_lock<std::mutex> lock(*trimming, std::defer_lock);
    if (lastPipeline) {
        // A trim running now may have passed the arenas this pipeline freed into.
        lock.lock();
    } else if (!lock.try_lock()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (lastPipeline || now - lastTrim >= kTrimPeriod) {
        lastTrim = now;
        malloc_trim(0);
    }
}

} // namespace

std::atomic<int> MoviePipeline::gLiveCount{0};

MoviePipeline::MoviePipeline()
{
    ++gLiveCount;
}

MoviePipeline::~MoviePipeline()
{
    // Only a pipeline whose thread never started is still up here: it never left NULL.
    teardown();
    --gLiveCount;
}

std::shared_ptr<MoviePipeline> MoviePipeline::open(const std::string& uri, std::string* reason)
{
    if (!initGStreamer(reason)) {
        return nullptr;
    }
    std::shared_ptr<MoviePipeline> pipeline(new (std::nothrow) MoviePipeline());
    if (!pipeline) {
        *reason = "out of memory";
        return nullptr;
    }
    const std::pair<GstElement**, const char*> elements[] = {{&pipeline->_playbin, "playbin"},
                                                             {&pipeline->_videoSink, "appsink"}};
    for (const auto& [element, factory] : elements) {
        *element = gst_element_factory_make(factory, nullptr);
        if (!*element) {
            *reason = std::string("GStreamer's ") + factory + " is missing";
            return nullptr;
        }
        gst_object_ref_sink(*element);
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
    g_object_set(pipeline->_videoSink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, "wait-on-eos",
                 FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = &MoviePipeline::onPreroll;
    callbacks.new_sample = &MoviePipeline::onSample;
    gst_app_sink_set_callbacks(pipeline->sink(), &callbacks, pipeline.get(), nullptr);
    g_object_set(pipeline->_playbin, "uri", uri.c_str(), "video-sink", pipeline->_videoSink, nullptr);
    pipeline->_bus = gst_element_get_bus(pipeline->_playbin);
    pipeline->requestState(GST_STATE_PAUSED);
    try {
        std::thread([pipeline] { pipeline->run(); }).detach();
    } catch (const std::system_error& error) {
        *reason = std::string("no thread could be started for it: ") + error.what();
        return nullptr;
    }
    return pipeline;
}

void MoviePipeline::requestState(GstState state)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.push_back(Request{false, state, 0});
    _wake.notify_one();
}

void MoviePipeline::requestSeek(int64_t nanoseconds)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.push_back(Request{true, GST_STATE_VOID_PENDING, nanoseconds});
    _wake.notify_one();
}

GstSample* MoviePipeline::takePicture()
{
    std::lock_guard<std::mutex> lock(_pictureMutex);
    return std::exchange(_picture, nullptr);
}

void MoviePipeline::keepPicture(GstSample* sinkSample)
{
    if (!sinkSample) {
        return;
    }
    GstSample* own =
        gst_sample_new(gst_sample_get_buffer(sinkSample), gst_sample_get_caps(sinkSample), nullptr, nullptr);
    gst_sample_unref(sinkSample);
    GstSample* replaced = nullptr;
    {
        std::lock_guard<std::mutex> lock(_pictureMutex);
        replaced = std::exchange(_picture, own);
    }
    if (replaced) {
        gst_sample_unref(replaced);
    }
}

void MoviePipeline::close()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _closing = true;
    _requests.clear();
    _wake.notify_one();
}

void MoviePipeline::run()
{
    bool usable = true;
    if (GstElement* audioSink = makeAudioSink()) {
        g_object_set(_playbin, "audio-sink", audioSink, nullptr);
    } else {
        usable = false;
        GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, "no audio sink can be made");
        post(gst_message_new_error(GST_OBJECT(_playbin), error, nullptr));
        g_error_free(error);
    }
    for (;;) {
        Request request{};
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _closing || !_requests.empty(); });
            if (_closing) {
                break;
            }
            request = _requests.front();
            _requests.pop_front();
        }
        if (usable) {
            perform(request);
        }
    }
    teardown();
    // This pipeline still counts itself.
    giveBackFreedMemory(gLiveCount.load() == 1);
}

void MoviePipeline::perform(const Request& request)
{
    if (!request.seek) {
        gst_element_set_state(_playbin, request.state);
        return;
    }
    if (!gst_element_seek_simple(_playbin, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 request.position)) {
        GstStructure* what = gst_structure_new(kSeekFailed, "position", G_TYPE_INT64, request.position, nullptr);
        post(gst_message_new_application(GST_OBJECT(_playbin), what));
    }
}

void MoviePipeline::post(GstMessage* message)
{
    if (message) {
        gst_element_post_message(_playbin, message);
    }
}

void MoviePipeline::teardown()
{
    if (_playbin) {
        // Joins the streaming threads, so no callback runs after this.
        gst_element_set_state(_playbin, GST_STATE_NULL);
    }
    if (_bus) {
        gst_object_unref(_bus);
        _bus = nullptr;
    }
    if (_videoSink) {
        gst_object_unref(_videoSink);
        _videoSink = nullptr;
    }
    if (_playbin) {
        gst_object_unref(_playbin);
        _playbin = nullptr;
    }
    if (GstSample* picture = takePicture()) {
        gst_sample_unref(picture);
    }
}

// The sink's sample is pulled and let go here, on the streaming thread that alone writes to it.
// Without waiting: a flush may have taken the picture since the sink called, and that flush waits
// for this thread.
GstFlowReturn MoviePipeline::onSample(GstAppSink* sink, gpointer self)
{
    auto* pipeline = static_cast<MoviePipeline*>(self);
    pipeline->_samples.fetch_add(1);
    pipeline->keepPicture(gst_app_sink_try_pull_sample(sink, 0));
    return GST_FLOW_OK;
}

GstFlowReturn MoviePipeline::onPreroll(GstAppSink* sink, gpointer self)
{
    static_cast<MoviePipeline*>(self)->keepPicture(gst_app_sink_try_pull_preroll(sink, 0));
    return GST_FLOW_OK;
}

} // namespace video
} // namespace qf
