// Sources that never deliver: a FIFO nobody writes to (as a file on a stalled network mount, its
// open never returns), a server that accepts the connection and never answers, and an empty URL.
// The game goes on meanwhile, the load gives up after the load limit with the error path's log line
// and completed, and the pipeline left waiting in its source is freed once the source lets go.

#include "ui/video/VideoTestSupport.h"

#include "platform/ios/video/MoviePipeline.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qf::test {
namespace {

// A short load limit keeps a give-up short.
struct ShortLoadLimit {
    const std::chrono::milliseconds previous = video::MoviePlayer::setLoadLimit(std::chrono::seconds(2));
    ~ShortLoadLimit() { video::MoviePlayer::setLoadLimit(previous); }
};

// A listening socket on 127.0.0.1 that never accepts: connections complete and then hear nothing.
class SilentServer {
public:
    SilentServer()
    {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (_socket >= 0 && ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::listen(_socket, 16) == 0
            && ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            _port = ntohs(address.sin_port);
        }
    }
    ~SilentServer()
    {
        if (_socket >= 0) {
            ::close(_socket);
        }
    }
    int port() const { return _port; }

private:
    int _socket = -1;
    int _port = 0;
};

// Opens the FIFO for writing, which lets a reader blocked in its open go on, and closes it again (the
// reader then reads the end of the file). False when no reader was waiting.
bool releaseReader(const std::string& fifo)
{
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) {
        return false;
    }
    ::close(writer);
    return true;
}

// Should a call wait in the FIFO's open, writers come after a while and keep letting every open
// go on until the test ends: the test then fails instead of hanging.
class FifoRescuer {
public:
    explicit FifoRescuer(const std::string& fifo)
        : _thread([this, fifo] {
              const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (!_finished) {
                  if (!_returned && std::chrono::steady_clock::now() > patience) {
                      _rescued = true;
                  }
                  if (_rescued) {
                      releaseReader(fifo);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~FifoRescuer()
    {
        _finished = true;
        _thread.join();
    }
    // The call watched has returned.
    void returned() { _returned = true; }
    bool rescued() const { return _rescued; }

private:
    std::atomic<bool> _returned{false};
    std::atomic<bool> _rescued{false};
    std::atomic<bool> _finished{false};
    std::thread _thread;
};

class VideoPlayerStalledSourceTest : public VideoPlayerTest {
protected:
    // Runs frames until every pipeline is torn down (those of earlier tests too).
    bool noPipelineLeft() { return runUntil([] { return video::MoviePipeline::liveCount() == 0; }); }
};

TEST_F(VideoPlayerStalledSourceTest, AFifoWithoutAWriterNeitherHangsTheGameNorOutlivesItsSource)
{
    ShortLoadLimit shortLoadLimit;
    const std::string fifo = documents.path() + "stalled.ogv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(noPipelineLeft());
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    FifoRescuer rescuer(fifo);
    const std::string logged = output([&] {
        player->setFileName(fifo);
        rescuer.returned();
        player->play();
        EXPECT_TRUE(runUntil([&] { return has(events, kCompleted); }));
    });
    EXPECT_FALSE(rescuer.rescued()) << "setFileName waited for the FIFO's writer";
    EXPECT_EQ(events, std::vector<int>{kCompleted});
    EXPECT_TRUE(contains(logged, "Video: cannot play file://" + fifo + ": it did not load within 2000 ms")) << logged;
    EXPECT_FALSE(player->isPlaying());

    // The given-up pipeline waits in its source on its own thread; once writers let its opens
    // return (GStreamer opens the file again after the first), it is torn down.
    EXPECT_EQ(video::MoviePipeline::liveCount(), 1);
    EXPECT_TRUE(runUntil([&] {
        releaseReader(fifo);
        return video::MoviePipeline::liveCount() == 0;
    }));
    dropPlayer(player);
}

TEST_F(VideoPlayerStalledSourceTest, AServerThatNeverAnswersGivesUpAfterTheLoadLimit)
{
    ShortLoadLimit shortLoadLimit;
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(noPipelineLeft());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/clip.webm";
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    const std::string logged = output([&] {
        player->setURL(url);
        player->play();
        EXPECT_TRUE(runUntil([&] { return has(events, kCompleted); }));
    });
    EXPECT_EQ(events, std::vector<int>{kCompleted});
    EXPECT_TRUE(contains(logged, "Video: cannot play " + url + ": it did not load within 2000 ms")) << logged;
    EXPECT_TRUE(noPipelineLeft());
    dropPlayer(player);
}

TEST_F(VideoPlayerStalledSourceTest, AnEmptyUrlIsLoggedAndPlaysNothing)
{
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events);
    const std::string logged = output([&] {
        player->setURL("");
        player->play();
        player->stop();
        runUntil([] { return false; }, 0.2);
    });
    EXPECT_EQ(player->getURL(), "");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(logged, "Video: the URL is empty: there is nothing to play\n");
}

} // namespace
} // namespace qf::test
