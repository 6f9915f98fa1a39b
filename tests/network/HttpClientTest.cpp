/*
 * Runs HttpClient against a local HTTP server and checks what a caller gets back: code, status
 * line, header text, body and error text. Most tests take a request from makeRequest, let perform
 * carry it to its end and compare the HttpOutcome it returns. The ones about order and references
 * hand requests to send or sendImmediate themselves and then pump until the answers are in. A
 * status such as 404 counts as success here, while a timeout, a refused connection or an oversized
 * body gives succeed false and code -1.
 */
#include "HttpTestSupport.h"
#include "NetworkTestSupport.h"
#include "network/HttpClient.h"
#include "network/NetworkSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qf::network::HttpClient;
using qf::network::HttpRequest;
using qf::network::NetworkSettings;
using qf::test::HttpOutcome;
using qf::test::makeRequest;
using qf::test::perform;
using qf::test::TestServer;

// GoogleTest builds a new fixture for each test, so each test talks to its own server.
class HttpClientTest : public ::testing::Test {
protected:
    // The server member is constructed before SetUp runs, so its port is already known; a fatal
    // failure here keeps the test body from running.
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the HTTP test server did not start"; }

    // Gives back the reference from makeRequest once perform has returned. It doesn't check that
    // the request finished, so callers that depend on it assert outcome.done themselves.
    HttpOutcome get(const std::string& path, float timeout = 10.0f)
    {
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("http", path));
        request->setTimeout(timeout);
        const HttpOutcome outcome = perform(request);
        request->release();
        return outcome;
    }

    TestServer server{"http_server.py"};
};

TEST_F(HttpClientTest, GetDeliversStatusLineHeaderFieldsAndBody)
{
    const HttpOutcome outcome = get("/headers?X-One=1&X-Two=two%20words");
    ASSERT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.succeed);
    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(outcome.body, "headers");
    // rfind with position 0 can only match at the start, which makes this a prefix test. The lines
    // of the header text are joined by a bare newline.
    EXPECT_EQ(outcome.header.rfind("HTTP/1.1 200 OK\n", 0), 0u) << outcome.header;
    // The leading newline ties the match to the start of a line.
    EXPECT_NE(outcome.header.find("\nX-One: 1"), std::string::npos);
    EXPECT_NE(outcome.header.find("\nX-Two: two words"), std::string::npos);
    EXPECT_NE(outcome.header.back(), '\n');
    EXPECT_EQ(outcome.error, "");
}

TEST_F(HttpClientTest, ErrorStatusesAreCompletedTransfersWithTheServersStatusLine)
{
    // The row for code 200 asks for the reason "Fine Thanks" but expects "200 OK"; the reason
    // asked for shows up only in the error rows.
    const struct {
        std::string path;
        int code;
        std::string statusLine;
        std::string body;
    } cases[] = {
        {"/status?code=404&reason=not%20found", 404, "HTTP/1.1 404 not found\n", "status 404"},
        {"/status?code=500&reason=Server%20Broke", 500, "HTTP/1.1 500 Server Broke\n", "status 500"},
        {"/status?code=200&reason=Fine%20Thanks", 200, "HTTP/1.1 200 OK\n", "status 200"},
        {"/nowhere", 404, "HTTP/1.1 404 Not Found\n", "not here"},
    };
    for (const auto& c : cases) {
        const HttpOutcome outcome = get(c.path);
        ASSERT_TRUE(outcome.done) << c.path;
        // succeed tells that the transfer completed, not that the status was a good one: 404 and
        // 500 pass here too.
        EXPECT_TRUE(outcome.succeed) << c.path;
        EXPECT_EQ(outcome.code, c.code) << c.path;
        EXPECT_EQ(outcome.header.rfind(c.statusLine, 0), 0u) << outcome.header;
        EXPECT_EQ(outcome.body, c.body);
    }
}

