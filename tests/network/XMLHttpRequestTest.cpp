#include "HttpTestSupport.h"
#include "NetworkTestSupport.h"
#include "core/base/Director.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "network/HttpClient.h"
#include "network/HttpTransferQueue.h"
#include "network/XMLHttpRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using qf::test::pumpFor;
using qf::test::pumpUntil;
using qf::test::TestServer;
using Events = std::vector<std::string>;

class XMLHttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(server.port(), 0);
        xhr = new XMLHttpRequest();
        const std::pair<std::function<void()>*, const char*> slots[] = {
            {&xhr->onloadstart, "loadstart"}, {&xhr->onload, "load"},   {&xhr->onloadend, "loadend"},
            {&xhr->onreadystatechange, "readystatechange"},             {&xhr->onabort, "abort"},
            {&xhr->onerror, "error"},         {&xhr->ontimeout, "timeout"},
        };
        for (const auto& [slot, name] : slots) {
            *slot = [this, name = std::string(name)] { events.push_back(name); };
        }
    }

    void TearDown() override
    {
        if (xhr) {
            xhr->release();
        }
    }

    std::string url(const std::string& path) const { return server.url("http", path); }
    bool waitForLoadEnd(double seconds = 10.0)
    {
        return pumpUntil([this] { return !events.empty() && events.back() == "loadend"; }, seconds);
    }

    TestServer server{"http_server.py"};
    XMLHttpRequest* xhr = nullptr;
    Events events;
};

TEST_F(XMLHttpRequestTest, OpenWorksOnceFromUnsent)
{
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::UNSENT);
    EXPECT_TRUE(xhr->open("GET", url("/hello")));
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::OPENED);
    EXPECT_EQ(events, Events{"readystatechange"});
    EXPECT_FALSE(xhr->open("GET", url("/hello")));
    EXPECT_EQ(events, Events{"readystatechange"});
}

TEST_F(XMLHttpRequestTest, ACompletedRequestFiresItsEventsInOrderAndKeepsTheResponse)
{
    ASSERT_TRUE(xhr->open("GET", url("/headers?Content-Type=text/x-test&X-Other=1")));
    xhr->sendRequest();
    EXPECT_EQ(events, (Events{"readystatechange", "loadstart"}));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(events, (Events{"readystatechange", "loadstart", "readystatechange", "load", "loadend"}));
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::DONE);
    EXPECT_EQ(xhr->getStatus(), 200);
    EXPECT_EQ(xhr->getStatusText(), "200 OK");
    EXPECT_EQ(xhr->getResponseText(), "headers");
    for (const char* name : {"content-type", "Content-Type", "CONTENT-TYPE"}) {
        EXPECT_EQ(xhr->getResponseHeader(name), "text/x-test") << name;
    }
    EXPECT_EQ(xhr->getResponseHeader("absent"), "");
    const std::string all = xhr->getAllResponseHeaders();
    EXPECT_NE(all.find("content-type: text/x-test\n"), std::string::npos) << all;
    EXPECT_NE(all.find("x-other: 1\n"), std::string::npos);
    EXPECT_EQ(all.find("HTTP/1.1"), std::string::npos);
    EXPECT_EQ(all.find('\r'), std::string::npos);
}

TEST_F(XMLHttpRequestTest, HttpErrorsLoadWithTheFirstWordOfTheReason)
{
    ASSERT_TRUE(xhr->open("GET", url("/status?code=404&reason=not%20found")));
    xhr->sendRequest();
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(events.at(3), "load");
    EXPECT_EQ(xhr->getStatus(), 404);
    EXPECT_EQ(xhr->getStatusText(), "404 not");
    EXPECT_EQ(xhr->getResponseText(), "status 404");
}

