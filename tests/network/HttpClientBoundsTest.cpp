// Immediate requests against a server that counts the requests it serves at once: six at a time per
// host and sixteen in all, each host's in the order sent, every request answered exactly once; a
// waiting request's timeout counts from its send, and one given up while it waits never reaches the
// server.

#include "HttpTestSupport.h"
#include "NetworkTestSupport.h"
#include "network/HttpClient.h"
#include "network/HttpResponse.h"
#include "network/HttpTransferQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
constexpr int kInAll = static_cast<int>(HttpTransferQueue::kMaxTransferThreads);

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

    // Sends a /count request with the given id; its answers are recorded under the id.
    HttpRequest* send(const std::string& id, double afterSeconds, const std::string& host = "127.0.0.1",
                      const std::string& group = "", float timeout = 10.0f)
    {
        const std::string url =
            "http://" + host + ":" + std::to_string(server.port()) + countPath(id, group, afterSeconds);
        HttpRequest* request = qf::test::makeRequest(HttpRequest::Type::GET, url);
        request->setTimeout(timeout);
        request->setResponseCallback([this, id](HttpClient*, HttpResponse* response) {
            answers[id].push_back(qf::test::outcomeOf(response));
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

TEST_F(HttpClientBoundsTest, EachHostHasSixConnectionsAndAllShareSixteenThreads)
{
    // Three names of the one server, three hosts to the client.
    const std::vector<std::string> hosts = {"127.0.0.1", "localhost", "127.1"};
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
    EXPECT_EQ(counted.most, kInAll);
    EXPECT_EQ(counted.mostInGroup, kPerHost);
}

// Behind six requests that take 2 s, one whose timeout ends while it waits fails without the
// server ever hearing it; one that starts with less time left than the server takes fails too,
// though it would have had time had its timeout counted from its start; one with time enough loads.
TEST_F(HttpClientBoundsTest, TheTimeoutCountsFromTheSendAndAWaitingRequestPastItNeverStarts)
{
    for (int index = 0; index < kPerHost; ++index) {
        send("busy" + std::to_string(index), 2.0);
    }
    send("expires", 0.0, "127.0.0.1", "", 0.5f);
    send("runsOut", 2.5, "127.0.0.1", "", 3.5f);
    send("inTime", 0.2, "127.0.0.1", "", 8.0f);
    ASSERT_TRUE(waitForAnswers(kPerHost + 3));
    ASSERT_EQ(answers["expires"].size(), 1u);
    EXPECT_EQ(answerOrder.front(), "expires"); // before any of the requests it waited behind
    EXPECT_FALSE(answers["expires"][0].succeed);
    EXPECT_EQ(answers["expires"][0].code, -1);
    EXPECT_NE(answers["expires"][0].error.find("timed out before it started"), std::string::npos)
        << answers["expires"][0].error;
    ASSERT_EQ(answers["runsOut"].size(), 1u);
    EXPECT_FALSE(answers["runsOut"][0].succeed);
    EXPECT_EQ(answers["runsOut"][0].code, -1);
    ASSERT_EQ(answers["inTime"].size(), 1u);
    EXPECT_TRUE(answers["inTime"][0].succeed) << answers["inTime"][0].error;
    const qf::test::CountedRequests counted = countedRequests(server);
    EXPECT_EQ(std::count(counted.arrived.begin(), counted.arrived.end(), "expires"), 0);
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