TEST_F(HttpClientTest, SendsTheMethodAndABodyOnlyForPostAndPut)
{
    const struct {
        HttpRequest::Type type;
        std::string method;
        bool bodySent;
    } cases[] = {
        {HttpRequest::Type::GET, "GET", false},    {HttpRequest::Type::POST, "POST", true},
        {HttpRequest::Type::PUT, "PUT", true},     {HttpRequest::Type::DELETE, "DELETE", false},
        {HttpRequest::Type::UNKNOWN, "GET", false}, // no method set: the library's default
    };
    for (const auto& c : cases) {
        HttpRequest* request = makeRequest(c.type, server.url("http", "/echo"));
        // Every type gets the same 7 bytes, so an empty echo for GET or DELETE shows that the
        // client held them back.
        request->setRequestData("payload", 7);
        const HttpOutcome outcome = perform(request);
        request->release();
        ASSERT_TRUE(outcome.done) << c.method;
        // The echo answer has the method on its first line and, after the first blank line, the
        // body it received.
        EXPECT_EQ(outcome.body.substr(0, outcome.body.find('\n')), c.method);
        const std::string sentBody = outcome.body.substr(outcome.body.find("\n\n") + 2);
        EXPECT_EQ(sentBody, c.bodySent ? "payload" : "") << c.method;
    }
}

TEST_F(HttpClientTest, HeaderLinesSplitAtTheFirstColonAndUnsafeLinesAreRefused)
{
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("http", "/echo"));
    // Three lines are well formed, one with a second colon and one with an empty value. The others
    // lack a colon or a name, or carry a line break or a NUL. The NUL is added as a one-character
    // string because a plain literal would be cut off at it.
    request->setHeaders({
        "X-Spaced: one: two",
        "X-Tight:three",
        "Line Without Colon",
        "X-Split: a\r\nX-Injected: 1",
        "X-Nul: a" + std::string(1, '\0') + "b",
        ": no name",
        "X-Empty:",
    });
    testing::internal::CaptureStdout();
    const HttpOutcome outcome = perform(request);
    // The capture is closed before any assertion can leave the test, which would otherwise leave
    // stdout redirected.
    const std::string log = testing::internal::GetCapturedStdout();
    request->release();
    ASSERT_TRUE(outcome.done);
    // Only the first colon splits: "X-Spaced: one: two" arrives as the name X-Spaced and the value
    // "one: two", without the space after that colon.
    EXPECT_NE(outcome.body.find("X-Spaced=one: two\n"), std::string::npos) << outcome.body;
    EXPECT_NE(outcome.body.find("X-Tight=three\n"), std::string::npos);
    EXPECT_NE(outcome.body.find("X-Empty=\n"), std::string::npos);
    EXPECT_EQ(outcome.body.find("Line Without Colon"), std::string::npos);
    EXPECT_EQ(outcome.body.find("X-Injected"), std::string::npos);
    // The line with the break is dropped whole; its harmless first half isn't sent either.
    EXPECT_EQ(outcome.body.find("X-Split"), std::string::npos);
    EXPECT_EQ(outcome.body.find("X-Nul"), std::string::npos);
    EXPECT_EQ(outcome.body.find("no name"), std::string::npos);
    EXPECT_NE(log.find("header line refused"), std::string::npos);
}

TEST_F(HttpClientTest, ReadsChunkedBodiesAndFollowsRedirects)
{
    EXPECT_EQ(get("/chunked").body, "part1part2part3");
    for (const char* code : {"301", "302", "303", "307"}) {
        const HttpOutcome outcome = get(std::string("/redirect?to=/hello&code=") + code);
        EXPECT_EQ(outcome.code, 200) << code;
        EXPECT_EQ(outcome.body, "hello") << code;
        // The header text starts with the final 200, so the redirect's own status line isn't in
        // front of it.
        EXPECT_EQ(outcome.header.rfind("HTTP/1.1 200 OK\n", 0), 0u) << outcome.header;
    }
}

TEST_F(HttpClientTest, StalledAndSlowServersEndInTheRequestedTimeout)
{
    // A delay of 0.2 s is far below the 1 s timeout, yet the request must still fail: the timeout
    // limits the whole request, not a single pause.
    for (const char* path : {"/stall", "/slow?delay=0.2"}) {
        const HttpOutcome outcome = get(path, 1.0f);
        ASSERT_TRUE(outcome.done) << path;
        EXPECT_FALSE(outcome.succeed);
        EXPECT_EQ(outcome.code, -1);
        EXPECT_EQ(outcome.header, "");
        EXPECT_EQ(outcome.body, "");
        EXPECT_NE(outcome.error, "");
        // Ended by the 1 s asked for, well before the 10 s the request would take by default.
        EXPECT_GE(outcome.seconds, 0.9) << path;
        EXPECT_LT(outcome.seconds, 7.0) << path;
    }
}