TEST_F(XMLHttpRequestTest, BodiesGoOutOnlyForPostAndPutAndHeadersAccumulate)
{
    const struct {
        const char* method;
        std::string expected;
    } cases[] = {
        {"GET", "GET\n"},
        {"POST", "POST\n"},
        {"put", "PUT\n"},
        {"Post", "GET\n"}, // mixed case: no method is set, the body stays home
    };
    for (const auto& c : cases) {
        XMLHttpRequest* request = new XMLHttpRequest();
        bool ended = false;
        request->onloadend = [&ended] { ended = true; };
        ASSERT_TRUE(request->open(c.method, url("/echo")));
        request->setRequestHeader("X-Twice", "a");
        request->setRequestHeader("X-Twice", "b");
        request->setRequestHeader("X-Bad", "one\r\nX-Injected: 1");
        request->sendText("the body");
        ASSERT_TRUE(pumpUntil([&] { return ended; }));
        const std::string& echo = request->getResponseText();
        EXPECT_EQ(echo.rfind(c.expected, 0), 0u) << echo;
        EXPECT_NE(echo.find("X-Twice=a,b\n"), std::string::npos) << echo;
        EXPECT_EQ(echo.find("X-Injected"), std::string::npos);
        const bool bodySent = echo.substr(echo.find("\n\n") + 2) == "the body";
        EXPECT_EQ(bodySent, c.expected != "GET\n") << c.method;
        request->release();
    }
}

TEST_F(XMLHttpRequestTest, ArrayBufferResponsesLeaveTheTextEmpty)
{
    xhr->setResponseType(XMLHttpRequest::ResponseType::ARRAY_BUFFER);
    ASSERT_TRUE(xhr->open("GET", url("/hello")));
    xhr->sendRequest();
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(xhr->getResponseText(), "");
    const qf::Data& data = xhr->getResponseData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize())), "hello");
}

TEST_F(XMLHttpRequestTest, AFailedTransferFiresErrorAndKeepsTheOpenedState)
{
    ASSERT_TRUE(xhr->open("GET", "http://user:s3cret@127.0.0.1:1/hello"));
    testing::internal::CaptureStdout();
    xhr->sendRequest();
    const bool ended = waitForLoadEnd();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(events, (Events{"readystatechange", "loadstart", "error", "loadend"}));
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::OPENED);
    EXPECT_EQ(xhr->getStatus(), 0);
    EXPECT_EQ(xhr->getStatusText(), "");
    EXPECT_NE(log.find("Response failed, error buffer: "), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

TEST_F(XMLHttpRequestTest, TheScriptTimeoutFiresFirstAndTheLateCompletionIsIgnored)
{
    xhr->setTimeout(500);
    EXPECT_EQ(xhr->getTimeout(), 2500u); // the transfer runs two seconds longer
    ASSERT_TRUE(xhr->open("GET", url("/stall")));
    xhr->sendRequest();
    ASSERT_TRUE(waitForLoadEnd(30.0));
    EXPECT_EQ(events, (Events{"readystatechange", "loadstart", "timeout", "loadend"}));
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::UNSENT);
    pumpFor(2.5); // the transfer's own timeout ends it now; nothing more may fire
    EXPECT_EQ(events.size(), 4u);
    EXPECT_TRUE(xhr->open("GET", url("/hello"))); // open again after a timeout
}

TEST_F(XMLHttpRequestTest, TimeoutConversions)
{
    EXPECT_EQ(xhr->getTimeout(), 10000u);
    xhr->setTimeout(30);
    EXPECT_EQ(xhr->getTimeout(), 2030u);
    xhr->setTimeout(5000);
    EXPECT_EQ(xhr->getTimeout(), 7000u);
}

TEST_F(XMLHttpRequestTest, AbortBeforeSendDoesNothingAndAbortDuringARequestEndsItAtOnce)
{
    xhr->abort();
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(xhr->open("GET", url("/chunked")));
    xhr->sendRequest();
    xhr->abort();
    EXPECT_EQ(events, (Events{"readystatechange", "loadstart", "readystatechange", "abort", "loadend"}));
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::DONE);
    pumpFor(0.6); // the completion arrives and is ignored
    EXPECT_EQ(events.size(), 5u);
    xhr->abort(); // after the end: abort and loadend again
    EXPECT_EQ(events, (Events{"readystatechange", "loadstart", "readystatechange", "abort", "loadend", "abort",
                              "loadend"}));
}

