// GStreamer's bin posts a movie's end twice, with one sequence number, when its last sink ends
// while the bin completes its change to playing (on a loaded machine, a short clip that plays
// through within one long frame). Here every playbin's end is posted twice on purpose, both copies
// on the bus before the player reads it: the game hears the movie complete once, also when its
// handler plays the movie again, and then hears the end of that playback.

#include "ui/video/VideoTestSupport.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

// Ends that reached a playbin's bus twice (both copies queued).
std::atomic<int> gEndsPostedTwice{0};
thread_local bool tPostingCopies = false;

// On the posting thread: the pipeline's own end is replaced by two copies of it.
GstBusSyncReply postEndTwice(GstBus* bus, GstMessage* message, gpointer pipeline)
{
    if (tPostingCopies || GST_MESSAGE_TYPE(message) != GST_MESSAGE_EOS
        || GST_MESSAGE_SRC(message) != GST_OBJECT_CAST(pipeline)) {
        return GST_BUS_PASS;
    }
    tPostingCopies = true;
    gst_bus_post(bus, gst_message_copy(message));
    gst_bus_post(bus, gst_message_copy(message));
    tPostingCopies = false;
    gst_message_unref(message);
    ++gEndsPostedTwice;
    return GST_BUS_DROP;
}

// Every pipeline that gets a child (a playbin gets its play sink as it is made) has its end posted
// twice from then on.
gboolean watchPipeline(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    auto* bin = static_cast<GstElement*>(g_value_get_object(&values[0]));
    static const GQuark watched = g_quark_from_static_string("qf-test-end-posted-twice");
    if (!GST_IS_PIPELINE(bin) || g_object_get_qdata(G_OBJECT(bin), watched)) {
        return TRUE;
    }
    if (GstBus* bus = gst_element_get_bus(bin)) {
        g_object_set_qdata(G_OBJECT(bin), watched, bin);
        gst_bus_set_sync_handler(bus, &postEndTwice, bin, nullptr);
        gst_object_unref(bus);
    }
    return TRUE;
}

struct EndCase {
    const char* name;
    // How many times the completion handler plays the movie again.
    int replays;
};

const EndCase kEndCases[] = {
    {"left at its end", 0},
    {"played again by the completion handler", 1},
};

class VideoPlayerEndPostedTwiceTest : public VideoPlayerTest {
protected:
    void installWatch()
    {
        g_type_class_unref(g_type_class_ref(GST_TYPE_BIN));
        _signal = g_signal_lookup("element-added", GST_TYPE_BIN);
        _hook = g_signal_add_emission_hook(_signal, 0, &watchPipeline, nullptr, nullptr);
    }

    void TearDown() override
    {
        if (_hook) {
            g_signal_remove_emission_hook(_signal, _hook);
        }
        VideoPlayerTest::TearDown();
    }

    // Waits, running no frame, until count ends have been posted twice.
    static bool waitForEndsPosted(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (gEndsPostedTwice.load() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return true;
    }

private:
    guint _signal = 0;
    gulong _hook = 0;
};

TEST_F(VideoPlayerEndPostedTwiceTest, TheGameHearsEachEndOnce)
{
    ClipRecipe recipe;
    recipe.seconds = 0.5;
    const std::string path = clip("twice.ogv", recipe);
    installWatch();

    for (const EndCase& testCase : kEndCases) {
        SCOPED_TRACE(testCase.name);
        std::vector<int> events;
        VideoPlayer* player = addPlayer(&events);
        int replaysLeft = testCase.replays;
        player->addEventListener([&events, &replaysLeft, player](Ref*, VideoPlayer::EventType event) {
            events.push_back(static_cast<int>(event));
            if (event == VideoPlayer::EventType::COMPLETED && replaysLeft > 0) {
                --replaysLeft;
                player->play();
            }
        });
        player->setFileName(path);
        ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
        const int endsBefore = gEndsPostedTwice.load();
        player->play();
        ASSERT_TRUE(waitForEndsPosted(endsBefore + 1));
        ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));
        EXPECT_EQ(std::count(events.begin(), events.end(), kCompleted), 1);
        EXPECT_EQ(player->isPlaying(), testCase.replays > 0);

        if (testCase.replays > 0) {
            ASSERT_TRUE(waitForEndsPosted(endsBefore + 2));
            ASSERT_TRUE(runUntil([&] { return std::count(events.begin(), events.end(), kCompleted) >= 2; }));
            EXPECT_EQ(std::count(events.begin(), events.end(), kCompleted), 2);
            EXPECT_FALSE(player->isPlaying());
        }
        dropPlayer(player);
    }
}

} // namespace
} // namespace qf::test
