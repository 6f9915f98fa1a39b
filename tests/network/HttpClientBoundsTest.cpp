// Immediate requests against a server that counts the requests it serves at once: six at a time per
// host, each host's in the order sent, every request answered exactly once; a request waits its turn
// without losing any of its timeout, which counts from its start; one given up while it waits never
// reaches the server; a host that lags holds back no other, a burst beside many lagging hosts loads
// at once, and a redirected request counts against the host it goes to. (The bound on all hosts
// together is the queue's, in HttpTransferQueueTest.)

#include "HttpTestSupport.h"
#include "NetworkTestSupport.h"
#include "network/HttpClient.h"
#include "network/HttpResponse.h"
#include "network/HttpTransferQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qf::network::HttpClient;
using qf::network::HttpRequest;
using qf::network::HttpResponse;
using qf::network::HttpTransferQueue;
using qf::test::countedRequests;
using qf::test::countPath;
using qf::test::HttpOutcome;
using qf::test::pumpFor;
using qf::test::pumpUntil;
using qf::test::TestServer;

constexpr int kPerHost = static_cast<int>(HttpTransferQueue::kMaxConnectionsPerHost);

// Names of one server on 127.0.0.1: six hosts to the client.
const std::vector<std::string> kLoopbackNames = {"127.0.0.1", "localhost", "127.1", "127.0.1", "2130706433",
                                                 "0x7f000001"};

class HttpClientBoundsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the HTTP test server did not start"; }

    ~HttpClientBoundsTest() override
    {
        for (HttpRequest* request : _requests) {
            request->setResponseCallback(nullptr);
            request->release();
        }
    }

    // Sends a /count request with the given id to the test server under the given name; its answers
    // are recorded under the id.
    HttpRequest* send(const std::string& id, double afterSeconds, const std::string& host = "127.0.0.1",
                      const std::string& group = "", float timeout = 10.0f)
    {
        return sendTo("http://" + host + ":" + std::to_string(server.port()) + countPath(id, group, afterSeconds),
                      id, timeout);
    }

    HttpRequest* sendTo(const std::string& url, const std::string& id, float timeout = 10.0f)
    {
        HttpRequest* request = qf::test::makeRequest(HttpRequest::Type::GET, url);
        request->setTimeout(timeout);
        const auto sentAt = std::chrono::steady_clock::now();
        request->setResponseCallback([this, id, sentAt](HttpClient*, HttpResponse* response) {
            answers[id].push_back(qf::test::outcomeOf(response));
            answers[id].back().seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - sentAt).count();
            answerOrder.push_back(id);
        });
        HttpClient::getInstance()->sendImmediate(request);
        _requests.push_back(request);
        return request;
    }

    bool waitForAnswers(size_t count, double seconds = 30.0)
    {
        return pumpUntil([&] { return answerOrder.size() >= count; }, seconds);
    }

    void expectEachAnsweredOnce(const std::vector<std::string>& ids)
    {
        for (const std::string& id : ids) {
            EXPECT_EQ(answers[id].size(), 1u) << "request " << id;
        }
        EXPECT_EQ(answerOrder.size(), ids.size());
    }

    TestServer server{"http_server.py"};
    std::map<std::string, std::vector<HttpOutcome>> answers;
    std::vector<std::string> answerOrder;

private:
    std::vector<HttpRequest*> _requests;
};

TEST_F(HttpClientBoundsTest, OneHostServesSixAtATimeInTheOrderSentAndAnswersEachOnce)
{
    std::vector<std::string> ids;
    for (int index = 0; index < 2 * kPerHost + 2; ++index) {
        ids.push_back(std::to_string(index));
        send(ids.back(), 0.4);
    }
    ASSERT_TRUE(waitForAnswers(ids.size()));
    pumpFor(0.2); // nothing is answered twice
    expectEachAnsweredOnce(ids);
    for (const std::string& id : ids) {
        EXPECT_TRUE(answers[id][0].succeed) << id << ": " << answers[id][0].error;
        EXPECT_EQ(answers[id][0].body, id);
    }
    const qf::test::CountedRequests counted = countedRequests(server);
    EXPECT_EQ(counted.most, kPerHost);
    // The server hears them in waves of six, each wave the next six sent.
    ASSERT_EQ(counted.arrived.size(), ids.size());
    for (size_t wave = 0; wave < ids.size(); wave += kPerHost) {
        const size_t end = std::min(ids.size(), wave + kPerHost);
        std::vector<std::string> heard(counted.arrived.begin() + wave, counted.arrived.begin() + end);
        std::vector<std::string> sent(ids.begin() + wave, ids.begin() + end);
        std::sort(heard.begin(), heard.end());
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(heard, sent) << "wave from " << wave;
    }
}

