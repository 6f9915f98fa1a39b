// A game that asks for a restart (__restartVM) from a request's handler or a timer leaves its
// requests there, not at the reset of the next frame: answers handed over in the rest of that frame
// call none of its handlers, places freed meanwhile start none of its waiting requests, and a request
// it sends after asking never starts.

#include "HttpTestSupport.h"
#include "ScriptNetworkFixture.h"
#include "network/HttpTransferQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace qf::test {
namespace {

class XMLHttpRequestRestartTest : public ScriptNetworkTest {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server.port(), 0);
    }

    // How many requests the server heard, asked without running a frame.
    size_t heard() const { return countedRequests(server).arrived.size(); }

    // Waits, running no frame, until the server heard that many requests.
    bool waitUntilHeard(size_t count, double seconds = 20.0) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (heard() < count) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    TestServer server{"http_server.py"};
};

TEST_F(XMLHttpRequestRestartTest, NoHandlerRunsAndNoWaitingRequestStartsOnceTheGameAskedForARestart)
{
    constexpr size_t kPerHost = network::HttpTransferQueue::kMaxConnectionsPerHost;
    // The first three answer at once, the next three and those that start in the first three's
    // places long after; the rest wait for a place.
    constexpr size_t kRequests = 40;
    constexpr size_t kQuick = 3;
    const struct {
        const char* name;
        // Script run at the first answer; restart() asks for the restart and sends one more request.
        const char* firstAnswer;
    } cases[] = {
        {"from a timer", "var timer = {}; qf.Director.getInstance().getScheduler().schedule("
                         "function () { qf.Director.getInstance().getScheduler().unscheduleAllForTarget(timer);"
                         " restart(); }, timer, 0, false);"},
        {"from a request's handler", "restart();"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const size_t heardBefore = heard();
        eval("var base = " + quoted(server.url("http", "")) + ", first = true, asked = false, requests = [];"
             "function restart() {"
             "  __restartVM(); asked = true;"
             "  var late = new XMLHttpRequest(); late.open('GET', base + '/count?after=0&group=late&id=late');"
             "  late.send(); requests.push(late);"
             "}"
             "function answered() {"
             "  if (asked) { log('a handler ran after the restart was asked for'); return; }"
             "  if (first) { first = false; " + std::string(row.firstAnswer) + " }"
             "}"
             "for (var i = 0; i < " + std::to_string(kRequests) + "; ++i) {"
             "  var xhr = new XMLHttpRequest();"
             "  xhr.onload = xhr.onerror = xhr.onabort = xhr.onloadend = answered;"
             "  xhr.open('GET', base + '/count?group=g&id=' + i + '&after=' + (i < " + std::to_string(kQuick) +
             " ? 0.2 : 3));"
             "  xhr.send(); requests.push(xhr);"
             "}");
        // The quick three answered and three waiting ones took their places; their answers wait
        // for the next frame.
        ASSERT_TRUE(waitUntilHeard(heardBefore + kPerHost + kQuick));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Frame by frame: the frame that asks for the restart must be the last before the restart's.
        std::string log;
        for (int frame = 0; frame < 20 && !eval("asked").toBoolean(); ++frame) {
            log += output([this] { runFrames(1); });
        }
        ASSERT_TRUE(eval("asked").toBoolean()) << log;
        const size_t heardAtRestart = heard();
        // The slow ones answer in a long frame before the restart's: their places start nothing.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        log += output([this] { runFrames(1); });
        jsb_register_all_modules();
        output([] { se::ScriptEngine::getInstance()->start(); });
        log += output([] { pumpFor(1.0); });
        EXPECT_EQ(heard(), heardAtRestart);
        EXPECT_EQ(log.find("a handler ran after the restart was asked for"), std::string::npos) << log;
    }
}

} // namespace
} // namespace qf::test
