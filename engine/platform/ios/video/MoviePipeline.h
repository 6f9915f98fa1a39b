#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace qf {
namespace video {

// A movie's GStreamer pipeline: a playbin whose picture goes to an RGBA app sink and whose sound
// goes to the system's audio sink (a fake one that keeps time when there is no audio device).
// Whatever may block on the source runs in order on a thread of the pipeline's own: a state change
// opens the file or the connection (a FIFO without a writer, a file on a stalled mount, a server
// that never answers), and seeks and the teardown wait for streaming threads that may sit in a
// read. The main thread only asks and hears the outcome on the bus, takes the latest picture
// without waiting, and queries the position and duration once the pipeline has prerolled.
// Made with open and given up with close on the main thread; the pipeline's thread frees it.
class MoviePipeline {
public:
    // What a seek that failed posts on the bus, as an application message (field "position", ns).
    static constexpr const char* kSeekFailed = "qf-seek-failed";

    // A pipeline loading uri towards PAUSED; null, with the reason, when GStreamer lacks playbin or
    // appsink or no thread could be started.
    static std::shared_ptr<MoviePipeline> open(const std::string& uri, std::string* reason);
    // Pipelines not yet torn down, those given up but blocked in their source included.
    static int liveCount() { return gLiveCount.load(); }

    ~MoviePipeline();
    MoviePipeline(const MoviePipeline&) = delete;
    MoviePipeline& operator=(const MoviePipeline&) = delete;

    // Asked after every request made before.
    void requestState(GstState state);
    void requestSeek(int64_t nanoseconds);
    // Drops what was asked and lets the thread tear the pipeline down (to NULL, then freed) as soon
    // as any call it is in returns. The caller then lets go of its reference.
    void close();

    GstElement* playbin() const { return _playbin; }
    GstBus* bus() const { return _bus; }
    // The newest picture (playing, or prerolled while paused) not taken yet, or null; the caller owns
    // the sample. It holds the picture's buffer and caps alone: the app sink reuses its own sample,
    // and sets caps on it from its streaming thread after a flush, which a sample still held
    // elsewhere would refuse with a GStreamer critical.
    GstSample* takePicture();
    // Pictures the sink received while playing, counted on GStreamer's streaming threads.
    uint64_t samples() const { return _samples.load(); }

private:
    struct Request {
        bool seek;
        GstState state;
        int64_t position;
    };

    MoviePipeline();
    void run();
    void perform(const Request& request);
    void teardown();
    void post(GstMessage* message);
    // On the streaming thread: keeps the picture of the sink's sample (which it releases) as the
    // newest.
    void keepPicture(GstSample* sinkSample);

    GstAppSink* sink() const { return GST_APP_SINK(_videoSink); }
    static GstFlowReturn onSample(GstAppSink* sink, gpointer self);
    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer self);

    static std::atomic<int> gLiveCount;

    GstElement* _playbin = nullptr;
    GstElement* _videoSink = nullptr;
    GstBus* _bus = nullptr;
    std::atomic<uint64_t> _samples{0};
    std::mutex _pictureMutex;
    GstSample* _picture = nullptr;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Request> _requests;
    bool _closing = false;
};

} // namespace video
} // namespace qf
