// XMLHttpRequests against a server that falls behind: each request waits its turn for one of its
// host's six connections and loads, however long it waits, unless the script's timeout, counted from
// the send, ends it first; a request whose timeout ends while it waits never reaches the server.

#include "HttpTestSupport.h"
#include "NetworkTestSupport.h"
#include "network/XMLHttpRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One request sent and what ended it.
struct Sent {
    XMLHttpRequest* xhr = nullptr;
    std::string id;
    Clock::time_point sentAt;
    double timeout = 0.0;          // seconds; 0: none set
    std::vector<std::string> ends; // "load", "error", "timeout" or "abort"
    double endSeconds = 0.0;       // from the send to the first end
    int loadEnds = 0;
    std::string text;
};

struct Shape {
    const char* name;
    int requests;
    double intervalSeconds; // between two sends; 0: all at once
    double answerSeconds;   // the server's time for each answer
    unsigned long timeoutMilliseconds;
    bool everyOtherTimed; // only every other request has the timeout, the others none
};

// 2 s answers with six connections: three answers a second, far fewer than are asked for, so that
// the last requests wait well over the transfer's own 10 s limit. Requests that all have a timeout
// free their connections once it ends and so wait less than it; the requests without one, beside
// them, keep the host busy long enough for the others' timeouts to end while they wait.
const Shape kShapes[] = {
    {"FortyFilesAtOnce", 40, 0.0, 2.0, 0, false},
    {"OneEveryTenthOfASecond", 50, 0.1, 2.0, 0, false},
    {"OneEveryTenthOfASecondWithATimeout", 50, 0.1, 2.0, 3000, false},
    {"OneEveryTenthOfASecondEveryOtherWithATimeout", 50, 0.1, 2.0, 3000, true},
};

class XMLHttpRequestSlowServerTest : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override { ASSERT_NE(server.port(), 0); }

    ~XMLHttpRequestSlowServerTest() override
    {
        for (const std::unique_ptr<Sent>& request : sent) {
            XMLHttpRequest* xhr = request->xhr;
            xhr->onload = xhr->onerror = xhr->ontimeout = xhr->onabort = xhr->onloadend = nullptr;
            xhr->release();
        }
    }

    void sendOne(double answerSeconds, unsigned long timeoutMilliseconds)
    {
        sent.push_back(std::make_unique<Sent>());
        Sent* request = sent.back().get();
        request->xhr = new XMLHttpRequest();
        request->id = std::to_string(sent.size() - 1);
        const auto ended = [request](const char* what) {
            return [request, what] {
                if (request->ends.empty()) {
                    request->endSeconds = secondsBetween(request->sentAt, Clock::now());
                }
                request->ends.push_back(what);
            };
        };
        request->xhr->onerror = ended("error");
        request->xhr->ontimeout = ended("timeout");
        request->xhr->onabort = ended("abort");
        request->xhr->onload = [request, loaded = ended("load")] {
            loaded();
            request->text = request->xhr->getResponseText();
        };
        request->xhr->onloadend = [request] { ++request->loadEnds; };
        if (timeoutMilliseconds != 0) {
            request->timeout = static_cast<double>(timeoutMilliseconds) / 1000.0;
            request->xhr->setTimeout(timeoutMilliseconds);
        }
        ASSERT_TRUE(request->xhr->open("GET", server.url("http", qf::test::countPath(request->id, "", answerSeconds))));
        request->sentAt = Clock::now();
        request->xhr->sendRequest();
    }

    bool allEnded() const
    {
        for (const std::unique_ptr<Sent>& request : sent) {
            if (request->loadEnds == 0) {
                return false;
            }
        }
        return true;
    }

    std::string unended() const
    {
        std::string ids = "not ended:";
        for (const std::unique_ptr<Sent>& request : sent) {
            ids += request->loadEnds == 0 ? " " + request->id : "";
        }
        return ids;
    }

    qf::test::TestServer server{"http_server.py"};
    std::vector<std::unique_ptr<Sent>> sent;
};

TEST_P(XMLHttpRequestSlowServerTest, EveryRequestLoadsOrTimesOutWhenItsTimeoutSays)
{
    const Shape& shape = GetParam();
    for (int index = 0; index < shape.requests; ++index) {
        const bool timed = !shape.everyOtherTimed || index % 2 == 1;
        sendOne(shape.answerSeconds, timed ? shape.timeoutMilliseconds : 0);
        if (shape.intervalSeconds > 0.0) {
            qf::test::pumpFor(shape.intervalSeconds);
        }
    }
    ASSERT_TRUE(qf::test::pumpUntil([this] { return allEnded(); }, 120.0)) << unended();
    qf::test::pumpFor(0.3); // nothing ends twice

    const qf::test::CountedRequests counted = qf::test::countedRequests(server);
    ASSERT_EQ(counted.arrivedAt.size(), counted.arrived.size());
    std::map<std::string, std::vector<Clock::time_point>> arrivals;
    for (size_t index = 0; index < counted.arrived.size(); ++index) {
        arrivals[counted.arrived[index]].push_back(counted.arrivedAt[index]);
    }
    int loaded = 0;
    int neverReachedTheServer = 0;
    for (const std::unique_ptr<Sent>& request : sent) {
        const std::string& id = request->id;
        const double timeout = request->timeout;
        EXPECT_EQ(request->loadEnds, 1) << id;
        ASSERT_EQ(request->ends.size(), 1u) << id;
        const std::vector<Clock::time_point>& arrived = arrivals[id];
        EXPECT_LE(arrived.size(), 1u) << id;
        if (request->ends[0] == "load") {
            ++loaded;
            EXPECT_EQ(request->text, id);
            EXPECT_EQ(arrived.size(), 1u) << id;
            if (timeout != 0.0) {
                EXPECT_LT(request->endSeconds, timeout + 1.0) << id;
            }
            continue;
        }
        ASSERT_NE(timeout, 0.0) << id << " ended by " << request->ends[0] << " after " << request->endSeconds << " s";
        EXPECT_EQ(request->ends[0], "timeout") << id;
        // The script's timer runs on a frame after the timeout: a frame late, or a few under load.
        EXPECT_GE(request->endSeconds, timeout - 0.02) << id;
        EXPECT_LT(request->endSeconds, timeout + 1.0) << id;
        neverReachedTheServer += arrived.empty();
        for (const Clock::time_point at : arrived) {
            // Started before its timeout: the server heard it then, give or take its own delay.
            EXPECT_LT(secondsBetween(request->sentAt, at), timeout + 0.5) << id;
        }
    }
    if (shape.timeoutMilliseconds == 0) {
        EXPECT_EQ(loaded, shape.requests);
        EXPECT_EQ(counted.arrived.size(), static_cast<size_t>(shape.requests));
    } else {
        // The shape did what it is for: some loaded, some timed out.
        EXPECT_GT(loaded, 0);
        EXPECT_LT(loaded, shape.requests);
    }
    if (shape.everyOtherTimed) {
        EXPECT_GT(neverReachedTheServer, 0); // some timed out while they waited
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, XMLHttpRequestSlowServerTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

} // namespace