TEST_F(HttpClientTest, RefusedConnectionsFailWithMinusOne)
{
    // Nothing listens on port 1.
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, "http://127.0.0.1:1/hello");
    // Uses perform directly because get always addresses the test server.
    const HttpOutcome outcome = perform(request);
    request->release();
    ASSERT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
}

TEST_F(HttpClientTest, BodiesOverTheLimitEndTheTransferWithALogLine)
{
    // Starts from the current settings so that only the body limit changes.
    NetworkSettings settings = NetworkSettings::get();
    settings.maxResponseBodyBytes = 4096;
    NetworkSettings::set(settings);
    // The limit is inclusive: 4096 bytes still load, 4097 end the transfer.
    EXPECT_EQ(get("/big?size=4096").body.size(), 4096u);
    testing::internal::CaptureStdout();
    const HttpOutcome outcome = get("/big?size=4097");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
    // What had arrived before the limit isn't handed over.
    EXPECT_EQ(outcome.body, "");
    EXPECT_NE(log.find("response body larger than 4096 bytes"), std::string::npos);
}

TEST_F(HttpClientTest, QueuedRequestsRunOneAtATimeInQueueOrder)
{
    std::vector<std::string> order;
    std::vector<HttpRequest*> requests;
    // "/chunked" goes first because "/hello" overtakes it when both run at once, as
    // ImmediateRequestsRunInParallel shows; keeping this order therefore takes a queue that waits.
    for (const char* path : {"/chunked", "/hello", "/status?code=201"}) {
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("http", path));
        request->setResponseCallback([&order, path](HttpClient*, qf::network::HttpResponse*) { order.push_back(path); });
        HttpClient::getInstance()->send(request);
        requests.push_back(request);
    }
    // The result can be ignored: if the wait runs out, the comparison of order fails.
    qf::test::pumpUntil([&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<std::string>{"/chunked", "/hello", "/status?code=201"}));
    for (HttpRequest* request : requests) {
        EXPECT_EQ(request->getReferenceCount(), 1u); // the client gave its references back
        request->release();
    }
}

TEST_F(HttpClientTest, ImmediateRequestsRunInParallel)
{
    std::vector<std::string> order;
    std::vector<HttpRequest*> requests;
    for (const char* path : {"/chunked", "/hello"}) {
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("http", path));
        request->setResponseCallback([&order, path](HttpClient*, qf::network::HttpResponse*) { order.push_back(path); });
        HttpClient::getInstance()->sendImmediate(request);
        requests.push_back(request);
    }
    qf::test::pumpUntil([&] { return order.size() == 2; });
    // "/hello" was sent second but answers first, which it couldn't do if it had to wait for
    // "/chunked".
    EXPECT_EQ(order, (std::vector<std::string>{"/hello", "/chunked"}));
    for (HttpRequest* request : requests) {
        request->release();
    }
}

TEST_F(HttpClientTest, AnEmptyCallbackStillGivesTheReferencesBack)
{
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("http", "/hello"));
    HttpClient::getInstance()->sendImmediate(request);
    // Read before any pumping, while the request is still under way.
    EXPECT_EQ(request->getReferenceCount(), 3u); // ours, the client's, the response's
    // With no callback to report the end, the falling count is the only sign of it. The test's own
    // reference keeps the request valid while it is polled.
    EXPECT_TRUE(qf::test::pumpUntil([&] { return request->getReferenceCount() == 1; }));
    request->release();
}

TEST_F(HttpClientTest, NullRequestsAreIgnored)
{
    HttpClient::getInstance()->send(nullptr);
    HttpClient::getInstance()->sendImmediate(nullptr);
    EXPECT_EQ(get("/hello").body, "hello"); // the worker still serves
}

} // namespace