TEST_F(XMLHttpRequestTest, APendingTimeoutStillFiresAfterAbort)
{
    xhr->setTimeout(300);
    ASSERT_TRUE(xhr->open("GET", url("/stall")));
    xhr->sendRequest();
    xhr->abort();
    ASSERT_TRUE(pumpUntil([this] { return events.size() == 7; }, 30.0));
    EXPECT_EQ(events, (Events{"readystatechange", "loadstart", "readystatechange", "abort", "loadend", "timeout",
                              "loadend"}));
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::UNSENT);
}

// Behind as many requests to its host as may run at once, a request aborted, timed out or sent
// again while it waits for a connection never reaches the server (only the send after it does), and
// its object gets back every reference.
TEST_F(XMLHttpRequestTest, ARequestGivenUpWhileItWaitsForAConnectionNeverStarts)
{
    enum class GivenUp { aborted, timedOut, sentAgain };
    const struct {
        const char* id;
        GivenUp how;
        Events events;
    } cases[] = {
        {"aborted", GivenUp::aborted, {"readystatechange", "loadstart", "readystatechange", "abort", "loadend"}},
        {"timedout", GivenUp::timedOut, {"readystatechange", "loadstart", "timeout", "loadend"}},
        {"sentagain", GivenUp::sentAgain,
         {"readystatechange", "loadstart", "loadstart", "readystatechange", "answered", "loadend"}},
    };
    for (const auto& row : cases) {
        std::vector<qf::network::HttpRequest*> busy;
        for (size_t index = 0; index < qf::network::HttpTransferQueue::kMaxConnectionsPerHost; ++index) {
            busy.push_back(qf::test::makeRequest(qf::network::HttpRequest::Type::GET,
                                                 url(qf::test::countPath("busy", "", 1.5))));
            qf::network::HttpClient::getInstance()->sendImmediate(busy.back());
        }
        auto* waiting = new XMLHttpRequest();
        Events heard;
        waiting->onloadstart = [&heard] { heard.push_back("loadstart"); };
        waiting->onreadystatechange = [&heard] { heard.push_back("readystatechange"); };
        waiting->onabort = [&heard] { heard.push_back("abort"); };
        waiting->ontimeout = [&heard] { heard.push_back("timeout"); };
        waiting->onloadend = [&heard] { heard.push_back("loadend"); };
        waiting->onload = waiting->onerror = [&heard] { heard.push_back("answered"); };
        waiting->setTimeout(row.how == GivenUp::timedOut ? 300 : 0);
        ASSERT_TRUE(waiting->open("GET", url(qf::test::countPath(row.id, "", 0.0))));
        waiting->sendRequest();
        if (row.how == GivenUp::aborted) {
            waiting->abort();
        } else if (row.how == GivenUp::sentAgain) {
            waiting->sendRequest();
        }
        EXPECT_TRUE(pumpUntil([&] {
            return waiting->getReferenceCount() == 1 && std::all_of(busy.begin(), busy.end(), [](qf::Ref* request) {
                       return request->getReferenceCount() == 1;
                   });
        }, 20.0)) << row.id;
        EXPECT_EQ(heard, row.events) << row.id;
        const qf::test::CountedRequests counted = qf::test::countedRequests(server);
        EXPECT_EQ(std::count(counted.arrived.begin(), counted.arrived.end(), row.id),
                  row.how == GivenUp::sentAgain ? 1 : 0)
            << row.id;
        waiting->release();
        for (qf::network::HttpRequest* request : busy) {
            request->release();
        }
    }
}

