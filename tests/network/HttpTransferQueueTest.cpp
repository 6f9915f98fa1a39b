// The order and bounds in which immediate requests start: each host's in the order sent, at most six
// at a time per host and thirty-two in all, a busy host holding back no other; one taken out never
// starts.

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/HttpTransferQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qf::network::HttpRequest;
using qf::network::HttpResponse;
using qf::network::HttpTransferQueue;
using qf::network::HttpTransferTask;

constexpr size_t kPerHost = HttpTransferQueue::kMaxConnectionsPerHost;
constexpr size_t kInAll = HttpTransferQueue::kMaxTransfers;

class HttpTransferQueueTest : public ::testing::Test {
protected:
    ~HttpTransferQueueTest() override
    {
        for (HttpResponse* response : _responses) {
            response->release();
        }
    }

    // A task for url; the test keeps its response.
    HttpTransferTask task(const std::string& url)
    {
        auto* request = new HttpRequest();
        auto* response = new HttpResponse(request);
        request->release();
        _responses.push_back(response);
        HttpTransferTask made;
        made.transfer.url = url;
        made.response = response;
        return made;
    }

    // The URLs of the tasks that start now, in order.
    std::vector<std::string> startAll()
    {
        std::vector<std::string> started;
        HttpTransferTask next;
        while (queue.startNext(&next)) {
            started.push_back(next.transfer.url);
            running.push_back(next);
        }
        return started;
    }

    HttpTransferQueue queue;
    std::vector<HttpTransferTask> running;

private:
    std::vector<HttpResponse*> _responses;
};

std::string url(const std::string& host, size_t index)
{
    return "http://" + host + "/" + std::to_string(index);
}

TEST_F(HttpTransferQueueTest, HostsAreSchemeHostAndPortWithTheSchemesDefaultPort)
{
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://example.com/a", "http://example.com:80"},
        {"HTTP://Example.COM:80/b?c#d", "http://example.com:80"},
        {"http://user:secret@example.com/", "http://example.com:80"},
        {"http://example.com:8080", "http://example.com:8080"},
        {"https://example.com?q", "https://example.com:443"},
        {"http://example.com:/x", "http://example.com:80"},
        {"http://[::1]/x", "http://[::1]:80"},
        {"http://[::1]:81/x", "http://[::1]:81"},
        {"ftp://example.com/", "ftp://example.com:"},
        {"not a url", "not a url"},
        {"", ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(HttpTransferQueue::hostOf(row.url), row.host) << row.url;
    }
}

TEST_F(HttpTransferQueueTest, AHostRunsSixAtATimeInTheOrderSentAndHoldsBackNoOtherHost)
{
    for (size_t index = 0; index < kPerHost + 2; ++index) {
        queue.push(task(url("a", index)));
    }
    queue.push(task(url("b", 0)));
    queue.push(task(url("a", kPerHost + 2)));
    queue.push(task(url("b", 1)));

    std::vector<std::string> expected;
    for (size_t index = 0; index < kPerHost; ++index) {
        expected.push_back(url("a", index));
    }
    expected.push_back(url("b", 0));
    expected.push_back(url("b", 1));
    EXPECT_EQ(startAll(), expected);
    EXPECT_TRUE(startAll().empty());

    // Each transfer of a that ends lets the next of a start, in the order sent.
    for (size_t index = kPerHost; index < kPerHost + 3; ++index) {
        queue.finish(running.front());
        running.erase(running.begin());
        EXPECT_EQ(startAll(), std::vector<std::string>{url("a", index)});
    }
    EXPECT_TRUE(queue.empty());
}

TEST_F(HttpTransferQueueTest, AllHostsTogetherRunThirtyTwoAtATime)
{
    const std::vector<std::string> hosts = {"a", "b", "c", "d", "e", "f", "g"};
    ASSERT_GT(hosts.size() * kPerHost, kInAll);
    for (size_t index = 0; index < kPerHost; ++index) {
        for (const std::string& host : hosts) {
            queue.push(task(url(host, index)));
        }
    }
    EXPECT_EQ(startAll().size(), kInAll);
    EXPECT_TRUE(startAll().empty());
    // A free place goes to the first request sent that its host lets start.
    const std::string firstWaiting = url(hosts[kInAll % hosts.size()], kInAll / hosts.size());
    queue.finish(running.back());
    EXPECT_EQ(startAll(), std::vector<std::string>{firstWaiting});
}

TEST_F(HttpTransferQueueTest, ARequestTakenOutNeverStartsAndARunningOneCannotBeTaken)
{
    for (size_t index = 0; index < kPerHost + 2; ++index) {
        queue.push(task(url("a", index)));
    }
    EXPECT_EQ(startAll().size(), kPerHost);
    HttpTransferTask taken;
    EXPECT_FALSE(queue.take(running.front().response->getHttpRequest(), &taken));
    queue.push(task(url("a", 99)));
    std::vector<HttpTransferTask> all = queue.takeAll();
    ASSERT_EQ(all.size(), 3u);
    queue.push(all[0]);
    queue.push(all[2]);
    EXPECT_TRUE(queue.take(all[0].response->getHttpRequest(), &taken));
    EXPECT_EQ(taken.transfer.url, url("a", kPerHost));
    EXPECT_FALSE(queue.take(all[1].response->getHttpRequest(), &taken));
    queue.finish(running.front());
    EXPECT_EQ(startAll(), std::vector<std::string>{url("a", 99)});
    EXPECT_TRUE(queue.empty());
}

} // namespace
