// A web view removed while its page loads: removed with cleanup, its page goes with it and neither
// did-finish nor did-fail comes; taken out of the scene without cleanup, it loads on and reports the
// end. The server holds its answer until the view is gone, so no page can finish earlier.

#include "ui/WebViewFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qf::test {
namespace {

// A server on 127.0.0.1 that answers only when asked to: WebKit's connections wait in its queue.
class HeldAnswerServer {
public:
    HeldAnswerServer()
    {
        _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_listener < 0 || bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(_listener, 16) != 0 || getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        _port = ntohs(address.sin_port);
    }
    ~HeldAnswerServer()
    {
        if (_listener >= 0) {
            close(_listener);
        }
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/held.html"; }

    // Answers every connection that comes within the time with a small page.
    void answerFor(int milliseconds)
    {
        const std::string body = "<html><body>late</body></html>";
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                     + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        pollfd waiting{_listener, POLLIN, 0};
        while (poll(&waiting, 1, milliseconds) == 1) {
            const int connection = accept(_listener, nullptr, nullptr);
            if (connection < 0) {
                break;
            }
            // The request is read and not looked at.
            char request[4096];
            recv(connection, request, sizeof request, 0);
            // The page may be gone, its connection with it.
            send(connection, response.data(), response.size(), MSG_NOSIGNAL);
            close(connection);
        }
    }

    int port() const { return _port; }

private:
    int _listener = -1;
    int _port = 0;
};

TEST_F(WebViewTest, AViewRemovedBeforeItsPageFinishesHearsNeitherItsFinishNorItsFailure)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    const struct {
        const char* what;
        void (*change)(WebView*);
        bool hearsTheEnd;
    } cases[] = {
        {"left in the scene", [](WebView*) {}, true},
        {"removed (with cleanup)", [](WebView* webView) { webView->removeFromParent(); }, false},
        {"taken out of the scene without cleanup", [](WebView* webView) { webView->removeFromParentAndCleanup(false); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldAnswerServer held;
        ASSERT_NE(held.port(), 0);
        events.clear();
        WebView* webView = makeWebView();
        webView->loadURL(held.url());
        ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("start:"); }));
        // The request reaches the server's queue.
        runFor(0.5);
        c.change(webView);
        runFrames(2);
        held.answerFor(1000);
        runFor(1.5);
        const std::vector<std::string> expected = c.hearsTheEnd
                                                      ? std::vector<std::string>{"start:" + held.url(), "finish:" + held.url()}
                                                      : std::vector<std::string>{"start:" + held.url()};
        EXPECT_EQ(events, expected);
    }
}

} // namespace
} // namespace qf::test
