/*
 * Builds short clips by assembling a GStreamer pipeline as text and running it to its end, and
 * gives the player tests their fixture. An encode is driven by its bus: the calling thread blocks
 * until end of stream, an error or the time limit, then tears the pipeline down. The fixture keeps
 * a reference to the players it adds, so a test's pointers stay valid until TearDown. Waiting is
 * done by drawing frames on the test's own thread until a condition holds.
 */
#include "ui/video/VideoTestSupport.h"

#include <gst/gst.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qf::test {

namespace {

const char* h264Encoder()
{
    // Tried in this order, so x264enc wins when both are installed. The name returned is a string
    // literal and outlives the factory reference dropped here.
    for (const char* name : {"x264enc", "openh264enc"}) {
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            gst_object_unref(factory);
            return name;
        }
    }
    return nullptr;
}

bool hasElement(const char* name)
{
    GstElementFactory* factory = gst_element_factory_find(name);
    if (factory) {
        gst_object_unref(factory);
    }
    return factory != nullptr;
}

} // namespace

bool canEncode(ClipFormat format)
{
    // Element lookups need GStreamer initialised; calling this again later does nothing.
    gst_init_check(nullptr, nullptr, nullptr);
    switch (format) {
    case ClipFormat::OggTheoraVorbis:
        return hasElement("theoraenc") && hasElement("vorbisenc") && hasElement("oggmux");
    case ClipFormat::WebmVp8:
        return hasElement("vp8enc") && hasElement("vorbisenc") && hasElement("webmmux");
    case ClipFormat::Mp4H264:
        return h264Encoder() && hasElement("mp4mux") && hasElement("h264parse");
    }
    return false;
}

const char* clipSuffix(ClipFormat format)
{
    switch (format) {
    case ClipFormat::OggTheoraVorbis:
        return ".ogv";
    case ClipFormat::WebmVp8:
        return ".webm";
    case ClipFormat::Mp4H264:
        return ".mp4";
    }
    return "";
}

bool makeClip(const std::string& path, const ClipRecipe& recipe, std::string* error)
{
    gst_init_check(nullptr, nullptr, nullptr);
    const int frames = static_cast<int>(std::lround(recipe.seconds * recipe.framesPerSecond));
    std::ostringstream launch;
    launch << "videotestsrc num-buffers=" << frames << " pattern=" << recipe.pattern << " ! video/x-raw,width=" << recipe.width
           << ",height=" << recipe.height << ",framerate=" << recipe.framesPerSecond << "/1 ! videoconvert ! ";
    std::string muxer;
    // A copy, because the MP4 case turns the sound off whatever the recipe asks.
    bool sound = recipe.withSound;
    switch (recipe.format) {
    case ClipFormat::OggTheoraVorbis:
        launch << "theoraenc ! queue ! ";
        muxer = "oggmux";
        break;
    case ClipFormat::WebmVp8:
        launch << "vp8enc deadline=1 ! queue ! ";
        muxer = "webmmux";
        break;
    case ClipFormat::Mp4H264:
        // With neither encoder installed the name x264enc still goes in, so that parsing fails and
        // the caller gets a message about it.
        launch << (h264Encoder() ? h264Encoder() : "x264enc") << " ! h264parse ! queue ! ";
        muxer = "mp4mux";
        sound = false;
        break;
    }
    // The name lets the sound branch below link to the same muxer as "mux.".
    launch << muxer << " name=mux ! filesink location=\"" << path << "\"";
    if (sound) {
        // 441 samples at 44100 Hz last 10 ms, hence 100 buffers a second: 4 s gives 400, as long
        // as the picture. Rounding matters, since 0.29 * 100 falls just under 29 and a cast alone
        // would give 28.
        launch << " audiotestsrc num-buffers=" << static_cast<int>(std::lround(recipe.seconds * 100))
               << " samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! queue ! mux.";
    }
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(launch.str().c_str(), &parseError);
    if (parseError) {
        *error = parseError->message;
        g_error_free(parseError);
        // The parser can report an error and still hand back a partly built pipeline, which has to
        // be freed too.
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Null after 120 seconds without either message.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!message) {
        *error = "encoding timed out";
    } else if (!ok) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        *error = failure ? failure->message : "encoding failed";
        if (failure) {
            g_error_free(failure);
        }
    }
    if (message) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes, after a timeout or
    // error as well.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

void VideoPlayerTest::TearDown()
{
    for (VideoPlayer* player : players) {
        // The listeners record into the tests' own vectors, which are gone.
        player->addEventListener(nullptr);
        player->removeFromParent();
        // Balances the retain in addPlayer. Players already given to dropPlayer are still in the
        // list and are released here too.
        player->release();
    }
    players.clear();
    UiScriptTest::TearDown();
}

std::string VideoPlayerTest::clip(const std::string& name, const ClipRecipe& recipe)
{
    const std::string path = documents.path() + name;
    std::string error;
    // A failed encode marks the test failed but doesn't stop it; the path is returned either way.
    EXPECT_TRUE(makeClip(path, recipe, &error)) << error;
    return path;
}

VideoPlayer* VideoPlayerTest::addPlayer(std::vector<int>* events, float x, float y, float w, float h)
{
    VideoPlayer* player = VideoPlayer::create();
    player->retain();
    players.push_back(player);
    player->setAnchorPoint(Vec2(0.0f, 0.0f));
    player->setPosition(Vec2(x, y));
    player->setContentSize(Size(w, h));
    if (events) {
        // Only the pointer is captured, so the vector must live until dropPlayer or TearDown
        // removes the listener.
        player->addEventListener([events](Ref*, VideoPlayer::EventType event) { events->push_back(static_cast<int>(event)); });
    }
    director->getRunningScene()->addChild(player);
    return player;
}

void VideoPlayerTest::dropPlayer(VideoPlayer* player)
{
    player->addEventListener(nullptr);
    player->removeFromParent();
}

bool VideoPlayerTest::runUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the first frame and before the deadline, so one that already
    // holds returns true without drawing.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        drawFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return true;
}

bool VideoPlayerTest::has(const std::vector<int>& events, int value)
{
    return std::find(events.begin(), events.end(), value) != events.end();
}

void VideoPlayerTest::drawFrame()
{
    director->mainLoop();
    overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
}

} // namespace qf::test