TEST_F(HttpClientBoundsTest, EachHostHasSixConnections)
{
    const std::vector<std::string>& hosts = kLoopbackNames;
    std::vector<std::string> ids;
    for (int index = 0; index < kPerHost + 2; ++index) {
        for (const std::string& host : hosts) {
            ids.push_back(host + "-" + std::to_string(index));
            send(ids.back(), 0.6, host, host);
        }
    }
    ASSERT_TRUE(waitForAnswers(ids.size()));
    expectEachAnsweredOnce(ids);
    const qf::test::CountedRequests counted = countedRequests(server);
    EXPECT_EQ(counted.most, static_cast<int>(hosts.size()) * kPerHost);
    EXPECT_EQ(counted.mostInGroup, kPerHost);
}

// Behind six requests that take 1.5 s, requests whose timeouts are shorter than their wait load,
// each timeout counting from the request's start; one that takes longer than its timeout from its
// start fails.
TEST_F(HttpClientBoundsTest, ARequestWaitsItsTurnAndItsTimeoutCountsFromItsStart)
{
    for (int index = 0; index < kPerHost; ++index) {
        send("busy" + std::to_string(index), 1.5);
    }
    send("short", 0.1, "127.0.0.1", "", 1.0f);
    send("longer", 1.0, "127.0.0.1", "", 2.0f);
    send("tooSlow", 3.0, "127.0.0.1", "", 0.5f);
    ASSERT_TRUE(waitForAnswers(kPerHost + 3));
    for (const char* id : {"short", "longer"}) {
        ASSERT_EQ(answers[id].size(), 1u) << id;
        EXPECT_TRUE(answers[id][0].succeed) << id << ": " << answers[id][0].error;
        EXPECT_EQ(answers[id][0].body, id);
        EXPECT_GT(answers[id][0].seconds, 1.4) << id; // it waited for a busy connection
    }
    ASSERT_EQ(answers["tooSlow"].size(), 1u);
    EXPECT_FALSE(answers["tooSlow"][0].succeed);
    EXPECT_EQ(answers["tooSlow"][0].code, -1);
    EXPECT_EQ(answerOrder.back(), "longer");
}

// Three hosts far behind, with many requests each, hold back nothing of a fourth: its requests load
// while the others still wait.
TEST_F(HttpClientBoundsTest, LaggingHostsHoldBackNoOtherHost)
{
    const std::vector<std::string> lagging = {"127.0.0.1", "localhost", "127.1"};
    for (int index = 0; index < 5 * kPerHost; ++index) {
        for (const std::string& host : lagging) {
            send(host + "-" + std::to_string(index), 5.0, host, host);
        }
    }
    TestServer fast("http_server.py");
    ASSERT_NE(fast.port(), 0);
    const std::vector<std::string> fastIds = {"fast0", "fast1", "fast2"};
    for (const std::string& id : fastIds) {
        sendTo(fast.url("http", countPath(id, "", 0.0)), id);
    }
    ASSERT_TRUE(waitForAnswers(fastIds.size()));
    for (const std::string& id : fastIds) {
        ASSERT_EQ(answers[id].size(), 1u) << id;
        EXPECT_TRUE(answers[id][0].succeed) << id << ": " << answers[id][0].error;
        EXPECT_LT(answers[id][0].seconds, 3.0) << id; // well before the first lagging answer, due after 5 s
    }
    EXPECT_EQ(answerOrder.size(), fastIds.size());
}

