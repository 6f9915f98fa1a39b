// The order and bounds in which immediate requests start: each host's in the order sent, at most six
// at a time per host and 256 in all, a busy host holding back no other, the hosts taking free places
// in turn, a place kept for a host with none running; a redirected transfer counts against the host
// it went to; one taken out never starts.

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/HttpTransferQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qf::network::HttpRequest;
using qf::network::HttpResponse;
using qf::network::HttpTransferQueue;
using qf::network::HttpTransferTask;

constexpr size_t kPerHost = HttpTransferQueue::kMaxConnectionsPerHost;
constexpr size_t kInAll = HttpTransferQueue::kMaxTransfers;

std::string url(const std::string& host, size_t index)
{
    return "http://" + host + "/" + std::to_string(index);
}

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

    // Sends each host's requests 0 to each - 1, the hosts taking turns.
    void pushInTurn(const std::vector<std::string>& hosts, size_t each)
    {
        for (size_t index = 0; index < each; ++index) {
            for (const std::string& host : hosts) {
                queue.push(task(url(host, index)));
            }
        }
    }

    HttpTransferQueue queue;
    std::vector<HttpTransferTask> running;

private:
    std::vector<HttpResponse*> _responses;
};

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

    // The two hosts take turns; each host's start in the order sent.
    std::vector<std::string> expected = {url("a", 0), url("b", 0), url("a", 1), url("b", 1)};
    for (size_t index = 2; index < kPerHost; ++index) {
        expected.push_back(url("a", index));
    }
    EXPECT_EQ(startAll(), expected);
    EXPECT_TRUE(startAll().empty());

    // Each transfer of a that ends lets the next of a start, in the order sent.
    for (size_t index = kPerHost; index < kPerHost + 3; ++index) {
        const auto ofA = std::find_if(running.begin(), running.end(), [](const HttpTransferTask& task) {
            return task.transfer.url.rfind("http://a/", 0) == 0;
        });
        queue.finish(*ofA);
        running.erase(ofA);
        EXPECT_EQ(startAll(), std::vector<std::string>{url("a", index)});
    }
    EXPECT_TRUE(queue.empty());
}

// Hosts enough to fill every place with more waiting: h0, h1, ...
std::vector<std::string> hostsBeyondTheTotal(size_t requestsEach)
{
    std::vector<std::string> hosts;
    while (hosts.size() * std::min(requestsEach, kPerHost) <= kInAll) {
        hosts.push_back("h" + std::to_string(hosts.size()));
    }
    return hosts;
}

TEST_F(HttpTransferQueueTest, AllHostsTogetherRunTheTotalAtATime)
{
    const std::vector<std::string> hosts = hostsBeyondTheTotal(kPerHost);
    pushInTurn(hosts, kPerHost);
    EXPECT_EQ(startAll().size(), kInAll);
    EXPECT_TRUE(startAll().empty());
    // A free place goes to the host served longest ago that may start one.
    const std::string firstWaiting = url(hosts[kInAll % hosts.size()], kInAll / hosts.size());
    queue.finish(running.back());
    EXPECT_EQ(startAll(), std::vector<std::string>{firstWaiting});
}

// Lagging hosts hold all places with more waiting; a host that comes later gets the first place
// that frees, and then the hosts take the places in turn, the one served longest ago first.
TEST_F(HttpTransferQueueTest, HostsTakeFreePlacesInTurn)
{
    const std::vector<std::string> lagging = hostsBeyondTheTotal(kPerHost + 2);
    pushInTurn(lagging, kPerHost + 2);
    EXPECT_EQ(startAll().size(), kInAll);
    queue.push(task(url("fast", 0)));
    queue.push(task(url("fast", 1)));

    queue.finish(running.front()); // h0's first
    running.erase(running.begin());
    EXPECT_EQ(startAll(), std::vector<std::string>{url("fast", 0)});
    // The next place goes to a lagging host served longer ago than fast, and fast's next waits
    // for its turn behind each of them.
    std::vector<std::string> next;
    for (size_t round = 0; round < lagging.size() + 1; ++round) {
        queue.finish(running.front());
        running.erase(running.begin());
        const std::vector<std::string> started = startAll();
        ASSERT_EQ(started.size(), 1u);
        next.push_back(started.front().substr(7, started.front().find('/', 7) - 7));
    }
    EXPECT_EQ(std::count(next.begin(), next.end(), "fast"), 1) << ::testing::PrintToString(next);
    EXPECT_NE(next.front(), "fast");
}

// With every place taken, a host whose transfers have all ended while another of its requests waits
// takes the next place that frees, before busy hosts that were served longer ago: a place is kept
// for it.
TEST_F(HttpTransferQueueTest, AHostWithNoneRunningTakesTheNextPlaceBeforeBusyHosts)
{
    const std::vector<std::string> lagging = hostsBeyondTheTotal(kPerHost);
    pushInTurn(lagging, kPerHost);
    EXPECT_EQ(startAll().size(), kInAll);
    queue.push(task(url("fast", 0)));
    queue.finish(running.front());
    running.erase(running.begin());
    ASSERT_EQ(startAll(), std::vector<std::string>{url("fast", 0)});
    // fast sends again while every place is taken; its first transfer ends. The lagging hosts still
    // waiting were served before it.
    queue.push(task(url("fast", 1)));
    EXPECT_TRUE(startAll().empty());
    queue.finish(running.back());
    running.pop_back();
    EXPECT_EQ(startAll(), std::vector<std::string>{url("fast", 1)});
    EXPECT_TRUE(startAll().empty());
}

// Transfers to r redirected to s wait first in s's line and count against s: r's places free at
// once, and s runs no more than six, its own and the redirected together.
TEST_F(HttpTransferQueueTest, ARedirectWaitsForAndCountsAgainstTheHostItGoesTo)
{
    for (size_t index = 0; index < kPerHost; ++index) {
        queue.push(task(url("s", index)));
    }
    for (size_t index = 0; index < 2 * kPerHost; ++index) {
        queue.push(task(url("r", index)));
    }
    EXPECT_EQ(startAll().size(), 2 * kPerHost);
    size_t hop = 0;
    for (const HttpTransferTask& started : running) {
        if (started.transfer.url.rfind("http://r/", 0) == 0) {
            HttpTransferTask next = started;
            next.transfer.url = url("s", 100 + hop++);
            queue.redirect(next);
        }
    }
    ASSERT_EQ(hop, kPerHost);
    running.erase(std::remove_if(running.begin(), running.end(),
                                 [](const HttpTransferTask& task) { return task.transfer.url.rfind("http://r/", 0) == 0; }),
                  running.end());
    // r's six places went to r's next six; s is full.
    const std::vector<std::string> started = startAll();
    EXPECT_EQ(started.size(), kPerHost);
    EXPECT_TRUE(std::all_of(started.begin(), started.end(),
                            [](const std::string& each) { return each.rfind("http://r/", 0) == 0; }));
    // A place of s that frees goes to a redirected transfer, the first sent first.
    queue.finish(running.front()); // s's first
    EXPECT_EQ(startAll(), std::vector<std::string>{url("s", 100)});
    EXPECT_FALSE(queue.empty());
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