// A request given up, by its timeout or by abort, stops its transfer: its connection goes at once to
// the next request to its host, which would otherwise wait for the server's late answer.
TEST_F(XMLHttpRequestTest, ARequestGivenUpFreesItsConnectionAtOnce)
{
    for (const bool aborted : {false, true}) {
        std::vector<XMLHttpRequest*> givenUp;
        for (size_t index = 0; index < qf::network::HttpTransferQueue::kMaxConnectionsPerHost; ++index) {
            givenUp.push_back(new XMLHttpRequest());
            if (!aborted) {
                givenUp.back()->setTimeout(300);
            }
            ASSERT_TRUE(givenUp.back()->open("GET", url(qf::test::countPath("late", "", 6.0))));
            givenUp.back()->sendRequest();
        }
        pumpFor(0.3);
        if (aborted) {
            for (XMLHttpRequest* request : givenUp) {
                request->abort();
            }
        }
        auto* next = new XMLHttpRequest();
        bool loaded = false;
        next->onload = [&loaded] { loaded = true; };
        ASSERT_TRUE(next->open("GET", url("/hello")));
        const auto sentAt = std::chrono::steady_clock::now();
        next->sendRequest();
        EXPECT_TRUE(pumpUntil([&loaded] { return loaded; }, 15.0)) << (aborted ? "aborted" : "timed out");
        // Well before the given-up requests' answers, due 6 s after they were sent, and before their
        // transfers' own limit (the timeout plus 2 s) would end them.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sentAt).count(), 1.5)
            << (aborted ? "aborted" : "timed out");
        next->onload = nullptr;
        next->release();
        for (XMLHttpRequest* request : givenUp) {
            request->release();
        }
    }
}

TEST_F(XMLHttpRequestTest, ACompletionAfterTheLastReleaseFindsNoFreedObject)
{
    ASSERT_TRUE(xhr->open("GET", url("/chunked")));
    xhr->sendRequest();
    xhr->abort();
    EXPECT_EQ(xhr->getReferenceCount(), 2u); // ours and the one the transfer in flight holds
    xhr->release();
    xhr = nullptr;
    pumpFor(0.6); // the completion releases the object; no handler may run
    EXPECT_EQ(events.size(), 5u);
}

TEST_F(XMLHttpRequestTest, ADirectorResetDiscardsTheObjectAndKeepsItAliveUntilItsLoadEnds)
{
    qf::EventDispatcher* dispatcher = qf::Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    ASSERT_TRUE(xhr->open("GET", url(qf::test::countPath("reset", "", 5.0))));
    xhr->sendRequest();
    // Under way, its answer far off: a request still waiting to start would be given up by the reset
    // itself, and one answered before the reset would not need keeping.
    ASSERT_TRUE(pumpUntil([this] { return qf::test::countedRequests(server).arrived.size() == 1; }));
    testing::internal::CaptureStdout();
    qf::EventCustom reset(qf::Director::EVENT_RESET);
    dispatcher->dispatchEvent(&reset);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(xhr->isDiscardedByReset());
    EXPECT_NE(log.find("receives DIRECTOR::EVENT_RESET, retain self."), std::string::npos);
    EXPECT_EQ(xhr->getReferenceCount(), 3u); // ours, the transfer's and the reset's
    dispatcher->removeAllEventListeners();
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(xhr->getReferenceCount(), 2u); // the binding's onloadend gives the reset's back
    xhr->release();
}

// Only a send under way has a load end to come: one never sent (or long answered) is not kept by the
// reset, which would keep it for ever.
TEST_F(XMLHttpRequestTest, ADirectorResetKeepsNoRequestWithoutASendUnderWay)
{
    qf::EventDispatcher* dispatcher = qf::Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    ASSERT_TRUE(xhr->open("GET", url("/hello")));
    testing::internal::CaptureStdout();
    qf::EventCustom reset(qf::Director::EVENT_RESET);
    dispatcher->dispatchEvent(&reset);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(xhr->isDiscardedByReset());
    EXPECT_EQ(log.find("retain self"), std::string::npos) << log;
    EXPECT_EQ(xhr->getReferenceCount(), 1u);
    dispatcher->removeAllEventListeners();
}

} // namespace