// Lagging hosts with ten requests each that take 4 s (four beyond the six each runs at once), and a
// fast host that sends a burst of ten after all of them: the burst loads before any lagging answer,
// held back by the fast host's own six connections only. (The lag leaves room for a loaded machine
// to set up the lagging hosts' 192 connections.)
TEST_F(HttpClientBoundsTest, ABurstBesideLaggingHostsLoadsAtOnce)
{
    constexpr int kRequestsEach = 10;
    constexpr double kLagSeconds = 4.0;
    for (const size_t laggingHosts : {8u, 32u}) {
        SCOPED_TRACE(std::to_string(laggingHosts) + " lagging hosts");
        answers.clear();
        answerOrder.clear();
        TestServer fast("http_server.py");
        ASSERT_NE(fast.port(), 0);
        std::vector<std::unique_ptr<TestServer>> laggingServers;
        while (laggingServers.size() * kLoopbackNames.size() < laggingHosts) {
            laggingServers.push_back(std::make_unique<TestServer>("http_server.py"));
            ASSERT_NE(laggingServers.back()->port(), 0);
        }
        std::vector<std::string> ids;
        for (size_t host = 0; host < laggingHosts; ++host) {
            const std::string name = kLoopbackNames[host % kLoopbackNames.size()];
            const int port = laggingServers[host / kLoopbackNames.size()]->port();
            for (int index = 0; index < kRequestsEach; ++index) {
                ids.push_back("lag" + std::to_string(host) + "-" + std::to_string(index));
                sendTo("http://" + name + ":" + std::to_string(port) + countPath(ids.back(), name, kLagSeconds), ids.back(),
                       30.0f);
            }
        }
        std::vector<std::string> fastIds;
        for (int index = 0; index < kRequestsEach; ++index) {
            fastIds.push_back("fast" + std::to_string(index));
            sendTo(fast.url("http", countPath(fastIds.back(), "", 0.2)), fastIds.back());
        }
        ids.insert(ids.end(), fastIds.begin(), fastIds.end());
        ASSERT_TRUE(waitForAnswers(ids.size(), 60.0));
        expectEachAnsweredOnce(ids);
        for (size_t index = 0; index < fastIds.size(); ++index) {
            EXPECT_EQ(answerOrder[index].rfind("fast", 0), 0u) << "answer " << index << " is " << answerOrder[index];
            EXPECT_TRUE(answers[fastIds[index]][0].succeed) << answers[fastIds[index]][0].error;
        }
        EXPECT_EQ(countedRequests(fast).most, kPerHost);
        for (const auto& server : laggingServers) {
            EXPECT_EQ(countedRequests(*server).mostInGroup, kPerHost);
        }
    }
}

// Six requests to a slow host, and six to another host that redirects each to the slow one: the
// slow host never serves more than six at once, and every request is answered by it.
TEST_F(HttpClientBoundsTest, ARedirectedRequestCountsAgainstTheHostItGoesTo)
{
    TestServer slow("http_server.py");
    ASSERT_NE(slow.port(), 0);
    const auto escaped = [](const std::string& text) {
        std::string result;
        for (char c : text) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
                result += c;
            } else {
                char code[4];
                std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
                result += code;
            }
        }
        return result;
    };
    std::vector<std::string> ids;
    for (int index = 0; index < kPerHost; ++index) {
        ids.push_back("direct" + std::to_string(index));
        sendTo(slow.url("http", countPath(ids.back(), "", 1.0)), ids.back());
    }
    for (int index = 0; index < kPerHost; ++index) {
        ids.push_back("redirected" + std::to_string(index));
        const std::string target = slow.url("http", countPath(ids.back(), "", 1.0));
        sendTo(server.url("http", "/redirect?to=" + escaped(target)), ids.back());
    }
    ASSERT_TRUE(waitForAnswers(ids.size()));
    expectEachAnsweredOnce(ids);
    for (const std::string& id : ids) {
        EXPECT_TRUE(answers[id][0].succeed) << id << ": " << answers[id][0].error;
        EXPECT_EQ(answers[id][0].body, id);
    }
    const qf::test::CountedRequests counted = countedRequests(slow);
    EXPECT_EQ(counted.arrived.size(), ids.size());
    EXPECT_EQ(counted.most, kPerHost);
}

TEST_F(HttpClientBoundsTest, ARequestCancelledWhileItWaitsNeverStartsAndARunningOneGoesOn)
{
    std::vector<HttpRequest*> busy;
    std::vector<std::string> ids;
    for (int index = 0; index < kPerHost; ++index) {
        ids.push_back("busy" + std::to_string(index));
        busy.push_back(send(ids.back(), 1.0));
    }
    ASSERT_TRUE(pumpUntil([this] { return countedRequests(server).arrived.size() == kPerHost; }));
    HttpRequest* waiting = send("cancelled", 0.0);
    ids.push_back("cancelled");
    HttpClient::getInstance()->cancelWaiting(waiting);
    HttpClient::getInstance()->cancelWaiting(busy.front());
    HttpClient::getInstance()->cancelWaiting(waiting); // already answered: nothing more
    ASSERT_TRUE(waitForAnswers(ids.size()));
    pumpFor(0.2);
    expectEachAnsweredOnce(ids);
    EXPECT_EQ(answerOrder.front(), "cancelled");
    EXPECT_FALSE(answers["cancelled"][0].succeed);
    EXPECT_EQ(answers["cancelled"][0].code, -1);
    EXPECT_TRUE(answers["busy0"][0].succeed) << answers["busy0"][0].error;
    const qf::test::CountedRequests counted = countedRequests(server);
    EXPECT_EQ(counted.arrived.size(), static_cast<size_t>(kPerHost));
    EXPECT_EQ(std::count(counted.arrived.begin(), counted.arrived.end(), "cancelled"), 0);
    for (HttpRequest* request : busy) {
        EXPECT_EQ(request->getReferenceCount(), 1u); // the client gave its references back
    }
}

} // namespace
